#include "engine/CosineRamp.h"

#include <cmath>

namespace kelv::audio {

void CosineRamp::setLength(std::uint64_t frames) {
    if (frames == 0)
        frames = 1;  // a zero-length ramp jumps to its target on the first tick
    constexpr float pi = 3.14159265358979323846f;
    const float angle = pi / static_cast<float>(frames);  // formed in single precision
    phasor = {0.0f, 0.0f};
    step = {std::cos(angle), std::sin(angle)};
    start = target = value = 0.0f;
}

}  // namespace kelv::audio

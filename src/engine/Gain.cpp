#include "engine/Gain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelv::audio {

Gain::Gain() {
    ramp.setLength(static_cast<std::uint64_t>(std::round(0.1f * static_cast<float>(sampleRate))));
    ramp.jumpTo(1.0f);
    configure(1, 1);
}

void Gain::setMuted(bool mute) {
    muted.exchange(mute);
}

bool Gain::isMuted() const {
    return muted.load();
}

void Gain::process(std::size_t frames) {
    commands.drain();
    AudioBuffer* buffer = port(0);
    if (!buffer)
        return;
    ramp.setTarget(muted.load() ? 0.0f : gain);
    // Both channels take the ramp's value of the same frame; the ramp advances
    // once per frame.
    const std::size_t n = std::min(frames, buffer->size() / 2);
    float* samples = buffer->data();
    for (std::size_t k = 0; k < n; ++k) {
        ramp.tick();
        samples[2 * k] *= ramp.value;
        samples[2 * k + 1] *= ramp.value;
    }
}

}  // namespace kelv::audio

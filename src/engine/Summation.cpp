#include "engine/Summation.h"

#include <algorithm>

namespace kelv::audio {

Summation::Summation(std::size_t inputCount) {
    configure(inputCount, 1);
}

void Summation::process(std::size_t) {
    AudioBuffer* sum = port(0);
    if (!sum || sum->empty())
        return;
    for (std::size_t i = 1; i < numInputs; ++i) {
        const AudioBuffer* in = inputs[i];
        if (!in)
            continue;
        // Over the shorter of the two, so a mismatched buffer never reads past its end.
        const std::size_t n = std::min(sum->size(), in->size());
        float* out = sum->data();
        const float* add = in->data();
        for (std::size_t k = 0; k < n; ++k)
            out[k] += add[k];
    }
}

}  // namespace kelv::audio

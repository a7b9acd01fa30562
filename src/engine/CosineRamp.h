#pragma once
// Raised-cosine ramp from one gain to another, advanced one frame per tick by
// rotating a unit phasor: over N frames the value traces half a cosine period
// from `start` to `target`. A finished ramp rests exactly at its target, so an
// owner may compare `value` with the target for equality.
//
// Not thread-safe: owned and ticked by the audio thread; setLength and jumpTo
// are called by the owner before the ramp is handed to the audio thread.
#include <algorithm>
#include <complex>
#include <cstdint>

namespace kelv::audio {

class CosineRamp {
public:
    // Sets a ramp of `frames` frames (0 counts as 1) and rests it at 0.
    void setLength(std::uint64_t frames);

    // Rests the ramp at `v` with no ramp running.
    void jumpTo(float v) { start = target = value = v; }

    // Starts a fresh ramp of the full length from the current value to `t`;
    // does nothing when `t` already is the target. Real-time safe.
    void setTarget(float t) {
        if (t == target)
            return;
        start = value;
        target = t;
        phasor = {0.0f, -1.0f};
    }

    // Advances one frame. Real-time safe.
    void tick() {
        if (value == target)
            return;
        const float c = step.real();
        const float s = step.imag();
        const float re = phasor.real() * c - phasor.imag() * s;
        const float im = phasor.imag() * c + phasor.real() * s;
        phasor = {re, im};
        if (re < 0.0f) {  // turned past a quarter turn from (0, -1): the ramp is over
            start = target;
            value = target;
            return;
        }
        value = start + (target - start) * (std::clamp(im, -1.0f, 1.0f) + 1.0f) * 0.5f;
    }

    std::complex<float> phasor{0.0f, 0.0f};  // unit phasor; imaginary part runs -1 to +1
    std::complex<float> step{1.0f, 0.0f};    // rotation per frame: (cos(pi/N), sin(pi/N))
    float start = 0.0f;                      // value at which the current ramp began
    float target = 0.0f;                     // value the ramp moves toward
    float value = 0.0f;                      // current value
};

}  // namespace kelv::audio

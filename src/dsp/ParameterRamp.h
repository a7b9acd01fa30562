#pragma once
// ParameterRamp<Slots>: the parameter glide of a mastering stage. A setter
// stores a target; the next control update turns the distance into a
// per-sample increment that processing adds to the current value for one
// glide period (about 20 ms), after which the current value is the target
// exactly. Slots are handled four at a time as 4-wide float vectors.
//
// Owned by one stage; every call runs on the thread that processes that stage
// (the audio thread once the engine runs). Nothing here allocates.
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

namespace KELV::DSP {

template <int Slots>
class ParameterRamp {
    static_assert(Slots % 4 == 0, "slots are processed as groups of four");

public:
    static constexpr int slotCount = Slots;
    static_assert(Slots > 0);
    static constexpr std::size_t lanes = static_cast<std::size_t>(Slots);  // array extent

    ParameterRamp() { clear(); }

    // Every value zero, no glide pending or running, no timing.
    void clear() {
        for (int s = 0; s < Slots; ++s)
            current[s] = increment[s] = target[s] = 0.0f;
        dirty = active = false;
        countdown = period = 0;
        step = 0.0f;
    }

    // Glide timing for a rate and a control block size: about 20 ms of audio.
    void prepare(float sampleRate, int blockSize) {
        if (blockSize < 1)
            blockSize = 1;
        double updates = static_cast<double>(sampleRate) * 0.02 / blockSize + 0.5;
        if (!(updates < 1.0e6))  // keeps the conversion defined for absurd rates
            updates = 1.0e6;
        period = static_cast<std::int32_t>(updates);
        if (period < 1)
            period = 1;
        // The product is formed in double: it stays exact for every real block
        // size and cannot overflow for absurd ones.
        step = 1.0f / static_cast<float>(static_cast<double>(period) * blockSize);
    }

    // A setter's new value for slot s; `immediate` (stage stopped or off)
    // also makes it the current value at once.
    void set(int s, float value, bool immediate) {
        target[s] = value;
        dirty = true;
        if (immediate) {
            current[s] = value;
            increment[s] = 0.0f;
        }
    }

    // Once per control block: starts a glide towards new targets, or counts
    // a running glide down and lands it exactly on its targets.
    void controlUpdate() {
        if (dirty) {
            dirty = false;
            const __m128 stepV = _mm_set1_ps(step);
            double sum = 0.0;
            for (int g = 0; g < Slots; g += 4) {
                __m128 cur = _mm_load_ps(current + g);
                const __m128 tgt = _mm_load_ps(target + g);
                __m128 inc = _mm_mul_ps(_mm_sub_ps(tgt, cur), stepV);
                alignas(16) float incs[4];
                _mm_store_ps(incs, inc);
                alignas(16) float snap[4];
                for (int l = 0; l < 4; ++l) {
                    const double squared = static_cast<double>(incs[l] * incs[l]);
                    // The comparison is false for a value that is not a number:
                    // such a slot is snapped as well.
                    const bool glides = squared >= 1e-15;
                    snap[l] = glides ? 0.0f : 1.0f;
                    if (glides)
                        sum += squared;
                }
                const __m128 snapMask = _mm_cmpneq_ps(_mm_load_ps(snap), _mm_setzero_ps());
                inc = _mm_andnot_ps(snapMask, inc);
                cur = _mm_or_ps(_mm_and_ps(snapMask, tgt), _mm_andnot_ps(snapMask, cur));
                _mm_store_ps(increment + g, inc);
                _mm_store_ps(current + g, cur);
            }
            if (sum > 0.0) {
                active = true;
                countdown = period;
            }
        } else {
            // An idle glide's countdown keeps falling; it stops short of wrapping.
            if (countdown > INT32_MIN)
                --countdown;
            if (countdown == 0) {
                for (int g = 0; g < Slots; g += 4) {
                    _mm_store_ps(current + g, _mm_load_ps(target + g));
                    _mm_store_ps(increment + g, _mm_setzero_ps());
                }
                active = false;
            }
        }
    }

    // Per sample, before anything reads a slot.
    void advance() {
        for (int g = 0; g < Slots; g += 4)
            _mm_store_ps(current + g, _mm_add_ps(_mm_load_ps(current + g), _mm_load_ps(increment + g)));
    }

    bool moving(int s) const { return increment[s] != 0.0f; }

    alignas(16) float current[lanes];
    alignas(16) float increment[lanes];
    alignas(16) float target[lanes];
    bool dirty;
    bool active;
    std::int32_t countdown;
    std::int32_t period;
    float step;
};

}  // namespace KELV::DSP

#pragma once
// The limiter's steady pass: a chunk in stem mode with the meters on, the own
// side chain and nothing gliding, as the front, the levels and back<true>()
// would run it frame by frame. The drive and ceiling are read once, the
// envelopes and the gain path's states stay in registers, and the front hands
// on only what the rest reads (the input goes straight into the meter lanes,
// the driven values, which are also the values the sample rings hold, and the
// peak). Each frame's arithmetic is unchanged.
//
// Included only by the files that build the pass for an instruction set
// (HilbertLimiterSteady.cpp, HilbertLimiterSteadyAvx.cpp): everything here is
// inlined into a function compiled for that set.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/AllpassSection.h"
#include "dsp/HilbertLimiter.h"
#include "dsp/LookaheadWindow.h"
#include "dsp/MeterBank.h"

namespace KELV::DSP::LIMITER {

// The detector front of a steady chunk: each frame's input into the meter
// lanes and the driven values, through the seven allpass sections to the
// envelopes of both channels and the frame's detected peak. The envelopes'
// state and the sections' frame count stay in registers for the chunk.
class SteadyFront {
public:
    static constexpr int sectionCount = HilbertLimiter::sectionCount;

    // Where a chunk comes from and where the front leaves it.
    struct Chunk {
        const float* inLeft;
        const float* inRight;
        float drive;
        float* lanes;   // four per frame; the front fills the first two (the input)
        float* driven;  // left and right per frame
        float* peaks;   // one per frame
    };
    // Envelope lanes 0 and 1: left and right (state, rising and falling coefficient).
    struct Envelopes {
        __m128 state;
        __m128 rise;
        __m128 fall;
    };

    __attribute__((always_inline))
    SteadyFront(AllpassSection* sections, const Chunk& chunk, const Envelopes& envelopes, std::uint32_t frame)
        : sections_(sections), chunk_(chunk), envelopes_(envelopes), frame_(frame) {}

    // The envelopes' state and the sections' frame count after the frames run.
    __m128 envelopeState() const { return envelopes_.state; }
    std::uint32_t frame() const { return frame_; }

    // Any delay unit: frame by frame, each through the seven sections in a row.
    __attribute__((always_inline)) void runInRows(unsigned frames, std::uint32_t step) {
        for (unsigned i = 0; i < frames; ++i) {
            __m128 v = enter(i);
            const std::uint32_t read = (frame_ - step) & 3u;
            const std::uint32_t write = frame_ & 3u;
            ++frame_;
#pragma GCC unroll 8
            for (int s = 0; s < sectionCount - 1; ++s)
                v = sections_[s].process(v, read, write);
            detect(i, v, sections_[sectionCount - 1].process(v, read, write));
        }
    }

    // A delay unit of one frame (44.1 and 48 kHz): see Skewed.
    __attribute__((always_inline)) void runSkewed(unsigned frames);

private:
    class Skewed;

    // Frame i's input into the meter lanes and the driven values; the
    // sections' input, both paths of each channel.
    __attribute__((always_inline)) __m128 enter(unsigned i) {
        const float xL = chunk_.inLeft[i];
        const float xR = chunk_.inRight[i];
        chunk_.lanes[4 * i] = xL;
        chunk_.lanes[4 * i + 1] = xR;
        // The driven value is also the sample rings' value (g x = x g).
        const float dL = chunk_.drive * xL + 1e-12f;
        const float dR = chunk_.drive * xR + 1e-12f;
        chunk_.driven[2 * i] = dL;
        chunk_.driven[2 * i + 1] = dR;
        return _mm_setr_ps(dL, dL, dR, dR);
    }

    // Frame j's envelopes from its two paths, and its detected peak.
    __attribute__((always_inline)) void detect(unsigned j, __m128 pathA, __m128 pathB) {
        const __m128 m = analyticMagnitudes(pathA, pathB);
        __m128& state = envelopes_.state;
        const __m128 rising = _mm_cmpgt_ps(m, state);
        const __m128 coefficient =
            _mm_or_ps(_mm_and_ps(rising, envelopes_.rise), _mm_andnot_ps(rising, envelopes_.fall));
        state = _mm_add_ps(m, _mm_mul_ps(_mm_sub_ps(state, m), coefficient));
        alignas(16) float envelopes[4];
        _mm_store_ps(envelopes, state);
        const float* driven = chunk_.driven;
        chunk_.peaks[j] = std::max(std::max(envelopes[0], envelopes[1]),
                                   std::max(std::fabs(driven[2 * j]), std::fabs(driven[2 * j + 1])));
    }

    AllpassSection* sections_;
    Chunk chunk_;
    Envelopes envelopes_;
    std::uint32_t frame_;
};

// The sections skewed: in step i section s takes frame i - s, so the seven
// sections of a step depend only on the step before and run side by side,
// instead of each frame waiting for its seven in a row. Every section still
// takes its frames in order, with the same arithmetic. Each section reads
// back the value it stored the frame before: that one stays in a register,
// and only the store into the history remains.
class SteadyFront::Skewed {
public:
    __attribute__((always_inline)) Skewed(SteadyFront& front, unsigned frames)
        : front_(front), sections_(front.sections_), first_(front.frame_), frames_(frames) {
        for (int s = 0; s < sectionCount; ++s)
            previous_[s] = sections_[s].history[(first_ - 1u) & 3u];
    }

    __attribute__((always_inline)) void run() {
        const unsigned full = frames_ + last;
        unsigned i = 0;
        for (; i < static_cast<unsigned>(last); ++i)
            edgeStep(i);
        // Up to the first step whose section 0 stores into slot 0, then four
        // steps at a time, each through the four slots in turn.
        for (; i < frames_ && ((first_ + i) & 3u) != 0; ++i)
            fullStep<-1>(i);
        for (; i + 4 <= frames_; i += 4) {
            fullStep<0>(i);
            fullStep<1>(i + 1);
            fullStep<2>(i + 2);
            fullStep<3>(i + 3);
        }
        for (; i < frames_; ++i)
            fullStep<-1>(i);
        for (; i < full; ++i)
            edgeStep(i);
    }

private:
    static constexpr int last = sectionCount - 1;

    // Section s takes its frame of step i.
    __attribute__((always_inline)) void section(int s, unsigned i) {
        output_[s] = sections_[s].processAfter(input_[s], previous_[s], (first_ + i - s) & 3u);
    }

    // Frame i - last: its path A left the next to last section a step ago,
    // its path B leaves the last one now.
    __attribute__((always_inline)) void pass(unsigned i) {
        front_.detect(i - last, input_[last], output_[last]);
    }

    // A step that starts or finishes the skew: only the sections with a frame
    // of this chunk to take.
    __attribute__((always_inline)) void edgeStep(unsigned i) {
        const int lo = i >= frames_ ? static_cast<int>(i - frames_) + 1 : 0;
        const int hi = i < static_cast<unsigned>(last) ? static_cast<int>(i) : last;
        if (i < frames_)
            input_[0] = front_.enter(i);
        for (int k = lo; k <= hi; ++k)
            section(k, i);
        if (hi == last)
            pass(i);
        for (int k = std::min(hi, last - 1); k >= lo; --k)
            input_[k + 1] = output_[k];
    }

    // A step with every section busy. A turn of 0..3 tells the history slot
    // that section 0 stores into at step i, so every section's slot is a
    // constant; -1 leaves it to be worked out.
    template <int Turn>
    __attribute__((always_inline)) void fullStep(unsigned i) {
        input_[0] = front_.enter(i);
#pragma GCC unroll 8
        for (int k = 0; k < sectionCount; ++k) {
            if constexpr (Turn >= 0)
                output_[k] = sections_[k].processAfter(input_[k], previous_[k], (Turn - k) & 3);
            else
                section(k, i);
        }
        pass(i);
#pragma GCC unroll 8
        for (int k = last - 1; k >= 0; --k)
            input_[k + 1] = output_[k];
    }

    SteadyFront& front_;
    AllpassSection* sections_;
    const std::uint32_t first_;
    const unsigned frames_;
    __m128 previous_[sectionCount];
    __m128 input_[sectionCount];  // input_[s]: section s's input for frame i - s
    __m128 output_[sectionCount];
};

inline void SteadyFront::runSkewed(unsigned frames) {
    Skewed skewed(*this, frames);
    skewed.run();
    frame_ += frames;
}

}  // namespace KELV::DSP::LIMITER

namespace KELV::DSP {

// The front of the steady pass for `frames` frames of `in` at drive g.
inline __attribute__((always_inline)) void HilbertLimiter::steadyFront(float** in, unsigned frames, float g) {
    const LIMITER::SteadyFront::Chunk chunk{in[0],          in[1],        g, meterInputs_.data(),
                                            driven_.data(), peaks_.data()};
    const LIMITER::SteadyFront::Envelopes envelopes{
        _mm_setr_ps(envelope_[0].state, envelope_[1].state, 0.0f, 0.0f),
        _mm_setr_ps(envelope_[0].coefficient, envelope_[1].coefficient, 0.0f, 0.0f),
        _mm_setr_ps(envelope_[0].fallingCoefficient, envelope_[1].fallingCoefficient, 0.0f, 0.0f)};
    LIMITER::SteadyFront front(hilbert_, chunk, envelopes, allpassFrame_);
    if (hilbertStep_ == 1)
        front.runSkewed(frames);
    else
        front.runInRows(frames, static_cast<std::uint32_t>(hilbertStep_));
    alignas(16) float state[4];
    _mm_store_ps(state, front.envelopeState());
    envelope_[0].state = state[0];
    envelope_[1].state = state[1];
    allpassFrame_ = front.frame();
}

// The gain loop of the steady pass: look-ahead cap, Hann average, output, and
// the meters (fed here through `meters` when `Metered`, else given their
// lanes; `meters` is null then).
template <bool Metered, bool Avx2>
inline __attribute__((always_inline)) void HilbertLimiter::steadyBack(float** out, unsigned frames,
                                                                      float* totalGains, float g, float c,
                                                                      METER::StageMeterLanes* meters) {
    float* lanes = meterInputs_.data();
    const float* driven = driven_.data();
    const float* levels = levels_.data();
    float grState = gainReductionMeter_.follower.state;
    const float grAttack = gainReductionMeter_.follower.attackCoeff;
    const float grRelease = gainReductionMeter_.follower.releaseCoeff;
    const int n = lookahead_;
    const std::uint32_t delay = static_cast<std::uint32_t>(n - 1);
    float* samplesL = sampleRings_[0].data();
    float* samplesR = sampleRings_[1].data();
    const std::uint32_t sampleMask = sampleRings_[0].mask();
    std::uint32_t sampleWrite = sampleRings_[0].writeIndex();
    float* levelData[2] = {levelRings_[0].data(), levelRings_[1].data()};
    const std::uint32_t levelMask = levelRings_[0].mask();
    std::uint32_t levelWrite = levelRings_[0].writeIndex();
    float hold = releaseHold_.state;
    const float holdCoefficient = releaseHold_.coefficient;
    float smooth = gainSmoother_.state;
    const float smoothCoefficient = gainSmoother_.coefficient;
    float held[2] = {windowMax_[0], windowMax_[1]};
    std::int32_t left[2] = {windowCountdown_[0], windowCountdown_[1]};
    float heldDb[2] = {windowMaxDb_[0], windowMaxDb_[1]};
    bool stale[2] = {windowMaxDbStale_[0], windowMaxDbStale_[1]};
    std::int32_t filling = smootherFilling_;
    unsigned grCount = grCount_;
    float* grInputs = grInputs_.data();
    float* outLeft = out[0];
    float* outRight = out[1];
    float reduction = reductionDb_;
    float total = totalGain_;
    HannSmoother::Run hann = smoother_.run();

    for (unsigned i = 0; i < frames; ++i) {
        const float dL = driven[2 * i];
        const float dR = driven[2 * i + 1];
        samplesL[sampleWrite] = dL;
        samplesR[sampleWrite] = dR;
        const float magnitude[2] = {std::fabs(dL), std::fabs(dR)};
        levelData[0][levelWrite] = magnitude[0];
        levelData[1][levelWrite] = magnitude[1];

        const float level = levels[i];
        hold = level > hold ? level : level + (hold - level) * holdCoefficient;
        smooth = hold + (smooth - hold) * smoothCoefficient;
        float gr = -smooth;
        if (!(gr < 0.0f))
            gr = 0.0f;
        reduction = gr;  // before the look-ahead cap, as the readout shows it

#pragma GCC unroll 2
        for (int ch = 0; ch < 2; ++ch)
            LOOKAHEAD::capByWindow<Avx2>(levelData[ch], levelWrite, levelMask, n, magnitude[ch], held[ch],
                                         left[ch], stale[ch], heldDb[ch], gr);

        const float gain = gr == 0.0f ? 1.0f : std::pow(10.0f, gr * 0.05f);
        const float smoothed = static_cast<float>(smoother_.process(gain, hann));
        const float applied = smoothed * c;
        total = applied * g;
        totalGains[i] = total;
        const float outL = applied * samplesL[(sampleWrite - delay) & sampleMask];
        const float outR = applied * samplesR[(sampleWrite - delay) & sampleMask];
        outLeft[i] = outL;
        outRight[i] = outR;
        if (Metered) {
            // The input as the front read it: `out` may be `in`.
            meters->feed(_mm_setr_ps(lanes[4 * i], lanes[4 * i + 1], outL, outR));
            if (filling > 0) {
                --filling;
            } else {
                const float x = std::fabs(smoothed);
                grState = grState + (x - grState) * (x > grState ? grAttack : grRelease);
                ++grCount;
            }
        } else {
            lanes[4 * i + 2] = outL;
            lanes[4 * i + 3] = outR;
            if (filling > 0)
                --filling;
            else
                grInputs[grCount++] = std::fabs(smoothed);
        }
        sampleWrite = (sampleWrite + 1) & sampleMask;
        levelWrite = (levelWrite + 1) & levelMask;
    }

    for (int ch = 0; ch < 2; ++ch) {
        sampleRings_[ch].advance(frames);
        levelRings_[ch].advance(frames);
        windowMax_[ch] = held[ch];
        windowCountdown_[ch] = left[ch];
        windowMaxDb_[ch] = heldDb[ch];
        windowMaxDbStale_[ch] = stale[ch];
    }
    smoother_.finish(hann);
    releaseHold_.state = hold;
    gainSmoother_.state = smooth;
    smootherFilling_ = filling;
    grCount_ = grCount;
    reductionDb_ = reduction;
    totalGain_ = total;
    if (Metered && grCount > 0) {
        gainReductionMeter_.follower.state = grState;
        gainReductionMeter_.value = grState;
    }
}

// The pass: the front, the levels in dB, the gain loop. True when the meters
// were fed inside the gain loop; false leaves them their inputs for after it.
template <bool Avx2>
inline __attribute__((always_inline)) bool HilbertLimiter::steadyPass(float** in, float** out,
                                                                      unsigned frames, float* totalGains) {
    // With nothing gliding every increment is zero: one advance leaves the
    // values that every frame's advance would (a zero only loses its sign).
    glide_.advance();
    const float g = glide_.current[DriveSlot];
    const float c = glide_.current[CeilingSlot];
    steadyFront(in, frames, g);

    if (Avx2)
        levelsFma(peaks_.data(), levels_.data(), frames);
    else
        levelsOf(peaks_.data(), levels_.data(), frames);

    // Without AVX2 the meters ride along inside the gain loop when they can.
    // With it they run after the loop, in the bank's 256-bit lanes: fewer
    // instructions than 128-bit lanes inside a loop already short of registers.
    if constexpr (!Avx2) {
        METER::StageMeterLanes meters(inputPeak_, outputPeak_, inputRms_, outputRms_, frames);
        if (meters.ready()) {
            steadyBack<true, false>(out, frames, totalGains, g, c, &meters);
            meters.finish(frames);
            return true;
        }
    }
    steadyBack<false, Avx2>(out, frames, totalGains, g, c, nullptr);
    return false;
}

}  // namespace KELV::DSP

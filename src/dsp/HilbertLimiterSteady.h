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

    // Section s takes its frame of step i. The section index counts down as
    // well as up (int); the frame arithmetic is modulo 4 (unsigned).
    __attribute__((always_inline)) void section(int s, unsigned i) {
        output_[s] =
            sections_[s].processAfter(input_[s], previous_[s], (first_ + i - static_cast<unsigned>(s)) & 3u);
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

// The gain loop of the steady pass, frame by frame: the rings it writes,
// the release hold and the gain smoother, the look-ahead windows and the
// gain-reduction meter's input. HilbertLimiter::gainLoop() copies the state
// out of the limiter before the loop and keepGainLoop() back after it, so
// that it stays in registers meanwhile.
class GainLoop {
public:
    // The rings: left and right driven samples and magnitudes.
    float* samples[2];
    std::uint32_t sampleMask;
    std::uint32_t sampleWrite;
    float* levels[2];
    std::uint32_t levelMask;
    std::uint32_t levelWrite;
    int lookahead;  // frames in the window; the samples come out lookahead - 1 frames late
    // Release hold and gain smoother (dB).
    float hold;
    float holdCoefficient;
    float smooth;
    float smoothCoefficient;
    float reductionDb;  // before the look-ahead cap, as the readout shows it
    // Look-ahead windows per channel, as capByWindow() keeps them.
    float held[2];
    std::int32_t left[2];
    float heldDb[2];
    bool stale[2];
    // The gain-reduction meter: frames still filling the Hann average (not
    // metered), inputs so far, and its follower.
    std::int32_t filling;
    unsigned grCount;
    float grState;
    float grAttack;
    float grRelease;
    float total;  // total gain of the last frame

    // The frame's driven samples and their magnitudes into the rings.
    __attribute__((always_inline)) void write(float dL, float dR, const float magnitude[2]) {
        samples[0][sampleWrite] = dL;
        samples[1][sampleWrite] = dR;
        levels[0][levelWrite] = magnitude[0];
        levels[1][levelWrite] = magnitude[1];
    }

    // The reduction (dB, at most 0) that the frame's level asks for.
    __attribute__((always_inline)) float reduction(float level) {
        hold = level > hold ? level : level + (hold - level) * holdCoefficient;
        smooth = hold + (smooth - hold) * smoothCoefficient;
        float gr = -smooth;
        if (!(gr < 0.0f))
            gr = 0.0f;
        reductionDb = gr;
        return gr;
    }

    // The look-ahead cap of both channels on `gr`.
    template <bool Avx2>
    __attribute__((always_inline)) void cap(const float magnitude[2], float& gr) {
#pragma GCC unroll 2
        for (int ch = 0; ch < 2; ++ch)
            LOOKAHEAD::capByWindow<Avx2>(levels[ch], levelWrite, levelMask, lookahead, magnitude[ch],
                                         held[ch], left[ch], stale[ch], heldDb[ch], gr);
    }

    // Channel ch's sample of lookahead - 1 frames ago.
    __attribute__((always_inline)) float delayed(int ch) const {
        return samples[ch][(sampleWrite - static_cast<std::uint32_t>(lookahead - 1)) & sampleMask];
    }

    // The gain-reduction meter's input |smoothed gain|, fed to its follower
    // here or kept in `inputs` for after the loop; none while filling.
    __attribute__((always_inline)) void feedGainReduction(float x) {
        if (filling > 0) {
            --filling;
        } else {
            grState = grState + (x - grState) * (x > grState ? grAttack : grRelease);
            ++grCount;
        }
    }
    __attribute__((always_inline)) void keepGainReduction(float x, float* inputs) {
        if (filling > 0)
            --filling;
        else
            inputs[grCount++] = x;
    }

    __attribute__((always_inline)) void advance() {
        sampleWrite = (sampleWrite + 1) & sampleMask;
        levelWrite = (levelWrite + 1) & levelMask;
    }
};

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

inline __attribute__((always_inline)) LIMITER::GainLoop HilbertLimiter::gainLoop() {
    LIMITER::GainLoop loop;
    for (int ch = 0; ch < 2; ++ch) {
        loop.samples[ch] = sampleRings_[ch].data();
        loop.levels[ch] = levelRings_[ch].data();
        loop.held[ch] = windowMax_[ch];
        loop.left[ch] = windowCountdown_[ch];
        loop.heldDb[ch] = windowMaxDb_[ch];
        loop.stale[ch] = windowMaxDbStale_[ch];
    }
    loop.sampleMask = sampleRings_[0].mask();
    loop.sampleWrite = sampleRings_[0].writeIndex();
    loop.levelMask = levelRings_[0].mask();
    loop.levelWrite = levelRings_[0].writeIndex();
    loop.lookahead = lookahead_;
    loop.hold = releaseHold_.state;
    loop.holdCoefficient = releaseHold_.coefficient;
    loop.smooth = gainSmoother_.state;
    loop.smoothCoefficient = gainSmoother_.coefficient;
    loop.reductionDb = reductionDb_;
    loop.filling = smootherFilling_;
    loop.grCount = grCount_;
    loop.grState = gainReductionMeter_.follower.state;
    loop.grAttack = gainReductionMeter_.follower.attackCoeff;
    loop.grRelease = gainReductionMeter_.follower.releaseCoeff;
    loop.total = totalGain_;
    return loop;
}

// The state after `frames` frames of the loop; `metered` when the loop fed
// the gain-reduction meter's follower itself.
inline __attribute__((always_inline)) void HilbertLimiter::keepGainLoop(const LIMITER::GainLoop& loop,
                                                                        unsigned frames, bool metered) {
    for (int ch = 0; ch < 2; ++ch) {
        sampleRings_[ch].advance(frames);
        levelRings_[ch].advance(frames);
        windowMax_[ch] = loop.held[ch];
        windowCountdown_[ch] = loop.left[ch];
        windowMaxDb_[ch] = loop.heldDb[ch];
        windowMaxDbStale_[ch] = loop.stale[ch];
    }
    releaseHold_.state = loop.hold;
    gainSmoother_.state = loop.smooth;
    smootherFilling_ = loop.filling;
    grCount_ = loop.grCount;
    reductionDb_ = loop.reductionDb;
    totalGain_ = loop.total;
    if (metered && loop.grCount > 0) {
        gainReductionMeter_.follower.state = loop.grState;
        gainReductionMeter_.value = loop.grState;
    }
}

// The gain loop of the steady pass: look-ahead cap, Hann average, output, and
// the meters (fed here through `meters` when `Metered`, else given their
// lanes; `meters` is null then).
template <bool Metered, bool Avx2>
inline __attribute__((always_inline)) void HilbertLimiter::steadyBack(float** out, unsigned frames,
                                                                      float* totalGains, float g, float c,
                                                                      METER::StageMeterLanes* meters) {
    LIMITER::GainLoop loop = gainLoop();
    float* lanes = meterInputs_.data();
    const float* driven = driven_.data();
    const float* levels = levels_.data();
    float* grInputs = grInputs_.data();
    float* outLeft = out[0];
    float* outRight = out[1];
    HannSmoother::Run hann = smoother_.run();

    for (unsigned i = 0; i < frames; ++i) {
        const float magnitude[2] = {std::fabs(driven[2 * i]), std::fabs(driven[2 * i + 1])};
        loop.write(driven[2 * i], driven[2 * i + 1], magnitude);
        float gr = loop.reduction(levels[i]);
        loop.cap<Avx2>(magnitude, gr);

        const float gain = gr == 0.0f ? 1.0f : std::pow(10.0f, gr * 0.05f);
        const float smoothed = static_cast<float>(smoother_.process(gain, hann));
        const float applied = smoothed * c;
        loop.total = applied * g;
        totalGains[i] = loop.total;
        const float outL = applied * loop.delayed(0);
        const float outR = applied * loop.delayed(1);
        outLeft[i] = outL;
        outRight[i] = outR;
        if (Metered) {
            // The input as the front read it: `out` may be `in`.
            meters->feed(_mm_setr_ps(lanes[4 * i], lanes[4 * i + 1], outL, outR));
            loop.feedGainReduction(std::fabs(smoothed));
        } else {
            lanes[4 * i + 2] = outL;
            lanes[4 * i + 3] = outR;
            loop.keepGainReduction(std::fabs(smoothed), grInputs);
        }
        loop.advance();
    }
    smoother_.finish(hann);
    keepGainLoop(loop, frames, Metered);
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

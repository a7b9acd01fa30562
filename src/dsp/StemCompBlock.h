#pragma once
// The compressor's block pass, StemComp::processBlock(): runBlock() takes a
// block in chunks, each either frame by frame through step() while a
// parameter glides or through the steady loop. Included only by the files
// that build the pass for an instruction set (StemCompBlock.cpp,
// StemCompBlockAvx.cpp): everything here is inlined into a function compiled
// for that set.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/DbToGain.h"
#include "dsp/FmaMath.h"
#include "dsp/MeterBank.h"
#include "dsp/StemComp.h"
#include "dsp/StemCompStep.h"

namespace KELV::DSP::STEM {

// A side-chain level under which the gain computer's step cannot be positive,
// so that its target is 0 whatever the logarithm gives: a 256th below the
// level at which the logarithm reaches the threshold. That is 0.0056 octave,
// far more than the logarithm's rounding (a few millionths of an octave) can
// bridge. 0, below every level, where the step does not fall with the level
// (a ratio of 1 or less) or where that level lies under the detector floor.
inline float levelCertainlyBelowThreshold(float thresholdLog, float slope, float floor) {
    if (!(slope < 0.0f) || !std::isfinite(thresholdLog))
        return 0.0f;
    const auto level = static_cast<float>(std::exp2(32.0 * thresholdLog) * (1.0 - 1.0 / 256.0));
    return level > floor ? level : 0.0f;
}

namespace BLOCK {

// Both channels' side-chain filters side by side (lane 0 left, lane 1
// right) in double precision, as HighPass::Biquad::process() runs each.
class SideChainFilters {
public:
    __attribute__((always_inline))
    SideChainFilters(const HighPass::Biquad& left, const HighPass::Biquad& right)
        : b0_(_mm_setr_pd(left.b0, right.b0)),
          b1_(_mm_setr_pd(left.b1, right.b1)),
          b2_(_mm_setr_pd(left.b2, right.b2)),
          a1_(_mm_setr_pd(left.a1, right.a1)),
          a2_(_mm_setr_pd(left.a2, right.a2)),
          s1_(_mm_setr_pd(left.s1, right.s1)),
          s2_(_mm_setr_pd(left.s2, right.s2)) {}

    // Lanes 0 and 1 of `side` filtered.
    __attribute__((always_inline)) __m128 process(__m128 side) {
        const __m128d x = _mm_cvtps_pd(side);
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0_, x), s1_);
        s1_ = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(b1_, x), s2_), _mm_mul_pd(a1_, y));
        s2_ = _mm_sub_pd(_mm_mul_pd(b2_, x), _mm_mul_pd(a2_, y));
        return _mm_cvtpd_ps(y);
    }

    // Hands the filters' state back.
    __attribute__((always_inline)) void keep(HighPass::Biquad& left, HighPass::Biquad& right) const {
        left.s1 = _mm_cvtsd_f64(s1_);
        left.s2 = _mm_cvtsd_f64(s2_);
        right.s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s1_, s1_));
        right.s2 = _mm_cvtsd_f64(_mm_unpackhi_pd(s2_, s2_));
    }

private:
    const __m128d b0_, b1_, b2_, a1_, a2_;
    __m128d s1_, s2_;
};

// max(max(|left|, |right|), 0) of lanes 0 and 1 as std::max takes it:
// max_ss(b, a) is std::max(a, b).
inline __attribute__((always_inline)) float louderMagnitude(__m128 side) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), side);
    const __m128 louder =
        _mm_max_ss(_mm_shuffle_ps(magnitude, magnitude, _MM_SHUFFLE(1, 1, 1, 1)), magnitude);
    return _mm_cvtss_f32(_mm_max_ss(_mm_setzero_ps(), louder));
}

// The feedback path of step() with its parameters held constant: the gain
// computer's reduction from the detector level of the frame before, the
// follower, the gain, and the detector level this frame leaves. The selects
// are the clamps and the follower's two branches of step(), written without
// branches. With `Fma` the logarithm and the power are FMAMATH's.
template <bool Fma>
class FeedbackPath {
public:
    __attribute__((always_inline)) explicit FeedbackPath(const StemComp::GainComputer& gc)
        : thresholdLog_(gc.thresholdLog),
          slope_(gc.slope),
          attack_(gc.follower.attackCoeff),
          release_(gc.follower.releaseCoeff),
          floor_(dspConstants.detectorFloor),
          below_(levelCertainlyBelowThreshold(thresholdLog_, slope_, floor_)),
          detector_(gc.detector),
          state_(gc.follower.state),
          gain_(gc.gain) {}

    // The frame's gain; `peak` is its side-chain peak.
    __attribute__((always_inline)) float step(float peak) {
        const float target = reductionTarget();
        state_ = state_ + (target - state_) * (target > state_ ? attack_ : release_);
        float exponent = -32.0f * state_;
        exponent = exponent >= -32.0f ? exponent : -32.0f;
        exponent = exponent > 0.0f ? 0.0f : exponent;
        // No reduction (the follower at rest, as through silence) needs no power.
        if (exponent == 0.0f)
            gain_ = 1.0f;
        else
            gain_ = Fma ? FMAMATH::exp2f(exponent) : std::exp2(exponent);
        detector_ = peak / 128.0f * gain_;
        return gain_;
    }

    // Hands the state back to the gain computer.
    __attribute__((always_inline)) void keep(StemComp::GainComputer& gc) const {
        gc.detector = detector_;
        gc.follower.state = state_;
        gc.reduction = state_;
        gc.gain = gain_;
    }

private:
    // The reduction the detector level asks for, 0..1.
    __attribute__((always_inline)) float reductionTarget() const {
        const float x = std::min(detector_, 1.0f);
        // Most frames of a mix stay below the threshold: they need no logarithm.
        float target = 0.0f;  // below the threshold: the step is not positive
        if (!(x < below_)) {
            const float octaves = x < floor_ ? -24.0f : (Fma ? FMAMATH::log2f(x) : std::log2(x));
            float r = -(octaves / 32.0f - thresholdLog_) * slope_;
            r = r >= 0.0f ? r : 0.0f;  // also a step that is not a number
            r = r > 1.0f ? 1.0f : r;
            target = std::fabs(r);
        }
        return target;
    }

    const float thresholdLog_, slope_, attack_, release_, floor_;
    const float below_;
    float detector_, state_, gain_;
};

// The gain-reduction meter's follower, in a register for the frames it is fed.
struct ReductionFollower {
    __attribute__((always_inline)) explicit ReductionFollower(const EnvelopeFollower<float, 1>& follower)
        : state(follower.state), attack(follower.attackCoeff), release(follower.releaseCoeff) {}
    __attribute__((always_inline)) void feed(float x) {
        state = state + (x - state) * (x > state ? attack : release);
    }
    float state;
    const float attack, release;
};

}  // namespace BLOCK

// The frames of a block while no parameter glides, as step<true>() runs them
// with the meters on: every parameter is constant, so it is read once, and
// the state of the feedback path (side-chain filters, detector, follower,
// gain) stays in registers for the whole block instead of going through
// memory each frame (BLOCK::SideChainFilters, BLOCK::FeedbackPath); each
// frame's arithmetic is unchanged.
template <bool Fma>
inline __attribute__((always_inline)) bool StemComp::runSteady(float** in, float** out, unsigned frames,
                                                               float* factors) {
    // The meters ride along inside the loop when they can: their followers'
    // short dependency chains then run beside the long feedback path.
    METER::StageMeterLanes meters(inputPeak_, outputPeak_, inputRms_, outputRms_, frames);
    if (meters.ready()) {
        if constexpr (Fma) {
            // Compiled for AVX2 here: the RMS lanes in one 256-bit vector.
            meters.widen();
            steadyLoop<Fma, true>(in, out, frames, factors, meters);
            meters.finishWide(frames);
        } else {
            steadyLoop<Fma, true>(in, out, frames, factors, meters);
            meters.finish(frames);
        }
        return true;
    }
    steadyLoop<Fma, false>(in, out, frames, factors, meters);
    return false;
}

template <bool Fma, bool Metered>
inline __attribute__((always_inline)) void StemComp::steadyLoop(float** in, float** out, unsigned frames,
                                                                float* factors,
                                                                METER::StageMeterLanes& meters) {
    if (frames == 0)
        return;
    // With nothing gliding every increment is zero: one advance leaves the
    // values that every frame's advance would (a zero only loses its sign).
    glide_.advance();
    const __m128 inputGain = _mm_set1_ps(glide_.current[InputGainSlot]);
    const float wet = wetGain_;
    const float dry = dryGain_;
    const bool filtered = highPassOn_;
    BLOCK::SideChainFilters filters(highPass_[0].biquad, highPass_[1].biquad);
    BLOCK::FeedbackPath<Fma> path(gainComputer_);
    BLOCK::ReductionFollower reductionMeter(gainReductionMeter_.follower);
    const float* inLeft = in[0];
    const float* inRight = in[1];
    float* outLeft = out[0];
    float* outRight = out[1];
    float* lanes = meterInputs_.data();
    float* grInputs = grInputs_.data();

    for (unsigned i = 0; i < frames; ++i) {
        // Lanes 0 and 1: left and right (2 and 3 carry zeros along).
        const __m128 input = _mm_unpacklo_ps(_mm_load_ss(inLeft + i), _mm_load_ss(inRight + i));
        const __m128 side = _mm_mul_ps(inputGain, input);
        __m128 filteredSide = side;
        if (filtered)
            filteredSide = filters.process(side);
        const float gain = path.step(BLOCK::louderMagnitude(filteredSide));

        const float factor = gain * wet + dry;
        const __m128 output = _mm_mul_ps(_mm_set1_ps(factor), input);
        _mm_store_ss(outLeft + i, output);
        _mm_store_ss(outRight + i, _mm_shuffle_ps(output, output, _MM_SHUFFLE(1, 1, 1, 1)));
        // Left and right side chain, left and right output.
        const __m128 meterLanes = _mm_movelh_ps(side, output);
        if (Metered) {
            if constexpr (Fma)
                meters.feedWide(meterLanes);
            else
                meters.feed(meterLanes);
            reductionMeter.feed(std::fabs(gain));
        } else {
            _mm_storeu_ps(lanes + 4 * i, meterLanes);
            grInputs[i] = std::fabs(gain);
        }
        factors[i] = factor;
    }
    if (Metered) {
        gainReductionMeter_.follower.state = reductionMeter.state;
        gainReductionMeter_.value = reductionMeter.state;
    }
    filters.keep(highPass_[0].biquad, highPass_[1].biquad);
    path.keep(gainComputer_);
}

template <bool Fma>
inline __attribute__((always_inline)) void StemComp::runBlock(float** in, float** out, unsigned frames,
                                                              float* factors) {
    const auto capacity = static_cast<unsigned>(grInputs_.size());
    if (capacity == 0) {
        // Not prepared yet: no room for the meters' inputs.
        for (unsigned i = 0; i < frames; ++i) {
            processSample(in, out, i);
            factors[i] = gainFactor();
        }
        return;
    }
    for (unsigned done = 0; done < frames; done += capacity) {
        const unsigned n = std::min(capacity, frames - done);
        float* chunkIn[2] = {in[0] + done, in[1] + done};
        float* chunkOut[2] = {out[0] + done, out[1] + done};
        bool metered = false;
        if (!glide_.active && metersOn_ && n > 0) {
            metered = runSteady<Fma>(chunkIn, chunkOut, n, factors + done);
        } else {
            for (unsigned i = 0; i < n; ++i) {
                step<true, Fma>(chunkIn, chunkOut, i, meterInputs_.data() + 4 * i);
                factors[done + i] = gainFactor();
            }
        }
        if (metersOn_ && !metered) {
            // Lanes: left and right side chain, left and right output.
            METER::processStageMetersAfterLoop(inputPeak_, outputPeak_, inputRms_, outputRms_,
                                               meterInputs_.data(), n, gainReductionMeter_, grInputs_.data(),
                                               n);
        }
    }
}

}  // namespace KELV::DSP::STEM

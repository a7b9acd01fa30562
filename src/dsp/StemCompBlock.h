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

// The frames of a block while no parameter glides, as step<true>() runs them
// with the meters on: every parameter is constant, so it is read once, and
// the state of the feedback path (side-chain filters, detector, follower,
// gain) stays in registers for the whole block instead of going through
// memory each frame. The selects below are the clamps and the follower's
// two branches of step(), written without branches; each frame's arithmetic
// is unchanged.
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
    const float inputGainFactor = glide_.current[InputGainSlot];
    GainComputer& gc = gainComputer_;
    const float thresholdLog = gc.thresholdLog;
    const float slope = gc.slope;
    const float attack = gc.follower.attackCoeff;
    const float release = gc.follower.releaseCoeff;
    const float wet = wetGain_;
    const float dry = dryGain_;
    const float floor = dspConstants.detectorFloor;
    // Most frames of a mix stay below the threshold: they need no logarithm.
    const float below = levelCertainlyBelowThreshold(thresholdLog, slope, floor);
    const bool filtered = highPassOn_;
    HighPass::Biquad& left = highPass_[0].biquad;
    HighPass::Biquad& right = highPass_[1].biquad;
    // Both channels' side-chain filters side by side: lane 0 left, lane 1 right.
    const __m128d b0 = _mm_setr_pd(left.b0, right.b0), b1 = _mm_setr_pd(left.b1, right.b1);
    const __m128d b2 = _mm_setr_pd(left.b2, right.b2), a1 = _mm_setr_pd(left.a1, right.a1);
    const __m128d a2 = _mm_setr_pd(left.a2, right.a2);
    __m128d s1 = _mm_setr_pd(left.s1, right.s1), s2 = _mm_setr_pd(left.s2, right.s2);
    const __m128 inputGain = _mm_set1_ps(inputGainFactor);
    float detector = gc.detector;
    float state = gc.follower.state;
    float gain = gc.gain;
    const float* inLeft = in[0];
    const float* inRight = in[1];
    float* outLeft = out[0];
    float* outRight = out[1];
    float* lanes = meterInputs_.data();
    float* grInputs = grInputs_.data();
    float grState = gainReductionMeter_.follower.state;
    const float grAttack = gainReductionMeter_.follower.attackCoeff;
    const float grRelease = gainReductionMeter_.follower.releaseCoeff;

    for (unsigned i = 0; i < frames; ++i) {
        // Lanes 0 and 1: left and right (2 and 3 carry zeros along).
        const __m128 input = _mm_unpacklo_ps(_mm_load_ss(inLeft + i), _mm_load_ss(inRight + i));
        const __m128 side = _mm_mul_ps(inputGain, input);
        __m128 h = side;
        if (filtered) {
            const __m128d x = _mm_cvtps_pd(side);
            const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
            s1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(b1, x), s2), _mm_mul_pd(a1, y));
            s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
            h = _mm_cvtpd_ps(y);
        }
        // max(max(|left|, |right|), 0) as std::max takes it: max_ss(b, a) is std::max(a, b).
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), h);
        const __m128 louder =
            _mm_max_ss(_mm_shuffle_ps(magnitude, magnitude, _MM_SHUFFLE(1, 1, 1, 1)), magnitude);
        const float peak = _mm_cvtss_f32(_mm_max_ss(_mm_setzero_ps(), louder));

        const float x = std::min(detector, 1.0f);
        float target = 0.0f;  // below the threshold: the step is not positive
        if (!(x < below)) {
            const float octaves = x < floor ? -24.0f : (Fma ? FMAMATH::log2f(x) : std::log2(x));
            float r = -(octaves / 32.0f - thresholdLog) * slope;
            r = r >= 0.0f ? r : 0.0f;  // also a step that is not a number
            r = r > 1.0f ? 1.0f : r;
            target = std::fabs(r);
        }
        state = state + (target - state) * (target > state ? attack : release);
        float exponent = -32.0f * state;
        exponent = exponent >= -32.0f ? exponent : -32.0f;
        exponent = exponent > 0.0f ? 0.0f : exponent;
        // No reduction (the follower at rest, as through silence) needs no power.
        if (exponent == 0.0f)
            gain = 1.0f;
        else
            gain = Fma ? FMAMATH::exp2f(exponent) : std::exp2(exponent);
        detector = peak / 128.0f * gain;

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
            const float g = std::fabs(gain);
            grState = grState + (g - grState) * (g > grState ? grAttack : grRelease);
        } else {
            _mm_storeu_ps(lanes + 4 * i, meterLanes);
            grInputs[i] = std::fabs(gain);
        }
        factors[i] = factor;
    }
    if (Metered) {
        gainReductionMeter_.follower.state = grState;
        gainReductionMeter_.value = grState;
    }

    left.s1 = _mm_cvtsd_f64(s1);
    left.s2 = _mm_cvtsd_f64(s2);
    right.s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s1, s1));
    right.s2 = _mm_cvtsd_f64(_mm_unpackhi_pd(s2, s2));
    gc.detector = detector;
    gc.follower.state = state;
    gc.reduction = state;
    gc.gain = gain;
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

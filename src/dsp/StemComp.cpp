#include "dsp/StemComp.h"

#include <algorithm>
#include <cmath>

#include "dsp/DbToGain.h"
#include "dsp/FmaMath.h"
#include "dsp/MeterBank.h"
#include "dsp/SampleRate.h"

namespace KELV::DSP::STEM {

namespace {
// Clamps to lo..hi; a value that is not a number becomes lo.
float clampLow(float v, float lo, float hi) {
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// A side-chain level under which the gain computer's step cannot be positive,
// so that its target is 0 whatever the logarithm gives: a 256th below the
// level at which the logarithm reaches the threshold. That is 0.0056 octave,
// far more than the logarithm's rounding (a few millionths of an octave) can
// bridge. 0, below every level, where the step does not fall with the level
// (a ratio of 1 or less) or where that level lies under the detector floor.
float levelCertainlyBelowThreshold(float thresholdLog, float slope, float floor) {
    if (!(slope < 0.0f) || !std::isfinite(thresholdLog))
        return 0.0f;
    const auto level = static_cast<float>(std::exp2(32.0 * thresholdLog) * (1.0 - 1.0 / 256.0));
    return level > floor ? level : 0.0f;
}
}  // namespace

StemComp::GainComputer::GainComputer() {
    // Coefficients for the default 0.1 s at 44100 Hz with the default target;
    // the gain computer's own target (20 % of a step covered) applies from the
    // next computation on.
    follower.setSampleRate(44100.0f);
    follower.setLogTarget(-0.22314355f);  // ln 0.8
}

StemComp::StemComp() = default;

bool StemComp::reset() {
    gainComputer_.makeupGain = dbToGain(2.3454f);
    gainReductionMeter_.setAttack(0.8f);
    gainReductionMeter_.setRelease(0.0f);
    gainReductionMeter_.setRange(0.0f, 40.0f);
    for (int c = 0; c < 2; ++c) {
        for (auto* peak : {&inputPeak_[c], &outputPeak_[c]}) {
            peak->setAttack(0.0f);
            peak->setRelease(1.5f);
            peak->setRange(-40.0f, 20.0f);
        }
        for (auto* rms : {&inputRms_[c], &outputRms_[c]}) {
            rms->setAttack(0.05f);
            rms->setRelease(0.2f);
            rms->setWindow(0.5f);
            rms->setRange(-40.0f, 20.0f);
        }
    }
    glide_.clear();
    return true;
}

bool StemComp::prepare(float sampleRate, int blockSize) {
    sampleRate = usableSampleRate(sampleRate);
    glide_.prepare(sampleRate, blockSize);
    sampleRate_ = sampleRate;
    gainComputer_.follower.setSampleRate(sampleRate);
    for (auto& filter : highPass_)
        filter.sampleRate = sampleRate;
    setHighPassCutoff(highPassCutoff_);
    for (int c = 0; c < 2; ++c) {
        inputPeak_[c].setSampleRate(sampleRate);
        outputPeak_[c].setSampleRate(sampleRate);
        inputRms_[c].setSampleRate(sampleRate);
        outputRms_[c].setSampleRate(sampleRate);
    }
    gainReductionMeter_.setSampleRate(sampleRate);
    const auto chunk = static_cast<std::size_t>(std::max(blockChunk, blockSize));
    meterInputs_.assign(4 * chunk, 0.0f);
    grInputs_.assign(chunk, 0.0f);
    return true;
}

void StemComp::process(float** in, float** out, unsigned frames, const void*, int) {
    for (unsigned i = 0; i < frames; ++i)
        processSample(in, out, i);
}

void StemComp::processSample(float** in, float** out, unsigned i) {
    step<false>(in, out, i, nullptr);
}

// One frame. The block form (Block true) leaves the meters to the caller: it
// stores their four inputs at `meterLanes` and the gain-reduction meter's
// input in grInputs_.
template <bool Block, bool Fma>
inline __attribute__((always_inline)) void StemComp::step(float** in, float** out, unsigned i,
                                                          float* meterLanes) {
    glide_.advance();
    if (glide_.active) {
        if (glide_.moving(WetSlot) || glide_.moving(OutputGainSlot))
            updateMix();
        else if (glide_.moving(InputGainSlot))
            wetGain_ = gainComputer_.makeupGain * glide_.current[InputGainSlot] * glide_.current[WetSlot] *
                       glide_.current[OutputGainSlot];
        if (glide_.moving(ThresholdSlot))
            updateThreshold(glide_.current[ThresholdSlot]);
        if (glide_.moving(AttackSlot))
            gainComputer_.follower.setAttack(glide_.current[AttackSlot]);
        if (glide_.moving(ReleaseSlot))
            gainComputer_.follower.setRelease(glide_.current[ReleaseSlot] / 16.0f);
        if (glide_.moving(CutoffSlot))
            designFilters(glide_.current[CutoffSlot]);
    }

    const float inL = in[0][i];
    const float inR = in[1][i];
    const float inputGainFactor = glide_.current[InputGainSlot];
    const float sideL = inputGainFactor * inL;
    const float sideR = inputGainFactor * inR;
    float hL = sideL;
    float hR = sideR;
    if (highPassOn_) {
        hL = highPass_[0].process(sideL);
        hR = highPass_[1].process(sideR);
    }
    const float peak = std::max(std::max(std::fabs(hL), std::fabs(hR)), 0.0f);

    GainComputer& gc = gainComputer_;
    const float x = std::min(gc.detector, 1.0f);
    const float octaves = x < dspConstants.detectorFloor ? -24.0f : (Fma ? FMAMATH::log2f(x) : std::log2(x));
    float r = -(octaves / 32.0f - gc.thresholdLog) * gc.slope;
    if (!(r >= 0.0f))
        r = 0.0f;  // also a step that is not a number
    else if (r > 1.0f)
        r = 1.0f;
    gc.reduction = gc.follower.process(std::fabs(r));
    float exponent = -32.0f * gc.reduction;
    if (!(exponent >= -32.0f))
        exponent = -32.0f;
    else if (exponent > 0.0f)
        exponent = 0.0f;
    // 2^0 is exactly 1. For exponents in -32..0 the C library's exp2f gives
    // exactly the bits of powf(2, x) at a third of the cost (checked for every
    // float in the range; the dsp tests keep checking it).
    gc.gain = exponent == 0.0f ? 1.0f : (Fma ? FMAMATH::exp2f(exponent) : std::exp2(exponent));
    gc.detector = peak / 128.0f * gc.gain;

    const float factor = gc.gain * wetGain_ + dryGain_;
    const float outL = factor * inL;
    const float outR = factor * inR;
    out[0][i] = outL;
    out[1][i] = outR;

    if (Block) {
        if (metersOn_) {
            meterLanes[0] = sideL;
            meterLanes[1] = sideR;
            meterLanes[2] = outL;
            meterLanes[3] = outR;
            grInputs_[i] = std::fabs(gc.gain);
        }
    } else if (metersOn_) {
        inputPeak_[0].process(sideL);
        inputPeak_[1].process(sideR);
        inputRms_[0].process(sideL);
        inputRms_[1].process(sideR);
        outputPeak_[0].process(outL);
        outputPeak_[1].process(outR);
        outputRms_[0].process(outL);
        outputRms_[1].process(outR);
        gainReductionMeter_.process(gc.gain);
    }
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

void StemComp::processBlock(float** in, float** out, unsigned frames, float* factors) {
    if (FMAMATH::avx512())
        processBlockAvx512(in, out, frames, factors);
    else if (FMAMATH::usable())
        processBlockFma(in, out, frames, factors);
    else
        runBlock<false>(in, out, frames, factors);
}

// The block pass with the logarithm and the power inline (the C library's
// own FMA arithmetic, so the same bits as the calls).
__attribute__((target("avx2,fma"))) void StemComp::processBlockFma(float** in, float** out, unsigned frames,
                                                                   float* factors) {
    runBlock<true>(in, out, frames, factors);
}

// The same with 32 vector registers (the in-loop meters' state stays in them).
__attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,avx512bw"))) void StemComp::processBlockAvx512(
    float** in, float** out, unsigned frames, float* factors) {
    runBlock<true>(in, out, frames, factors);
}

void StemComp::setParameter(unsigned index, float x) {
    switch (index) {
        case 0:
            setInputGain(24.0f * x - 12.0f);
            break;
        case 1:
            setThreshold(40.0f * x - 40.0f);
            break;
        case 2:
            setDryWet(100.0f * x);
            break;
        case 3:
            setOutputGain(24.0f * x - 12.0f);
            break;
        case 4:
            setAttack(std::pow(10.0f, 2.4771214f * x - 4.0f));
            break;
        case 5:
            setRelease(1.5f * x + 0.1f);
            break;
        case 6:
            setRatioNormalized(x);
            break;
        case 7:
            setHighPassCutoff(500.0f * x);
            break;
        default:
            break;
    }
}

float StemComp::getParameter(unsigned index) {
    switch (index) {
        case 0:
            return inputGain();
        case 1:
            return threshold();
        case 2:
            return dryWet();
        case 3:
            return outputGain();
        case 4:
            return attack();
        case 5:
            return release();
        case 6:
            return ratio();
        case 7:
            return highPassCutoff();
        case 8:
            return gainReduction();
        case 9:
            return inputPeak();
        case 10:
            return outputPeak();
        case 11:
            return inputRms();
        case 12:
            return outputRms();
        default:
            return 0.0f;
    }
}

void StemComp::setInputGain(float dB) {
    const float v = clampLow(dB, -12.0f, 12.0f);
    inputGainDb_ = v;
    glide_.set(InputGainSlot, dbToGain(v), immediate());
    wetGain_ = gainComputer_.makeupGain * glide_.current[InputGainSlot] * glide_.current[WetSlot] *
               glide_.current[OutputGainSlot];
}

void StemComp::setOutputGain(float dB) {
    const float v = clampLow(dB, -12.0f, 12.0f);
    outputGainDb_ = v;
    glide_.set(OutputGainSlot, dbToGain(v), immediate());
    updateMix();
}

void StemComp::setThreshold(float dB) {
    glide_.set(ThresholdSlot, clampLow(dB, -40.0f, 0.0f), immediate());
    updateThreshold(glide_.current[ThresholdSlot]);
}

void StemComp::setDryWet(float percentWet) {
    const float share = clampLow(percentWet, 0.0f, 100.0f) / 100.0f;
    glide_.set(WetSlot, share, immediate());
    glide_.set(DrySlot, 1.0f - share, immediate());
    updateMix();
}

void StemComp::setAttack(float seconds) {
    glide_.set(AttackSlot, clampLow(seconds, dspConstants.minAttack, dspConstants.maxAttack), immediate());
    gainComputer_.follower.setAttack(glide_.current[AttackSlot]);
}

void StemComp::setRelease(float seconds) {
    glide_.set(ReleaseSlot, clampLow(seconds, 0.1f, 1.6f), immediate());
    gainComputer_.follower.setRelease(glide_.current[ReleaseSlot] / 16.0f);
}

void StemComp::setHighPassCutoff(float hz) {
    highPassOn_ = hz > 20.0f;
    highPassCutoff_ = clampLow(hz, 20.0f, 500.0f);
    // The filter is designed for the value itself (up to the filter's own
    // limit below Nyquist); only the reported cutoff is held to 20..500 Hz.
    glide_.set(CutoffSlot, std::isnan(hz) ? 20.0f : hz, immediate());
    designFilters(glide_.current[CutoffSlot]);
}

void StemComp::setRatio(float value) {
    int index = 0;
    if (!std::isnan(value)) {
        index = ratioCount - 1;
        for (int k = 0; k < ratioCount; ++k) {
            if (ratios[k] >= value) {
                index = k;
                break;
            }
        }
    }
    applyRatioIndex(index);
}

void StemComp::setRatioNormalized(float x) {
    const float clamped = clampLow(x, 0.0f, 1.0f);
    applyRatioIndex(static_cast<int>(5.0f * clamped));
}

void StemComp::applyRatioIndex(int index) {
    GainComputer& gc = gainComputer_;
    ratio_ = ratios[index];
    gc.thresholdOffsetDb = thresholdOffsets[index];
    gc.inverseRatio = 1.0f / ratio_;
    gc.slope = 1.0f - ratio_;
    updateThreshold(gc.thresholdDb);
}

void StemComp::resetMeters() {
    for (int c = 0; c < 2; ++c) {
        inputRms_[c].reset();
        outputRms_[c].reset();
        inputPeak_[c].reset();
        outputPeak_[c].reset();
    }
    gainReductionMeter_.reset();
}

void StemComp::updateMix() {
    const float* cur = glide_.current;
    wetGain_ = gainComputer_.makeupGain * cur[InputGainSlot] * cur[WetSlot] * cur[OutputGainSlot];
    dryGain_ = cur[DrySlot] * cur[OutputGainSlot];
}

void StemComp::updateThreshold(float dB) {
    GainComputer& gc = gainComputer_;
    gc.thresholdDb = dB;
    const float effective = gc.inverseRatio == 1.0f ? dB : dB + gc.thresholdOffsetDb;
    gc.thresholdGain = dbToGain(effective);
    const float scaled = gc.thresholdGain / 128.0f;
    gc.thresholdLog = scaled < dspConstants.detectorFloor ? -0.75f : std::log2(scaled) / 32.0f;
}

void StemComp::designFilters(float hz) {
    for (auto& filter : highPass_)
        filter.design(hz);
}

namespace {
float louder(float a, float b) {
    return a > b ? a : b;
}
}  // namespace

float StemComp::inputPeakDb() const {
    return louder(inputPeak_[0].levelDb(), inputPeak_[1].levelDb());
}
float StemComp::inputPeak() const {
    return louder(inputPeak_[0].normalizedLevel(), inputPeak_[1].normalizedLevel());
}
float StemComp::inputRmsDb() const {
    return louder(inputRms_[0].levelDb(), inputRms_[1].levelDb());
}
float StemComp::inputRms() const {
    return louder(inputRms_[0].normalizedLevel(), inputRms_[1].normalizedLevel());
}
float StemComp::outputPeakDb() const {
    return louder(outputPeak_[0].levelDb(), outputPeak_[1].levelDb());
}
float StemComp::outputPeak() const {
    return louder(outputPeak_[0].normalizedLevel(), outputPeak_[1].normalizedLevel());
}
float StemComp::outputRmsDb() const {
    return louder(outputRms_[0].levelDb(), outputRms_[1].levelDb());
}
float StemComp::outputRms() const {
    return louder(outputRms_[0].normalizedLevel(), outputRms_[1].normalizedLevel());
}

}  // namespace KELV::DSP::STEM

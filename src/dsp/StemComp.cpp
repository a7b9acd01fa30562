/*
 * Holds the stereo compressor's setup, parameter mapping, setters and meter readings; the
 * per-sample work is left to step<false> from StemCompStep.h. Each setter clamps its value, stores
 * it as a target in glide_, then recomputes the values derived from it (mix gains, threshold
 * terms, follower times, filter design) from glide_.current. While the stage is stopped or
 * disabled, the target becomes the current value at once, so the change is heard at once. reset()
 * sets meter ballistics and clears the glide. prepare() must then pass the rate to every
 * rate-dependent part and size the block buffers.
 */
#include "dsp/StemComp.h"

#include <algorithm>
#include <cmath>

#include "dsp/DbToGain.h"
#include "dsp/SampleRate.h"
#include "dsp/StemCompStep.h"

namespace KELV::DSP::STEM {

namespace {
// Clamps to lo..hi; a value that is not a number becomes lo.
float clampLow(float v, float lo, float hi) {
    // Written as a negated comparison so that a value that is not a number fails it and becomes
    // lo.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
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

// glide_.clear() leaves every slot at zero, the gain slots included, until the setters write them
// again. setWindow() and setRange() here also reset the RMS meters' windows.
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
    // The rate is made usable first, so the glide, the filters and every meter get the same value.
    // Not a number gives 44100; 500 gives 1000. Example glide timing at 48000 Hz with 64-frame
    // blocks: 48000 × 0.02 / 64 + 0.5 = 15.5, so 15 updates, and step is 1/960.
    sampleRate = usableSampleRate(sampleRate);
    glide_.prepare(sampleRate, blockSize);
    sampleRate_ = sampleRate;
    gainComputer_.follower.setSampleRate(sampleRate);
    for (auto& filter : highPass_)
        filter.sampleRate = sampleRate;
    // Re-applies the stored cutoff so the filters are redesigned for the new rate; a stored 20
    // keeps the filter off.
    setHighPassCutoff(highPassCutoff_);
    for (int c = 0; c < 2; ++c) {
        inputPeak_[c].setSampleRate(sampleRate);
        outputPeak_[c].setSampleRate(sampleRate);
        inputRms_[c].setSampleRate(sampleRate);
        outputRms_[c].setSampleRate(sampleRate);
    }
    gainReductionMeter_.setSampleRate(sampleRate);
    // Sized here, at least 2048 frames, so that processBlock() never allocates; meterInputs_ takes
    // four values per frame.
    const auto chunk = static_cast<std::size_t>(std::max(blockChunk, blockSize));
    meterInputs_.assign(4 * chunk, 0.0f);
    grInputs_.assign(chunk, 0.0f);
    return true;
}

void StemComp::process(float** in, float** out, unsigned frames, const void*, int) {
    // Host context and flags are ignored; each frame goes through the same path as
    // processSample().
    for (unsigned i = 0; i < frames; ++i)
        processSample(in, out, i);
}

void StemComp::processSample(float** in, float** out, unsigned i) {
    step<false>(in, out, i, nullptr);
}

void StemComp::setParameter(unsigned index, float x) {
    // x is a 0..1 control value mapped to real units. Index 0 at x = 0.5 gives 0 dB. Index 4 runs
    // from 10^-4 = 0.0001 s at x = 0 to about 0.03 s at x = 1. Index 7 at x = 0.04 gives 20 Hz,
    // which switches the filter off.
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
    // Indices 8..12 are read-only meter readings, normalised to 0..1; unknown indices read 0.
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
    // The same wet product as updateMix(); the dry gain does not depend on the input gain, so it
    // is left as it is.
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
    // Derived from the current value, not from the target, so while running it follows the glide
    // rather than the setter.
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
    // On or off is decided from the raw value before clamping; a value that is not a number fails
    // the test and turns the filter off.
    highPassOn_ = hz > 20.0f;
    highPassCutoff_ = clampLow(hz, 20.0f, 500.0f);
    // The filter is designed for the value itself (up to the filter's own
    // limit below Nyquist); only the reported cutoff is held to 20..500 Hz.
    glide_.set(CutoffSlot, std::isnan(hz) ? 20.0f : hz, immediate());
    designFilters(glide_.current[CutoffSlot]);
}

void StemComp::setRatio(float value) {
    // Picks the first listed ratio at or above the value: 2.5 gives 3, anything above 10 gives 10,
    // and not a number gives 1.5.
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
    // The index truncates: x = 0.5 gives 2 (3:1), x = 0.99 gives 4, and only x = 1 reaches 5
    // (10:1).
    applyRatioIndex(static_cast<int>(5.0f * clamped));
}

void StemComp::applyRatioIndex(int index) {
    // The index must lie in 0..5. For a ratio of 3, inverseRatio is 1/3 and slope is -2. The
    // threshold is re-applied because the offset has changed with the ratio.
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
    // Example: -20 dB with the 3:1 offset of -5 gives -25 dB, a gain of 0.0562; /128 gives
    // 0.000439; log2 of that is -11.15, and /32 gives about -0.348.
    const float scaled = gc.thresholdGain / 128.0f;
    gc.thresholdLog = scaled < dspConstants.detectorFloor ? -0.75f : std::log2(scaled) / 32.0f;
}

void StemComp::designFilters(float hz) {
    for (auto& filter : highPass_)
        filter.design(hz);
}

namespace {
// If a is not a number, the comparison fails and b is returned.
float louder(float a, float b) {
    return a > b ? a : b;
}
}  // namespace

// Both the dB and the normalised readings report the louder of the two channels, each read
// independently.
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

#include "dsp/HilbertLimiter.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/FmaMath.h"
#include "dsp/LookaheadWindow.h"
#include "dsp/MeterBank.h"
#include "dsp/SampleRate.h"

namespace KELV::DSP {

namespace {
// Design coefficients of the seven sections: path A, path B. Path A is taken
// after section 6, path B after section 7, so section 7 acts on path B only.
constexpr float designA[HilbertLimiter::sectionCount] = {0.32915163f, 0.7735346f,  0.9443752f, -0.32915163f,
                                                         -0.7735346f, -0.9443752f, 0.0f};
constexpr float designB[HilbertLimiter::sectionCount] = {0.5943129f,  0.8816616f,  0.9837171f, -0.5943129f,
                                                         -0.8816616f, -0.9837171f, 0.0f};

float clamp01(float v) {
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

}  // namespace

HilbertLimiter::HilbertLimiter() {
    for (int s = 0; s < sectionCount; ++s) {
        hilbert_[s].setDesign(designA[s], designB[s]);
        hilbert_[s].useDesign();
    }
}

bool HilbertLimiter::reset() {
    normalizedDrive_ = 1.0f;
    normalizedCeiling_ = 1.0f;
    releaseTime_ = 0.01f;
    normalizedRelease_ = 0.01f;
    hilbertWarp_ = 0.89f;
    inputLevel_ = outputLevel_ = -40.0f;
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
        windowMax_[c] = 0.0f;
        windowMaxDb_[c] = -100.0f;
        windowMaxDbStale_[c] = false;
    }
    glide_.clear();
    return true;
}

bool HilbertLimiter::prepare(float sampleRate, int blockSize) {
    const float fs = usableSampleRate(sampleRate);
    sampleRate_ = fs;
    glide_.prepare(fs, blockSize);

    // Look-ahead steps of 44.1 kHz. The allpass sections hold four past
    // values, so the step stays within 1..4; rings round up to powers of two.
    int k = static_cast<int>(fs * 2.2675737e-5f);
    k = std::clamp(k, 1, 4);
    hilbertStep_ = k;
    const int n = k * (stemMode_ ? 32 : 128);
    lookahead_ = n;

    smoother_.setLength(n);
    smoother_.setResyncPeriod(static_cast<int>(fs));
    smootherFilling_ = n - 1;

    applyRelease(releaseTime_ >= 0.001f ? releaseTime_ : 0.001f);
    gainSmoother_.coefficient = 1.0f - 1.0f / (fs * 0.0006f);
    inputFollower_.coefficient = 1.0f - 1.0f / (fs * 0.1f);
    outputFollower_.coefficient = 1.0f - 1.0f / (fs * 0.1f);

    gainReductionMeter_.setSampleRate(fs);
    for (int c = 0; c < 2; ++c) {
        inputPeak_[c].setSampleRate(fs);
        outputPeak_[c].setSampleRate(fs);
        inputRms_[c].setSampleRate(fs);
        outputRms_[c].setSampleRate(fs);
    }

    for (auto& section : hilbert_)
        section.rebuild(-hilbertWarp_, k);
    allpassFrame_ = 0;

    const auto chunk = static_cast<std::size_t>(std::max(blockChunk, blockSize));
    meterInputs_.assign(4 * chunk, 0.0f);
    grInputs_.assign(chunk, 0.0f);
    fronts_.assign(chunk, FrameFront{});
    levels_.assign(chunk, 0.0f);
    peaks_.assign(chunk, 0.0f);
    driven_.assign(2 * chunk, 0.0f);
    for (int c = 0; c < 2; ++c) {
        sampleRings_[c] = RingBuffer<float>(static_cast<std::uint32_t>(2 * n));
        levelRings_[c] = RingBuffer<float>(static_cast<std::uint32_t>(n));
        envelope_[c].coefficient = 1.0f - 1.0f / (fs * 0.014f);
        envelope_[c].fallingCoefficient = 1.0f - 1.0f / (fs * 0.003f);
    }
    return true;
}

void HilbertLimiter::start() {
    for (int s = 0; s < ParameterRamp<4>::slotCount; ++s)
        glide_.current[s] = glide_.target[s];
    glide_.dirty = true;
    stopped_ = false;
}

void HilbertLimiter::stop() {
    stopped_ = true;
    for (int s = 0; s < ParameterRamp<4>::slotCount; ++s)
        glide_.current[s] = glide_.target[s];
    glide_.dirty = true;
}

void HilbertLimiter::process(float** in, float** out, unsigned frames, const void*, int) {
    for (unsigned i = 0; i < frames; ++i)
        processSample(in, out, i);
}

void HilbertLimiter::processSample(float** in, float** out, unsigned i) {
    step<false>(in, out, i, nullptr);
}

void HilbertLimiter::levelsOf(const float* peaks, float* levels, unsigned frames) {
    if (FMAMATH::usable()) {
        levelsFma(peaks, levels, frames);
    } else {
        for (unsigned i = 0; i < frames; ++i)
            levels[i] = 20.0f * std::log10(peaks[i]);
    }
}

// One frame: the detector front, the level in dB, then the rest.
template <bool Block>
inline __attribute__((always_inline)) void HilbertLimiter::step(float** in, float** out, unsigned i,
                                                                float* meterLanes) {
    const FrameFront f = front(in, i);
    back<Block>(f, 20.0f * std::log10(f.p), out, i, meterLanes);
}

// The glide, the driven signal and the analytic-signal envelopes of frame i
// of `in`, up to the detected peak; reads `in`, writes nothing of the rings.
inline __attribute__((always_inline)) HilbertLimiter::FrameFront HilbertLimiter::front(float** in,
                                                                                       unsigned i) {
    FrameFront f;
    glide_.advance();
    const float g = glide_.current[DriveSlot];
    f.g = g;
    f.c = glide_.current[CeilingSlot];

    const float xL = in[0][i];
    const float xR = in[1][i];
    f.xL = xL;
    f.xR = xR;
    float sL = xL;
    float sR = xR;
    float scale = g;
    if (externalSideChain_) {
        sL = in[2][i];
        sR = in[3][i];
        scale = 1.0f;
    }
    // The offset keeps the logarithms finite on silence (about -240 dB).
    f.sampleL = xL * scale + 1e-12f;
    f.sampleR = xR * scale + 1e-12f;
    const float dL = g * sL + 1e-12f;
    const float dR = g * sR + 1e-12f;
    // The level rings hold the driven magnitudes; their levels in dB are
    // 20 log10 of them. The logarithm is monotonic, so the loudest level in
    // the window is the level of the largest magnitude, and only that one
    // ever needs converting.
    f.magnitudeL = std::fabs(dL);
    f.magnitudeR = std::fabs(dR);
    f.p = std::max(envelopePeak(dL, dR), std::max(std::fabs(dL), std::fabs(dR)));
    return f;
}

// The analytic-signal envelopes of the driven values dL and dR after this
// frame, the louder of the two: path A after six sections, path B after
// seven, then the envelope step.
inline __attribute__((always_inline)) float HilbertLimiter::envelopePeak(float dL, float dR) {
    __m128 v = _mm_setr_ps(dL, dL, dR, dR);
    // Every section has the delay unit of the step, so the history slots
    // are the same for all seven.
    const std::uint32_t frame = allpassFrame_++;
    const std::uint32_t read = (frame - static_cast<std::uint32_t>(hilbertStep_)) & 3u;
    const std::uint32_t write = frame & 3u;
#pragma GCC unroll 8
    for (int s = 0; s < sectionCount - 1; ++s)
        v = hilbert_[s].process(v, read, write);
    const __m128 pathB = hilbert_[sectionCount - 1].process(v, read, write);
    // Both channels at once, without branches: the magnitudes, then the
    // envelope step with the rising or the falling coefficient picked by a mask.
    const __m128 m = analyticMagnitudes(v, pathB);
    const __m128 state = _mm_setr_ps(envelope_[0].state, envelope_[1].state, 0.0f, 0.0f);
    const __m128 rising = _mm_cmpgt_ps(m, state);
    const __m128 coefficient = _mm_or_ps(
        _mm_and_ps(rising, _mm_setr_ps(envelope_[0].coefficient, envelope_[1].coefficient, 0.0f, 0.0f)),
        _mm_andnot_ps(rising, _mm_setr_ps(envelope_[0].fallingCoefficient, envelope_[1].fallingCoefficient,
                                          0.0f, 0.0f)));
    alignas(16) float envelopes[4];
    _mm_store_ps(envelopes, _mm_add_ps(m, _mm_mul_ps(_mm_sub_ps(state, m), coefficient)));
    envelope_[0].state = envelopes[0];
    envelope_[1].state = envelopes[1];
    return std::max(envelope_[0].state, envelope_[1].state);
}

// The rest of the frame from its level in dB: hold, smoothing, look-ahead
// cap, Hann average, output and meters. The block form (Block true) leaves
// the stem-mode meters to the caller: it stores their four inputs at
// `meterLanes` and the gain-reduction meter's input in grInputs_.
template <bool Block>
inline __attribute__((always_inline)) void HilbertLimiter::back(const FrameFront& f, float level, float** out,
                                                                unsigned i, float* meterLanes) {
    sampleRings_[0].current() = f.sampleL;
    sampleRings_[1].current() = f.sampleR;
    levelRings_[0].current() = f.magnitudeL;
    levelRings_[1].current() = f.magnitudeR;

    float gr = reductionOf(level);
    // Look-ahead cap: the loudest driven level still in the window is brought
    // down to 0 dB for as long as it stays in the window.
    const int n = lookahead_;
    for (int ch = 0; ch < 2; ++ch) {
        RingBuffer<float>& levels = levelRings_[ch];
        LOOKAHEAD::capByWindow<false>(levels.data(), levels.writeIndex(), levels.mask(), n, levels.current(),
                                      windowMax_[ch], windowCountdown_[ch], windowMaxDbStale_[ch],
                                      windowMaxDb_[ch], gr);
    }

    // 10^0 is exactly 1: no power needed while nothing is reduced.
    const float gain = gr == 0.0f ? 1.0f : std::pow(10.0f, gr * 0.05f);
    const float smoothed = static_cast<float>(smoother_.process(gain));
    const float applied = smoothed * f.c;
    totalGain_ = applied * f.g;
    const std::uint32_t delay = static_cast<std::uint32_t>(n - 1);
    const float outL = applied * sampleRings_[0].ago(delay);
    const float outR = applied * sampleRings_[1].ago(delay);
    out[0][i] = outL;
    out[1][i] = outR;

    if (!stemMode_)
        followLevels(f.xL, f.xR, outL, outR);
    else if (metersOn_)
        meterFrame<Block>(f.xL, f.xR, outL, outR, smoothed, meterLanes);

    sampleRings_[0].advance();
    levelRings_[0].advance();
    sampleRings_[1].advance();
    levelRings_[1].advance();
}

// The release hold and the gain smoother after a frame at `level` dB, and
// the reduction (dB, at most 0) that they ask for, before the look-ahead cap.
inline __attribute__((always_inline)) float HilbertLimiter::reductionOf(float level) {
    if (level > releaseHold_.state)
        releaseHold_.state = level;
    else
        releaseHold_.state = level + (releaseHold_.state - level) * releaseHold_.coefficient;
    const float hold = releaseHold_.state;
    gainSmoother_.state = hold + (gainSmoother_.state - hold) * gainSmoother_.coefficient;
    float gr = -gainSmoother_.state;
    if (!(gr < 0.0f))
        gr = 0.0f;
    reductionDb_ = gr;
    return gr;
}

// The standalone mode's two level followers of the louder input and output.
inline __attribute__((always_inline)) void HilbertLimiter::followLevels(float xL, float xR, float outL,
                                                                        float outR) {
    const float inMax = std::max(std::fabs(xL), std::fabs(xR));
    inputFollower_.state = inMax > inputFollower_.state
                               ? inMax
                               : inMax + (inputFollower_.state - inMax) * inputFollower_.coefficient;
    inputLevel_ = inputFollower_.state;
    const float outMax = std::max(std::fabs(outL), std::fabs(outR));
    outputFollower_.state = outMax > outputFollower_.state
                                ? outMax
                                : outMax + (outputFollower_.state - outMax) * outputFollower_.coefficient;
    outputLevel_ = outputFollower_.state;
}

// The stem-mode meters of a frame: fed here, or (Block) their inputs stored
// for after the loop. The gain-reduction meter takes |smoothed gain| once
// the Hann average has filled.
template <bool Block>
inline __attribute__((always_inline)) void HilbertLimiter::meterFrame(float xL, float xR, float outL,
                                                                      float outR, float smoothed,
                                                                      float* meterLanes) {
    if constexpr (Block) {
        meterLanes[0] = xL;
        meterLanes[1] = xR;
        meterLanes[2] = outL;
        meterLanes[3] = outR;
        if (smootherFilling_ > 0)
            --smootherFilling_;
        else
            grInputs_[grCount_++] = std::fabs(smoothed);
    } else {
        inputPeak_[0].process(xL);
        inputPeak_[1].process(xR);
        inputRms_[0].process(xL);
        inputRms_[1].process(xR);
        if (smootherFilling_ > 0)
            --smootherFilling_;
        else
            gainReductionMeter_.process(std::fabs(smoothed));
        outputPeak_[0].process(outL);
        outputPeak_[1].process(outR);
        outputRms_[0].process(outL);
        outputRms_[1].process(outR);
    }
}

void HilbertLimiter::processBlock(float** in, float** out, unsigned frames, float* totalGains) {
    const auto capacity = static_cast<unsigned>(grInputs_.size());
    if (capacity == 0) {
        // Not prepared yet: no room for the meters' inputs.
        for (unsigned i = 0; i < frames; ++i) {
            processSample(in, out, i);
            totalGains[i] = totalGain_;
        }
        return;
    }
    for (unsigned done = 0; done < frames; done += capacity) {
        const unsigned n = std::min(capacity, frames - done);
        float* chunkIn[4] = {in[0] + done, in[1] + done, externalSideChain_ ? in[2] + done : nullptr,
                             externalSideChain_ ? in[3] + done : nullptr};
        float* chunkOut[2] = {out[0] + done, out[1] + done};
        grCount_ = 0;
        // Three passes, each frame's arithmetic exactly as in processSample():
        // the detector front for every frame, then the logarithms (independent
        // of each other, so they overlap), then the gain computation.
        float* peaks = peaks_.data();
        float* levels = levels_.data();
        bool metered = false;
        if (!glide_.active && stemMode_ && metersOn_ && !externalSideChain_ && n > 0) {
            metered = runSteady(chunkIn, chunkOut, n, totalGains + done);
        } else {
            FrameFront* fronts = fronts_.data();
            for (unsigned i = 0; i < n; ++i) {
                fronts[i] = front(chunkIn, i);
                peaks[i] = fronts[i].p;
            }
            levelsOf(peaks, levels, n);
            for (unsigned i = 0; i < n; ++i) {
                back<true>(fronts[i], levels[i], chunkOut, i, meterInputs_.data() + 4 * i);
                totalGains[done + i] = totalGain_;
            }
        }
        // The stem-mode meters of a chunk whose pass left them their inputs:
        // the lanes (left input, right input, left output, right output) and
        // the first grCount_ gain-reduction inputs.
        if (stemMode_ && metersOn_ && !metered)
            METER::processStageMetersAfterLoop(inputPeak_, outputPeak_, inputRms_, outputRms_,
                                               meterInputs_.data(), n, gainReductionMeter_, grInputs_.data(),
                                               grCount_);
    }
}

void HilbertLimiter::setParameter(unsigned index, float x) {
    if (stemMode_) {
        switch (index) {
            case 0:
                normalizedDrive_ = x;
                setDrive((1.0f - x) * 40.0f);
                break;
            case 1:
                normalizedRelease_ = x;
                setRelease(x);
                break;
            case 2:
                normalizedCeiling_ = x;
                setCeiling((x - 1.0f) * 40.0f);
                break;
            case 3:
                externalSideChain_ = x > 0.5f;
                break;
            default:
                break;
        }
        return;
    }
    // Standalone mappings apply without bounds; only a value that is not a
    // number is kept out (as 0), since it would poison the gain for good.
    const float v = std::isnan(x) ? 0.0f : x;
    switch (index) {
        case 0:
            normalizedDrive_ = x;
            applyDrive((1.0f - v) * 40.0f);
            break;
        case 1:
            normalizedRelease_ = x;
            applyRelease(std::max(v, 0.001f));
            break;
        case 2:
            normalizedCeiling_ = x;
            applyCeiling(-0.35f - (1.0f - v) * 39.7f);
            break;
        case 3:
            externalSideChain_ = x > 0.5f;
            break;
        default:
            break;
    }
}

float HilbertLimiter::getParameter(unsigned index) {
    switch (index) {
        case 0:
            return normalizedDrive_;
        case 1:
            return normalizedRelease_;
        case 2:
            return normalizedCeiling_;
        case 3:
            return externalSideChain_ ? 1.0f : 0.0f;
        case 4:
            return clamp01(reductionDb_ * -0.025f);
        case 5:
            return clamp01(inputLevel_);
        case 6:
            return clamp01(outputLevel_);
        default:
            return 0.0f;
    }
}

void HilbertLimiter::setDrive(float dB) {
    if (!(dB >= 0.0f))
        dB = 0.0f;
    else if (dB > 40.0f)
        dB = 40.0f;
    applyDrive(dB);
}

void HilbertLimiter::setCeiling(float dB) {
    if (!(dB >= -40.0f))
        dB = -40.0f;
    else if (dB > -0.001f)
        dB = -0.001f;
    applyCeiling(dB);
}

void HilbertLimiter::setRelease(float seconds) {
    if (!(seconds >= 0.001f))
        seconds = 0.001f;
    else if (seconds > 1.0f)
        seconds = 1.0f;
    applyRelease(seconds);
}

void HilbertLimiter::applyDrive(float dB) {
    driveDb_ = dB;
    glide_.set(DriveSlot, std::pow(10.0f, dB / 20.0f), immediate());
}

void HilbertLimiter::applyCeiling(float dB) {
    ceilingDb_ = dB;
    glide_.set(CeilingSlot, std::pow(10.0f, dB / 20.0f), immediate());
}

void HilbertLimiter::applyRelease(float seconds) {
    releaseTime_ = seconds;
    releaseHold_.coefficient = 1.0f - 1.0f / (seconds * sampleRate_);
}

void HilbertLimiter::resetMeters() {
    for (int c = 0; c < 2; ++c) {
        inputRms_[c].reset();
        outputRms_[c].reset();
        inputPeak_[c].reset();
        outputPeak_[c].reset();
    }
    gainReductionMeter_.reset();
}

namespace {
float louder(float a, float b) {
    return a > b ? a : b;
}
}  // namespace

float HilbertLimiter::inputPeakDb() const {
    return louder(inputPeak_[0].levelDb(), inputPeak_[1].levelDb());
}
float HilbertLimiter::inputPeak() const {
    return louder(inputPeak_[0].normalizedLevel(), inputPeak_[1].normalizedLevel());
}
float HilbertLimiter::inputRmsDb() const {
    return louder(inputRms_[0].levelDb(), inputRms_[1].levelDb());
}
float HilbertLimiter::inputRms() const {
    return louder(inputRms_[0].normalizedLevel(), inputRms_[1].normalizedLevel());
}
float HilbertLimiter::outputPeakDb() const {
    return louder(outputPeak_[0].levelDb(), outputPeak_[1].levelDb());
}
float HilbertLimiter::outputPeak() const {
    return louder(outputPeak_[0].normalizedLevel(), outputPeak_[1].normalizedLevel());
}
float HilbertLimiter::outputRmsDb() const {
    return louder(outputRms_[0].levelDb(), outputRms_[1].levelDb());
}
float HilbertLimiter::outputRms() const {
    return louder(outputRms_[0].normalizedLevel(), outputRms_[1].normalizedLevel());
}

}  // namespace KELV::DSP

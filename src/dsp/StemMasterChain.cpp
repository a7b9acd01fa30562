#include "dsp/StemMasterChain.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gp/BitCast.h"

namespace KELV::DSP::STEM {

namespace {
struct Preset {
    float attack;   // s
    float release;  // s
    float ratio;
    float highPassCutoff;  // Hz
    float limiterDrive;    // dB, a limiter threshold of 0 dB
    float limiterCeiling;  // dB
    float limiterRelease;  // s
};

// "Punchy", "Crisp", "Flat".
constexpr Preset presets[StemMasterChain::presetCount] = {
    {0.003f, 0.3f, 3.0f, 300.0f, 0.0f, -0.35f, 0.05f},
    {0.03f, 0.3f, 2.0f, 90.0f, 0.0f, -0.35f, 0.05f},
    {0.02f, 0.14f, 4.0f, 50.0f, 0.0f, -0.35f, 0.05f},
};

// A corrupt float file can carry NaN or infinity; the stages must never see
// it. Decided on the exponent bits, so the copy loop vectorises.
inline float finiteOrZero(float x) {
    return (GP::bitsOf(x) & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
}

// The same on four values (the compiler does not vectorise the scalar loop).
inline __m128 finiteOrZero4(__m128 x) {
    const __m128i all = _mm_set1_epi32(0x7f800000);
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(x), all);
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, all)), x);
}

// dst[i] = finiteOrZero(src[i]); dst is the chain's own line, never the caller's buffer.
inline void copyFinite(const float* src, float* dst, unsigned frames) {
    unsigned i = 0;
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(dst + i, finiteOrZero4(_mm_loadu_ps(src + i)));
    for (; i < frames; ++i)
        dst[i] = finiteOrZero(src[i]);
}
}  // namespace

StemMasterChain::StemMasterChain() = default;

bool StemMasterChain::reset() {
    compressor_.reset();
    limiter_.reset();
    limiter_.setStemMode(true);
    return true;
}

void StemMasterChain::releaseBuffers() {
    limiter_.releaseBuffers();
    for (auto* line : {&delayLines_[0], &delayLines_[1], &factorLine_}) {
        line->clear();
        line->shrink_to_fit();
    }
}

bool StemMasterChain::prepare(float sampleRate, int blockSize) {
    compressor_.prepare(sampleRate, blockSize);
    limiter_.prepare(sampleRate, blockSize);
    const std::size_t capacity = static_cast<std::size_t>(std::max(minimumCapacity, blockSize));
    frameGains_.resize(capacity, 0.0f);
    compressorFactors_.resize(capacity, 0.0f);
    workLeft_.resize(capacity, 0.0f);
    workRight_.resize(capacity, 0.0f);
    lookahead_ = limiter_.lookahead();
    const std::size_t line = capacity + static_cast<std::size_t>(lookahead_ - 1);
    for (auto* l : {&delayLines_[0], &delayLines_[1], &factorLine_})
        l->assign(line, 0.0f);
    return true;
}

void StemMasterChain::start() {
    compressor_.start();
    compressorOn_ = true;
    compressorRequest_.store(true);
    compressor_.setEnabled(true);
    limiter_.start();
    limiterOn_ = true;
    limiterRequest_.store(true);
    limiter_.setEnabled(true);
}

void StemMasterChain::stop() {
    compressor_.stop();
    compressorOn_ = false;
    compressorRequest_.store(false);
    compressor_.setEnabled(false);
    compressor_.resetMeters();
    limiter_.stop();
    limiterOn_ = false;
    limiterRequest_.store(false);
    limiter_.setEnabled(false);
    limiter_.resetMeters();
}

void StemMasterChain::controlUpdate() {
    compressor_.controlUpdate();
    limiter_.controlUpdate();
}

void StemMasterChain::setCompressorEnabled(bool on) {
    // Release order: the meter-reset request is visible no later than the switch.
    if (!on)
        compressorMeterReset_.store(true, std::memory_order_release);
    compressorRequest_.store(on, std::memory_order_release);
}

void StemMasterChain::setLimiterEnabled(bool on) {
    if (!on)
        limiterMeterReset_.store(true, std::memory_order_release);
    limiterRequest_.store(on, std::memory_order_release);
}

void StemMasterChain::applyRequests() {
    const bool compressorOn = compressorRequest_.load(std::memory_order_acquire);
    if (compressorOn != compressorOn_) {
        compressorOn_ = compressorOn;
        compressor_.setEnabled(compressorOn);
    }
    if (compressorMeterReset_.exchange(false, std::memory_order_acq_rel))
        compressor_.resetMeters();
    const bool limiterOn = limiterRequest_.load(std::memory_order_acquire);
    if (limiterOn != limiterOn_) {
        limiterOn_ = limiterOn;
        limiter_.setEnabled(limiterOn);
    }
    if (limiterMeterReset_.exchange(false, std::memory_order_acq_rel))
        limiter_.resetMeters();
}

void StemMasterChain::process(float** in, float** out, unsigned frames, const void*, int) {
    if (factorLine_.empty()) {
        // Not prepared (or buffers released): nothing to delay with; stay silent.
        for (unsigned i = 0; i < frames; ++i)
            out[0][i] = out[1][i] = 0.0f;
        return;
    }
    applyRequests();
    const auto chunk = static_cast<unsigned>(frameGains_.size());
    for (unsigned done = 0; done < frames; done += chunk) {
        const unsigned n = std::min(chunk, frames - done);
        float* const chunkIn[2] = {in[0] + done, in[1] + done};
        float* const chunkOut[2] = {out[0] + done, out[1] + done};
        processChunk(chunkIn, chunkOut, n);
    }
}

void StemMasterChain::processChunk(float* const* in, float* const* out, unsigned frames) {
    float* work[2] = {workLeft_.data(), workRight_.data()};
    float* gains = frameGains_.data();
    const auto delay = static_cast<unsigned>(lookahead_ - 1);
    float* lineLeft = delayLines_[0].data();
    float* lineRight = delayLines_[1].data();
    float* factorLine = factorLine_.data();

    // Every input is read (into the delay lines) before any output is
    // written, so `in` and `out` may be the same arrays.
    copyFinite(in[0], lineLeft + delay, frames);
    copyFinite(in[1], lineRight + delay, frames);

    // Gain pass: the stages run on the clean copy of the input in the delay
    // lines (which they only read), the compressor over the whole chunk first
    // (it never depends on the limiter), then the limiter on the compressor's
    // output. Their own outputs go to the work lines.
    float* clean[2] = {lineLeft + delay, lineRight + delay};
    float* factors = factorLine + delay;
    float** limiterInput = clean;
    if (compressorOn_) {
        compressor_.processBlock(clean, work, frames, factors);
        limiterInput = work;
    } else {
        std::fill_n(factors, frames, 1.0f);
    }
    if (limiterOn_) {
        limiter_.processBlock(limiterInput, work, frames, gains);
        for (unsigned i = 0; i < frames; ++i)
            gains[i] = factorLine[i] * gains[i];
    } else {
        std::copy_n(factorLine, frames, gains);
    }

    // Output pass: the delayed input times the frame's gain.
    for (unsigned i = 0; i < frames; ++i) {
        out[0][i] = lineLeft[i] * gains[i];
        out[1][i] = lineRight[i] * gains[i];
    }
    for (float* line : {lineLeft, lineRight, factorLine})
        std::memmove(line, line + frames, delay * sizeof(float));
}

void StemMasterChain::setPreset(unsigned index) {
    if (index > presetCount - 1)
        index = presetCount - 1;
    preset_ = index;
    const Preset& p = presets[index];
    compressor_.setAttack(p.attack);
    compressor_.setRelease(p.release);
    compressor_.setRatio(p.ratio);
    compressor_.setHighPassCutoff(p.highPassCutoff);
    limiter_.setDrive(p.limiterDrive);
    limiter_.setCeiling(p.limiterCeiling);
    limiter_.setRelease(p.limiterRelease);
}

void StemMasterChain::setParameter(unsigned index, float x) {
    if (index <= 7) {
        compressor_.setParameter(index, x);
        return;
    }
    switch (index) {
        case 13:
            setCompressorEnabled(x > 0.5f);
            break;
        case 14:
            limiter_.setParameter(0, x);
            break;
        case 15:
            limiter_.setParameter(1, x);
            break;
        case 16:
            limiter_.setParameter(2, x);
            break;
        case 17:
            setLimiterEnabled(x > 0.5f);
            break;
        case 24: {
            // 0..<0.5 preset 0, 0.5..<1 preset 1, 1 preset 2; out of range or
            // not a number is held to 0..1 first.
            const float clamped = !(x >= 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
            setPreset(static_cast<unsigned>(clamped * 2.0f));
            break;
        }
        default:
            break;
    }
}

float StemMasterChain::getParameter(unsigned index) {
    switch (index) {
        case 0:
            return compressor_.inputGain();
        case 1:
            return compressor_.threshold();
        case 2:
            return compressor_.dryWet();
        case 3:
            return compressor_.outputGain();
        case 4:
            return compressor_.attack();
        case 5:
            return compressor_.release();
        case 6:
            return compressor_.ratio();
        case 7:
            return compressor_.highPassCutoff();
        case 8:
            return compressor_.gainReductionDb();
        case 9:
            return compressor_.inputRmsDb();
        case 10:
            return compressor_.outputRmsDb();
        case 11:
            return compressor_.inputPeakDb();
        case 12:
            return compressor_.outputPeakDb();
        case 14:
            return -limiter_.driveDb();
        case 15:
            return limiter_.releaseTime();
        case 16:
            return limiter_.ceilingDb();
        case 18:
            return limiter_.gainReductionDb();
        case 19:
            return limiter_.inputRmsDb();
        case 20:
            return limiter_.outputRmsDb();
        case 21:
            return limiter_.inputPeakDb();
        case 22:
            return limiter_.outputPeakDb();
        case 24:
            return static_cast<float>(preset_);
        default:
            return 0.0f;
    }
}

}  // namespace KELV::DSP::STEM

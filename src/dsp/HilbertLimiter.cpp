#include "dsp/HilbertLimiter.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "dsp/FmaMath.h"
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
// |a + jb| of both channels in lanes 0 and 1, in double precision: a is
// path A of the channel (lanes 0 and 2 of pathA), b its path B (lanes 1 and 3
// of pathB).
inline __m128 analyticMagnitudes(__m128 pathA, __m128 pathB) {
    const __m128d a = _mm_cvtps_pd(_mm_shuffle_ps(pathA, pathA, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128d b = _mm_cvtps_pd(_mm_shuffle_ps(pathB, pathB, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b))));
}

// Lanes 0 .. r - 1 of the eight at p (r 1..8), zeros in the others; reads
// nothing beyond them.
alignas(32) constexpr std::int32_t firstLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
__attribute__((target("avx2"))) inline __m256 loadLanes(const float* p, std::uint32_t r) {
    return _mm256_maskload_ps(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firstLanes + 8 - r)));
}

// The window rescan of capByWindow() eight levels at a time: the largest of
// the last n levels of `ring` above zero (zero if none), and in `age` how many
// frames ago its newest occurrence was written (0 if none). The scalar rescan
// keeps the first strictly larger level from the newest on, which is the
// same level and the same age; a level that is not a number is passed over
// by both (max(c, h) keeps h then). The window is the newer run of the ring,
// up to `write`, and the older run at the ring's end.
__attribute__((target("avx2"))) inline float windowMaxAvx2(const float* ring, std::uint32_t write,
                                                           std::uint32_t mask, int n, int& age) {
    const auto count = static_cast<std::uint32_t>(n);
    const std::uint32_t newer = std::min(count, write + 1);
    const std::uint32_t older = count - newer;
    const float* runs[2] = {ring + write + 1 - newer, ring + mask + 1 - older};
    const std::uint32_t lengths[2] = {newer, older};
    __m256 m = _mm256_setzero_ps();
    for (int r = 0; r < 2; ++r) {
        for (std::uint32_t k = 0; k < lengths[r]; k += 8) {
            const std::uint32_t lanes = std::min(8u, lengths[r] - k);
            const __m256 v = lanes == 8 ? _mm256_loadu_ps(runs[r] + k) : loadLanes(runs[r] + k, lanes);
            m = _mm256_max_ps(v, m);
        }
    }
    // Every lane holds a number of at least zero: any order gives the largest.
    __m128 h4 = _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
    h4 = _mm_max_ps(h4, _mm_movehl_ps(h4, h4));
    h4 = _mm_max_ss(h4, _mm_shuffle_ps(h4, h4, 1));
    const float h = _mm_cvtss_f32(h4);
    age = 0;
    if (!(h > 0.0f))
        return 0.0f;
    // The newest occurrence: from the newer run's end backwards, then the older run's.
    const __m256 target = _mm256_set1_ps(h);
    std::uint32_t passed = 0;  // frames newer than the run being searched
    for (int r = 0; r < 2; ++r) {
        const std::uint32_t length = lengths[r];
        for (std::uint32_t end = length; end > 0;) {
            const std::uint32_t k = end > 8 ? end - 8 : 0;
            const std::uint32_t lanes = end - k;
            const __m256 v = lanes == 8 ? _mm256_loadu_ps(runs[r] + k) : loadLanes(runs[r] + k, lanes);
            const auto hits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(v, target, _CMP_EQ_OQ)));
            if (hits != 0) {
                const std::uint32_t at = k + 31u - static_cast<std::uint32_t>(__builtin_clz(hits));
                age = static_cast<int>(passed + length - 1 - at);
                return h;
            }
            end = k;
        }
        passed += length;
    }
    return h;  // not reached: h is one of the levels
}

// Look-ahead cap of one channel. `held` is the loudest driven level (linear)
// still in the window of the last n levels of `ring`, `left` the frames for
// which it stays there, `heldDb` its value in dB, worked out again only when
// `stale`. `newest` is the level just written at `write` (handed over in a
// register rather than read back). A held level above full scale lowers the
// reduction `gr` so that it is brought to 0 dB. With `Avx2` (for callers
// compiled for AVX2) the window is rescanned eight levels at a time.
template <bool Avx2>
inline __attribute__((always_inline)) void capByWindow(const float* ring, std::uint32_t write,
                                                       std::uint32_t mask, int n, float newest, float& held,
                                                       std::int32_t& left, bool& stale, float& heldDb,
                                                       float& gr) {
    if (newest >= held) {
        stale = stale || newest != held;
        held = newest;
        left = n - 1;
    } else if (left != 0) {
        --left;
    } else {
        const float before = held;
        float h = 0.0f;
        int age = 0;
        if (Avx2) {
            h = windowMaxAvx2(ring, write, mask, n, age);
        } else {
            for (int j = 0; j < n; ++j) {
                // Select, not branch: which frame holds the maximum is data.
                const float candidate = ring[(write - static_cast<std::uint32_t>(j)) & mask];
                const bool larger = candidate > h;
                h = larger ? candidate : h;
                age = larger ? j : age;
            }
        }
        held = h;
        left = n - age - 1;
        stale = stale || h != before;
    }
    // At or below full scale the level is at most 0 dB and cannot cap a
    // reduction (gr <= 0).
    if (held > 1.0f) {
        if (stale) {
            heldDb = std::max(20.0f * std::log10(held), -100.0f);
            stale = false;
        }
        if (heldDb + gr > 0.0f)
            gr = -heldDb;
    }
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

// The levels in dB of `frames` detected peaks, each exactly 20 log10 of the
// peak as the C library computes it.
__attribute__((target("avx2,fma"))) void HilbertLimiter::levelsFma(const float* peaks, float* levels,
                                                                   unsigned frames) {
    unsigned i = 0;
    for (; i + 8 <= frames; i += 8) {
        FMAMATH::log10f8(peaks + i, levels + i);
        for (int l = 0; l < 8; ++l)
            levels[i + l] = 20.0f * levels[i + l];
    }
    for (; i < frames; ++i)
        levels[i] = 20.0f * FMAMATH::log10f(peaks[i]);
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
    // Analytic signal: path A after six sections, path B after seven.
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
    f.p = std::max(std::max(envelope_[0].state, envelope_[1].state), std::max(std::fabs(dL), std::fabs(dR)));
    return f;
}

// The rest of the frame from its level in dB: hold, smoothing, look-ahead
// cap, Hann average, output and meters. The block form (Block true) leaves
// the stem-mode meters to the caller: it stores their four inputs at
// `meterLanes` and the gain-reduction meter's input in grInputs_.
template <bool Block>
inline __attribute__((always_inline)) void HilbertLimiter::back(const FrameFront& f, float level, float** out,
                                                                unsigned i, float* meterLanes) {
    const float xL = f.xL;
    const float xR = f.xR;
    const float g = f.g;
    const float c = f.c;
    sampleRings_[0].current() = f.sampleL;
    sampleRings_[1].current() = f.sampleR;
    levelRings_[0].current() = f.magnitudeL;
    levelRings_[1].current() = f.magnitudeR;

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

    // Look-ahead cap: the loudest driven level still in the window is brought
    // down to 0 dB for as long as it stays in the window.
    const int n = lookahead_;
    for (int ch = 0; ch < 2; ++ch) {
        RingBuffer<float>& levels = levelRings_[ch];
        capByWindow<false>(levels.data(), levels.writeIndex(), levels.mask(), n, levels.current(),
                           windowMax_[ch], windowCountdown_[ch], windowMaxDbStale_[ch], windowMaxDb_[ch], gr);
    }

    // 10^0 is exactly 1: no power needed while nothing is reduced.
    const float gain = gr == 0.0f ? 1.0f : std::pow(10.0f, gr * 0.05f);
    const float smoothed = static_cast<float>(smoother_.process(gain));
    const float applied = smoothed * c;
    totalGain_ = applied * g;
    const std::uint32_t delay = static_cast<std::uint32_t>(n - 1);
    const float outL = applied * sampleRings_[0].ago(delay);
    const float outR = applied * sampleRings_[1].ago(delay);
    out[0][i] = outL;
    out[1][i] = outR;

    if (!stemMode_) {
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
    } else if (Block && metersOn_) {
        meterLanes[0] = xL;
        meterLanes[1] = xR;
        meterLanes[2] = outL;
        meterLanes[3] = outR;
        if (smootherFilling_ > 0)
            --smootherFilling_;
        else
            grInputs_[grCount_++] = std::fabs(smoothed);
    } else if (metersOn_) {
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

    sampleRings_[0].advance();
    levelRings_[0].advance();
    sampleRings_[1].advance();
    levelRings_[1].advance();
}

// The gain loop of runSteady(): look-ahead cap, Hann average, output, and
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
            capByWindow<Avx2>(levelData[ch], levelWrite, levelMask, n, magnitude[ch], held[ch], left[ch],
                              stale[ch], heldDb[ch], gr);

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

// A chunk in stem mode with the meters on, the own side chain and nothing
// gliding, as the front, the levels and back<true>() would run it frame by
// frame: the drive and ceiling are read once, the envelopes and the gain
// path's states stay in registers, and the front hands on only what the
// rest reads (the input goes straight into the meter lanes, the driven
// values, which are also the values the sample rings hold, and the peak).
// Each frame's arithmetic is unchanged.
template <bool Avx2>
inline __attribute__((always_inline)) bool HilbertLimiter::steadyPass(float** in, float** out,
                                                                      unsigned frames, float* totalGains) {
    // With nothing gliding every increment is zero: one advance leaves the
    // values that every frame's advance would (a zero only loses its sign).
    glide_.advance();
    const float g = glide_.current[DriveSlot];
    const float c = glide_.current[CeilingSlot];
    float* lanes = meterInputs_.data();
    float* driven = driven_.data();
    float* peaks = peaks_.data();
    float* levels = levels_.data();

    {
        const float* inLeft = in[0];
        const float* inRight = in[1];
        const std::uint32_t step = static_cast<std::uint32_t>(hilbertStep_);
        std::uint32_t frame = allpassFrame_;
        __m128 state = _mm_setr_ps(envelope_[0].state, envelope_[1].state, 0.0f, 0.0f);
        const __m128 rise = _mm_setr_ps(envelope_[0].coefficient, envelope_[1].coefficient, 0.0f, 0.0f);
        const __m128 fall =
            _mm_setr_ps(envelope_[0].fallingCoefficient, envelope_[1].fallingCoefficient, 0.0f, 0.0f);
        // Frame i's input into the meter lanes and the driven values; the
        // sections' input, both paths of each channel.
        auto enter = [&](unsigned i) __attribute__((always_inline)) {
            const float xL = inLeft[i];
            const float xR = inRight[i];
            lanes[4 * i] = xL;
            lanes[4 * i + 1] = xR;
            // The driven value is also the sample rings' value (g x = x g).
            const float dL = g * xL + 1e-12f;
            const float dR = g * xR + 1e-12f;
            driven[2 * i] = dL;
            driven[2 * i + 1] = dR;
            return _mm_setr_ps(dL, dL, dR, dR);
        };
        // Frame j's envelopes from its two paths, and its detected peak.
        auto detect = [&](unsigned j, __m128 pathA, __m128 pathB) __attribute__((always_inline)) {
            const __m128 m = analyticMagnitudes(pathA, pathB);
            const __m128 rising = _mm_cmpgt_ps(m, state);
            const __m128 coefficient = _mm_or_ps(_mm_and_ps(rising, rise), _mm_andnot_ps(rising, fall));
            state = _mm_add_ps(m, _mm_mul_ps(_mm_sub_ps(state, m), coefficient));
            alignas(16) float envelopes[4];
            _mm_store_ps(envelopes, state);
            peaks[j] = std::max(std::max(envelopes[0], envelopes[1]),
                                std::max(std::fabs(driven[2 * j]), std::fabs(driven[2 * j + 1])));
        };

        // Any delay unit: frame by frame, each through the seven sections in a row.
        auto run = [&]() __attribute__((always_inline)) {
            for (unsigned i = 0; i < frames; ++i) {
                __m128 v = enter(i);
                const std::uint32_t read = (frame - step) & 3u;
                const std::uint32_t write = frame & 3u;
                ++frame;
#pragma GCC unroll 8
                for (int s = 0; s < sectionCount - 1; ++s)
                    v = hilbert_[s].process(v, read, write);
                detect(i, v, hilbert_[sectionCount - 1].process(v, read, write));
            }
        };

        // A delay unit of one frame (44.1 and 48 kHz), the sections skewed: in
        // step i section s takes frame i - s, so the seven sections of a step
        // depend only on the step before and run side by side, instead of each
        // frame waiting for its seven in a row. Every section still takes its
        // frames in order, with the same arithmetic. Each section reads back
        // the value it stored the frame before: that one stays in a register,
        // and only the store into the history remains.
        auto runSkewed = [&]() __attribute__((always_inline)) {
            constexpr int last = sectionCount - 1;
            const std::uint32_t first = frame;
            __m128 previous[sectionCount];
            for (int s = 0; s < sectionCount; ++s)
                previous[s] = hilbert_[s].history[(first - 1u) & 3u];
            __m128 input[sectionCount];  // input[s]: section s's input for frame i - s
            __m128 output[sectionCount];
            auto section = [&](int s, unsigned i) __attribute__((always_inline)) {
                output[s] = hilbert_[s].processAfter(input[s], previous[s], (first + i - s) & 3u);
            };
            // Frame i - last: its path A left the next to last section a step
            // ago, its path B leaves the last one now.
            auto pass = [&](unsigned i) __attribute__((always_inline)) {
                detect(i - last, input[last], output[last]);
            };
            // Steps that start or finish the skew: only the sections with a
            // frame of this chunk to take.
            auto edgeStep = [&](unsigned i) {
                const int lo = i >= frames ? static_cast<int>(i - frames) + 1 : 0;
                const int hi = i < static_cast<unsigned>(last) ? static_cast<int>(i) : last;
                if (i < frames)
                    input[0] = enter(i);
                for (int k = lo; k <= hi; ++k)
                    section(k, i);
                if (hi == last)
                    pass(i);
                for (int k = std::min(hi, last - 1); k >= lo; --k)
                    input[k + 1] = output[k];
            };
            // A step with every section busy. A turn of 0..3 (turnTag) tells
            // the history slot that section 0 stores into at step i, so every
            // section's slot is a constant; -1 leaves it to be worked out.
            auto fullStep = [&](unsigned i, auto turnTag) __attribute__((always_inline)) {
                constexpr int turn = decltype(turnTag)::value;
                input[0] = enter(i);
#pragma GCC unroll 8
                for (int k = 0; k < sectionCount; ++k) {
                    if constexpr (turn >= 0)
                        output[k] = hilbert_[k].processAfter(input[k], previous[k], (turn - k) & 3);
                    else
                        section(k, i);
                }
                pass(i);
#pragma GCC unroll 8
                for (int k = last - 1; k >= 0; --k)
                    input[k + 1] = output[k];
            };
            using Unknown = std::integral_constant<int, -1>;
            const unsigned full = frames + last;
            unsigned i = 0;
            for (; i < static_cast<unsigned>(last); ++i)
                edgeStep(i);
            // Up to the first step whose section 0 stores into slot 0, then four
            // steps at a time, each through the four slots in turn.
            for (; i < frames && ((first + i) & 3u) != 0; ++i)
                fullStep(i, Unknown{});
            for (; i + 4 <= frames; i += 4) {
                fullStep(i, std::integral_constant<int, 0>{});
                fullStep(i + 1, std::integral_constant<int, 1>{});
                fullStep(i + 2, std::integral_constant<int, 2>{});
                fullStep(i + 3, std::integral_constant<int, 3>{});
            }
            for (; i < frames; ++i)
                fullStep(i, Unknown{});
            for (; i < full; ++i)
                edgeStep(i);
            frame = first + frames;
        };
        if (step == 1)
            runSkewed();
        else
            run();
        alignas(16) float envelopes[4];
        _mm_store_ps(envelopes, state);
        envelope_[0].state = envelopes[0];
        envelope_[1].state = envelopes[1];
        allpassFrame_ = frame;
    }

    if (Avx2)
        levelsFma(peaks, levels, frames);
    else
        levelsOf(peaks, levels, frames);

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

bool HilbertLimiter::runSteady(float** in, float** out, unsigned frames, float* totalGains) {
    if (FMAMATH::avx512())
        return runSteadyAvx512(in, out, frames, totalGains);
    if (FMAMATH::usable())
        return runSteadyAvx2(in, out, frames, totalGains);
    return steadyPass<false>(in, out, frames, totalGains);
}

// The AVX2 pass with 32 vector registers (fewer spills in the gain loop).
__attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,avx512bw"))) bool HilbertLimiter::runSteadyAvx512(
    float** in, float** out, unsigned frames, float* totalGains) {
    return steadyPass<true>(in, out, frames, totalGains);
}

// The same pass compiled for AVX2: three-operand instructions and the
// levels' eight-wide logarithm without a call in between.
__attribute__((target("avx2,fma"))) bool HilbertLimiter::runSteadyAvx2(float** in, float** out,
                                                                       unsigned frames, float* totalGains) {
    return steadyPass<true>(in, out, frames, totalGains);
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

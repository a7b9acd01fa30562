#pragma once
// Block updates of four single-channel meters at once (the left and right
// input and the left and right output of a stage), one 4-lane vector per
// frame. Each lane does exactly the arithmetic of the meter's own process(),
// in the same order and precision, so the meters end a block in exactly the
// state that four per-sample loops would leave; only the published readings
// are stored once per block instead of once per frame.
//
// Audio thread only (the thread that processes the owning stage). Nothing
// here allocates, locks or throws.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "dsp/FmaMath.h"
#include "dsp/GRMeter.h"
#include "dsp/PeakMeter.h"
#include "dsp/RMSMeter.h"

namespace KELV::DSP::METER {

namespace detail {
// The follower step of EnvelopeFollower::process() on four lanes: a rising
// input moves by the attack coefficient, any other by the release one.
inline __m128 followStep(__m128 state, __m128 x, __m128 attack, __m128 release) {
    const __m128 rising = _mm_cmpgt_ps(x, state);
    const __m128 coefficient = _mm_or_ps(_mm_and_ps(rising, attack), _mm_andnot_ps(rising, release));
    return _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(x, state), coefficient));
}

inline __m128 absolute(__m128 x) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}

// Lane k holds get(*meters[k]).
template <class Meter, class Get>
inline __m128 gather(Meter* const meters[4], Get get) {
    alignas(16) float lanes[4];
    for (int k = 0; k < 4; ++k)
        lanes[k] = get(*meters[k]);
    return _mm_load_ps(lanes);
}

// Lanes 0 and 1 of get(*meters[k]) in `lo`, lanes 2 and 3 in `hi`.
template <class Meter, class Get>
inline void gatherWide(Meter* const meters[4], Get get, __m128d& lo, __m128d& hi) {
    alignas(16) double wide[4];
    for (int k = 0; k < 4; ++k)
        wide[k] = get(*meters[k]);
    lo = _mm_load_pd(wide);
    hi = _mm_load_pd(wide + 2);
}

// The 256-bit path runs where the stages' other AVX2 paths do (and, like
// them, not while a test asks for the baseline paths).
inline bool avx2() {
    return FMAMATH::usable();
}

// One frame into four RMS meters whose rings share write position w, mask
// and reach, with the four lanes' double sums, pending values and window
// lengths in 256-bit vectors: the same operations on the same values, so the
// same bits as the two 128-bit halves of RmsLanes::sharedStep().
__attribute__((target("avx2"), always_inline)) inline void wideSharedStep(
    double* const ring[4], std::uint32_t w, std::uint32_t m, std::uint32_t back, __m128 v, __m256d& sum,
    __m256d& pending, __m256d length, __m128& state, __m128 attack, __m128 release) {
    const __m256d squares = _mm256_cvtps_pd(_mm_mul_ps(v, v));
    const __m128d lo = _mm256_castpd256_pd128(squares);
    const __m128d hi = _mm256_extractf128_pd(squares, 1);
    _mm_storel_pd(ring[0] + w, lo);
    _mm_storeh_pd(ring[1] + w, lo);
    _mm_storel_pd(ring[2] + w, hi);
    _mm_storeh_pd(ring[3] + w, hi);
    sum = _mm256_add_pd(_mm256_sub_pd(sum, pending), squares);
    // std::max(sum, 1e-18): the floor only where it is larger, so a sum that
    // is not a number stays one.
    const __m256d mean = _mm256_div_pd(_mm256_max_pd(_mm256_set1_pd(1e-18), sum), length);
    const __m128 rms = _mm256_cvtpd_ps(_mm256_sqrt_pd(mean));
    state = followStep(state, absolute(rms), attack, release);
    const std::uint32_t oldest = (w - back) & m;
    pending = _mm256_set_m128d(_mm_loadh_pd(_mm_load_sd(ring[2] + oldest), ring[3] + oldest),
                               _mm_loadh_pd(_mm_load_sd(ring[0] + oldest), ring[1] + oldest));
}

// The shared-position run of processRmsMeters() in 256-bit vectors.
__attribute__((target("avx2"))) inline void sharedRunAvx2(double* const ring[4], std::uint32_t w,
                                                          std::uint32_t m, std::uint32_t back, const float* x,
                                                          unsigned frames, __m128d& sumLo, __m128d& sumHi,
                                                          __m128d& pendingLo, __m128d& pendingHi,
                                                          __m128d lengthLo, __m128d lengthHi, __m128& state,
                                                          __m128 attack, __m128 release) {
    __m256d sum = _mm256_set_m128d(sumHi, sumLo);
    __m256d pending = _mm256_set_m128d(pendingHi, pendingLo);
    const __m256d length = _mm256_set_m128d(lengthHi, lengthLo);
    __m128 s = state;
    for (unsigned i = 0; i < frames; ++i) {
        wideSharedStep(ring, w, m, back, _mm_loadu_ps(x + 4 * i), sum, pending, length, s, attack, release);
        w = (w + 1) & m;
    }
    sumLo = _mm256_castpd256_pd128(sum);
    sumHi = _mm256_extractf128_pd(sum, 1);
    pendingLo = _mm256_castpd256_pd128(pending);
    pendingHi = _mm256_extractf128_pd(pending, 1);
    state = s;
}

// The followers' state, attack and release coefficients of four meters.
struct FollowerLanes {
    __m128 state, attack, release;
};
template <class Meter>
inline FollowerLanes gatherFollowers(Meter* const meters[4]) {
    return {gather(meters, [](const Meter& m) { return m.follower.state; }),
            gather(meters, [](const Meter& m) { return m.follower.attackCoeff; }),
            gather(meters, [](const Meter& m) { return m.follower.releaseCoeff; })};
}

// The running state of four RMS meters held in vectors while a run of frames
// is fed: sums and pending values as two pairs of doubles, window lengths,
// and the followers. Each step does the arithmetic of RMSMeter::process() on
// the four lanes.
struct RmsLanes {
    __m128d sumLo, sumHi, pendingLo, pendingHi, lengthLo, lengthHi;
    __m128 state, attack, release;

    static RmsLanes gather(RMSMeter<float, 1>* const meters[4]) {
        RmsLanes r;
        gatherWide(
            meters, [](const RMSMeter<float, 1>& m) { return m.sum; }, r.sumLo, r.sumHi);
        gatherWide(
            meters, [](const RMSMeter<float, 1>& m) { return m.pending; }, r.pendingLo, r.pendingHi);
        gatherWide(
            meters, [](const RMSMeter<float, 1>& m) { return static_cast<double>(m.windowLength); },
            r.lengthLo, r.lengthHi);
        const FollowerLanes f = gatherFollowers(meters);
        r.state = f.state;
        r.attack = f.attack;
        r.release = f.release;
        return r;
    }

    // The squares of one frame's four samples, lanes 0-1 and 2-3.
    static void squares(__m128 v, __m128d& lo, __m128d& hi) {
        const __m128 s = _mm_mul_ps(v, v);
        lo = _mm_cvtps_pd(s);
        hi = _mm_cvtps_pd(_mm_movehl_ps(s, s));
    }

    // The sums take the new squares and give up the pending values; the
    // followers take the window's RMS.
    void accumulate(__m128d sLo, __m128d sHi) {
        sumLo = _mm_add_pd(_mm_sub_pd(sumLo, pendingLo), sLo);
        sumHi = _mm_add_pd(_mm_sub_pd(sumHi, pendingHi), sHi);
        // std::max(sum, 1e-18): the floor only where it is larger, so a sum
        // that is not a number stays one.
        const __m128d least = _mm_set1_pd(1e-18);
        const __m128d meanLo = _mm_div_pd(_mm_max_pd(least, sumLo), lengthLo);
        const __m128d meanHi = _mm_div_pd(_mm_max_pd(least, sumHi), lengthHi);
        const __m128 rms =
            _mm_movelh_ps(_mm_cvtpd_ps(_mm_sqrt_pd(meanLo)), _mm_cvtpd_ps(_mm_sqrt_pd(meanHi)));
        state = followStep(state, absolute(rms), attack, release);
    }

    // One frame into four rings that share write position w, mask and reach.
    void sharedStep(double* const ring[4], std::uint32_t w, std::uint32_t mask, std::uint32_t back,
                    __m128 v) {
        __m128d sLo, sHi;
        squares(v, sLo, sHi);
        _mm_storel_pd(ring[0] + w, sLo);
        _mm_storeh_pd(ring[1] + w, sLo);
        _mm_storel_pd(ring[2] + w, sHi);
        _mm_storeh_pd(ring[3] + w, sHi);
        accumulate(sLo, sHi);
        const std::uint32_t oldest = (w - back) & mask;
        pendingLo = _mm_loadh_pd(_mm_load_sd(ring[0] + oldest), ring[1] + oldest);
        pendingHi = _mm_loadh_pd(_mm_load_sd(ring[2] + oldest), ring[3] + oldest);
    }

    // Stores the state back after `frames` fed frames and publishes the levels.
    void store(RMSMeter<float, 1>* const meters[4], unsigned frames) const {
        alignas(16) double wide[4];
        alignas(16) float lanes[4];
        _mm_store_pd(wide, sumLo);
        _mm_store_pd(wide + 2, sumHi);
        for (int k = 0; k < 4; ++k)
            meters[k]->sum = wide[k];
        _mm_store_pd(wide, pendingLo);
        _mm_store_pd(wide + 2, pendingHi);
        for (int k = 0; k < 4; ++k)
            meters[k]->pending = wide[k];
        _mm_store_ps(lanes, state);
        for (int k = 0; k < 4; ++k) {
            RMSMeter<float, 1>& m = *meters[k];
            m.follower.state = lanes[k];
            m.level = lanes[k];
            m.resumCounter += static_cast<std::int32_t>(frames);
            m.ring.advance(frames);
        }
    }
};

// Four peak meters take their followers' state and publish it.
inline void storePeaks(PeakMeter<float, 1>* const meters[4], __m128 state) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, state);
    for (int k = 0; k < 4; ++k) {
        meters[k]->follower.state = lanes[k];
        meters[k]->value = lanes[k];
    }
}
}  // namespace detail

// Four peak meters fed frame by frame from `x`, four floats per frame (lane k
// feeds meters[k]).
inline void processPeakMeters(PeakMeter<float, 1>* const meters[4], const float* x, unsigned frames) {
    if (frames == 0)
        return;
    const detail::FollowerLanes f = detail::gatherFollowers(meters);
    __m128 state = f.state;
    const __m128 attack = f.attack, release = f.release;
    for (unsigned i = 0; i < frames; ++i)
        state = detail::followStep(state, detail::absolute(_mm_loadu_ps(x + 4 * i)), attack, release);
    detail::storePeaks(meters, state);
}

// Four RMS meters fed frame by frame from `x`, four floats per frame. The
// frames on which a meter re-sums its window run through the meter's own
// process(); the others run four lanes at once.
inline void processRmsMeters(RMSMeter<float, 1>* const meters[4], const float* x, unsigned frames) {
    unsigned done = 0;
    while (done < frames) {
        // Frames before the first meter's next re-summation.
        std::int64_t room = frames - done;
        for (int k = 0; k < 4; ++k) {
            const std::int64_t left =
                static_cast<std::int64_t>(meters[k]->resumPeriod) - meters[k]->resumCounter;
            room = std::min(room, std::max<std::int64_t>(left, 0));
        }
        const auto run = static_cast<unsigned>(room);
        if (run == 0) {
            for (unsigned k = 0; k < 4; ++k)
                meters[k]->process(x[4 * done + k]);
            ++done;
            continue;
        }

        double* ring[4];
        std::uint32_t write[4], mask[4], reach[4];
        for (int k = 0; k < 4; ++k) {
            RMSMeter<float, 1>& m = *meters[k];
            ring[k] = m.ring.data();
            write[k] = m.ring.writeIndex();
            mask[k] = m.ring.mask();
            reach[k] = static_cast<std::uint32_t>(m.windowLength - 1);
        }
        detail::RmsLanes lanes = detail::RmsLanes::gather(meters);

        const bool shared = write[1] == write[0] && write[2] == write[0] && write[3] == write[0] &&
                            mask[1] == mask[0] && mask[2] == mask[0] && mask[3] == mask[0] &&
                            reach[1] == reach[0] && reach[2] == reach[0] && reach[3] == reach[0];
        if (shared && detail::avx2()) {
            detail::sharedRunAvx2(ring, write[0], mask[0], reach[0], x + 4 * done, run, lanes.sumLo,
                                  lanes.sumHi, lanes.pendingLo, lanes.pendingHi, lanes.lengthLo,
                                  lanes.lengthHi, lanes.state, lanes.attack, lanes.release);
        } else if (shared) {
            // The usual case (the owner feeds all four every frame): one
            // write position and one window reach for the four rings.
            std::uint32_t w = write[0];
            for (unsigned i = done; i < done + run; ++i) {
                lanes.sharedStep(ring, w, mask[0], reach[0], _mm_loadu_ps(x + 4 * i));
                w = (w + 1) & mask[0];
            }
        } else {
            for (unsigned i = done; i < done + run; ++i) {
                __m128d sLo, sHi;
                detail::RmsLanes::squares(_mm_loadu_ps(x + 4 * i), sLo, sHi);
                _mm_storel_pd(ring[0] + write[0], sLo);
                _mm_storeh_pd(ring[1] + write[1], sLo);
                _mm_storel_pd(ring[2] + write[2], sHi);
                _mm_storeh_pd(ring[3] + write[3], sHi);
                lanes.accumulate(sLo, sHi);
                lanes.pendingLo = _mm_setr_pd(ring[0][(write[0] - reach[0]) & mask[0]],
                                              ring[1][(write[1] - reach[1]) & mask[1]]);
                lanes.pendingHi = _mm_setr_pd(ring[2][(write[2] - reach[2]) & mask[2]],
                                              ring[3][(write[3] - reach[3]) & mask[3]]);
                for (int k = 0; k < 4; ++k)
                    write[k] = (write[k] + 1) & mask[k];
            }
        }
        lanes.store(meters, run);
        done += run;
    }
}

}  // namespace KELV::DSP::METER

namespace KELV::DSP::METER {

// The level meters of one stereo stage, fed from `lanes` (four floats per
// frame: left input, right input, left output, right output).
inline void processStageMeters(PeakMeter<float, 1> (&inputPeak)[2], PeakMeter<float, 1> (&outputPeak)[2],
                               RMSMeter<float, 1> (&inputRms)[2], RMSMeter<float, 1> (&outputRms)[2],
                               const float* lanes, unsigned frames) {
    PeakMeter<float, 1>* const peaks[4] = {&inputPeak[0], &inputPeak[1], &outputPeak[0], &outputPeak[1]};
    RMSMeter<float, 1>* const rms[4] = {&inputRms[0], &inputRms[1], &outputRms[0], &outputRms[1]};
    processPeakMeters(peaks, lanes, frames);
    processRmsMeters(rms, lanes, frames);
}

}  // namespace KELV::DSP::METER

namespace KELV::DSP::METER {

// A stage's four peak and four RMS meters (left and right input, left and
// right output, as in processStageMeters()) fed frame by frame from inside
// the stage's own loop, with their state in registers meanwhile: each frame
// does exactly the arithmetic of the bank functions above, so the meters end
// in the same state. Usable for a run of frames when the four RMS meters
// share their write position and window reach and none re-sums its window
// within the run (ready() says so); otherwise the owner feeds the bank.
class StageMeterLanes {
public:
    StageMeterLanes(PeakMeter<float, 1> (&inputPeak)[2], PeakMeter<float, 1> (&outputPeak)[2],
                    RMSMeter<float, 1> (&inputRms)[2], RMSMeter<float, 1> (&outputRms)[2], unsigned frames)
        : peaks_{&inputPeak[0], &inputPeak[1], &outputPeak[0], &outputPeak[1]},
          rms_{&inputRms[0], &inputRms[1], &outputRms[0], &outputRms[1]} {
        ready_ = frames > 0;
        for (int k = 0; k < 4 && ready_; ++k) {
            const RMSMeter<float, 1>& m = *rms_[k];
            const std::int64_t left = static_cast<std::int64_t>(m.resumPeriod) - m.resumCounter;
            ready_ = left >= static_cast<std::int64_t>(frames) &&
                     m.ring.writeIndex() == rms_[0]->ring.writeIndex() &&
                     m.ring.mask() == rms_[0]->ring.mask() && m.windowLength == rms_[0]->windowLength;
        }
        if (!ready_)
            return;
        for (int k = 0; k < 4; ++k)
            ring_[k] = rms_[k]->ring.data();
        write_ = rms_[0]->ring.writeIndex();
        mask_ = rms_[0]->ring.mask();
        back_ = static_cast<std::uint32_t>(rms_[0]->windowLength - 1);
        rmsLanes_ = detail::RmsLanes::gather(rms_);
        const detail::FollowerLanes p = detail::gatherFollowers(peaks_);
        peakState_ = p.state;
        peakAttack_ = p.attack;
        peakRelease_ = p.release;
    }

    bool ready() const { return ready_; }

    // One frame: lanes left input, right input, left output, right output.
    void feed(__m128 v) {
        peakState_ = detail::followStep(peakState_, detail::absolute(v), peakAttack_, peakRelease_);
        rmsLanes_.sharedStep(ring_, write_, mask_, back_, v);
        write_ = (write_ + 1) & mask_;
    }

    // Stores the meters' state after `frames` fed frames and publishes the readings.
    void finish(unsigned frames) {
        rmsLanes_.store(rms_, frames);
        detail::storePeaks(peaks_, peakState_);
    }

    // The same frames for a caller compiled for AVX2: the four lanes' double
    // sums in one 256-bit vector (the same operations on the same values as
    // the two 128-bit halves of feed()). widen() once after construction,
    // then feedWide() per frame, then finishWide() instead of finish().
    __attribute__((target("avx2"))) void widen() {
        sum_ = _mm256_set_m128d(rmsLanes_.sumHi, rmsLanes_.sumLo);
        pending_ = _mm256_set_m128d(rmsLanes_.pendingHi, rmsLanes_.pendingLo);
        length_ = _mm256_set_m128d(rmsLanes_.lengthHi, rmsLanes_.lengthLo);
    }
    __attribute__((target("avx2"))) inline void feedWide(__m128 v) {
        peakState_ = detail::followStep(peakState_, detail::absolute(v), peakAttack_, peakRelease_);
        detail::wideSharedStep(ring_, write_, mask_, back_, v, sum_, pending_, length_, rmsLanes_.state,
                               rmsLanes_.attack, rmsLanes_.release);
        write_ = (write_ + 1) & mask_;
    }
    __attribute__((target("avx2"))) void finishWide(unsigned frames) {
        rmsLanes_.sumLo = _mm256_castpd256_pd128(sum_);
        rmsLanes_.sumHi = _mm256_extractf128_pd(sum_, 1);
        rmsLanes_.pendingLo = _mm256_castpd256_pd128(pending_);
        rmsLanes_.pendingHi = _mm256_extractf128_pd(pending_, 1);
        finish(frames);
    }

private:
    PeakMeter<float, 1>* const peaks_[4];
    RMSMeter<float, 1>* const rms_[4];
    bool ready_ = false;
    double* ring_[4] = {};
    std::uint32_t write_ = 0, mask_ = 0, back_ = 0;
    detail::RmsLanes rmsLanes_{};
    __m128 peakState_{}, peakAttack_{}, peakRelease_{};
    // The wide form's sums, pending values and window lengths (AVX2 callers).
    __m256d sum_{}, pending_{}, length_{};
};

}  // namespace KELV::DSP::METER

namespace KELV::DSP::METER {

// A stage's meters after its loop: the level meters from the lanes it left
// (as processStageMeters()) and its gain-reduction meter's follower from the
// first `count` (at most `frames`) values of `reductions`, all in one loop.
// Each meter's follower is a short chain of dependent steps from frame to
// frame; run side by side the chains overlap instead of following one
// another. The same arithmetic per meter, so the same state at the end.
// For AVX2 callers; returns false, having changed nothing, where the stage
// lanes cannot take the run (StageMeterLanes::ready()).
__attribute__((target("avx2"))) inline bool processStageMetersWide(
    PeakMeter<float, 1> (&inputPeak)[2], PeakMeter<float, 1> (&outputPeak)[2],
    RMSMeter<float, 1> (&inputRms)[2], RMSMeter<float, 1> (&outputRms)[2], const float* lanes,
    unsigned frames, GRMeter<float, 1>& gainReduction, const float* reductions, unsigned count) {
    StageMeterLanes meters(inputPeak, outputPeak, inputRms, outputRms, frames);
    if (!meters.ready())
        return false;
    meters.widen();
    auto& follower = gainReduction.follower;
    const float attack = follower.attackCoeff;
    const float release = follower.releaseCoeff;
    float state = follower.state;
    const unsigned both = std::min(count, frames);
    unsigned i = 0;
    for (; i < both; ++i) {
        meters.feedWide(_mm_loadu_ps(lanes + 4 * i));
        const float x = reductions[i];
        state = state + (x - state) * (x > state ? attack : release);
    }
    for (; i < frames; ++i)
        meters.feedWide(_mm_loadu_ps(lanes + 4 * i));
    meters.finishWide(frames);
    if (count > 0) {
        follower.state = state;
        gainReduction.value = state;
    }
    return true;
}

// A stage's meters after its loop, as processStageMetersWide() takes them:
// in one run where the processor has AVX2 and the lanes can take it, else
// meter by meter.
inline void processStageMetersAfterLoop(PeakMeter<float, 1> (&inputPeak)[2],
                                        PeakMeter<float, 1> (&outputPeak)[2],
                                        RMSMeter<float, 1> (&inputRms)[2], RMSMeter<float, 1> (&outputRms)[2],
                                        const float* lanes, unsigned frames, GRMeter<float, 1>& gainReduction,
                                        const float* reductions, unsigned count) {
    if (detail::avx2() && processStageMetersWide(inputPeak, outputPeak, inputRms, outputRms, lanes, frames,
                                                 gainReduction, reductions, count))
        return;
    processStageMeters(inputPeak, outputPeak, inputRms, outputRms, lanes, frames);
    if (count > 0) {
        for (unsigned j = 0; j < count; ++j)
            gainReduction.follower.process(reductions[j]);
        gainReduction.value = gainReduction.follower.state;
    }
}

}  // namespace KELV::DSP::METER

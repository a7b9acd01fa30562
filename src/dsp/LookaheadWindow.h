#pragma once
// KELV::DSP::LOOKAHEAD: the limiter's look-ahead cap on one channel. The
// loudest driven magnitude still inside a window of the last n levels of a
// ring is held with the frames it stays there; when it leaves, the window is
// rescanned, frame by frame or (for callers compiled for AVX2) eight levels at
// a time. A held magnitude above full scale caps the reduction so that it is
// brought down to 0 dB.
//
// Audio thread only (the thread that processes the limiter); no allocation.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KELV::DSP::LOOKAHEAD {

namespace detail {
// Lanes 0 .. r - 1 of the eight at p (r 1..8), zeros in the others; reads
// nothing beyond them.
alignas(32) inline constexpr std::int32_t firstLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                            0,  0,  0,  0,  0,  0,  0,  0};
__attribute__((target("avx2"))) inline __m256 loadLanes(const float* p, std::uint32_t r) {
    return _mm256_maskload_ps(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firstLanes + 8 - r)));
}
}  // namespace detail

// The window rescan of capByWindow() eight levels at a time: the largest of
// the last n levels of `ring` above zero (zero if none), and in `age` how many
// frames ago its newest occurrence was written (0 if none). The scalar rescan
// keeps the first strictly larger level from the newest on, which is the
// same level and the same age; a level that is not a number is passed over
// by both (max(c, h) keeps h then). The window is the newer run of the ring,
// up to `write`, and the older run at the ring's end.
__attribute__((target("avx2"))) inline float windowMaxAvx2(const float* ring, std::uint32_t write,
                                                           std::uint32_t mask, int n, int& age) {
    using detail::loadLanes;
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

}  // namespace KELV::DSP::LOOKAHEAD

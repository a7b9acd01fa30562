#pragma once
// KELV::DSP::FMAMATH: inline log2f, exp2f, logf and log10f that return, for
// every float input, exactly the bits of the C library's own functions on a
// processor with FMA and AVX2, where glibc runs its table-and-polynomial
// versions evaluated in double precision with fused multiply-adds (and
// log10f as the classic reduction around logf). Inline, they spare the audio
// path the call, the PLT jump and the special-case tests, and let the
// compiler schedule them into the surrounding loop.
//
// The fused multiply-adds are written as std::fma: code that uses these
// functions must be compiled for FMA (a function with
// __attribute__((target("avx2,fma"))) into which they inline), and must run
// them only when usable() is true; elsewhere it calls the C library, whose
// generic versions round differently. Inputs outside the ordinary range
// (zero, subnormal, negative, infinite, not a number, |x| >= 128 for exp2f)
// go to the C library too, so every input gives the library's answer.
//
// Pure functions of their argument; any thread. No allocation, no locks, no
// errno (the ordinary range raises no error).
#include <immintrin.h>

#include "gp/BitCast.h"

#include <cmath>
#include <cstdint>

namespace KELV::DSP::FMAMATH {

// True when the C library's log2f, exp2f and logf are its FMA versions, so
// that the functions here reproduce them (decided once per process), and no
// test has asked for the baseline paths with useLibrary(). The stages' other
// AVX2 paths follow the same answer.
bool usable();
// For tests: true makes usable() false, so that the stages take the paths
// of a processor without AVX2 and FMA (C library calls, 128-bit vectors).
// Not for the audio path to flip while it runs.
void useLibrary(bool on);
// True when usable() and the processor also has AVX-512 (F, VL, DQ, BW):
// the stages' block passes are then compiled for it too (32 vector
// registers, so fewer values spill; the same operations on the same values).
bool avx512();
// For tests: true makes avx512() false, so that the stages take their AVX2
// paths. Not for the audio path to flip while it runs.
void limitToAvx2(bool on);

namespace detail {

using GP::bitsOf;
using GP::doubleOf;
using GP::floatOf;

// 1/c and log(c) for 16 subintervals of the mantissa around 1 (log base 2
// and base e), and the polynomials of the remainder.
struct LogEntry {
    double invc, logc;
};
extern const LogEntry log2Table[16];
extern const double log2Poly[4];
extern const LogEntry logTable[16];
extern const double logPoly[3];
constexpr double ln2 = 0x1.62e42fefa39efp-1;

// 2^(i/32) with i << 47 taken off the bits, and the polynomial of 2^r.
extern const std::uint64_t exp2Table[32];
extern const double exp2Poly[3];
constexpr double exp2Shift = 0x1.8p+52 / 32;

// Reduction shared by the logarithms: x = 2^k z with z near 1 and the table
// entry i of z's subinterval. x is a positive normal float.
struct Reduced {
    double z;
    int k;
    int i;
};
inline Reduced reduce(std::uint32_t ix) {
    const std::uint32_t tmp = ix - 0x3f330000u;
    Reduced r;
    r.i = static_cast<int>((tmp >> 19) & 15u);
    r.k = static_cast<std::int32_t>(tmp) >> 23;
    r.z = static_cast<double>(floatOf(ix - (tmp & 0xff800000u)));
    return r;
}

inline bool ordinaryLogInput(std::uint32_t ix) {
    return ix - 0x00800000u < 0x7f800000u - 0x00800000u;
}

// logf of a positive normal float other than 1.
inline float logOrdinary(std::uint32_t ix) {
    const Reduced d = reduce(ix);
    const LogEntry& e = logTable[d.i];
    const double r = std::fma(d.z, e.invc, -1.0);
    const double y0 = std::fma(static_cast<double>(d.k), ln2, e.logc);
    const double r2 = r * r;
    double y = std::fma(r, logPoly[1], logPoly[2]);
    y = std::fma(r2, logPoly[0], y);
    return static_cast<float>(std::fma(r2, y, r + y0));
}

}  // namespace detail

inline float log2f(float x) {
    const std::uint32_t ix = detail::bitsOf(x);
    if (ix == 0x3f800000u)
        return 0.0f;
    if (!detail::ordinaryLogInput(ix))
        return std::log2(x);
    const detail::Reduced d = detail::reduce(ix);
    const detail::LogEntry& e = detail::log2Table[d.i];
    const double r = std::fma(d.z, e.invc, -1.0);
    const double y0 = e.logc + static_cast<double>(d.k);
    const double r2 = r * r;
    double y = std::fma(r, detail::log2Poly[1], detail::log2Poly[2]);
    y = std::fma(r2, detail::log2Poly[0], y);
    const double p = std::fma(r, detail::log2Poly[3], y0);
    return static_cast<float>(std::fma(r2, y, p));
}

inline float logf(float x) {
    const std::uint32_t ix = detail::bitsOf(x);
    if (ix == 0x3f800000u)
        return 0.0f;
    if (!detail::ordinaryLogInput(ix))
        return std::log(x);
    return detail::logOrdinary(ix);
}

// log10 x = k log10 2 + log10 m with m in 0.5..2 (k the exponent, m below 1
// when k is negative), log10 2 split in two parts; single precision around
// the natural logarithm of m.
inline float log10f(float x) {
    const std::uint32_t ix = detail::bitsOf(x);
    if (!detail::ordinaryLogInput(ix))
        return std::log10(x);
    const std::int32_t k = static_cast<std::int32_t>(ix >> 23) - 127;
    const std::uint32_t negative = static_cast<std::uint32_t>(k) >> 31;
    const std::uint32_t im = (ix & 0x007fffffu) | ((0x7fu - negative) << 23);
    const float y = static_cast<float>(k + static_cast<std::int32_t>(negative));
    const float logm = im == 0x3f800000u ? 0.0f : detail::logOrdinary(im);
    constexpr float ivln10 = 4.3429449201e-01f;
    constexpr float log10of2hi = 3.0102920532e-01f;
    constexpr float log10of2lo = 7.9034151668e-07f;
    const float z = ivln10 * logm + y * log10of2lo;
    return z + y * log10of2hi;
}

inline float exp2f(float x) {
    const std::uint32_t abstop = (detail::bitsOf(x) >> 20) & 0x7ffu;
    if (abstop >= 0x430u)  // |x| >= 128, infinite or not a number
        return std::exp2(x);
    const double xd = x;
    double kd = xd + detail::exp2Shift;
    const std::uint64_t ki = detail::bitsOf(kd);
    kd -= detail::exp2Shift;
    const double r = xd - kd;
    const double s = detail::doubleOf(detail::exp2Table[ki % 32] + (ki << 47));
    const double z = std::fma(r, detail::exp2Poly[0], detail::exp2Poly[1]);
    const double r2 = r * r;
    double y = std::fma(r, detail::exp2Poly[2], 1.0);
    y = std::fma(z, r2, y);
    return static_cast<float>(y * s);
}

// log10f of eight floats at once (lane for lane the same bits as log10f());
// `x` and `out` may be the same array. For code compiled for AVX2 and FMA.
__attribute__((target("avx2,fma"), always_inline)) inline void log10f8(const float* x, float* out) {
    const __m256i ix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    // Ordinary inputs: positive normal floats (as signed integers, one range).
    const __m256i ordinary = _mm256_and_si256(_mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x007fffff)),
                                              _mm256_cmpgt_epi32(_mm256_set1_epi32(0x7f800000), ix));
    if (_mm256_movemask_epi8(ordinary) != -1) {
        for (int l = 0; l < 8; ++l)
            out[l] = log10f(x[l]);
        return;
    }
    // The exponent k and the mantissa m in 0.5..2.
    const __m256i k = _mm256_sub_epi32(_mm256_srli_epi32(ix, 23), _mm256_set1_epi32(127));
    const __m256i negative = _mm256_srli_epi32(k, 31);
    const __m256i im =
        _mm256_or_si256(_mm256_and_si256(ix, _mm256_set1_epi32(0x007fffff)),
                        _mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(0x7f), negative), 23));
    const __m256 y = _mm256_cvtepi32_ps(_mm256_add_epi32(k, negative));

    // logf(m) in double precision, four lanes at a time.
    const __m256i tmp = _mm256_sub_epi32(im, _mm256_set1_epi32(0x3f330000));
    const __m256i index = _mm256_and_si256(_mm256_srli_epi32(tmp, 19), _mm256_set1_epi32(15));
    const __m256i kk = _mm256_srai_epi32(tmp, 23);
    const __m256 z = _mm256_castsi256_ps(
        _mm256_sub_epi32(im, _mm256_and_si256(tmp, _mm256_set1_epi32(static_cast<int>(0xff800000u)))));
    const double* invc = &detail::logTable[0].invc;
    const double* logc = &detail::logTable[0].logc;
    __m128 halves[2];
    for (int h = 0; h < 2; ++h) {
        // Entry i holds two doubles: element 2i of the table.
        const __m128i idx =
            _mm_slli_epi32(h == 0 ? _mm256_castsi256_si128(index) : _mm256_extracti128_si256(index, 1), 1);
        const __m128i kh = h == 0 ? _mm256_castsi256_si128(kk) : _mm256_extracti128_si256(kk, 1);
        const __m256d zd = _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(z) : _mm256_extractf128_ps(z, 1));
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        const __m256d c = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), invc, idx, all, 8);
        const __m256d lc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), logc, idx, all, 8);
        const __m256d r = _mm256_fmadd_pd(zd, c, _mm256_set1_pd(-1.0));
        const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(kh), _mm256_set1_pd(detail::ln2), lc);
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d p =
            _mm256_fmadd_pd(r, _mm256_set1_pd(detail::logPoly[1]), _mm256_set1_pd(detail::logPoly[2]));
        p = _mm256_fmadd_pd(r2, _mm256_set1_pd(detail::logPoly[0]), p);
        halves[h] = _mm256_cvtpd_ps(_mm256_fmadd_pd(r2, p, _mm256_add_pd(r, y0)));
    }
    __m256 logm = _mm256_set_m128(halves[1], halves[0]);
    // logf(1) is exactly 0.
    const __m256 one = _mm256_castsi256_ps(_mm256_cmpeq_epi32(im, _mm256_set1_epi32(0x3f800000)));
    logm = _mm256_andnot_ps(one, logm);

    const __m256 zz = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(4.3429449201e-01f), logm),
                                    _mm256_mul_ps(y, _mm256_set1_ps(7.9034151668e-07f)));
    _mm256_storeu_ps(out, _mm256_add_ps(zz, _mm256_mul_ps(y, _mm256_set1_ps(3.0102920532e-01f))));
}

}  // namespace KELV::DSP::FMAMATH

// The steady pass and the levels in dB compiled for AVX2 and FMA, and the
// same pass for AVX-512. The caller runs them only where FMAMATH::usable()
// (and, for AVX-512, FMAMATH::avx512()) says the processor has them.
#include "dsp/FmaMath.h"
#include "dsp/HilbertLimiterSteady.h"

namespace KELV::DSP {

// The levels in dB of `frames` detected peaks, each exactly 20 log10 of the
// peak as the C library computes it.
__attribute__((target("avx2,fma"))) void HilbertLimiter::levelsFma(const float* peaks, float* levels,
                                                                   unsigned frames) {
    unsigned i = 0;
    for (; i + 8 <= frames; i += 8) {
        FMAMATH::log10f8(peaks + i, levels + i);
        for (unsigned l = 0; l < 8; ++l)
            levels[i + l] = 20.0f * levels[i + l];
    }
    for (; i < frames; ++i)
        levels[i] = 20.0f * FMAMATH::log10f(peaks[i]);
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

}  // namespace KELV::DSP

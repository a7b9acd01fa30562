// The block pass compiled for AVX2 and FMA, and for AVX-512. The caller runs
// them only where FMAMATH::usable() (and, for AVX-512, FMAMATH::avx512()) says
// the processor has them.
#include "dsp/FmaMath.h"
#include "dsp/StemCompBlock.h"

namespace KELV::DSP::STEM {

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

}  // namespace KELV::DSP::STEM

// The block pass for a processor without AVX2 and FMA, and the choice of the
// pass that suits the processor.
#include "dsp/StemCompBlock.h"

#include "dsp/FmaMath.h"

namespace KELV::DSP::STEM {

void StemComp::processBlock(float** in, float** out, unsigned frames, float* factors) {
    if (FMAMATH::avx512())
        processBlockAvx512(in, out, frames, factors);
    else if (FMAMATH::usable())
        processBlockFma(in, out, frames, factors);
    else
        runBlock<false>(in, out, frames, factors);
}

}  // namespace KELV::DSP::STEM

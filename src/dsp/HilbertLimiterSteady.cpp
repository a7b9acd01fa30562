// The steady pass for a processor without AVX2 and FMA, and the choice of
// the pass that suits the processor.
#include "dsp/HilbertLimiterSteady.h"

#include "dsp/FmaMath.h"

namespace KELV::DSP {

bool HilbertLimiter::runSteady(float** in, float** out, unsigned frames, float* totalGains) {
    if (FMAMATH::avx512())
        return runSteadyAvx512(in, out, frames, totalGains);
    if (FMAMATH::usable())
        return runSteadyAvx2(in, out, frames, totalGains);
    return steadyPass<false>(in, out, frames, totalGains);
}

}  // namespace KELV::DSP

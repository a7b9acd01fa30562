#pragma once
// The compressor's frame: StemComp::step(), which processSample() runs for
// one frame and the block pass runs for every frame while a parameter glides.
// Included by StemComp.cpp and by the block pass (StemCompBlock.h), which
// instantiate it for their instruction sets.
#include <algorithm>
#include <cmath>

#include "dsp/DbToGain.h"
#include "dsp/FmaMath.h"
#include "dsp/StemComp.h"

namespace KELV::DSP::STEM {

// One frame. The block form (Block true) leaves the meters to the caller: it
// stores their four inputs at `meterLanes` and the gain-reduction meter's
// input in grInputs_.
template <bool Block, bool Fma>
inline __attribute__((always_inline)) void StemComp::step(float** in, float** out, unsigned i,
                                                          float* meterLanes) {
    advanceGlide();

    const float inL = in[0][i];
    const float inR = in[1][i];
    const float inputGainFactor = glide_.current[InputGainSlot];
    const float sideL = inputGainFactor * inL;
    const float sideR = inputGainFactor * inR;
    float hL = sideL;
    float hR = sideR;
    if (highPassOn_) {
        hL = highPass_[0].process(sideL);
        hR = highPass_[1].process(sideR);
    }
    const float peak = std::max(std::max(std::fabs(hL), std::fabs(hR)), 0.0f);
    const float gain = computeGain<Fma>(peak);

    const float factor = gain * wetGain_ + dryGain_;
    const float outL = factor * inL;
    const float outR = factor * inR;
    out[0][i] = outL;
    out[1][i] = outR;
    if (metersOn_)
        meterFrame<Block>(i, sideL, sideR, outL, outR, meterLanes);
}

// The glide's step for a frame, and the values that follow from the
// parameters that moved.
inline __attribute__((always_inline)) void StemComp::advanceGlide() {
    glide_.advance();
    if (!glide_.active)
        return;
    if (glide_.moving(WetSlot) || glide_.moving(OutputGainSlot))
        updateMix();
    else if (glide_.moving(InputGainSlot))
        wetGain_ = gainComputer_.makeupGain * glide_.current[InputGainSlot] * glide_.current[WetSlot] *
                   glide_.current[OutputGainSlot];
    if (glide_.moving(ThresholdSlot))
        updateThreshold(glide_.current[ThresholdSlot]);
    if (glide_.moving(AttackSlot))
        gainComputer_.follower.setAttack(glide_.current[AttackSlot]);
    if (glide_.moving(ReleaseSlot))
        gainComputer_.follower.setRelease(glide_.current[ReleaseSlot] / 16.0f);
    if (glide_.moving(CutoffSlot))
        designFilters(glide_.current[CutoffSlot]);
}

// The gain computer's step: the reduction from the detector level of the
// frame before, the follower, the frame's gain, and the detector level that
// the side-chain `peak` leaves for the next frame. Returns the gain.
template <bool Fma>
inline __attribute__((always_inline)) float StemComp::computeGain(float peak) {
    GainComputer& gc = gainComputer_;
    const float x = std::min(gc.detector, 1.0f);
    const float octaves = x < dspConstants.detectorFloor ? -24.0f : (Fma ? FMAMATH::log2f(x) : std::log2(x));
    float r = -(octaves / 32.0f - gc.thresholdLog) * gc.slope;
    if (!(r >= 0.0f))
        r = 0.0f;  // also a step that is not a number
    else if (r > 1.0f)
        r = 1.0f;
    gc.reduction = gc.follower.process(std::fabs(r));
    float exponent = -32.0f * gc.reduction;
    if (!(exponent >= -32.0f))
        exponent = -32.0f;
    else if (exponent > 0.0f)
        exponent = 0.0f;
    // 2^0 is exactly 1. For exponents in -32..0 the C library's exp2f gives
    // exactly the bits of powf(2, x) at a third of the cost (checked for every
    // float in the range; the dsp tests keep checking it).
    gc.gain = exponent == 0.0f ? 1.0f : (Fma ? FMAMATH::exp2f(exponent) : std::exp2(exponent));
    gc.detector = peak / 128.0f * gc.gain;
    return gc.gain;
}

// The meters of frame i: fed here, or (Block) their inputs stored for after
// the loop.
template <bool Block>
inline __attribute__((always_inline)) void StemComp::meterFrame(unsigned i, float sideL, float sideR,
                                                                float outL, float outR, float* meterLanes) {
    if constexpr (Block) {
        meterLanes[0] = sideL;
        meterLanes[1] = sideR;
        meterLanes[2] = outL;
        meterLanes[3] = outR;
        grInputs_[i] = std::fabs(gainComputer_.gain);
    } else {
        inputPeak_[0].process(sideL);
        inputPeak_[1].process(sideR);
        inputRms_[0].process(sideL);
        inputRms_[1].process(sideR);
        outputPeak_[0].process(outL);
        outputPeak_[1].process(outR);
        outputRms_[0].process(outL);
        outputRms_[1].process(outR);
        gainReductionMeter_.process(gainComputer_.gain);
    }
}

}  // namespace KELV::DSP::STEM

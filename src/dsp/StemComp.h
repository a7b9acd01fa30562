#pragma once
// KELV::DSP::STEM::StemComp: the first stage of the stem mastering chain, a
// stereo feedback compressor with linked channels. The side chain is the input
// times the input gain, optionally high-passed; the level that decides a
// sample's reduction is the previous sample's side-chain peak times the gain
// applied to it. The gain computer works in log2 with a ratio from a fixed list
// and a threshold offset per ratio; a one-pole follower smooths the reduction.
// The gain acts on a wet path (make-up, input gain, wet share, output gain)
// mixed with a dry path (dry share, output gain). Eight parameters glide once
// the stage is started.
//
// Threads: the constructor, reset() and the first prepare() where the owner
// is built; everything else (processing, control updates, named setters,
// setEnabled, resetMeters) on the thread that processes. The meter readings
// may be called from any thread (relaxed atomics). Nothing here allocates
// after prepare(); processSample() never throws.
#include <vector>

#include "dsp/EnvelopeFollower.h"
#include "dsp/GRMeter.h"
#include "dsp/HighPass.h"
#include "dsp/IDSPCore.h"
#include "dsp/ParameterRamp.h"
#include "dsp/PeakMeter.h"
#include "dsp/RMSMeter.h"
#include "gp/Aligner.h"

namespace KELV::DSP::METER {
class StageMeterLanes;
}

namespace KELV::DSP::STEM {

class StemComp : public FXPLUGIN::IDSPCore, public GP::SIMD::Aligner {
public:
    // Glide slots and what they carry.
    enum Slot {
        InputGainSlot = 0,   // linear factor
        ThresholdSlot = 1,   // dB
        WetSlot = 2,         // 0..1
        DrySlot = 3,         // 0..1
        OutputGainSlot = 4,  // linear factor
        AttackSlot = 5,      // s
        ReleaseSlot = 6,     // s
        CutoffSlot = 7,      // Hz
    };

    // The ratios the compressor offers and the threshold offset of each.
    static constexpr int ratioCount = 6;
    static constexpr float ratios[ratioCount] = {1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 10.0f};
    static constexpr float thresholdOffsets[ratioCount] = {-12.0f, -9.0f, -5.0f, -4.0f, -3.3f, -0.2f};

    struct GainComputer {
        GainComputer();
        float detector = 0.0f;  // fed-back side-chain level read by the next sample
        float gain = 1.0f;      // linear gain of the last sample
        float makeupGain = 1.0f;
        float thresholdGain = 1.0f;  // linear, offset included
        float thresholdDb = 0.0f;    // as last applied, without offset
        float thresholdLog = 0.0f;   // log2(thresholdGain / 128) / 32
        float thresholdOffsetDb = 0.0f;
        float inverseRatio = 0.0f;
        float slope = 0.0f;      // 1 - ratio
        float reduction = 0.0f;  // smoothed, 0..1, in units of 32 octaves of gain
        EnvelopeFollower<float, 1> follower;
    };

    StemComp();
    ~StemComp() override = default;

    bool reset() override;
    void releaseBuffers() override {}
    bool prepare(float sampleRate, int blockSize) override;
    void start() override { stopped_ = false; }
    void stop() override { stopped_ = true; }
    void process(float** in, float** out, unsigned frames, const void* hostContext = nullptr,
                 int hostFlags = 0) override;
    void controlUpdate() override { glide_.controlUpdate(); }
    int numInputChannels() override { return 2; }
    int numOutputChannels() override { return 2; }
    void setParameter(unsigned index, float value) override;
    float getParameter(unsigned index) override;
    // Frame i of the planar stereo `in` into `out` (may be the same arrays).
    virtual void processSample(float** in, float** out, unsigned i);
    // `frames` frames as processSample() would run them one by one, with
    // gainFactor() of each frame stored in `factors`; the meters are fed in
    // bulk and publish their readings once per block. Audio thread only; after
    // prepare(), never allocates.
    void processBlock(float** in, float** out, unsigned frames, float* factors);

    // Named setters in real units; each clamps, and a value that is not a
    // number becomes the lower bound.
    void setInputGain(float dB);       // -12..+12
    void setOutputGain(float dB);      // -12..+12
    void setThreshold(float dB);       // -40..0
    void setDryWet(float percentWet);  // 0..100
    void setAttack(float seconds);     // 0.0001..0.03
    void setRelease(float seconds);    // 0.1..1.6
    void setHighPassCutoff(float hz);  // 20 or less switches the filter off; 20..500 reported
    void setRatio(float ratio);        // first listed ratio not below the value
    void setRatioNormalized(float x);  // list entry at (int)(5x), x clamped to 0..1
    void setEnabled(bool on) { enabled_ = on; }
    // Clears every meter's history; the published readings stay.
    void resetMeters();

    // Current parameters.
    float attack() const { return glide_.current[AttackSlot]; }
    float release() const { return glide_.current[ReleaseSlot]; }
    float threshold() const { return glide_.current[ThresholdSlot]; }
    float dryWet() const { return 100.0f * glide_.current[WetSlot]; }
    float inputGain() const { return inputGainDb_; }
    float outputGain() const { return outputGainDb_; }
    float ratio() const { return ratio_; }
    float highPassCutoff() const { return highPassOn_ ? highPassCutoff_ : 0.0f; }
    bool highPassOn() const { return highPassOn_; }
    bool stopped() const { return stopped_; }
    bool enabled() const { return enabled_; }
    float wetGain() const { return wetGain_; }
    float dryGain() const { return dryGain_; }
    float sampleRate() const { return sampleRate_; }
    // Factor by which the last processed frame was multiplied.
    float gainFactor() const { return gainComputer_.gain * wetGain_ + dryGain_; }

    // Meter readings, the louder channel where two are metered. Any thread.
    float gainReductionDb() const { return gainReductionMeter_.levelDb(); }
    float gainReduction() const { return gainReductionMeter_.normalizedLevel(); }
    float inputPeakDb() const;
    float inputPeak() const;
    float inputRmsDb() const;
    float inputRms() const;
    float outputPeakDb() const;
    float outputPeak() const;
    float outputRmsDb() const;
    float outputRms() const;

    // Inspection for owners and tests.
    const ParameterRamp<8>& glide() const { return glide_; }
    const GainComputer& gainComputer() const { return gainComputer_; }
    const HighPass& highPass(int channel) const { return highPass_[channel]; }
    // RMS meter k: 0 left input, 1 right input, 2 left output, 3 right output.
    const METER::RMSMeter<float, 1>& rmsMeter(int k) const {
        return k < 2 ? inputRms_[k] : outputRms_[k - 2];
    }

private:
    // Frames processBlock() handles in one pass at least (the block size if larger).
    static constexpr int blockChunk = 2048;

    // One frame (StemCompStep.h).
    template <bool Block, bool Fma = false>
    void step(float** in, float** out, unsigned i, float* meterLanes);
    void advanceGlide();
    template <bool Fma>
    float computeGain(float peak);
    template <bool Block>
    void meterFrame(unsigned i, float sideL, float sideR, float outL, float outR, float* meterLanes);
    // The block pass (StemCompBlock.h), built for each instruction set.
    template <bool Fma>
    void runBlock(float** in, float** out, unsigned frames, float* factors);
    template <bool Fma>
    bool runSteady(float** in, float** out, unsigned frames, float* factors);
    template <bool Fma, bool Metered>
    void steadyLoop(float** in, float** out, unsigned frames, float* factors, METER::StageMeterLanes& meters);
    void processBlockFma(float** in, float** out, unsigned frames, float* factors);
    void processBlockAvx512(float** in, float** out, unsigned frames, float* factors);
    bool immediate() const { return stopped_ || !enabled_; }
    void applyRatioIndex(int index);
    void updateMix();
    void updateThreshold(float dB);
    void designFilters(float hz);

    float sampleRate_ = 44100.0f;
    bool stopped_ = true;
    bool enabled_ = true;
    float inputGainDb_ = 0.0f;
    float outputGainDb_ = 0.0f;
    float ratio_ = 3.0f;
    float highPassCutoff_ = 300.0f;
    float wetGain_ = 0.5f;
    float dryGain_ = 0.5f;
    bool highPassOn_ = true;
    HighPass highPass_[2];
    METER::RMSMeter<float, 1> inputRms_[2];
    METER::RMSMeter<float, 1> outputRms_[2];
    METER::PeakMeter<float, 1> inputPeak_[2];
    METER::PeakMeter<float, 1> outputPeak_[2];
    METER::GRMeter<float, 1> gainReductionMeter_;
    bool metersOn_ = true;
    GainComputer gainComputer_;
    ParameterRamp<8> glide_;
    // processBlock()'s meter inputs: four per frame, and the gain-reduction
    // meter's input of each frame.
    std::vector<float> meterInputs_;
    std::vector<float> grInputs_;
};

}  // namespace KELV::DSP::STEM

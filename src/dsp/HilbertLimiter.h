#pragma once
// KELV::DSP::HilbertLimiter: the second stage of the stem mastering chain, a
// stereo look-ahead peak limiter with linked channels. It raises the signal by
// a drive gain and holds the driven peaks at 0 dBFS, then scales to a ceiling.
// The detector takes, per channel, the larger of the analytic-signal envelope
// (the magnitude of two allpass paths about 90 degrees apart) and the
// instantaneous driven magnitude; the reduction is capped by the loudest
// driven level still inside a look-ahead window of N frames, turned into a
// gain and smoothed by a Hann average of length N, while the audio is delayed
// by N - 1 frames. The gain applied to the undriven input is published as
// totalGain().
//
// Two modes: the stem mode (look-ahead 32 frames per 44.1 kHz step, clamped
// parameter mappings, full metering), which the chain selects, and the
// standalone mode it has after construction (128 frames per step, unclamped
// mappings, two simple level followers).
//
// Threads: construction, reset() and the first prepare() where the owner is
// built; everything else on the thread that processes. The meter readings may
// be called from any thread (relaxed atomics). Nothing allocates outside the
// constructor and prepare().
#include <cstdint>
#include <vector>

#include "dsp/AllpassSection.h"
#include "dsp/GRMeter.h"
#include "dsp/HannSmoother.h"
#include "dsp/IDSPCore.h"
#include "dsp/ParameterRamp.h"
#include "dsp/PeakMeter.h"
#include "dsp/RMSMeter.h"
#include "dsp/RingBuffer.h"
#include "gp/Aligner.h"

namespace KELV::DSP::METER {
class StageMeterLanes;
}
namespace KELV::DSP::LIMITER {
class GainLoop;
}

namespace KELV::DSP {

class HilbertLimiter : public FXPLUGIN::IDSPCore, public GP::SIMD::Aligner {
public:
    enum Slot { DriveSlot = 0, CeilingSlot = 1 };  // both linear factors
    static constexpr int sectionCount = 7;

    HilbertLimiter();
    ~HilbertLimiter() override = default;

    bool reset() override;
    void releaseBuffers() override {}
    bool prepare(float sampleRate, int blockSize) override;
    void start() override;
    void stop() override;
    void process(float** in, float** out, unsigned frames, const void* hostContext = nullptr,
                 int hostFlags = 0) override;
    void controlUpdate() override { glide_.controlUpdate(); }
    // Left, right, side-chain left, side-chain right.
    int numInputChannels() override { return 4; }
    int numOutputChannels() override { return 2; }
    void setParameter(unsigned index, float value) override;
    float getParameter(unsigned index) override;
    // Frame i of `in` (2 channels, 4 with the external side chain) into `out`
    // (2 channels); every input of the frame is read before an output is written.
    virtual void processSample(float** in, float** out, unsigned i);
    // `frames` frames as processSample() would run them one by one, with
    // totalGain() of each frame stored in `totalGains`; the meters are fed in
    // bulk and publish their readings once per block. Audio thread only; after
    // prepare(), never allocates.
    void processBlock(float** in, float** out, unsigned frames, float* totalGains);

    // Named setters; each clamps, a value that is not a number becomes the lower bound.
    void setDrive(float dB);         // 0..40
    void setCeiling(float dB);       // -40..-0.001
    void setRelease(float seconds);  // 0.001..1, applied at once
    void resetMeters();
    void setEnabled(bool on) { enabled_ = on; }
    void setStemMode(bool on) { stemMode_ = on; }
    void setExternalSideChain(bool on) { externalSideChain_ = on; }

    // Readings for the owner.
    float totalGain() const { return totalGain_; }
    int lookahead() const { return lookahead_; }
    int hilbertStep() const { return hilbertStep_; }
    float sampleRate() const { return sampleRate_; }
    float driveDb() const { return driveDb_; }
    float ceilingDb() const { return ceilingDb_; }
    float releaseTime() const { return releaseTime_; }
    float releaseCoefficient() const { return releaseHold_.coefficient; }
    float reductionDb() const { return reductionDb_; }
    bool stemMode() const { return stemMode_; }
    bool enabled() const { return enabled_; }
    bool stopped() const { return stopped_; }
    bool externalSideChain() const { return externalSideChain_; }
    const ParameterRamp<4>& glide() const { return glide_; }
    const AllpassSection& section(int s) const { return hilbert_[s]; }
    std::uint32_t sampleRingSize() const { return sampleRings_[0].size(); }
    std::uint32_t levelRingSize() const { return levelRings_[0].size(); }
    std::uint32_t smootherRingSize() const { return smoother_.ringSize(); }
    // RMS meter k: 0 left input, 1 right input, 2 left output, 3 right output.
    const METER::RMSMeter<float, 1>& rmsMeter(int k) const {
        return k < 2 ? inputRms_[k] : outputRms_[k - 2];
    }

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

private:
    // A state with a coefficient for a rising and one for a falling input.
    struct OnePole {
        float state = 0.0f;
        float coefficient = 0.0f;
        float fallingCoefficient = 0.0f;
    };

    // Frames processBlock() handles in one pass at least (the block size if larger).
    static constexpr int blockChunk = 2048;

    // What the front of a frame hands to the rest of it.
    struct FrameFront {
        float xL = 0.0f, xR = 0.0f;                  // input
        float g = 0.0f, c = 0.0f;                    // drive and ceiling factors of the frame
        float sampleL = 0.0f, sampleR = 0.0f;        // values for the sample rings
        float magnitudeL = 0.0f, magnitudeR = 0.0f;  // driven magnitudes for the level rings
        float p = 0.0f;                              // detected peak, linear
    };

    template <bool Block>
    void step(float** in, float** out, unsigned i, float* meterLanes);
    FrameFront front(float** in, unsigned i);
    float envelopePeak(float dL, float dR);
    static void levelsFma(const float* peaks, float* levels, unsigned frames);
    static void levelsOf(const float* peaks, float* levels, unsigned frames);
    // The steady pass (HilbertLimiterSteady.h), built for each instruction set.
    bool runSteady(float** in, float** out, unsigned frames, float* totalGains);
    bool runSteadyAvx2(float** in, float** out, unsigned frames, float* totalGains);
    bool runSteadyAvx512(float** in, float** out, unsigned frames, float* totalGains);
    template <bool Avx2>
    bool steadyPass(float** in, float** out, unsigned frames, float* totalGains);
    void steadyFront(float** in, unsigned frames, float g);
    template <bool Metered, bool Avx2>
    void steadyBack(float** out, unsigned frames, float* totalGains, float g, float c,
                    METER::StageMeterLanes* meters);
    LIMITER::GainLoop gainLoop();
    void keepGainLoop(const LIMITER::GainLoop& loop, unsigned frames, bool metered);
    template <bool Block>
    void back(const FrameFront& f, float level, float** out, unsigned i, float* meterLanes);
    float reductionOf(float level);
    void followLevels(float xL, float xR, float outL, float outR);
    template <bool Block>
    void meterFrame(float xL, float xR, float outL, float outR, float smoothed, float* meterLanes);
    bool immediate() const { return stopped_ || !enabled_; }
    void applyDrive(float dB);
    void applyCeiling(float dB);
    void applyRelease(float seconds);

    float sampleRate_ = 44100.0f;
    bool stopped_ = true;
    ParameterRamp<4> glide_;
    std::int32_t hilbertStep_ = 1;
    std::int32_t lookahead_ = 0;
    float normalizedDrive_ = 0.0f;
    float normalizedCeiling_ = 0.0f;
    float normalizedRelease_ = 0.0f;
    float reductionDb_ = 0.0f;
    float inputLevel_ = 0.0f;
    float outputLevel_ = 0.0f;
    float hilbertWarp_ = 0.0f;
    bool externalSideChain_ = false;
    float driveDb_ = 0.0f;
    float releaseTime_ = 0.0f;
    float ceilingDb_ = 0.0f;
    float totalGain_ = 1.0f;
    bool metersOn_ = true;
    bool enabled_ = true;
    METER::GRMeter<float, 1> gainReductionMeter_;
    METER::PeakMeter<float, 1> inputPeak_[2];
    METER::PeakMeter<float, 1> outputPeak_[2];
    METER::RMSMeter<float, 1> inputRms_[2];
    METER::RMSMeter<float, 1> outputRms_[2];
    // Per channel: the loudest driven magnitude still in the look-ahead
    // window (linear; its level in dB is max(-100, 20 log10 of it)), the
    // frames it stays in the window, and its level in dB, computed only when
    // it is above 0 dB, the only case in which it can cap the reduction.
    float windowMax_[2] = {0.0f, 0.0f};
    std::int32_t windowCountdown_[2] = {0, 0};
    float windowMaxDb_[2] = {-100.0f, -100.0f};
    bool windowMaxDbStale_[2] = {true, true};
    HannSmoother smoother_;
    AllpassSection hilbert_[sectionCount];
    std::uint32_t allpassFrame_ = 0;  // frames since the sections' history was cleared
    OnePole envelope_[2];
    OnePole gainSmoother_;
    OnePole releaseHold_;
    OnePole inputFollower_;
    OnePole outputFollower_;
    RingBuffer<float> sampleRings_[2];
    RingBuffer<float> levelRings_[2];  // driven magnitudes |d|, linear
    bool stemMode_ = false;
    // Frames after prepare() during which the Hann average is still filling
    // from zero. That fade-in is no reduction, so the gain-reduction meter is
    // not fed with it (a fresh limiter reads no reduction).
    std::int32_t smootherFilling_ = 0;
    // processBlock()'s meter inputs: four per frame, and the gain-reduction
    // meter's inputs of the frames that feed it.
    std::vector<float> meterInputs_;
    std::vector<float> grInputs_;
    unsigned grCount_ = 0;
    // processBlock()'s frame fronts and levels in dB.
    std::vector<FrameFront> fronts_;
    std::vector<float> levels_;
    // The detected peaks of a chunk's frames, and (steady chunks) the
    // driven values, left and right per frame.
    std::vector<float> peaks_;
    std::vector<float> driven_;
};

}  // namespace KELV::DSP

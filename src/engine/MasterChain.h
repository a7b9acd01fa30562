#pragma once
// The engine node that runs the stem mastering chain (compressor, then
// look-ahead limiter) in place on the interleaved stereo block of the stem sum.
// It keeps the last value of every parameter the user set, hands the changes
// to the audio thread without ever losing one, and keeps smoothed copies of
// the chain's ten meter readings for the user interface.
//
// Threads:
// - GUI thread: construction, destruction, every setter and getter, poll and
//   setSampleRate (which re-prepares the chain on the calling thread, keeping
//   the audio thread out of the node meanwhile; the engine calls it between
//   two streams, at the rate the device runs at).
// - Audio thread: process. At the start of every block it applies, oldest
//   first, the parameter changes, preset selections and stage switches made
//   since the last block; a preset's values are read back into the parameter
//   fields unless the user has changed a field since. process takes no lock
//   that can wait, and allocates nothing whatever the block length.
// - Shared: the parameter fields, `bypass` and the ten smoothed levels are
//   atomics; the chain's meter readouts are relaxed atomics.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/StemMasterChain.h"
#include "engine/AudioNode.h"
#include "engine/ParameterSlots.h"
#include "engine/ReconfigureGuard.h"

namespace kelv::audio {

class MasterChain : public AudioNode {
public:
    // Parameters handed to the audio thread, one slot each.
    enum Parameter : std::size_t {
        CompInputGain,     // dB
        CompOutputGain,    // dB
        CompDryWet,        // percent wet
        CompThreshold,     // dB
        CompAttack,        // s
        CompRelease,       // s
        CompRatio,         //
        CompHpFilter,      // Hz, 0 = filter off
        LimiterThreshold,  // dB
        LimiterRelease,    // s
        LimiterCeiling,    // dB
        Preset,            // index, stored as an integer
        CompEnabled,       // 0 or 1
        LimiterEnabled,    // 0 or 1
        ParameterCount
    };

    // The ten smoothed meter levels, 0..1, in the user interface's order.
    enum Level : std::size_t {
        CompInputLevelRms,
        CompInputLevelPeak,
        CompOutputLevelRms,
        CompOutputLevelPeak,
        CompGrLevel,
        LimiterInputLevelRms,
        LimiterInputLevelPeak,
        LimiterOutputLevelRms,
        LimiterOutputLevelPeak,
        LimiterGrLevel,
        LevelCount
    };

    // Frames per chunk handed to the chain; longer blocks are split.
    static constexpr std::size_t workFrames = 2048;
    // Block size given to the chain's prepare, and processed blocks per control update.
    static constexpr std::int32_t blockSize = 128;

    MasterChain();
    ~MasterChain() override;

    void process(std::size_t frames) override;

    // Parameter setters: store the value; the chain takes it at the next block.
    void setCompInputGain(float dB) { write(CompInputGain, dB); }
    void setCompOutputGain(float dB) { write(CompOutputGain, dB); }
    void setCompDryWet(float percent) { write(CompDryWet, percent); }
    void setCompThreshold(float dB) { write(CompThreshold, dB); }
    void setCompAttack(float seconds) { write(CompAttack, seconds); }
    void setCompRelease(float seconds) { write(CompRelease, seconds); }
    void setCompRatio(float ratio) { write(CompRatio, ratio); }
    void setCompHpFilter(float hz) { write(CompHpFilter, hz); }
    void setLimiterThreshold(float dB) { write(LimiterThreshold, dB); }
    void setLimiterRelease(float seconds) { write(LimiterRelease, seconds); }
    void setLimiterCeiling(float dB) { write(LimiterCeiling, dB); }
    // Selects preset 0, 1 or 2 (the chain takes a larger index as 2); after the
    // next block the seven preset parameters read the preset's values.
    void setPreset(std::int32_t index);
    // Stage switches; switching a stage off also clears its meters. Applied by
    // the audio thread at its next block.
    void setCompEnabled(bool on);
    void setLimiterEnabled(bool on);

    void setBypass(bool on) { bypass.exchange(on); }
    bool isBypassed() const { return bypass.load(); }

    // Re-prepares the chain for `hz` (rate-dependent coefficients, look-ahead
    // rings) and re-applies every parameter at the next block. Nothing happens
    // when the rate is the current one, or not a positive finite number.
    void setSampleRate(float hz);

    float compInputGain() const { return params_.value(CompInputGain); }
    float compOutputGain() const { return params_.value(CompOutputGain); }
    float compDryWet() const { return params_.value(CompDryWet); }
    float compThreshold() const { return params_.value(CompThreshold); }
    float compAttack() const { return params_.value(CompAttack); }
    float compRelease() const { return params_.value(CompRelease); }
    float compRatio() const { return params_.value(CompRatio); }
    float compHpFilter() const { return params_.value(CompHpFilter); }
    float limiterThreshold() const { return params_.value(LimiterThreshold); }
    float limiterRelease() const { return params_.value(LimiterRelease); }
    float limiterCeiling() const { return params_.value(LimiterCeiling); }
    std::int32_t preset() const { return static_cast<std::int32_t>(params_.bitsAt(Preset)); }
    bool compEnabled() const { return params_.bitsAt(CompEnabled) != 0; }
    bool limiterEnabled() const { return params_.bitsAt(LimiterEnabled) != 0; }
    float sampleRate() const { return rate_; }

    // Smoothed levels, 0..1 (any thread).
    float level(Level which) const { return levels_[which].load(); }
    float compInputLevelRms() const { return level(CompInputLevelRms); }
    float compInputLevelPeak() const { return level(CompInputLevelPeak); }
    float compOutputLevelRms() const { return level(CompOutputLevelRms); }
    float compOutputLevelPeak() const { return level(CompOutputLevelPeak); }
    float compGrLevel() const { return level(CompGrLevel); }
    float limiterInputLevelRms() const { return level(LimiterInputLevelRms); }
    float limiterInputLevelPeak() const { return level(LimiterInputLevelPeak); }
    float limiterOutputLevelRms() const { return level(LimiterOutputLevelRms); }
    float limiterOutputLevelPeak() const { return level(LimiterOutputLevelPeak); }
    float limiterGrLevel() const { return level(LimiterGrLevel); }

    // GUI thread, every 33 ms: smooths the chain's ten readings into the levels.
    void poll();

    // Frames by which the chain delays what it processes at the current rate.
    int latency() const { return chain->lookahead() - 1; }

    // The processor, for inspection while the node is not being processed.
    const KELV::DSP::STEM::StemMasterChain& dsp() const { return *chain; }

private:
    void write(Parameter p, float value) { params_.write(p, value); }
    void applyChanges();                                  // audio thread
    void processChunk(float* block, std::size_t frames);  // audio thread

    std::atomic<bool> bypass{false};
    std::array<std::atomic<float>, LevelCount> levels_;
    std::int32_t blockCount = 0;  // processed blocks since the last control update; audio thread
    float rate_ = 44100.0f;       // the rate the chain is prepared for; GUI thread
    ParameterSlots<ParameterCount> params_;
    bool reapplyAll_ = false;  // audio thread, or the GUI thread under `reconfigure_`
    ReconfigureGuard reconfigure_;
    std::unique_ptr<KELV::DSP::STEM::StemMasterChain> chain;  // 16-byte aligned through its class
    std::vector<float> left;  // work buffers of workFrames samples, sized once
    std::vector<float> right;
};

}  // namespace kelv::audio

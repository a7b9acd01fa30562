#pragma once
// KELV::DSP::STEM::StemMasterChain: the mastering processor of the stem sum,
// the feedback compressor followed by the look-ahead limiter. It runs both
// stages (the compressor over a chunk, then the limiter over it; each frame
// exactly as one by one) only to learn two gains per frame (the compressor's
// factor and the limiter's total gain) and multiplies its own copy of the
// input, delayed by D - 1 frames (D the limiter's look-ahead: 31 frames at
// 44.1 and 48 kHz, also with both stages off), by the compressor factor of the
// delayed frame and the limiter gain of the current frame.
//
// Threads:
// - The owner's thread builds it and calls reset() and the first prepare().
// - The audio thread runs process(), controlUpdate(), the setters, setPreset(),
//   getParameter() and any later prepare().
// - Any thread may call setCompressorEnabled(), setLimiterEnabled() and the
//   ten meter readouts. A switch (and the meter reset that switching a stage
//   off asks for) is a request that process() applies at the start of its
//   next block; the readouts read relaxed atomics that the meters publish
//   once per chunk of a process() call (see capacity()).
// process() never allocates: blocks longer than the prepared capacity are
// processed in chunks.
#include <atomic>
#include <cstdint>
#include <vector>

#include "dsp/HilbertLimiter.h"
#include "dsp/IDSPCore.h"
#include "dsp/StemComp.h"
#include "gp/Aligner.h"

namespace KELV::DSP::STEM {

class StemMasterChain : public FXPLUGIN::IDSPCore, public GP::SIMD::Aligner {
public:
    // Frames the work arrays hold after prepare() (at least the block size).
    static constexpr int minimumCapacity = 2048;
    static constexpr unsigned presetCount = 3;  // "Punchy", "Crisp", "Flat"

    StemMasterChain();
    ~StemMasterChain() override = default;

    bool reset() override;
    void releaseBuffers() override;
    bool prepare(float sampleRate, int blockSize) override;
    void start() override;
    void stop() override;
    void process(float** in, float** out, unsigned frames, const void* hostContext = nullptr,
                 int hostFlags = 0) override;
    void controlUpdate() override;
    int numInputChannels() override { return 2; }
    int numOutputChannels() override { return 2; }
    void setParameter(unsigned index, float value) override;
    float getParameter(unsigned index) override;

    // Stage switches (any thread; applied at the next block).
    void setCompressorEnabled(bool on);
    void setLimiterEnabled(bool on);
    bool compressorEnabled() const { return compressorRequest_.load(std::memory_order_relaxed); }
    bool limiterEnabled() const { return limiterRequest_.load(std::memory_order_relaxed); }

    // Preset 0, 1 or 2 (a larger index selects 2).
    void setPreset(unsigned index);
    unsigned preset() const { return preset_; }

    // Setters in real units.
    void setInputGain(float dB) { compressor_.setInputGain(dB); }
    void setOutputGain(float dB) { compressor_.setOutputGain(dB); }
    void setThreshold(float dB) { compressor_.setThreshold(dB); }
    void setDryWet(float percentWet) { compressor_.setDryWet(percentWet); }
    void setAttack(float seconds) { compressor_.setAttack(seconds); }
    void setRelease(float seconds) { compressor_.setRelease(seconds); }
    void setRatio(float ratio) { compressor_.setRatio(ratio); }
    void setHighPassCutoff(float hz) { compressor_.setHighPassCutoff(hz); }
    // A threshold of -40..0 dB is a limiter drive of 40..0 dB.
    void setLimiterThreshold(float dB) { limiter_.setDrive(-dB); }
    void setLimiterCeiling(float dB) { limiter_.setCeiling(dB); }
    void setLimiterRelease(float seconds) { limiter_.setRelease(seconds); }

    // Meter readouts normalised to 0..1 (any thread).
    float compressorGainReduction() const { return compressor_.gainReduction(); }
    float compressorInputPeak() const { return compressor_.inputPeak(); }
    float compressorInputRms() const { return compressor_.inputRms(); }
    float compressorOutputPeak() const { return compressor_.outputPeak(); }
    float compressorOutputRms() const { return compressor_.outputRms(); }
    float limiterGainReduction() const { return limiter_.gainReduction(); }
    float limiterInputPeak() const { return limiter_.inputPeak(); }
    float limiterInputRms() const { return limiter_.inputRms(); }
    float limiterOutputPeak() const { return limiter_.outputPeak(); }
    float limiterOutputRms() const { return limiter_.outputRms(); }

    // The chain's latency is lookahead() - 1 frames; 0 before prepare().
    int lookahead() const { return lookahead_; }
    // Frames process() handles in one pass; longer blocks go in chunks.
    std::size_t capacity() const { return frameGains_.size(); }
    // The stages, for inspection by owners and tests (audio thread).
    const StemComp& compressor() const { return compressor_; }
    const HilbertLimiter& limiter() const { return limiter_; }

private:
    void applyRequests();
    void processChunk(float* const* in, float* const* out, unsigned frames);

    unsigned preset_ = 0;
    StemComp compressor_;
    bool compressorOn_ = true;
    HilbertLimiter limiter_;
    bool limiterOn_ = true;
    std::vector<float> frameGains_;         // per frame: delayed compressor factor × limiter gain
    std::vector<float> compressorFactors_;  // per frame of a chunk
    std::vector<float> workLeft_;
    std::vector<float> workRight_;
    // Delay lines of D - 1 frames as plain arrays: the last D - 1 values
    // before the chunk, then the chunk's own (the input per channel, the
    // compressor factors). A chunk appends, reads from the front and moves
    // the newest D - 1 values to the front again. Empty until prepared and
    // after releaseBuffers().
    std::vector<float> delayLines_[2];
    std::vector<float> factorLine_;
    std::int32_t lookahead_ = 0;

    // Requests from any thread, taken by the next block.
    std::atomic<bool> compressorRequest_{true};
    std::atomic<bool> limiterRequest_{true};
    std::atomic<bool> compressorMeterReset_{false};
    std::atomic<bool> limiterMeterReset_{false};
};

}  // namespace KELV::DSP::STEM

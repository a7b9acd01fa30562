#pragma once
// The output level meter node at the end of the engine's top graph: on the
// audio thread it feeds the louder channel of every frame into a peak meter
// and a windowed RMS meter and passes the block on unchanged (1 input, 1
// output, in place). poll() smooths the two readings into 0..1 values for the
// QML facade (QLevelMeter): RMS as 0.4 x new + 0.6 x old, peak rising at once
// and falling as 0.6 x old + 0.4 x new. The 0..1 scale maps -40 dB to 0 and
// +20 dB to 1.
//
// Threads:
//  - audio thread: process;
//  - GUI thread: poll, setSampleRate, the getters.
// setSampleRate builds the new RMS window on the GUI thread and swaps it in
// between two blocks (a WaitFreeReadGuard: process skips metering for a block
// in the rare case it meets the swap, and never waits), so a window the audio
// thread writes is never freed under it. The readings the GUI thread reads
// while the audio thread meters are single relaxed-atomic floats.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsp/PeakMeter.h"
#include "dsp/RMSMeter.h"
#include "engine/AudioNode.h"
#include "engine/WaitFreeReadGuard.h"

namespace kelv::audio {

class LevelMeter : public AudioNode {
public:
    using Peak = KELV::DSP::METER::PeakMeter<float, 1>;
    using Rms = KELV::DSP::METER::RMSMeter<float, 1>;

    // GUI thread: both meters set up for 44100 Hz.
    LevelMeter();
    ~LevelMeter() override;

    // Audio thread: meters the block at port 0 (nothing when the port is empty).
    void process(std::size_t frames) override;

    // GUI thread: retunes both meters to `rate` Hz and clears the RMS window.
    // A rate of 0 (no stream) leaves the meters as they are.
    void setSampleRate(std::uint32_t rate);

    // GUI thread, every 33 ms: smooths the readings into rms() and peak().
    void poll();

    float rms() const { return smoothedRms_.load(); }
    float peak() const { return smoothedPeak_.load(); }
    float sampleRate() const { return peakMeter.sampleRate; }

    // The meters themselves, for inspection on the GUI thread.
    const Peak& peakMeterState() const { return peakMeter; }
    const Rms& rmsMeterState() const { return *rmsMeter; }

private:
    static void configureRms(Rms& meter);

    Peak peakMeter;
    std::unique_ptr<Rms> rmsMeter;  // replaced whole by setSampleRate
    std::atomic<float> smoothedRms_{0.0f};
    std::atomic<float> smoothedPeak_{0.0f};
    WaitFreeReadGuard retune_;  // writer: setSampleRate; reader: process
};

}  // namespace kelv::audio

// The stage switches and meter readouts of the stem master chain, called from
// a user-interface thread while an audio thread processes (run under TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "dsp/StemMasterChain.h"

using KELV::DSP::STEM::StemMasterChain;

TEST(StemMasterChainThreads, SwitchesAndReadoutsFromAnotherThreadWhileProcessing) {
    auto chain = std::make_unique<StemMasterChain>();
    chain->reset();
    chain->prepare(44100.0f, 128);
    chain->setDryWet(50.0f);
    chain->setInputGain(0.0f);
    chain->setOutputGain(0.0f);
    chain->setThreshold(0.0f);
    chain->setPreset(0);

    // done stops the audio loop; blocks counts processed blocks, so the interface side can wait
    // for real progress.
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        unsigned seed = 1;
        while (!done.load()) {
            for (size_t i = 0; i < left.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Noise in -2..2, with the right channel the negated left, is loud enough to keep
                // both stages reducing.
                left[i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 4.0f;
                right[i] = -left[i];
            }
            float* io[2] = {left.data(), right.data()};
            chain->process(io, io, 256);
            blocks.fetch_add(1);
        }
    });

    // User-interface thread: toggle the stages and poll the ten readouts.
    float worst = 0.0f;
    bool finite = true;
    // The loop runs at least 400 rounds and until 200 audio blocks are done; the compressor is
    // asked off on every third round and the limiter on every fifth, so both switches flip while
    // blocks run.
    for (int i = 0; i < 400 || blocks.load() < 200; ++i) {
        chain->setCompressorEnabled(i % 3 != 0);
        chain->setLimiterEnabled(i % 5 != 0);
        const float readouts[] = {chain->compressorGainReduction(), chain->compressorInputPeak(),
                                  chain->compressorInputRms(),      chain->compressorOutputPeak(),
                                  chain->compressorOutputRms(),     chain->limiterGainReduction(),
                                  chain->limiterInputPeak(),        chain->limiterInputRms(),
                                  chain->limiterOutputPeak(),       chain->limiterOutputRms()};
        for (float r : readouts) {
            finite = finite && std::isfinite(r);
            worst = std::max(worst, r);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    chain->setCompressorEnabled(false);
    chain->setLimiterEnabled(true);
    // Waiting for two blocks after the last requests lets process() take them before the audio
    // thread stops.
    const int seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    done.store(true);
    audio.join();

    // Readouts polled while blocks run must stay finite and no higher than 1.
    EXPECT_TRUE(finite);
    EXPECT_LE(worst, 1.0f);
    // The last requests were taken by the blocks that followed them.
    EXPECT_FALSE(chain->compressor().enabled());
    EXPECT_TRUE(chain->limiter().enabled());
}

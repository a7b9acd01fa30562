// Retuning the output level meter while the audio thread meters: the window
// the audio thread writes is never freed under it, and metering allocates
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/LevelMeter.h"
#include "support/AllocationGuard.h"

using kelv::audio::AudioBuffer;
using kelv::audio::LevelMeter;

// An audio thread meters a constant 0.5 buffer (256 stereo frames) while this thread retunes 100
// times and polls. The allocation count is the difference of realTimeAllocations taken on the
// audio thread before and after its loop.
TEST(LevelMeterThreads, RetuningWhileMeteringIsSafeAndMeteringAllocatesNothing) {
    LevelMeter node;
    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::atomic<std::size_t> allocations{0};
    std::thread audio([&] {
        AudioBuffer buffer(512, 0.5f);
        morvane::test::ScopedRealTimeThread realTime;
        const std::size_t before = morvane::test::realTimeAllocations();
        while (running.load()) {
            node.setInput(&buffer, 0);
            node.processBlock(256);
            node.clearInputs();
            blocks.fetch_add(1);
        }
        allocations.store(morvane::test::realTimeAllocations() - before);
    });
    // Rate 0 is in the cycle to exercise the rejected-rate path between real retunes.
    const std::uint32_t rates[] = {48000, 0, 96000, 44100, 88200};
    for (int i = 0; i < 100; ++i) {
        node.setSampleRate(rates[i % 5]);
        node.poll();
    }
    // At least 100 blocks run before the stop, so metering is exercised even if the retune loop
    // finishes first.
    while (blocks.load() < 100)
        std::this_thread::yield();
    running.store(false);
    audio.join();
    node.poll();
    EXPECT_EQ(allocations.load(), 0u);
    // The last write, rates[99 % 5], is 88200; the rejected 0 never replaces a rate.
    EXPECT_EQ(node.sampleRate(), 88200.0f);
    EXPECT_GT(node.peak(), 0.0f);
}

// Parameter changes, presets and stage switches from the GUI thread while a
// render thread processes the master-chain node without pause: no data race
// (this test also runs under TSan), nothing allocated on the render thread, and
// once the changes stop, what the chain uses is exactly what the fields show.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MasterChain.h"
#include "support/AllocationGuard.h"
#include "support/AudioThread.h"

namespace kelv::audio {
namespace {

// Compares each parameter that the DSP chain uses against the node's field getter, so any value
// still pending or lost between the fields and the chain fails here.
void expectChainMatchesFields(const MasterChain& node) {
    const auto& c = node.dsp();
    EXPECT_FLOAT_EQ(c.compressor().inputGain(), node.compInputGain());
    EXPECT_FLOAT_EQ(c.compressor().outputGain(), node.compOutputGain());
    EXPECT_FLOAT_EQ(c.compressor().dryWet(), node.compDryWet());
    EXPECT_FLOAT_EQ(c.compressor().threshold(), node.compThreshold());
    EXPECT_FLOAT_EQ(c.compressor().attack(), node.compAttack());
    EXPECT_FLOAT_EQ(c.compressor().release(), node.compRelease());
    EXPECT_FLOAT_EQ(c.compressor().ratio(), node.compRatio());
    EXPECT_FLOAT_EQ(c.compressor().highPassCutoff(), node.compHpFilter());
    // The limiter holds the threshold as a drive, its negation: a threshold of -6 dB shows as a
    // drive of 6 dB.
    EXPECT_FLOAT_EQ(-c.limiter().driveDb(), node.limiterThreshold());
    EXPECT_FLOAT_EQ(c.limiter().releaseTime(), node.limiterRelease());
    EXPECT_FLOAT_EQ(c.limiter().ceilingDb(), node.limiterCeiling());
    EXPECT_EQ(static_cast<std::int32_t>(c.preset()), node.preset());
    EXPECT_EQ(c.compressorEnabled(), node.compEnabled());
    EXPECT_EQ(c.limiterEnabled(), node.limiterEnabled());
}

TEST(MasterChainThreads, GuiChangesAgainstARenderingThreadConvergeWithoutRaceOrAllocation) {
    MasterChain node;
    std::atomic<bool> quit{false};
    std::atomic<std::size_t> blocks{0};
    // Reset before the render thread exists, so the zero checks at the end count only this test's
    // render work.
    morvane::test::resetRealTimeCounters();
    std::thread render([&] {
        // Allocated before the real-time scope below begins, so this vector is not counted as a
        // render-thread allocation.
        std::vector<float> block(512);
        std::uint32_t seed = 1;
        morvane::test::ScopedRealTimeThread realTime;
        while (!quit.load()) {
            for (auto& s : block) {
                // Linear congruential noise: seed >> 8 is a 24-bit value from 0 to 16777215, and
                // dividing by 8388608 and subtracting 1 gives [-1, 1). So 0 gives -0.8 and 8388608
                // gives 0.
                seed = seed * 1664525u + 1013904223u;
                s = 0.8f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
            node.setInput(&block, 0);
            morvane::test::processBlockAsAudioThread(node, 256);
            // The input is attached for one block only and detached before the next refill.
            node.clearInputs();
            // The GUI loop reads this count to know how far the render thread has progressed.
            blocks.fetch_add(1);
        }
    });

    const float ratios[] = {1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 10.0f};
    std::uint32_t r = 99;
    // A fixed seed makes the sequence of changes the same on every run. The result is in [0, n).
    auto next = [&r](std::uint32_t n) {
        r = r * 1103515245u + 12345u;
        return (r >> 8) % n;
    };
    // At least 20000 changes, and on until the render thread has run 50 blocks
    // alongside (slow sanitizer builds).
    for (int i = 0; i < 20000 || blocks.load() < 50; ++i) {
        switch (next(14)) {
            case 0:
                // next(24) is 0 to 23, so gains range from -12 to 11.
                node.setCompInputGain(static_cast<float>(next(24)) - 12.0f);
                break;
            case 1:
                node.setCompOutputGain(static_cast<float>(next(24)) - 12.0f);
                break;
            case 2:
                node.setCompDryWet(static_cast<float>(next(101)));
                break;
            case 3:
                node.setCompThreshold(-static_cast<float>(next(40)));
                break;
            case 4:
                // Attack runs from 0.001 to 0.025 and release from 0.1 to 1.05.
                node.setCompAttack(0.001f * static_cast<float>(1 + next(25)));
                break;
            case 5:
                node.setCompRelease(0.1f + 0.05f * static_cast<float>(next(20)));
                break;
            case 6:
                node.setCompRatio(ratios[next(6)]);
                break;
            case 7:
                // next(400) is drawn only when next(2) is 0, so that branch uses up one extra
                // value of the generator. The cutoff is then 20 to 419.
                node.setCompHpFilter(next(2) ? 0.0f : 20.0f + static_cast<float>(next(400)));
                break;
            case 8:
                node.setLimiterThreshold(-static_cast<float>(next(40)));
                break;
            case 9:
                node.setLimiterRelease(0.01f * static_cast<float>(1 + next(90)));
                break;
            case 10:
                // Ceiling runs from -0.1 to -5.0.
                node.setLimiterCeiling(-0.1f - 0.1f * static_cast<float>(next(50)));
                break;
            case 11:
                node.setPreset(static_cast<std::int32_t>(next(3)));
                break;
            case 12:
                node.setCompEnabled(next(2) != 0);
                break;
            case 13:
                node.setLimiterEnabled(next(2) != 0);
                break;
        }
        node.poll();
        // Yielding regularly gives the render thread CPU time on machines with few cores.
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    // The last changes reach the chain at a block after them.
    const std::size_t seen = blocks.load();
    // The block in progress when seen was read may have begun before the last change. The second
    // block after it surely began afterwards.
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    // The thread is joined before the chain is read, so the final comparison does not race with
    // rendering.
    quit = true;
    render.join();

    // This holds by construction, because the change loop runs until 50 blocks have been counted.
    EXPECT_GE(seen, 50u);
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
    expectChainMatchesFields(node);
}

// A preset selected and then overridden field by field while the render
// thread runs: the later field values win in field and chain alike.
TEST(MasterChainThreads, FieldsWrittenAfterAPresetWinAgainstItsReadBack) {
    MasterChain node;
    std::atomic<bool> quit{false};
    std::atomic<std::size_t> blocks{0};
    // This thread has no real-time scope and the counters are not reset, so this test checks
    // values only, not allocations.
    std::thread render([&] {
        std::vector<float> block(512, 0.25f);
        while (!quit.load()) {
            node.setInput(&block, 0);
            morvane::test::processBlockAsAudioThread(node, 256);
            node.clearInputs();
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        node.setPreset(i % 3);
        node.setCompAttack(0.001f * static_cast<float>(1 + i % 20));
        node.setLimiterCeiling(-1.0f - 0.01f * static_cast<float>(i % 50));
    }
    const std::size_t seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    quit = true;
    render.join();
    // For the last iteration, i = 1999: attack is 0.001 * 20 = 0.020, ceiling is -1 - 0.01 * 49 =
    // -1.49, and the preset is 1999 % 3 = 1.
    EXPECT_FLOAT_EQ(node.compAttack(), 0.001f * static_cast<float>(1 + 1999 % 20));
    EXPECT_FLOAT_EQ(node.limiterCeiling(), -1.0f - 0.01f * static_cast<float>(1999 % 50));
    EXPECT_EQ(node.preset(), 1999 % 3);
    expectChainMatchesFields(node);
}

}  // namespace
}  // namespace kelv::audio

// The master-chain node offline: parameters reaching the chain, presets read
// back, bypass, the delay at the prepared rate, chunked long blocks and the
// meters' smoothing.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MasterChain.h"
#include "support/AllocationGuard.h"
#include "support/AudioThread.h"

namespace kelv::audio {
namespace {

constexpr std::size_t blockFrames = 256;

// Deterministic music-like stereo noise, interleaved.
std::vector<float> noiseBlock(std::size_t frames, std::uint32_t& seed, float amplitude = 0.5f) {
    std::vector<float> block(2 * frames);
    for (auto& s : block) {
        seed = seed * 1664525u + 1013904223u;
        s = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return block;
}

// Runs one block through the node as the graph would: input slot 0 points at it.
void runBlock(MasterChain& node, std::vector<float>& block) {
    node.setInput(&block, 0);
    morvane::test::processBlockAsAudioThread(node, block.size() / 2);
    node.clearInputs();
}

// A silent block is how these tests make the node apply everything queued so far.
void runSilentBlock(MasterChain& node) {
    std::vector<float> block(2 * blockFrames, 0.0f);
    runBlock(node, block);
}

struct PresetCase {
    std::int32_t index;
    // Expected values of each field after the preset is applied.
    float attack, release, ratio, hp, limiterThreshold, limiterRelease, ceiling;
};

class PresetReadBack : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetReadBack, FieldsShowThePresetAfterOneBlockAndTheChainUsesIt) {
    const auto& p = GetParam();
    MasterChain node;
    // The first block applies preset 0; setPreset then queues the preset under test for the next
    // block.
    runSilentBlock(node);  // the constructor's preset 0
    node.setPreset(p.index);
    runSilentBlock(node);
    EXPECT_FLOAT_EQ(node.compAttack(), p.attack);
    EXPECT_FLOAT_EQ(node.compRelease(), p.release);
    EXPECT_FLOAT_EQ(node.compRatio(), p.ratio);
    EXPECT_FLOAT_EQ(node.compHpFilter(), p.hp);
    EXPECT_FLOAT_EQ(node.limiterThreshold(), p.limiterThreshold);
    EXPECT_FLOAT_EQ(node.limiterRelease(), p.limiterRelease);
    EXPECT_FLOAT_EQ(node.limiterCeiling(), p.ceiling);
    EXPECT_EQ(node.preset(), p.index);
    // The fields and the running compressor must agree, showing that the preset reached the chain
    // and not just the fields.
    EXPECT_FLOAT_EQ(node.dsp().compressor().attack(), p.attack);
    EXPECT_FLOAT_EQ(node.dsp().compressor().ratio(), p.ratio);
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetReadBack,
                         ::testing::Values(PresetCase{0, 0.003f, 0.3f, 3.0f, 300.0f, 0.0f, 0.05f, -0.35f},
                                           PresetCase{1, 0.03f, 0.3f, 2.0f, 90.0f, 0.0f, 0.05f, -0.35f},
                                           PresetCase{2, 0.02f, 0.14f, 4.0f, 50.0f, 0.0f, 0.05f, -0.35f},
                                           PresetCase{7, 0.02f, 0.14f, 4.0f, 50.0f, 0.0f, 0.05f, -0.35f}));

TEST(MasterChainNode, ConstructionShowsItsOwnValuesUntilTheFirstBlockAppliesPresetZero) {
    MasterChain node;
    // Before any block the fields show the constructor's own values, not preset 0's.
    EXPECT_FLOAT_EQ(node.compAttack(), 0.0001f);
    EXPECT_FLOAT_EQ(node.compRelease(), 0.2f);
    EXPECT_FLOAT_EQ(node.compRatio(), 1.5f);
    EXPECT_FLOAT_EQ(node.compHpFilter(), 50.0f);
    EXPECT_FLOAT_EQ(node.limiterRelease(), 0.05f);
    EXPECT_FLOAT_EQ(node.limiterCeiling(), -0.35f);
    EXPECT_FLOAT_EQ(node.compDryWet(), 50.0f);
    EXPECT_TRUE(node.compEnabled());
    EXPECT_TRUE(node.limiterEnabled());
    EXPECT_FALSE(node.isBypassed());
    EXPECT_FLOAT_EQ(node.sampleRate(), 44100.0f);
    EXPECT_EQ(node.latency(), 31);
    runSilentBlock(node);
    EXPECT_FLOAT_EQ(node.compAttack(), 0.003f);
    EXPECT_FLOAT_EQ(node.compHpFilter(), 300.0f);
    // Dry/wet is not changed by preset 0 and keeps the constructor's 50.
    EXPECT_FLOAT_EQ(node.dsp().compressor().dryWet(), 50.0f);
}

TEST(MasterChainNode, AFieldWrittenAfterThePresetWinsInFieldAndChain) {
    MasterChain node;
    runSilentBlock(node);
    // Changes queued before the same block take effect in the order written. The later field
    // writes override the preset's attack and ceiling.
    node.setPreset(1);
    node.setCompAttack(0.01f);
    node.setLimiterCeiling(-3.0f);
    runSilentBlock(node);
    EXPECT_FLOAT_EQ(node.compAttack(), 0.01f);
    EXPECT_FLOAT_EQ(node.dsp().compressor().attack(), 0.01f);
    EXPECT_FLOAT_EQ(node.limiterCeiling(), -3.0f);
    EXPECT_FLOAT_EQ(node.dsp().limiter().ceilingDb(), -3.0f);
    // Ratio is not written after the preset, so preset 1's 2.0 stands.
    EXPECT_FLOAT_EQ(node.compRatio(), 2.0f);  // the preset's, untouched by the user
}

TEST(MasterChainNode, AFieldWrittenBeforeThePresetTakesThePresetValue) {
    MasterChain node;
    runSilentBlock(node);
    node.setCompAttack(0.01f);
    // The preset is written last, so it overwrites the earlier attack of 0.01 with preset 1's
    // 0.03.
    node.setPreset(1);
    runSilentBlock(node);
    EXPECT_FLOAT_EQ(node.compAttack(), 0.03f);
    EXPECT_FLOAT_EQ(node.dsp().compressor().attack(), 0.03f);
}

// With a 50-closure queue, changes made while nothing processes the node beyond
// the 50th were dropped while the fields showed them.
TEST(MasterChainNode, ManyChangesWhileNothingProcessesAreAllTakenByTheNextBlock) {
    MasterChain node;
    runSilentBlock(node);
    // 600 writes plus three more are queued before one block. The last loop writes are threshold
    // −0.1·(299 % 200) = −9.9 and input gain 0.01·99, and the explicit −17.5 then replaces the
    // threshold.
    for (int i = 0; i < 300; ++i) {
        node.setCompThreshold(-0.1f * static_cast<float>(i % 200));
        node.setCompInputGain(0.01f * static_cast<float>(i % 100));
    }
    node.setCompThreshold(-17.5f);
    node.setCompOutputGain(4.0f);
    node.setLimiterThreshold(-6.0f);
    runSilentBlock(node);
    EXPECT_FLOAT_EQ(node.dsp().compressor().threshold(), -17.5f);
    EXPECT_FLOAT_EQ(node.dsp().compressor().inputGain(), node.compInputGain());
    EXPECT_FLOAT_EQ(node.dsp().compressor().outputGain(), 4.0f);
    // A limiter threshold of −6 dB is expected to appear in the chain as a drive of +6 dB.
    EXPECT_FLOAT_EQ(node.dsp().limiter().driveDb(), 6.0f);
}

TEST(MasterChainNode, StageSwitchesReachTheChainAtTheNextBlockNotBefore) {
    MasterChain node;
    runSilentBlock(node);
    node.setCompEnabled(false);
    node.setLimiterEnabled(false);
    EXPECT_FALSE(node.compEnabled());
    // The field changes at once, but the running chain may only be switched by the next block.
    EXPECT_TRUE(node.dsp().compressorEnabled()) << "the GUI thread must not switch the running chain";
    runSilentBlock(node);
    EXPECT_FALSE(node.dsp().compressorEnabled());
    EXPECT_FALSE(node.dsp().limiterEnabled());
    EXPECT_FALSE(node.dsp().compressor().enabled());
    EXPECT_FALSE(node.dsp().limiter().enabled());
}

TEST(MasterChainNode, BypassLeavesTheBlockBitIdenticalAndChangesStillArrive) {
    MasterChain node;
    runSilentBlock(node);
    node.setBypass(true);
    EXPECT_TRUE(node.isBypassed());
    node.setCompThreshold(-12.0f);
    std::uint32_t seed = 7;
    // Bypass is set before a 0.9-amplitude noise block. The block must come back bit-identical,
    // yet the queued threshold still reaches the chain.
    auto block = noiseBlock(blockFrames, seed, 0.9f);
    const auto original = block;
    runBlock(node, block);
    EXPECT_EQ(block, original);
    EXPECT_FLOAT_EQ(node.dsp().compressor().threshold(), -12.0f);
}

TEST(MasterChainNode, NoInputStillAppliesChanges) {
    MasterChain node;
    node.setCompThreshold(-9.0f);
    // No input is connected here, and the queued threshold must still be applied.
    morvane::test::processBlockAsAudioThread(node, blockFrames);
    EXPECT_FLOAT_EQ(node.dsp().compressor().threshold(), -9.0f);
}

// Both stages off: the stems come out exactly, delayed by the chain's latency.
struct RateCase {
    // Sample rate prepared before any block.
    float rate;
    // Expected delay in frames at that rate, also reported by latency().
    int latency;
};

class DelayAtRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(DelayAtRate, StagesOffDelayTheBlockExactlyByTheLatencyOfThePreparedRate) {
    MasterChain node;
    // Rate and switches are set before the first block. The output must be exact from frame 0 on,
    // so the first block applies them before processing.
    node.setSampleRate(GetParam().rate);
    node.setCompEnabled(false);
    node.setLimiterEnabled(false);
    EXPECT_EQ(node.latency(), GetParam().latency);
    std::uint32_t seed = 3;
    std::vector<float> in, out;
    // Four 256-frame noise blocks are collected as a continuous input and output stream, so the
    // delay can be checked across block boundaries.
    for (int b = 0; b < 4; ++b) {
        auto block = noiseBlock(blockFrames, seed);
        in.insert(in.end(), block.begin(), block.end());
        runBlock(node, block);
        out.insert(out.end(), block.begin(), block.end());
    }
    const std::size_t d = static_cast<std::size_t>(GetParam().latency);
    for (std::size_t k = 0; k < out.size() / 2; ++k) {
        SCOPED_TRACE(k);
        // The first d frames are silence from the empty delay line. After that, output frame k is
        // input frame k − d; at 96 kHz, output frame 63 equals input frame 0.
        const float expectL = k < d ? 0.0f : in[2 * (k - d)];
        const float expectR = k < d ? 0.0f : in[2 * (k - d) + 1];
        ASSERT_EQ(out[2 * k], expectL);
        ASSERT_EQ(out[2 * k + 1], expectR);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayAtRate,
                         ::testing::Values(RateCase{44100.0f, 31}, RateCase{48000.0f, 31},
                                           RateCase{96000.0f, 63}, RateCase{192000.0f, 127}));

// Prepared once for 44.1 kHz and left there, a 96 kHz device got time
// constants off by the rate ratio.
TEST(MasterChainNode, ANewRateReappliesEveryRateDependentSetting) {
    MasterChain node;
    runSilentBlock(node);
    node.setLimiterRelease(0.2f);
    runSilentBlock(node);
    node.setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(node.sampleRate(), 96000.0f);
    runSilentBlock(node);
    EXPECT_FLOAT_EQ(node.dsp().compressor().sampleRate(), 96000.0f);
    EXPECT_FLOAT_EQ(node.dsp().limiter().sampleRate(), 96000.0f);
    // After the rate change the release coefficient is recomputed from the kept 0.2 s: 1 −
    // 1/(0.2·96000) = 1 − 1/19200.
    EXPECT_FLOAT_EQ(node.dsp().limiter().releaseCoefficient(), 1.0f - 1.0f / (0.2f * 96000.0f));
    // The cutoff keeps preset 0's 300 Hz across the re-preparation.
    EXPECT_FLOAT_EQ(node.dsp().compressor().highPassCutoff(), 300.0f);
    EXPECT_FLOAT_EQ(node.limiterRelease(), 0.2f);
}

TEST(MasterChainNode, TheSameOrAnInvalidRateChangesNothing) {
    MasterChain node;
    // A repeat of the current rate, zero, a negative value, NaN and infinity all leave rate and
    // latency at their 44.1 kHz values.
    for (float rate : {44100.0f, 0.0f, -48000.0f, NAN, INFINITY}) {
        SCOPED_TRACE(rate);
        node.setSampleRate(rate);
        EXPECT_FLOAT_EQ(node.sampleRate(), 44100.0f);
        EXPECT_EQ(node.latency(), 31);
    }
}

TEST(MasterChainNode, BlocksLongerThanTheWorkBuffersAreProcessedInChunksWithoutAllocating) {
    std::uint32_t seed = 11;
    const auto signal = noiseBlock(5000, seed, 0.8f);

    MasterChain whole, pieces;
    // Both nodes take one silent block first, so each applies preset 0 identically before the
    // comparison.
    runSilentBlock(whole);
    runSilentBlock(pieces);

    auto longBlock = signal;
    morvane::test::resetRealTimeCounters();
    {
        morvane::test::ScopedRealTimeThread realTime;
        // One 5000-frame call is made on a thread counted as real-time, and the allocation counter
        // must stay at zero.
        runBlock(whole, longBlock);
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);

    std::vector<float> chunked;
    for (std::ptrdiff_t at = 0; at < 5000; at += 1000) {
        // Slices are cut at 2·at because the signal is interleaved. Each 1000-frame slice
        // continues the node's state from the previous one.
        std::vector<float> part(signal.begin() + 2 * at, signal.begin() + 2 * (at + 1000));
        runBlock(pieces, part);
        chunked.insert(chunked.end(), part.begin(), part.end());
    }
    ASSERT_EQ(longBlock.size(), chunked.size());
    // The whole-block and chunked outputs must match sample for sample, so chunking inside the
    // node leaves no seam.
    for (std::size_t i = 0; i < chunked.size(); ++i)
        ASSERT_EQ(longBlock[i], chunked[i]) << "sample " << i;
}

TEST(MasterChainNode, ProcessingAndApplyingChangesAllocatesNothing) {
    MasterChain node;
    std::uint32_t seed = 5;
    auto block = noiseBlock(blockFrames, seed);
    // The first block, run outside the guard, applies preset 0. The changes queued after it are
    // applied inside the guarded run.
    runBlock(node, block);
    node.setPreset(2);
    node.setCompThreshold(-20.0f);
    node.setCompEnabled(false);
    node.setLimiterEnabled(false);
    morvane::test::resetRealTimeCounters();
    {
        morvane::test::ScopedRealTimeThread realTime;
        for (int i = 0; i < 300; ++i)  // across two control updates
            runBlock(node, block);
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
}

// Threshold −30 dB ensures the 0.9-amplitude noise drives the compressor into gain reduction, so
// both readings are nonzero.
TEST(MasterChainNode, PollSmoothsRmsAndLetsPeaksRiseAtOnceAndFallByFortyPercent) {
    MasterChain node;
    node.setCompThreshold(-30.0f);
    std::uint32_t seed = 9;
    for (int b = 0; b < 100; ++b) {
        auto block = noiseBlock(blockFrames, seed, 0.9f);
        runBlock(node, block);
    }
    // c is a reference, so later calls read the chain's current readings.
    const auto& c = node.dsp();
    const float rmsReading = c.compressorInputRms();
    const float peakReading = c.compressorInputPeak();
    const float grReading = c.compressorGainReduction();
    ASSERT_GT(rmsReading, 0.0f);
    ASSERT_GT(grReading, 0.0f);

    node.poll();
    // The smoothed RMS starts at 0, so the first poll gives 0.6·0 + 0.4·r. Peak and gain reduction
    // jump straight to their readings.
    EXPECT_FLOAT_EQ(node.compInputLevelRms(), 0.4f * rmsReading);
    EXPECT_FLOAT_EQ(node.compInputLevelPeak(), peakReading);
    EXPECT_FLOAT_EQ(node.compGrLevel(), grReading);
    node.poll();
    // No blocks run between polls, so the second poll moves 40 % of the remaining way: 0.4r +
    // 0.6·0.4r = 0.64r.
    EXPECT_FLOAT_EQ(node.compInputLevelRms(), 0.4f * rmsReading + 0.6f * (0.4f * rmsReading));
    EXPECT_FLOAT_EQ(node.compInputLevelPeak(), peakReading);

    // Silence lets the chain's peak reading fall; the smoothed peak then falls
    // by 40 % of the distance per poll.
    for (int b = 0; b < 20; ++b)
        runSilentBlock(node);
    const float fallenTo = c.compressorInputPeak();
    ASSERT_LT(fallenTo, peakReading);
    node.poll();
    // On the way down the peak is smoothed like the RMS: 60 % of the old value plus 40 % of the
    // fallen reading.
    EXPECT_FLOAT_EQ(node.compInputLevelPeak(), 0.6f * peakReading + 0.4f * fallenTo);
}

}  // namespace
}  // namespace kelv::audio

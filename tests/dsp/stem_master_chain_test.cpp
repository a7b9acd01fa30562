// The stem master chain: delay compensation, stage switches, presets,
// parameter indices, chunked long blocks, corrupt samples, and a render path
// that never allocates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/StemMasterChain.h"
#include "support/AllocationGuard.h"

using KELV::DSP::STEM::StemMasterChain;

namespace {
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Built the way the engine's master-chain node builds it.
std::unique_ptr<StemMasterChain> makeChain(float rate = 44100.0f) {
    // The limiter is switched off before prepare() and on again after it, so both stages end
    // enabled; preset 0 then sets the values later cases rely on, such as limiter ceiling -0.35,
    // release 0.05 and drive 0.
    auto chain = std::make_unique<StemMasterChain>();
    chain->reset();
    chain->setLimiterEnabled(false);
    chain->prepare(rate, 128);
    chain->setCompressorEnabled(true);
    chain->setLimiterEnabled(true);
    chain->setDryWet(50.0f);
    chain->setInputGain(0.0f);
    chain->setOutputGain(0.0f);
    chain->setThreshold(0.0f);
    chain->setPreset(0);
    return chain;
}

// Stereo noise with a slow swell, louder than full scale at its peaks.
struct Signal {
    // Both vectors always hold the same number of frames, and the helpers below index them
    // together.
    std::vector<float> left, right;
};
// The seed is taken by value, so the same frame count, amplitude and seed always give the same
// signal, which lets two chains be fed identical copies.
Signal music(size_t frames, float amplitude, unsigned seed = 5) {
    Signal s{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t i = 0; i < frames; ++i) {
        // Each draw advances a 32-bit linear congruential generator; shifting by 8 keeps the top
        // 24 bits, and dividing by 16777216 (2^24) maps them onto 0..1, so a and b lie in
        // -0.5..0.5.
        seed = seed * 1664525u + 1013904223u;
        const float a = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        seed = seed * 1664525u + 1013904223u;
        const float b = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        // The swell runs between 0.2 and 1.0, with a period of about 12566 frames (2π / 0.0005).
        const float swell = 0.6f + 0.4f * std::sin(static_cast<float>(i) * 0.0005f);
        // a + 0.5*b stays within ±0.75, so a peak reaches 0.75 * amplitude: amplitude 1.5 gives up
        // to 1.125, above full scale. Mixing a and b both ways makes the channels related but not
        // equal.
        s.left[i] = amplitude * swell * (a + 0.5f * b);
        s.right[i] = amplitude * swell * (b + 0.5f * a);
    }
    return s;
}

// Processes in place in blocks of `block` frames, with a control update every
// 128th block like the engine.
void processInBlocks(StemMasterChain& chain, Signal& s, size_t block) {
    // The count is pre-incremented, so the first control update comes just before the 128th block
    // and then every 128 blocks; 3000 frames in 256-frame blocks make 12 blocks and get none.
    int blocks = 0;
    for (size_t done = 0; done < s.left.size(); done += block) {
        // The last block is shorter: 3000 frames end with 3000 - 11*256 = 184.
        const size_t n = std::min(block, s.left.size() - done);
        float* io[2] = {s.left.data() + done, s.right.data() + done};
        if (++blocks >= 128) {
            chain.controlUpdate();
            blocks = 0;
        }
        chain.process(io, io, static_cast<unsigned>(n));
    }
}
}  // namespace

TEST(StemMasterChain, BothStagesOffDelaysTheInputExactly) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto chain = makeChain(rate);
        chain->setCompressorEnabled(false);
        chain->setLimiterEnabled(false);
        // The lag is one less than lookahead(): 31 frames at 44.1 and 48 kHz, 63 at 96 kHz.
        const int lag = rate > 50000.0f ? 63 : 31;
        EXPECT_EQ(chain->lookahead() - 1, lag);
        const Signal in = music(3000, 1.5f);
        Signal out = in;
        processInBlocks(*chain, out, 256);
        for (size_t i = 0; i < in.left.size(); ++i) {
            const float expectedL = i < size_t(lag) ? 0.0f : in.left[i - size_t(lag)];
            const float expectedR = i < size_t(lag) ? 0.0f : in.right[i - size_t(lag)];
            // Equality is exact, so with both stages off the samples come through with nothing but
            // the delay, and the first lag frames are zeros.
            ASSERT_EQ(out.left[i], expectedL) << i;
            ASSERT_EQ(out.right[i], expectedR) << i;
        }
    }
}

TEST(StemMasterChain, FirstOutputFramesAfterPrepareAreSilent) {
    auto chain = makeChain();
    Signal s = music(256, 2.0f);
    processInBlocks(*chain, s, 256);
    // With both stages on, the first 31 frames at 44.1 kHz are still the delay line's silence, and
    // frame 31 is the first to carry signal.
    for (size_t i = 0; i < 31; ++i) {
        ASSERT_EQ(s.left[i], 0.0f) << i;
        ASSERT_EQ(s.right[i], 0.0f) << i;
    }
    EXPECT_NE(s.left[31], 0.0f);
}

TEST(StemMasterChain, LimiterOnlyGivesTheDelayedInputTimesTheLimiterGain) {
    auto chain = makeChain();
    chain->setCompressorEnabled(false);
    // A standalone limiter with the values preset 0 gives the chain's limiter: stem mode, drive 0,
    // ceiling -0.35, release 0.05, prepared for the same rate and block size.
    KELV::DSP::HilbertLimiter reference;
    reference.reset();
    reference.setStemMode(true);
    reference.prepare(44100.0f, 128);
    reference.setDrive(0.0f);
    reference.setCeiling(-0.35f);
    reference.setRelease(0.05f);

    const Signal in = music(8192, 3.0f);
    Signal out = in;
    processInBlocks(*chain, out, 256);
    for (size_t i = 0; i < in.left.size(); ++i) {
        float l = in.left[i], r = in.right[i];
        float* io[2] = {&l, &r};
        // The reference runs on the undelayed input one frame at a time; its gain after frame i
        // must equal the gain the chain applies to input frame i - 31, so the chain delays the
        // audio but not its gain detection.
        reference.processSample(io, io, 0);
        const float expected = i < 31 ? 0.0f : in.left[i - 31] * reference.totalGain();
        ASSERT_EQ(out.left[i], expected) << i;
        ASSERT_NEAR(out.left[i], l, 1e-6f) << i;  // the limiter's own output, but for its 1e-12 offset
    }
}

TEST(StemMasterChain, OutputNeverExceedsTheCeiling) {
    auto chain = makeChain();
    // Five seconds at amplitude 4 peak near 3.0, about 10 dB above the ceiling.
    Signal s = music(5 * 44100, 4.0f);
    processInBlocks(*chain, s, 256);
    const float ceiling = 0.96050584f;  // -0.35 dB
    for (size_t i = 0; i < s.left.size(); ++i) {
        // The factor 1.000001 leaves room for float rounding at the ceiling.
        ASSERT_LE(std::fabs(s.left[i]), ceiling * 1.000001f) << i;
        ASSERT_LE(std::fabs(s.right[i]), ceiling * 1.000001f) << i;
    }
    // Both meters must show reduction, so the compressor did work too, not the limiter alone.
    EXPECT_GT(chain->limiterGainReduction(), 0.0f);
    EXPECT_GT(chain->compressorGainReduction(), 0.0f);
}

TEST(StemMasterChain, InPlaceMatchesSeparateArrays) {
    auto a = makeChain();
    auto b = makeChain();
    const Signal in = music(4096, 2.0f);
    Signal inPlace = in;
    Signal separate{std::vector<float>(4096), std::vector<float>(4096)};
    Signal source = in;
    // Both chains get the same 512-frame blocks; a reads one array and writes another, b reads and
    // writes the same one.
    for (size_t done = 0; done < 4096; done += 512) {
        float* src[2] = {source.left.data() + done, source.right.data() + done};
        float* dst[2] = {separate.left.data() + done, separate.right.data() + done};
        float* io[2] = {inPlace.left.data() + done, inPlace.right.data() + done};
        a->process(src, dst, 512);
        b->process(io, io, 512);
    }
    EXPECT_EQ(inPlace.left, separate.left);
    EXPECT_EQ(inPlace.right, separate.right);
    EXPECT_EQ(source.left, in.left);  // the input arrays are left alone
}

TEST(StemMasterChain, LongBlocksAreProcessedInChunksLikeShortOnes) {
    auto a = makeChain();
    auto b = makeChain();
    Signal longBlocks = music(3 * 4096 + 100, 2.5f);
    Signal shortBlocks = longBlocks;
    // a gets 4096-frame blocks, twice its capacity of 2048, then a last block of 100. The 12388
    // frames make 49 blocks of 256 for b, too few for a control update, so both chains see the
    // same controls and any difference would come from chunking.
    for (size_t done = 0; done < longBlocks.left.size(); done += 4096) {
        const size_t n = std::min<size_t>(4096, longBlocks.left.size() - done);
        float* io[2] = {longBlocks.left.data() + done, longBlocks.right.data() + done};
        a->process(io, io, static_cast<unsigned>(n));
    }
    processInBlocks(*b, shortBlocks, 256);
    EXPECT_EQ(longBlocks.left, shortBlocks.left);
    EXPECT_EQ(longBlocks.right, shortBlocks.right);
    EXPECT_EQ(a->capacity(), 2048u);
}

TEST(StemMasterChain, CorruptSamplesCountAsSilence) {
    auto clean = makeChain();
    auto corrupt = makeChain();
    Signal a = music(20000, 3.0f);
    Signal b = a;
    // Frames 100, 5000, 5001 and 12000 are zeroed in the clean copy; in the other the left is NaN
    // and the right infinite, +inf on odd 5001 and -inf on the even frames.
    for (size_t i : {100u, 5000u, 5001u, 12000u}) {
        a.left[i] = a.right[i] = 0.0f;
        b.left[i] = quietNaN;
        b.right[i] = (i % 2) ? infinity : -infinity;
    }
    processInBlocks(*clean, a, 256);
    processInBlocks(*corrupt, b, 256);
    // Exact equality over all 20000 frames: a non-finite sample acts as a zero in the audio and in
    // the stages' detection, and leaves no trace in later frames.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_LT(corrupt->limiter().totalGain(), 1.0f);  // both stages still working
    EXPECT_GT(corrupt->limiter().totalGain(), 0.0f);
}

TEST(StemMasterChain, PresetsSetTheirValuesAndReadBack) {
    struct PresetCase {
        unsigned index;
        unsigned applied;
        float attack, release, ratio, cutoff;
    };
    // Preset 3 is past the last one and is applied as 2. Index 24 reads the applied preset;
    // indices 4 to 7 read attack, release, ratio and cutoff.
    const PresetCase cases[] = {{0, 0, 0.003f, 0.3f, 3.0f, 300.0f},
                                {1, 1, 0.03f, 0.3f, 2.0f, 90.0f},
                                {2, 2, 0.02f, 0.14f, 4.0f, 50.0f},
                                {3, 2, 0.02f, 0.14f, 4.0f, 50.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto chain = makeChain();
        // Threshold and ceiling are moved away from the preset values first, so the reads show
        // what the preset overwrote: the ceiling returns to -0.35 while the threshold stays at
        // -12.
        chain->setThreshold(-12.0f);
        chain->setLimiterCeiling(-3.0f);
        chain->setPreset(c.index);
        EXPECT_EQ(chain->getParameter(24), static_cast<float>(c.applied));
        EXPECT_NEAR(chain->getParameter(4), c.attack, 1e-8f);
        EXPECT_EQ(chain->getParameter(5), c.release);
        EXPECT_EQ(chain->getParameter(6), c.ratio);
        EXPECT_EQ(chain->getParameter(7), c.cutoff);
        EXPECT_EQ(chain->getParameter(14), 0.0f);
        EXPECT_TRUE(std::signbit(chain->getParameter(14)));  // the negated drive 0
        EXPECT_EQ(chain->getParameter(15), 0.05f);
        EXPECT_EQ(chain->getParameter(16), -0.35f);
        EXPECT_EQ(chain->getParameter(1), -12.0f);  // the threshold is not part of a preset
    }
}

TEST(StemMasterChain, NormalisedPresetIndexIsClampedFirst) {
    // The pairs fit clamping x to 0..1 and taking the whole part of 2x: 0.49 gives 0.98 and preset
    // 0, 0.99 gives 1.98 and preset 1, infinity clamps to 1 and gives 2, and NaN ends at 0.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},  {0.49f, 0.0f},    {0.5f, 1.0f},
                                             {0.99f, 1.0f}, {1.0f, 2.0f},     {1.5f, 2.0f},
                                             {-2.0f, 0.0f}, {quietNaN, 0.0f}, {infinity, 2.0f}};
    for (const auto& [x, preset] : cases) {
        SCOPED_TRACE(x);
        auto chain = makeChain();
        // Preset 1 is chosen first, so a read of 0 shows a change rather than the preset makeChain
        // left.
        chain->setPreset(1);
        chain->setParameter(24, x);
        EXPECT_EQ(chain->getParameter(24), preset);
    }
}

TEST(StemMasterChain, LimiterThresholdIsTheNegatedDrive) {
    auto chain = makeChain();
    // Threshold -6 becomes drive 6; a positive threshold of 3 gives drive 0, not -3.
    chain->setLimiterThreshold(-6.0f);
    EXPECT_EQ(chain->limiter().driveDb(), 6.0f);
    EXPECT_EQ(chain->getParameter(14), -6.0f);
    chain->setLimiterThreshold(3.0f);
    EXPECT_EQ(chain->limiter().driveDb(), 0.0f);
    // Ceiling 0 reads back as -0.001, release 5 as 1.0 and release 0 as 0.001, the bounds these
    // setters keep.
    chain->setLimiterCeiling(0.0f);
    EXPECT_EQ(chain->getParameter(16), -0.001f);
    chain->setLimiterRelease(5.0f);
    EXPECT_EQ(chain->getParameter(15), 1.0f);
    chain->setLimiterRelease(0.0f);
    EXPECT_EQ(chain->getParameter(15), 0.001f);
}

// index is written with the normalised x; readIndex is then read and compared with expected in the
// parameter's own units.
struct IndexCase {
    unsigned index;
    float x;
    unsigned readIndex;
    float expected;
};

TEST(StemMasterChain, ParameterIndicesReachTheirStage) {
    // Normalised 0..1 inputs land in each parameter's range, e.g. 0.75 on index 0 reads 6.0 and
    // 0.5 on index 1 reads -20.0; index 1000 names no parameter, and writing it is accepted while
    // reading it gives 0.
    const IndexCase cases[] = {
        {0, 0.75f, 0, 6.0f},      {1, 0.5f, 1, -20.0f}, {2, 0.3f, 2, 30.0f},    {3, 0.25f, 3, -6.0f},
        {4, 0.0f, 4, 1e-4f},      {5, 1.0f, 5, 1.6f},   {6, 0.45f, 6, 3.0f},    {7, 0.3f, 7, 150.0f},
        {14, 0.25f, 14, -30.0f},  {15, 0.2f, 15, 0.2f}, {16, 0.5f, 16, -20.0f}, {8, 1.0f, 13, 0.0f},
        {13, 1.0f, 13, 0.0f},     {17, 1.0f, 17, 0.0f}, {23, 1.0f, 23, 0.0f},   {25, 1.0f, 25, 0.0f},
        {1000, 1.0f, 1000, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " <- " << c.x);
        auto chain = makeChain();
        chain->setParameter(c.index, c.x);
        EXPECT_NEAR(chain->getParameter(c.readIndex), c.expected, 2e-6f);
    }
    auto chain = makeChain();
    // The chain reports two channels in and two out.
    EXPECT_EQ(chain->numInputChannels(), 2);
    EXPECT_EQ(chain->numOutputChannels(), 2);
}

TEST(StemMasterChain, SwitchIndicesAreRequestsTakenByTheNextBlock) {
    auto chain = makeChain();
    // On the switch indices 0.2 and 0.4 ask for off and 0.6 for on; compressorEnabled() and
    // limiterEnabled() report the request at once, while the stages' own enabled() changes only
    // when the next process() call takes it.
    chain->setParameter(13, 0.2f);
    chain->setParameter(17, 0.4f);
    EXPECT_FALSE(chain->compressorEnabled());
    EXPECT_FALSE(chain->limiterEnabled());
    EXPECT_TRUE(chain->compressor().enabled());  // not yet applied
    Signal s = music(64, 1.0f);
    processInBlocks(*chain, s, 64);
    EXPECT_FALSE(chain->compressor().enabled());
    EXPECT_FALSE(chain->limiter().enabled());
    chain->setParameter(13, 0.6f);
    processInBlocks(*chain, s, 64);
    EXPECT_TRUE(chain->compressor().enabled());
}

TEST(StemMasterChain, SwitchingAStageOffClearsItsHistoryButKeepsItsReadings) {
    auto chain = makeChain();
    Signal loud = music(44100, 4.0f);
    processInBlocks(*chain, loud, 256);
    const float limiterReduction = chain->limiterGainReduction();
    const float compressorPeak = chain->compressorInputPeak();
    ASSERT_GT(limiterReduction, 0.0f);
    ASSERT_GT(compressorPeak, 0.5f);

    // With both stages off, the readings from the loud second are held, not decayed, through a
    // block of silence.
    chain->setLimiterEnabled(false);
    chain->setCompressorEnabled(false);
    Signal quiet = music(256, 0.0f);
    processInBlocks(*chain, quiet, 256);
    EXPECT_EQ(chain->limiterGainReduction(), limiterReduction);
    EXPECT_EQ(chain->compressorInputPeak(), compressorPeak);

    // Switched on again, the meters start from an empty history: silence reads
    // the floor at once, not the decay of what came before.
    chain->setLimiterEnabled(true);
    chain->setCompressorEnabled(true);
    Signal silence = music(256, 0.0f);
    processInBlocks(*chain, silence, 256);
    EXPECT_EQ(chain->compressorInputPeak(), 0.0f);
    EXPECT_EQ(chain->limiterInputPeak(), 0.0f);
    EXPECT_EQ(chain->limiterInputRms(), 0.0f);
}

TEST(StemMasterChain, FreshChainReadsNoGainReduction) {
    // Neither the meters' start nor the limiter's fade-in after prepare reads
    // as a reduction.
    auto chain = makeChain();
    // Amplitude 0.01 peaks at 0.0075, so any reduction read here would come from the start-up
    // state rather than the signal.
    Signal quiet = music(512, 0.01f);
    processInBlocks(*chain, quiet, 256);
    EXPECT_EQ(chain->compressorGainReduction(), 0.0f);
    // The limiter is allowed a reading under 1e-6 rather than exactly 0.
    EXPECT_LT(chain->limiterGainReduction(), 1e-6f);
}

TEST(StemMasterChain, ReadoutsAreNormalised) {
    auto chain = makeChain();
    // Amplitude 8 peaks near 6.0 and drives every meter above its floor.
    Signal s = music(44100, 8.0f);
    processInBlocks(*chain, s, 256);
    const float readouts[] = {chain->compressorGainReduction(), chain->compressorInputPeak(),
                              chain->compressorInputRms(),      chain->compressorOutputPeak(),
                              chain->compressorOutputRms(),     chain->limiterGainReduction(),
                              chain->limiterInputPeak(),        chain->limiterInputRms(),
                              chain->limiterOutputPeak(),       chain->limiterOutputRms()};
    for (float r : readouts) {
        EXPECT_GT(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
    // The limiter's output peak sits at the ceiling: -0.35 dB on -40..+20.
    EXPECT_NEAR(chain->limiterOutputPeak(), (40.0f - 0.35f) / 60.0f, 2e-3f);
    // Index 22 reads about -0.35, the same output peak in dB.
    EXPECT_NEAR(chain->getParameter(22), -0.35f, 0.1f);
}

TEST(StemMasterChain, UnpreparedOrReleasedChainIsSilent) {
    StemMasterChain chain;
    chain.reset();
    // Before prepare(), process() leaves silence in the buffers in place of the input.
    float l[4] = {1, 2, 3, 4}, r[4] = {1, 2, 3, 4};
    float* io[2] = {l, r};
    chain.process(io, io, 4);
    EXPECT_EQ(l[3], 0.0f);
    auto prepared = makeChain();
    // releaseBuffers() makes the chain silent again until the next prepare().
    prepared->releaseBuffers();
    l[0] = 1.0f;
    prepared->process(io, io, 4);
    EXPECT_EQ(l[0], 0.0f);
    prepared->prepare(44100.0f, 128);
    prepared->process(io, io, 4);  // usable again
}

TEST(StemMasterChain, StartAndStopSwitchBothStages) {
    auto chain = makeChain();
    // stop() switches both stages off and marks them stopped; start() switches them on and clears
    // the stop.
    chain->stop();
    EXPECT_FALSE(chain->compressorEnabled());
    EXPECT_FALSE(chain->limiter().enabled());
    EXPECT_TRUE(chain->compressor().stopped());
    chain->start();
    EXPECT_TRUE(chain->limiterEnabled());
    EXPECT_FALSE(chain->limiter().stopped());
    chain->setThreshold(-10.0f);  // started: glides from the next control update
    EXPECT_EQ(chain->getParameter(1), 0.0f);
    // Parameter 1 still reads 0 right after setThreshold; after 8 blocks of 128 frames, each
    // followed by a control update, it reads -10.
    chain->controlUpdate();
    Signal s = music(128 * 8, 0.5f);
    for (size_t done = 0; done < s.left.size(); done += 128) {
        float* io[2] = {s.left.data() + done, s.right.data() + done};
        chain->process(io, io, 128);
        chain->controlUpdate();
    }
    EXPECT_EQ(chain->getParameter(1), -10.0f);
}

TEST(StemMasterChain, AllocatedOnASixteenByteBoundary) {
    for (int i = 0; i < 4; ++i) {
        auto chain = std::make_unique<StemMasterChain>();
        // Each heap allocation of the chain must fall on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chain.get()) % 16, 0u);
    }
}

TEST(StemMasterChain, RenderPathAllocatesNothing) {
    auto chain = makeChain();
    Signal s = music(3 * 44100, 3.0f);
    Signal longBlock = music(10000, 3.0f);
    // Both signals are allocated before the counters reset and the real-time scope opens, so only
    // the work inside the scope is counted.
    morvane::test::resetRealTimeCounters();
    {
        morvane::test::ScopedRealTimeThread realTime;
        processInBlocks(*chain, s, 256);
        float* io[2] = {longBlock.left.data(), longBlock.right.data()};
        chain->process(io, io, 10000);  // longer than the arrays: chunked
        // What the audio thread runs besides process(): switches, control
        // updates, setters, presets with their read-back.
        chain->setCompressorEnabled(false);
        chain->setLimiterEnabled(false);
        chain->process(io, io, 256);
        chain->setCompressorEnabled(true);
        chain->setLimiterEnabled(true);
        chain->controlUpdate();
        chain->setThreshold(-20.0f);
        chain->setHighPassCutoff(120.0f);
        chain->setLimiterRelease(0.2f);
        // 0.5 on index 24 selects preset 1, so a preset change with its read-back runs inside the
        // scope.
        chain->setParameter(24, 0.5f);
        for (unsigned index : {4u, 5u, 6u, 7u, 14u, 15u, 16u})
            (void)chain->getParameter(index);
        chain->process(io, io, 256);
    }
    // Both allocations and frees must stay at zero.
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
}

TEST(StemMasterChain, LargerControlBlocksWidenTheArrays) {
    auto chain = std::make_unique<StemMasterChain>();
    chain->reset();
    // Preparing for 4096 widens capacity to 4096; a later prepare with 0 drops it to 2048, the
    // same as for 128, and at 48 kHz lookahead is 32.
    chain->prepare(44100.0f, 4096);
    EXPECT_EQ(chain->capacity(), 4096u);
    chain->prepare(48000.0f, 0);
    EXPECT_EQ(chain->capacity(), 2048u);
    EXPECT_EQ(chain->lookahead(), 32);
}

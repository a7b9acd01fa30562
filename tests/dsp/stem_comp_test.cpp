// The feedback compressor: static law, mix, clamps, ratio list, side-chain
// filter, glide and parameter mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/DbToGain.h"
#include "dsp/StemComp.h"

using KELV::DSP::dbToGain;
using KELV::DSP::STEM::StemComp;

namespace {
// A quiet NaN is passed to the setters to check how they treat a non-number.
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

// Configured as the chain's owner does after a reset.
std::unique_ptr<StemComp> makeCompressor(float ratio = 3.0f, float cutoff = 300.0f) {
    auto comp = std::make_unique<StemComp>();
    // reset comes before prepare. The stage stays stopped, so each setter below takes effect at
    // once instead of gliding.
    comp->reset();
    comp->prepare(44100.0f, 128);
    comp->setDryWet(50.0f);
    comp->setInputGain(0.0f);
    comp->setOutputGain(0.0f);
    // The ratio's offset lowers this 0 dB threshold further, for example to -5 dB at ratio 3.
    comp->setThreshold(0.0f);
    comp->setAttack(0.003f);
    comp->setRelease(0.3f);
    comp->setRatio(ratio);
    // A 300 Hz cutoff keeps the side-chain high-pass on. Tests that pass 0 turn it off, so a
    // constant input is not filtered away before the detector.
    comp->setHighPassCutoff(cutoff);
    return comp;
}

// Runs n frames of a constant stereo value; returns the last output frame.
std::pair<float, float> run(StemComp& comp, float left, float right, int n) {
    // One frame is reused: the same constant is fed n times, and outL and outR keep only the last
    // result.
    float inL = left, inR = right, outL = 0.0f, outR = 0.0f;
    float* in[2] = {&inL, &inR};
    float* out[2] = {&outL, &outR};
    for (int i = 0; i < n; ++i)
        comp.processSample(in, out, 0);
    return {outL, outR};
}
}  // namespace

TEST(StemComp, HalfWetWithoutReductionRaisesBy1Point25Db) {
    auto comp = makeCompressor();
    // Both samples stay far below the -5 dB effective threshold, so no reduction builds up over
    // 1000 frames.
    const auto [l, r] = run(*comp, 0.01f, -0.02f, 1000);
    EXPECT_EQ(comp->gainComputer().gain, 1.0f);
    // 1.1550083 is 10^(1.25/20). The half-dry, half-wet sum, with the wet path's makeup gain,
    // raises the level by 1.25 dB.
    EXPECT_NEAR(comp->gainFactor(), 1.1550083f, 4e-7f);
    // Exact equality holds because, with no reduction, each output is the input times one combined
    // factor.
    EXPECT_EQ(l, comp->gainFactor() * 0.01f);
    EXPECT_EQ(r, comp->gainFactor() * -0.02f);
}

TEST(StemComp, FullyDryPassesTheInputTimesTheOutputGainExactly) {
    auto comp = makeCompressor();
    // An input of 0.9 (-0.9 dB) is above the -5 dB effective threshold, so reduction builds, yet
    // none of it reaches the fully dry output.
    comp->setDryWet(0.0f);
    comp->setOutputGain(6.0f);
    const auto [l, r] = run(*comp, 0.9f, -0.9f, 5000);
    EXPECT_EQ(l, 0.9f * dbToGain(6.0f));
    EXPECT_EQ(r, -0.9f * dbToGain(6.0f));
    // The side chain, the gain computer and the meters still run.
    EXPECT_LT(comp->gainComputer().gain, 1.0f);
    EXPECT_GT(comp->inputPeak(), 0.6f);
    EXPECT_GT(comp->gainReductionDb(), 0.0f);
}

TEST(StemComp, SteadyFullScaleSettlesOnTheStaticLaw) {
    // Ratio 3 (offset -5 dB), threshold 0 dB: (1 - 1/3) × 5 dB of reduction.
    auto comp = makeCompressor(3.0f, 0.0f);
    // Cutoff 0 switches the side-chain high-pass off, so the constant ±1.0 reaches the detector
    // unfiltered.
    ASSERT_FALSE(comp->highPassOn());
    run(*comp, 1.0f, -1.0f, 44100);
    // 3.333 dB of reduction is a gain of 10^(-3.333/20) ≈ 0.6813.
    EXPECT_NEAR(comp->gainComputer().gain, 0.6813f, 1e-4f);
    EXPECT_NEAR(comp->gainReductionDb(), 3.333f, 0.01f);
    // The normalised reading is 3.333 dB over the 40 dB meter range, about 0.0833.
    EXPECT_NEAR(comp->gainReduction(), 0.0833f, 3e-4f);
}

struct LawCase {
    float ratio;
    float offsetDb;  // the ratio's threshold offset
    float thresholdDb;
    float levelDb;
};

TEST(StemComp, StaticLawAcrossRatiosAndThresholds) {
    // First case: ratio 1.5, offset -12, threshold -10 and level -6 give 16 dB over, so (1 -
    // 1/1.5) × 16 ≈ 5.33 dB of reduction. The last case sits 3 dB under its effective -5 dB
    // threshold and expects none.
    const LawCase cases[] = {{1.5f, -12.0f, -10.0f, -6.0f},  {2.0f, -9.0f, -20.0f, 0.0f},
                             {4.0f, -4.0f, -6.0f, -3.0f},    {5.0f, -3.3f, 0.0f, -1.0f},
                             {10.0f, -0.2f, -30.0f, -10.0f}, {3.0f, -5.0f, 0.0f, -8.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        auto comp = makeCompressor(c.ratio, 0.0f);
        comp->setThreshold(c.thresholdDb);
        const float x = std::pow(10.0f, c.levelDb / 20.0f);
        // Two seconds at a constant level let the feedback loop settle.
        run(*comp, x, x, 88200);
        const float over = c.levelDb - c.thresholdDb - c.offsetDb;
        const float expectedDb = over > 0.0f ? (1.0f - 1.0f / c.ratio) * over : 0.0f;
        // The settled gain is turned back into dB of reduction to compare with the hard-knee law.
        EXPECT_NEAR(-20.0f * std::log10(comp->gainComputer().gain), expectedDb, 0.02f);
    }
}

TEST(StemComp, SilenceReleasesTheReductionAndStaysSilent) {
    auto comp = makeCompressor(4.0f, 0.0f);
    // Ratio 4's offset is -4 dB, so full scale is 4 dB over the threshold and (1 - 1/4) × 4 = 3 dB
    // is removed.
    run(*comp, 1.0f, 1.0f, 44100);
    ASSERT_NEAR(comp->gainComputer().gain, 0.70795f, 1e-4f);  // 3 dB of reduction
    // Zero input times any gain is zero, so the output stays exactly silent while the gain
    // recovers over 3 s.
    const auto [l, r] = run(*comp, 0.0f, 0.0f, 3 * 44100);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_NEAR(comp->gainComputer().gain, 1.0f, 1e-6f);
    EXPECT_NEAR(comp->gainComputer().reduction, 0.0f, 1e-7f);
}

TEST(StemComp, FirstLoudSampleAfterSilencePassesAlmostUnreduced) {
    auto comp = makeCompressor(10.0f, 0.0f);
    // The threshold is -40 dB, or -40.2 dB with ratio 10's offset, and the second of silence that
    // follows leaves the gain at 1.
    comp->setThreshold(-40.0f);
    run(*comp, 0.0f, 0.0f, 44100);
    // An input of 8.0 is about +18 dB, far above the effective threshold.
    run(*comp, 8.0f, 8.0f, 1);
    EXPECT_GT(comp->gainComputer().gain, 0.999f);  // decided by the silent sample before it
    run(*comp, 8.0f, 8.0f, 1);
    EXPECT_LT(comp->gainComputer().gain, 0.999f);
}

struct RatioCase {
    float given;
    float ratio;
    float offsetDb;
};

TEST(StemComp, RatioSnapsUpToTheListAndCarriesItsOffset) {
    // Given ratios snap up to the next entry of 1.5, 2, 3, 4, 5, 10. Below the list gives 1.5,
    // above it gives 10, and NaN gives 1.5. Each entry brings its own threshold offset.
    const RatioCase cases[] = {{2.5f, 3.0f, -5.0f}, {0.5f, 1.5f, -12.0f}, {12.0f, 10.0f, -0.2f},
                               {2.0f, 2.0f, -9.0f}, {4.1f, 5.0f, -3.3f},  {quietNaN, 1.5f, -12.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto comp = makeCompressor();
        comp->start();
        comp->setRatio(c.given);
        EXPECT_EQ(comp->ratio(), c.ratio);
        EXPECT_EQ(comp->gainComputer().thresholdOffsetDb, c.offsetDb);
        // The slope is 1 - ratio, for example -2 at ratio 3.
        EXPECT_EQ(comp->gainComputer().slope, 1.0f - c.ratio);
        // Applied at once, also on a started stage.
        EXPECT_EQ(comp->gainComputer().thresholdGain, dbToGain(0.0f + c.offsetDb));
    }
}

TEST(StemComp, NormalizedRatioIsClampedBeforeIndexing) {
    // The normalised value is clamped to [0, 1], with NaN taken as 0, before it picks an entry; so
    // -3 and NaN give the first ratio and 1.5 gives the last. The cases fit floor(x × 5) as the
    // index into 1.5, 2, 3, 4, 5, 10.
    const std::pair<float, float> cases[] = {{0.0f, 1.5f},  {0.2f, 2.0f},  {0.5f, 3.0f},  {0.99f, 5.0f},
                                             {1.0f, 10.0f}, {1.5f, 10.0f}, {-3.0f, 1.5f}, {quietNaN, 1.5f}};
    for (const auto& [x, ratio] : cases) {
        SCOPED_TRACE(x);
        auto comp = makeCompressor();
        comp->setRatioNormalized(x);
        EXPECT_EQ(comp->ratio(), ratio);
    }
}

TEST(StemComp, HighPassCutoffSwitchesAndReports) {
    auto comp = makeCompressor();
    // A cutoff of 20 Hz or below counts as off: the cutoff then reads 0, as does its normalised
    // parameter 7.
    comp->setHighPassCutoff(20.0f);
    EXPECT_FALSE(comp->highPassOn());
    EXPECT_EQ(comp->highPassCutoff(), 0.0f);
    EXPECT_EQ(comp->getParameter(7), 0.0f);

    comp->setHighPassCutoff(700.0f);
    EXPECT_TRUE(comp->highPassOn());
    // The reading is capped at 500 Hz, while the filter itself is designed at 700 Hz, as the
    // reference coefficients show.
    EXPECT_EQ(comp->highPassCutoff(), 500.0f);
    KELV::DSP::STEM::HighPass reference;
    reference.sampleRate = 44100.0;
    reference.design(700.0);
    // Both channels carry the same design: b0 is checked on one channel and a1 on the other.
    EXPECT_EQ(comp->highPass(0).biquad.b0, reference.biquad.b0);
    EXPECT_EQ(comp->highPass(1).biquad.a1, reference.biquad.a1);

    comp->setHighPassCutoff(quietNaN);
    // A NaN cutoff switches the filter off and parks the glide slot at 20 Hz.
    EXPECT_FALSE(comp->highPassOn());
    EXPECT_EQ(comp->glide().current[StemComp::CutoffSlot], 20.0f);
}

TEST(StemComp, HighPassNearNyquistIsDesignedStable) {
    auto comp = makeCompressor();
    // 30 kHz is lowered to 0.45 × 44100 = 19845 Hz before the filter is designed.
    comp->setHighPassCutoff(30000.0f);  // above Nyquist at 44.1 kHz
    KELV::DSP::STEM::HighPass reference;
    reference.sampleRate = 44100.0;
    reference.design(0.45 * 44100.0);
    EXPECT_EQ(comp->highPass(0).biquad.b0, reference.biquad.b0);
    // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
    const auto& q = comp->highPass(0).biquad;
    EXPECT_LT(std::fabs(q.a2), 1.0);
    EXPECT_LT(std::fabs(q.a1), 1.0 + q.a2);
    unsigned seed = 7;
    float peak = 0.0f;
    // One second of uniform noise in [-0.5, 0.5) must leave the detector finite and below 1.
    for (int i = 0; i < 44100; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        run(*comp, x, x, 1);
        peak = std::max(peak, comp->gainComputer().detector);
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 1.0f);
}

struct ClampCase {
    const char* name;
    // Member pointers let one table pair each setter with the getter that reads its value back.
    void (StemComp::*setter)(float);
    float given;
    float (StemComp::*reading)() const;
    float expected;
};

TEST(StemComp, SettersClampAndTakeANonNumberAsTheLowerBound) {
    // Ranges seen here: attack 1e-4 to 0.03 s, release 0.1 to 1.6 s, input gain ±12 dB, output
    // gain from -12 dB, threshold -40 to 0 dB, and dry/wet 0 to 100. A NaN becomes the range's
    // lower end.
    const ClampCase cases[] = {
        {"attack 0", &StemComp::setAttack, 0.0f, &StemComp::attack, 1e-4f},
        {"attack 1", &StemComp::setAttack, 1.0f, &StemComp::attack, 0.03f},
        {"attack quietNaN", &StemComp::setAttack, quietNaN, &StemComp::attack, 1e-4f},
        {"release 5", &StemComp::setRelease, 5.0f, &StemComp::release, 1.6f},
        {"release quietNaN", &StemComp::setRelease, quietNaN, &StemComp::release, 0.1f},
        {"input gain 20", &StemComp::setInputGain, 20.0f, &StemComp::inputGain, 12.0f},
        {"input gain quietNaN", &StemComp::setInputGain, quietNaN, &StemComp::inputGain, -12.0f},
        {"output gain -30", &StemComp::setOutputGain, -30.0f, &StemComp::outputGain, -12.0f},
        {"threshold 3", &StemComp::setThreshold, 3.0f, &StemComp::threshold, 0.0f},
        {"threshold quietNaN", &StemComp::setThreshold, quietNaN, &StemComp::threshold, -40.0f},
        {"dry/wet 150", &StemComp::setDryWet, 150.0f, &StemComp::dryWet, 100.0f},
        {"dry/wet quietNaN", &StemComp::setDryWet, quietNaN, &StemComp::dryWet, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto comp = makeCompressor();
        (comp.get()->*c.setter)(c.given);
        EXPECT_NEAR((comp.get()->*c.reading)(), c.expected, 1e-7f);
    }
}

TEST(StemComp, ReleaseDrivesTheFollowerAtOneSixteenth) {
    auto comp = makeCompressor();
    EXPECT_NEAR(comp->gainComputer().follower.attackCoeff, 0.0016852f, 1e-7f);
    // The follower's release time is the stage's release divided by 16: 0.3 s gives 0.01875 s, and
    // the 1.6 s cap gives 0.1 s.
    EXPECT_FLOAT_EQ(comp->gainComputer().follower.releaseTime, 0.01875f);
    comp->setRelease(5.0f);
    EXPECT_FLOAT_EQ(comp->gainComputer().follower.releaseTime, 0.1f);
}

TEST(StemComp, FullyWetDropsTheDryPath) {
    auto comp = makeCompressor();
    comp->setInputGain(3.0f);
    comp->setOutputGain(-2.0f);
    // 150 % clamps to 100, which zeroes the dry gain and leaves the wet gain as makeup × input
    // gain × wet fraction 1.0 × output gain.
    comp->setDryWet(150.0f);
    EXPECT_EQ(comp->dryGain(), 0.0f);
    EXPECT_EQ(comp->wetGain(), comp->gainComputer().makeupGain * dbToGain(3.0f) * 1.0f * dbToGain(-2.0f));
}

TEST(StemComp, StoppedStageAppliesSettersAtOnce) {
    auto comp = makeCompressor();
    // makeCompressor never calls start, so the stage is still stopped.
    ASSERT_TRUE(comp->stopped());
    comp->setThreshold(-20.0f);
    EXPECT_EQ(comp->threshold(), -20.0f);
    EXPECT_FALSE(comp->glide().active);
}

TEST(StemComp, StartedStageGlidesToTheTargetOverOnePeriod) {
    auto comp = makeCompressor();
    comp->start();
    // On a started stage the setter only stores a target; the current value moves at control
    // updates.
    comp->setThreshold(-20.0f);
    EXPECT_EQ(comp->threshold(), 0.0f);
    run(*comp, 0.1f, 0.1f, 128);
    EXPECT_EQ(comp->threshold(), 0.0f);  // nothing until the next control update

    // This update begins the glide toward -20 dB.
    comp->controlUpdate();
    const int period = comp->glide().period;
    EXPECT_EQ(period, 7);
    EXPECT_TRUE(comp->glide().active);
    float previous = comp->threshold();
    // Each block lowers the threshold by one step, and the gain computer's threshold matches the
    // current value. After the 7 steps of the period it lands exactly on -20 and the glide ends.
    for (int block = 0; block < period; ++block) {
        run(*comp, 0.1f, 0.1f, 128);
        EXPECT_LT(comp->threshold(), previous);
        EXPECT_EQ(comp->gainComputer().thresholdDb, comp->threshold());  // derived value follows
        previous = comp->threshold();
        comp->controlUpdate();
    }
    EXPECT_FALSE(comp->glide().active);
    EXPECT_EQ(comp->threshold(), -20.0f);
}

TEST(StemComp, TargetEqualToCurrentStartsNoGlide) {
    auto comp = makeCompressor();
    comp->start();
    // 0 dB is already the current threshold.
    comp->setThreshold(0.0f);
    comp->controlUpdate();
    EXPECT_FALSE(comp->glide().active);
}

TEST(StemComp, DisabledStageAppliesSettersAtOnceEvenWhenStarted) {
    auto comp = makeCompressor();
    comp->start();
    // A disabled stage takes new values at once, even though it was started.
    comp->setEnabled(false);
    comp->setAttack(0.02f);
    EXPECT_EQ(comp->attack(), 0.02f);
}

TEST(StemComp, ResetClearsTheGlide) {
    auto comp = makeCompressor();
    // A second reset zeroes all eight glide slots.
    comp->reset();
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(comp->glide().current[s], 0.0f) << s;
    EXPECT_EQ(comp->ratio(), 3.0f);  // parameter fields stay
}

struct MappingCase {
    unsigned index;
    float x;
    float expected;
};

TEST(StemComp, NormalisedParametersMapToRealUnits) {
    // Index 0: input gain -12 + 0.75 × 24 = 6 dB. Index 1: threshold -40 + 0.5 × 40 = -20 dB.
    // Index 2: dry/wet 25 %. Index 3: output gain -12 dB at 0. Indices 4 and 5: attack and release
    // at their ends. Index 6: ratio 4. Index 7: cutoff 250 Hz at 0.5, and off (0) at 0.02.
    const MappingCase cases[] = {
        {0, 0.75f, 6.0f}, {1, 0.5f, -20.0f}, {2, 0.25f, 25.0f}, {3, 0.0f, -12.0f},
        {4, 0.0f, 1e-4f}, {4, 1.0f, 0.03f},  {5, 1.0f, 1.6f},   {5, 0.0f, 0.1f},
        {6, 0.6f, 4.0f},  {7, 0.5f, 250.0f}, {7, 0.02f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " <- " << c.x);
        auto comp = makeCompressor();
        comp->setParameter(c.index, c.x);
        EXPECT_NEAR(comp->getParameter(c.index), c.expected, 2e-6f);
    }
}

TEST(StemComp, UnlistedIndicesAreIgnoredAndReadZero) {
    auto comp = makeCompressor();
    // Indices 8 and 100 fall outside the stage's parameters, and afterwards the ratio at index 6
    // still reads its original 3.
    comp->setParameter(8, 1.0f);
    comp->setParameter(100, 1.0f);
    EXPECT_EQ(comp->getParameter(13), 0.0f);
    EXPECT_EQ(comp->getParameter(6), 3.0f);
    EXPECT_EQ(comp->numInputChannels(), 2);
    EXPECT_EQ(comp->numOutputChannels(), 2);
}

TEST(StemComp, ProcessRunsInPlaceLikeSeparateArrays) {
    auto a = makeCompressor(4.0f);
    auto b = makeCompressor(4.0f);
    // The left channel peaks at 1.5, well above ratio 4's effective threshold, so reduction stays
    // active throughout.
    std::vector<float> l(4096), r(4096);
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(0.01f * static_cast<float>(i)) * 1.5f;
        r[i] = std::cos(0.013f * static_cast<float>(i));
    }
    std::vector<float> ol(l.size()), orr(l.size());
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    a->process(in, out, static_cast<unsigned>(l.size()));
    // b writes its output over its own input arrays, which must then equal a's separate output
    // arrays.
    b->process(in, in, static_cast<unsigned>(l.size()));
    EXPECT_EQ(l, ol);
    EXPECT_EQ(r, orr);
}

TEST(StemComp, AllocatedOnASixteenByteBoundary) {
    // Several allocations are checked, since a single one could land on the boundary by chance.
    for (int i = 0; i < 4; ++i) {
        auto comp = std::make_unique<StemComp>();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(comp.get()) % 16, 0u);
    }
}

// Envelope follower, peak, gain-reduction and RMS meters with the settings
// the mastering stages and the level-meter node give them.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/EnvelopeFollower.h"
#include "dsp/GRMeter.h"
#include "dsp/PeakMeter.h"
#include "dsp/RMSMeter.h"

using KELV::DSP::METER::GRMeter;
using KELV::DSP::METER::PeakMeter;
using KELV::DSP::METER::RMSMeter;
using KELV::DSP::STEM::EnvelopeFollower;

namespace {
constexpr float pi = 3.14159265358979f;

// Owner settings for the peak meter. Attack 0 takes each new peak at once and release is 1.5 s.
// The range of -40 to +20 dB spans 60 dB, so a reading normalises as (dB + 40) / 60; for example,
// 0 dB gives 2/3.
void ownerSettings(PeakMeter<float, 1>& m) {
    m.setAttack(0.0f);
    m.setRelease(1.5f);
    m.setRange(-40.0f, 20.0f);
}
// The 0.5 s window averages the squares, then attack 0.05 s and release 0.2 s smooth the result
// over the same -40 to +20 dB range.
void ownerSettings(RMSMeter<float, 1>& m) {
    m.setAttack(0.05f);
    m.setRelease(0.2f);
    m.setWindow(0.5f);
    m.setRange(-40.0f, 20.0f);
}
// The meter follows a gain, where 1 means no reduction. Release 0 shows a drop in gain at once,
// attack 0.8 s sets the pace of recovery, and the range reads 0 to 40 dB of reduction.
void ownerSettings(GRMeter<float, 1>& m) {
    m.setAttack(0.8f);
    m.setRelease(0.0f);
    m.setRange(0.0f, 40.0f);
}
}  // namespace

TEST(EnvelopeFollower, TimeOfZeroOrLessFollowsAtOnce) {
    EnvelopeFollower<float, 1> f;
    f.setSampleRate(44100.0f);
    f.setAttack(0.0f);
    f.setRelease(-1.0f);
    EXPECT_EQ(f.attackCoeff, 1.0f);
    EXPECT_EQ(f.releaseCoeff, 1.0f);
    // A coefficient of 1 moves the state all the way to each input, so the first output is exactly
    // 0.7. The step from 0.7 to 0.2 may round, hence FLOAT_EQ on the next line.
    EXPECT_EQ(f.process(0.7f), 0.7f);
    EXPECT_FLOAT_EQ(f.process(0.2f), 0.2f);
}

TEST(EnvelopeFollower, CoversNinetyNinePercentOfAStepInItsTime) {
    EnvelopeFollower<float, 1> f;
    f.setSampleRate(1000.0f);
    f.setAttack(0.1f);  // 100 samples
    for (int i = 0; i < 100; ++i)
        f.process(1.0f);
    // After N = time × rate steps of a unit input from 0, the state must reach 1 - 0.01 = 0.99, so
    // the coefficient leaves 1 % of the step uncovered.
    EXPECT_NEAR(f.state, 0.99f, 1e-4f);
}

struct PeakCase {
    const char* name;
    float input;
    float levelDb;
    float normalized;
};

TEST(PeakMeter, LevelsOverTheOwnersRange) {
    // Silence clamps to the -40 dB floor. An input of 10 (+20 dB) hits the top. An input of 100
    // would be +40 dB but is held at +20. An input of -0.5 is read by magnitude: 20·log10(0.5) =
    // -6.0206 dB, which normalises to (40 - 6.0206) / 60 ≈ 0.566.
    const PeakCase cases[] = {
        {"full scale", 1.0f, 0.0f, 2.0f / 3.0f},
        {"silence", 0.0f, -40.0f, 0.0f},
        {"twenty dB", 10.0f, 20.0f, 1.0f},
        {"above range", 100.0f, 20.0f, 1.0f},
        {"negative half scale", -0.5f, -6.0206f, (40.0f - 6.0206f) / 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeakMeter<float, 1> m;
        ownerSettings(m);
        // With attack 0 the first sample already settles the envelope; the other nine show that a
        // constant input holds it.
        for (int i = 0; i < 10; ++i)
            m.process(c.input);
        EXPECT_NEAR(m.levelDb(), c.levelDb, 1e-4f);
        EXPECT_NEAR(m.normalizedLevel(), c.normalized, 1e-6f);
    }
}

TEST(PeakMeter, RisesAtOnceAndFallsToOnePercentInTheReleaseTime) {
    PeakMeter<float, 1> m;
    ownerSettings(m);
    m.process(0.25f);
    EXPECT_EQ(float(m.value), 0.25f);
    // The magnitude of -1.0 is above the 0.25 already held, so it is taken at once.
    m.process(-1.0f);
    EXPECT_EQ(float(m.value), 1.0f);
    // 66150 samples are 1.5 s at 44.1 kHz, the rate the meter runs at without setSampleRate, so
    // the release takes 1.0 down to 1 % of itself.
    for (int i = 0; i < 66150; ++i)
        m.process(0.0f);
    EXPECT_NEAR(float(m.value), 0.01f, 1e-4f);
}

TEST(PeakMeter, RangeIsHeldWithinPlusMinus140Db) {
    PeakMeter<float, 1> m;
    // Both ends are clamped to ±140 dB, and the floor is the linear value of the lower end:
    // 10^(-140/20) = 1e-7.
    m.setRange(-200.0f, 300.0f);
    EXPECT_EQ(m.minDb, -140.0f);
    EXPECT_EQ(m.maxDb, 140.0f);
    EXPECT_EQ(m.rangeDb, 280.0f);
    EXPECT_FLOAT_EQ(m.floor, 1e-7f);
}

TEST(PeakMeter, ResetClearsTheEnvelopeButKeepsThePublishedValue) {
    PeakMeter<float, 1> m;
    ownerSettings(m);
    m.process(1.0f);
    // Without the reset, the 1.5 s release would keep the reading near 1.0 after the 0.1 sample.
    m.reset();
    EXPECT_EQ(float(m.value), 1.0f);
    m.process(0.1f);
    EXPECT_EQ(float(m.value), 0.1f);  // attack 0 from an empty envelope
}

TEST(GRMeter, ReadsTheReductionAtOnceAndRecoversWithTheAttackTime) {
    GRMeter<float, 1> m;
    ownerSettings(m);
    // The floor is the gain of the deepest readable reduction: 10^(-40/20) = 0.01.
    EXPECT_EQ(m.floor, 0.01f);
    // A gain of 0.1 is 20 dB of reduction, half of the 40 dB range, and release 0 shows it in one
    // sample.
    m.process(0.1f);
    EXPECT_NEAR(m.levelDb(), 20.0f, 1e-5f);
    EXPECT_NEAR(m.normalizedLevel(), 0.5f, 1e-6f);
    for (int i = 0; i < 35280; ++i)  // 0.8 s
        m.process(1.0f);
    EXPECT_NEAR(float(m.value), 0.991f, 1e-3f);  // 99 % of the way back
    // Covering 99 % of the way from 0.1 to 1.0 gives 0.1 + 0.99 × 0.9 = 0.991, which is
    // -20·log10(0.991) ≈ 0.0785 dB of reduction.
    EXPECT_LT(m.levelDb(), 0.08f);
}

TEST(GRMeter, DeepestReductionIsBoundedByTheRange) {
    GRMeter<float, 1> m;
    ownerSettings(m);
    // A gain of 0.001 would be 60 dB of reduction; the 0.01 floor limits the reading to the 40 dB
    // end of the range.
    m.process(0.001f);
    EXPECT_NEAR(m.levelDb(), 40.0f, 1e-5f);
    EXPECT_EQ(m.normalizedLevel(), 1.0f);
}

TEST(GRMeter, FreshOrResetMeterReadsNoReduction) {
    GRMeter<float, 1> m;
    ownerSettings(m);
    EXPECT_EQ(m.levelDb(), 0.0f);
    m.process(1.0f);
    EXPECT_EQ(m.levelDb(), 0.0f);
    EXPECT_EQ(m.normalizedLevel(), 0.0f);

    m.process(0.5f);
    // The reset must drop the 0.5 held before it. The 1.0 that follows then reads exactly 0 dB
    // instead of climbing from 0.5 over the 0.8 s attack.
    m.reset();
    m.process(1.0f);
    EXPECT_EQ(m.levelDb(), 0.0f);
}

TEST(RMSMeter, FullScaleSineReadsZeroDb) {
    RMSMeter<float, 1> m;
    ownerSettings(m);
    m.setSampleRate(44100.0f);
    // One second of a 1 kHz sine fills the 0.5 s window twice over. Its RMS of 1/√2 (-3.01 dB)
    // reads as 0 dB, so the meter adds 3.0103 dB, as the one-sample case at the end of this file
    // also shows.
    for (int i = 0; i < 44100; ++i)
        m.process(std::sin(2.0f * pi * 1000.0f * static_cast<float>(i) / 44100.0f));
    EXPECT_NEAR(m.levelDb(), 0.0f, 0.01f);
    // A reading of 0 dB on the -40 to +20 dB range normalises to 40 / 60 = 2/3.
    EXPECT_NEAR(m.normalizedLevel(), 2.0f / 3.0f, 2e-4f);
}

TEST(RMSMeter, WindowFillsInHalfASecond) {
    RMSMeter<float, 1> m;
    ownerSettings(m);
    m.setAttack(0.0f);  // the level is the raw RMS while it rises
    m.setSampleRate(44100.0f);
    // 11025 samples half fill the 22050-sample window, but the sum is still divided by the full
    // window. The mean square is therefore 0.25 × 0.5, and the RMS is 0.5 · √0.5 ≈ 0.354.
    for (int i = 0; i < 11025; ++i)
        m.process(0.5f);
    EXPECT_NEAR(float(m.level), 0.5f * std::sqrt(0.5f), 1e-6f);
    for (int i = 11025; i < 22050; ++i)
        m.process(0.5f);
    EXPECT_NEAR(float(m.level), 0.5f, 1e-6f);
    // Once the window is full, each new 0.5 replaces an old 0.5 leaving the window, so the level
    // stays put.
    m.process(0.5f);
    EXPECT_NEAR(float(m.level), 0.5f, 1e-6f);
}

TEST(RMSMeter, SmoothedLevelFollowsWithAttackAndRelease) {
    RMSMeter<float, 1> m;
    ownerSettings(m);
    m.setSampleRate(44100.0f);
    for (int i = 0; i < 44100; ++i)
        m.process(0.5f);
    EXPECT_NEAR(float(m.level), 0.5f, 1e-5f);
    // The window empties in 0.5 s and the release (0.2 s) trails it.
    for (int i = 0; i < 22050; ++i)
        m.process(0.0f);
    // 22050 zeros empty the window, but the smoothed level still trails above 0.01.
    EXPECT_GT(float(m.level), 0.01f);
    for (int i = 0; i < 8820; ++i)
        m.process(0.0f);
    // A further 8820 samples (0.2 s) of release bring the level under 0.002.
    EXPECT_LT(float(m.level), 0.002f);
    for (int i = 0; i < 22050; ++i)
        m.process(0.0f);
    // After another 0.5 s the level is under the floor, so the normalised reading is 0 and the dB
    // reading clamps to -40.
    EXPECT_EQ(m.normalizedLevel(), 0.0f);
    EXPECT_NEAR(m.levelDb(), -40.0f, 1e-4f);
}

TEST(RMSMeter, ResetEmptiesTheWindowAndSilenceStaysAtTheFloor) {
    RMSMeter<float, 1> m;
    ownerSettings(m);
    m.setSampleRate(44100.0f);
    for (int i = 0; i < 30000; ++i)
        m.process(0.8f);
    // reset must clear the running sum but leave the level already published.
    const float published = m.level;
    m.reset();
    EXPECT_EQ(m.sum, 0.0);
    EXPECT_EQ(float(m.level), published);
    // 30000 updates outlast the 22050-sample window, so the sum must stay exactly 0 even after the
    // squares taken before the reset would have left the window.
    for (int i = 0; i < 30000; ++i) {
        m.process(0.0f);
        ASSERT_EQ(m.sum, 0.0) << i;
    }
    EXPECT_EQ(m.normalizedLevel(), 0.0f);
}

TEST(RMSMeter, SampleRateResizesRingAndWindow) {
    RMSMeter<float, 1> m;
    // Before any settings, the ring holds 2^18 entries and the window is 132300 samples.
    EXPECT_EQ(m.ring.size(), 262144u);
    EXPECT_EQ(m.windowLength, 132300);
    ownerSettings(m);
    m.setSampleRate(48000.0f);
    // At 48 kHz the 0.5 s window needs 24000 entries, which the existing ring already holds.
    EXPECT_EQ(m.ring.size(), 262144u);
    m.setSampleRate(96000.0f);
    // At 96 kHz the ring doubles to 2^19 entries, and the window becomes 0.5 × 96000 = 48000
    // samples.
    EXPECT_EQ(m.ring.size(), 524288u);
    EXPECT_EQ(m.windowLength, 48000);
    // The re-summation period here equals the 3307500 seen at 44.1 kHz in the next test. It
    // follows the window's length in seconds and the floor, not the sample count.
    EXPECT_EQ(m.resumPeriod, 3307500);
}

TEST(RMSMeter, ResummationPeriodFollowsTheFloor) {
    RMSMeter<float, 1> m;
    EXPECT_EQ(m.resumPeriod, 13230000);
    m.setWindow(0.5f);  // default floor -60 dB
    // Shortening the window to 0.5 s cuts the period six-fold, from 13230000 to 2205000.
    EXPECT_EQ(m.resumPeriod, 2205000);
    m.setRange(-40.0f, 20.0f);
    // Raising the floor from -60 to -40 dB lengthens the period by 60 / 40 = 1.5, to 3307500.
    EXPECT_EQ(m.resumPeriod, 3307500);
    m.setRange(-200.0f, 300.0f);
    EXPECT_EQ(m.minDb, -140.0f);
    // The RMS meter holds its upper end at +100 dB, not the peak meter's +140 dB.
    EXPECT_EQ(m.maxDb, 100.0f);
}

TEST(RMSMeter, ResummationReplacesTheDriftingSumByTheExactOne) {
    RMSMeter<float, 1> m;
    m.setSampleRate(1000.0f);
    m.setWindow(0.05f);  // 50 samples; floor -60 dB: re-sum every 220,500 updates
    ASSERT_EQ(m.windowLength, 50);
    ASSERT_EQ(m.resumPeriod, 220500);
    unsigned seed = 1;
    // Linear congruential noise: the top 24 bits of the seed are scaled to [0, 1), then mapped to
    // [-1, 1). The fixed seed makes every run identical.
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    // 220501 updates run one past the 220500-update period.
    for (int i = 0; i < 220501; ++i)
        m.process(noise());
    // The re-summed value took over at the last update; one more update adds its step.
    double exact = 0.0;
    // Comparing doubles with EXPECT_EQ requires this loop to reproduce the meter's summation of
    // the last 50 ring entries bit for bit, newest entry first.
    for (int j = 0; j < 50; ++j)
        exact += m.ring.ago(static_cast<std::uint32_t>(j + 1));
    EXPECT_EQ(m.sum, exact);
    // The counter starts again from 0 once the exact sum has replaced the running one.
    EXPECT_EQ(m.resumCounter, 0);
}

TEST(RMSMeter, WindowIsHeldWithinTheRingAndAtLeastOneSample) {
    RMSMeter<float, 1> m;
    m.setWindow(10.0f);
    // At 44.1 kHz, 10 s would be 441000 samples, more than the ring's 262144 entries, so the
    // window is capped at the ring size.
    EXPECT_EQ(m.windowLength, 262144);
    m.setWindow(0.0f);
    EXPECT_EQ(m.windowLength, 1);
    m.setAttack(0.0f);
    // With a one-sample window and attack 0, the level is |0.5|, which is -6.0206 dB, plus the
    // 3.0103 dB sine reference.
    m.process(0.5f);
    EXPECT_NEAR(m.levelDb(), -6.0206f + 3.0103f, 1e-4f);  // the RMS of one sample
}

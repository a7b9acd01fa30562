// The look-ahead limiter: sizes per rate, delay, ceiling on sines and peaks,
// detector, setter clamps and mappings, side chain, glide, Hann smoother.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/HannSmoother.h"
#include "dsp/HilbertLimiter.h"

using KELV::DSP::HannSmoother;
using KELV::DSP::HilbertLimiter;

namespace {
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double pi = 3.14159265358979323846;

// Set up as the chain does: reset, stem mode, prepare, then the parameters.
std::unique_ptr<HilbertLimiter> makeLimiter(float driveDb, float ceilingDb, float rate = 44100.0f) {
    // The order matters: reset, then stem mode, because the mode decides the look-ahead that
    // prepare sizes. Then prepare, and only then the gain setters, since reset leaves the gains at
    // zero until they are set again.
    auto lim = std::make_unique<HilbertLimiter>();
    lim->reset();
    lim->setStemMode(true);
    lim->prepare(rate, 128);
    lim->setDrive(driveDb);
    lim->setCeiling(ceilingDb);
    lim->setRelease(0.05f);
    return lim;
}

// Processes a stereo signal (same on both channels) frame by frame.
std::vector<float> run(HilbertLimiter& lim, const std::vector<float>& x) {
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        // Both channels carry the same sample, and io serves as input and output, so each call
        // overwrites l and r in place.
        float l = x[i], r = x[i];
        float* io[2] = {&l, &r};
        lim.processSample(io, io, 0);
        y[i] = l;
    }
    return y;
}

std::vector<float> sine(double hz, double amplitude, int frames, double rate = 44100.0) {
    std::vector<float> x(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * hz * i / rate));
    return x;
}
}  // namespace

struct RateCase {
    float rate;
    int step;
    int lookahead;
    unsigned sampleRing;
    unsigned levelRing;
    unsigned smootherRing;
};

TEST(HilbertLimiter, LookaheadAndRingsFollowTheRate) {
    // Step grows with the rate in whole multiples of 44.1 kHz and is held at 4 above 176.4 kHz.
    // The stem look-ahead is 32 frames per step.
    const RateCase cases[] = {
        {44100.0f, 1, 32, 64, 32, 64},      {48000.0f, 1, 32, 64, 32, 64}, {96000.0f, 2, 64, 128, 64, 128},
        {192000.0f, 4, 128, 256, 128, 256}, {22050.0f, 1, 32, 64, 32, 64},  // below 44.1 kHz: one step
        {144000.0f, 3, 96, 256, 128, 128},   // three steps: rings rounded up to powers of two
        {352800.0f, 4, 128, 256, 128, 256},  // step held to what the allpass history holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto lim = makeLimiter(0.0f, -0.001f, c.rate);
        EXPECT_EQ(lim->hilbertStep(), c.step);
        EXPECT_EQ(lim->lookahead(), c.lookahead);
        EXPECT_EQ(lim->sampleRingSize(), c.sampleRing);
        EXPECT_EQ(lim->levelRingSize(), c.levelRing);
        EXPECT_EQ(lim->smootherRingSize(), c.smootherRing);
        EXPECT_EQ(lim->section(0).delay, c.step);

        // The audio leaves lookahead - 1 frames after it entered.
        std::vector<float> x(static_cast<size_t>(4 * c.lookahead), 0.0f);
        // An impulse at frame 2N, with N the look-ahead, leaves at 2N + (N − 1) = 3N − 1.
        x[static_cast<size_t>(2 * c.lookahead)] = 0.1f;
        const auto y = run(*lim, x);
        const auto peak = std::max_element(y.begin(), y.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(peak - y.begin(), 3 * c.lookahead - 1);
        // A ceiling of -0.001 dB is a gain of 10^(-0.001/20) ≈ 0.9998849, so the 0.1 impulse
        // leaves slightly scaled.
        EXPECT_NEAR(*peak, 0.1f * 0.9998849f, 1e-6f);
    }
}

TEST(HilbertLimiter, StandaloneModeLooksFourTimesFurtherAhead) {
    HilbertLimiter lim;
    lim.reset();
    lim.prepare(44100.0f, 128);
    // Stand-alone mode is set by leaving out setStemMode(true): 4 × 32 = 128 frames at 44.1 kHz.
    EXPECT_EQ(lim.lookahead(), 128);
}

TEST(HilbertLimiter, SilenceSettlesAtTheCeilingGain) {
    auto lim = makeLimiter(0.0f, -0.35f);
    // The Hann average fades in over the first N frames after prepare.
    run(*lim, std::vector<float>(16, 0.0f));
    EXPECT_GT(lim->totalGain(), 0.0f);
    EXPECT_LT(lim->totalGain(), 0.9f);
    run(*lim, std::vector<float>(16, 0.0f));
    // After 32 frames, a full window at 44.1 kHz, the gain reaches the ceiling: 10^(-0.35/20) ≈
    // 0.96050584. Silence needs no reduction, so the readout is 0 dB.
    EXPECT_NEAR(lim->totalGain(), 0.96050584f, 1e-7f);
    EXPECT_EQ(lim->reductionDb(), 0.0f);
}

TEST(HilbertLimiter, FullScaleSinesWithSixDbDriveAreHeldAtTheCeiling) {
    for (double hz : {100.0, 1000.0, 5000.0}) {
        SCOPED_TRACE(hz);
        auto lim = makeLimiter(6.0f, -0.001f);
        const auto y = run(*lim, sine(hz, 1.0, 44100));
        // Drive of +6 dB on a full-scale sine needs about 6 dB of reduction to hold it at the
        // ceiling.
        EXPECT_NEAR(lim->reductionDb(), -6.0f, 0.1f);
        float peak = 0.0f;
        // Only the second half is checked, so the release has settled by then.
        for (size_t i = 22050; i < y.size(); ++i)
            peak = std::max(peak, std::fabs(y[i]));
        EXPECT_LE(peak, 0.9998849f + 2e-7f);
        EXPECT_GT(peak, 0.99f);
    }
}

TEST(HilbertLimiter, FullScaleSineWithoutDrivePassesUnreduced) {
    auto lim = makeLimiter(0.0f, -0.001f);
    const auto x = sine(1000.0, 1.0, 44100);
    const auto y = run(*lim, x);
    for (size_t i = 22050; i < y.size(); ++i)
        ASSERT_NEAR(y[i], x[i - 31] * 0.9998849f, 2e-4f) << i;
}

TEST(HilbertLimiter, ConstantInputIsSeenRootTwoLouderByTheAllpassPaths) {
    auto lim = makeLimiter(0.0f, -0.001f);
    const auto y = run(*lim, std::vector<float>(44100, 1.0f));
    // The detector sees the constant √2 louder, so the gain settles at 0.9998849 / √2 ≈ 0.70703.
    EXPECT_NEAR(y.back(), 0.70703f, 1e-4f);
}

TEST(HilbertLimiter, SinglePeakNeverLeavesAboveTheCeiling) {
    auto lim = makeLimiter(0.0f, -0.001f);
    std::vector<float> x(4410);
    unsigned seed = 3;
    for (auto& v : x) {
        // A fixed linear congruential generator gives repeatable noise within ±0.1. The two
        // spikes, at 4.0 and -1.5, are the only values that need reduction.
        seed = seed * 1664525u + 1013904223u;
        v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
    x[2000] = 4.0f;
    x[3000] = -1.5f;
    const auto y = run(*lim, x);
    // Each spike leaves 31 frames later, held at the ceiling; the 4.0 spike must still come out
    // above 0.9.
    EXPECT_LE(std::fabs(y[2000 + 31]), 0.9998849f * 1.0f + 1e-6f);
    EXPECT_LE(std::fabs(y[3000 + 31]), 0.9998849f * 1.0f + 1e-6f);
    EXPECT_GT(std::fabs(y[2000 + 31]), 0.9f);
    for (float v : y)
        ASSERT_LE(std::fabs(v), 0.9998849f + 1e-6f);
}

struct SetterCase {
    const char* name;
    void (HilbertLimiter::*setter)(float);
    float given;
    float (HilbertLimiter::*reading)() const;
    float expected;
};

TEST(HilbertLimiter, SettersClampAndTakeANonNumberAsTheLowerBound) {
    // The limits are: ceiling from -40 to -0.001 dB, drive from 0 to 40 dB, release from 0.001 to
    // 1 s. A NaN takes the lower limit: -40, 0 and 0.001 respectively.
    const SetterCase cases[] = {
        {"ceiling 0", &HilbertLimiter::setCeiling, 0.0f, &HilbertLimiter::ceilingDb, -0.001f},
        {"ceiling -50", &HilbertLimiter::setCeiling, -50.0f, &HilbertLimiter::ceilingDb, -40.0f},
        {"ceiling nan", &HilbertLimiter::setCeiling, quietNaN, &HilbertLimiter::ceilingDb, -40.0f},
        {"drive -3", &HilbertLimiter::setDrive, -3.0f, &HilbertLimiter::driveDb, 0.0f},
        {"drive 50", &HilbertLimiter::setDrive, 50.0f, &HilbertLimiter::driveDb, 40.0f},
        {"drive nan", &HilbertLimiter::setDrive, quietNaN, &HilbertLimiter::driveDb, 0.0f},
        {"release 5", &HilbertLimiter::setRelease, 5.0f, &HilbertLimiter::releaseTime, 1.0f},
        {"release 0", &HilbertLimiter::setRelease, 0.0f, &HilbertLimiter::releaseTime, 0.001f},
        {"release nan", &HilbertLimiter::setRelease, quietNaN, &HilbertLimiter::releaseTime, 0.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lim = makeLimiter(0.0f, -0.35f);
        (lim.get()->*c.setter)(c.given);
        EXPECT_EQ((lim.get()->*c.reading)(), c.expected);
    }
}

TEST(HilbertLimiter, ReleaseSetBeforePrepareUsesTheDefaultRate) {
    HilbertLimiter lim;
    EXPECT_EQ(lim.sampleRate(), 44100.0f);
    lim.setRelease(0.1f);
    // With no prepare the rate stays 44100, so 0.1 s gives 1 − 1/4410.
    EXPECT_EQ(lim.releaseCoefficient(), 1.0f - 1.0f / (0.1f * 44100.0f));
}

TEST(HilbertLimiter, CeilingMappingDependsOnTheMode) {
    auto stem = makeLimiter(0.0f, -0.35f);
    HilbertLimiter standalone;
    standalone.reset();
    standalone.prepare(44100.0f, 128);
    // Parameter 2 maps the same value to different ceilings per mode. In stem mode the range is
    // -40 to -0.001 dB; stand-alone it is -40.05 to -0.35 dB.
    stem->setParameter(2, 1.0f);
    standalone.setParameter(2, 1.0f);
    EXPECT_EQ(stem->ceilingDb(), -0.001f);
    EXPECT_FLOAT_EQ(standalone.ceilingDb(), -0.35f);
    stem->setParameter(2, 0.0f);
    standalone.setParameter(2, 0.0f);
    EXPECT_EQ(stem->ceilingDb(), -40.0f);
    EXPECT_FLOAT_EQ(standalone.ceilingDb(), -40.05f);
    EXPECT_EQ(stem->getParameter(2), 0.0f);

    stem->setParameter(0, 0.25f);
    // In stem mode, parameter 0 at 0.25 gives 30 dB of drive. Parameter 1 is the release in
    // seconds, read back unchanged.
    EXPECT_EQ(stem->driveDb(), 30.0f);
    stem->setParameter(1, 0.3f);
    EXPECT_EQ(stem->releaseTime(), 0.3f);
    EXPECT_EQ(stem->getParameter(1), 0.3f);
    standalone.setParameter(1, 3.0f);  // no upper bound standalone
    EXPECT_EQ(standalone.releaseTime(), 3.0f);
}

TEST(HilbertLimiter, ReductionReadoutScalesFortyDbToOne) {
    // A constant reaches the detector √2 louder: 12 and 50 dB over 0 dBFS.
    const std::pair<float, float> cases[] = {{12.0f, 0.3f}, {50.0f, 1.0f}};
    for (const auto& [overDb, readout] : cases) {
        SCOPED_TRACE(overDb);
        auto lim = makeLimiter(0.0f, -0.001f);
        // Dividing by √2 makes the detector see exactly overDb over 0 dBFS. Reduction is −overDb,
        // and the readout is overDb / 40, held at 1: 12 dB reads 0.3, and 50 dB reads 1.
        const float x = std::pow(10.0f, overDb / 20.0f) / std::sqrt(2.0f);
        run(*lim, std::vector<float>(44100, x));
        EXPECT_NEAR(lim->reductionDb(), -overDb, 0.01f);
        EXPECT_NEAR(lim->getParameter(4), readout, 3e-4f);
    }
    auto lim = makeLimiter(0.0f, -0.001f);
    // Parameters 3 and 7 read 0 on a fresh limiter. There are four inputs: the stereo pair plus a
    // stereo side chain.
    EXPECT_EQ(lim->getParameter(3), 0.0f);
    EXPECT_EQ(lim->getParameter(7), 0.0f);
    EXPECT_EQ(lim->numInputChannels(), 4);
}

TEST(HilbertLimiter, ExternalSideChainDrivesTheDetectorOnly) {
    auto lim = makeLimiter(6.0f, -1.0f);
    lim->setParameter(3, 1.0f);
    ASSERT_TRUE(lim->externalSideChain());
    const float c = std::pow(10.0f, -1.0f / 20.0f);
    const float g = std::pow(10.0f, 6.0f / 20.0f);
    float out = 0.0f;
    // 200 frames are far more than the 32-frame look-ahead, so the output reflects the held gain.
    // The 0.01 side chain, even with +6 dB of drive, stays far below the ceiling, so the gain is
    // ceiling × drive with no reduction.
    for (int i = 0; i < 200; ++i) {
        float l = 0.5f, r = 0.5f, sl = 0.01f, sr = 0.01f, outR = 0.0f;
        float* in[4] = {&l, &r, &sl, &sr};
        float* o[2] = {&out, &outR};
        lim->processSample(in, o, 0);
    }
    EXPECT_NEAR(out, c * 0.5f, 1e-6f);
    EXPECT_NEAR(lim->totalGain(), c * g, 1e-6f);
}

TEST(HilbertLimiter, ResetLeavesTheGainsAtZeroUntilSetAgain) {
    HilbertLimiter lim;
    lim.reset();
    lim.setStemMode(true);
    lim.prepare(44100.0f, 128);
    run(lim, std::vector<float>(64, 0.5f));
    // Without setDrive and setCeiling after reset, the gains stay zero even on a 0.5 signal.
    EXPECT_EQ(lim.totalGain(), 0.0f);
    lim.setDrive(0.0f);
    lim.setCeiling(-0.001f);
    run(lim, std::vector<float>(64, 0.0f));
    EXPECT_GT(lim.totalGain(), 0.99f);
}

TEST(HilbertLimiter, StartedStageGlidesItsGains) {
    auto lim = makeLimiter(0.0f, -0.001f);
    lim->start();
    lim->setCeiling(-6.0f);
    // Once started, setCeiling does not move current[1] at once; it glides there over
    // glide().period control updates of 128 frames each.
    EXPECT_NEAR(lim->glide().current[1], 0.9998849f, 1e-7f);
    lim->controlUpdate();
    EXPECT_TRUE(lim->glide().active);
    for (int b = 0; b < lim->glide().period; ++b) {
        run(*lim, std::vector<float>(128, 0.0f));
        lim->controlUpdate();
    }
    EXPECT_FALSE(lim->glide().active);
    // After stop, setters apply at once again.
    EXPECT_EQ(lim->glide().current[1], std::pow(10.0f, -6.0f / 20.0f));
    lim->stop();
    lim->setCeiling(-3.0f);
    EXPECT_EQ(lim->glide().current[1], std::pow(10.0f, -3.0f / 20.0f));
}

TEST(HilbertLimiter, PrepareWarpsTheAllpassDesign) {
    auto lim = makeLimiter(0.0f, -0.001f);
    alignas(16) float lanes[4];
    // The lanes are read back to check the allpass design that prepare produced at 44.1 kHz. Lanes
    // 0 and 2 hold the same value.
    _mm_store_ps(lanes, lim->section(0).coefficient);
    EXPECT_NEAR(lanes[0], -0.79321736f, 1e-7f);
    EXPECT_NEAR(lanes[1], -0.62770373f, 1e-7f);
    EXPECT_EQ(lanes[2], lanes[0]);
    _mm_store_ps(lanes, lim->section(6).coefficient);
    EXPECT_NEAR(lanes[1], -0.89f, 1e-7f);
}

TEST(HilbertLimiter, ProcessRunsInPlaceLikeSeparateArrays) {
    auto a = makeLimiter(9.0f, -0.5f);
    auto b = makeLimiter(9.0f, -0.5f);
    auto l = sine(440.0, 0.9, 8192);
    auto r = sine(660.0, 0.7, 8192);
    std::vector<float> ol(l.size()), orr(l.size());
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    // Limiter a writes to separate arrays and b overwrites its input, so after the call l and r
    // hold b's output, which must match a's exactly.
    a->process(in, out, 8192);
    b->process(in, in, 8192);
    EXPECT_EQ(l, ol);
    EXPECT_EQ(r, orr);
}

TEST(HannSmoother, WeightsTheWindowWithAHannWindowAndPassesAConstant) {
    HannSmoother h;
    h.setLength(8);
    h.setResyncPeriod(100);
    // An impulse comes out as the Hann weights (1 - cos(2πm/N)) / N.
    std::vector<double> y;
    // With N = 8, the weight for m = 0 is 0 and the weights sum to 1, so a constant 0.25 comes out
    // unchanged once the window is full.
    y.push_back(h.process(1.0));
    for (int m = 1; m < 10; ++m)
        y.push_back(h.process(0.0));
    for (int m = 0; m < 8; ++m)
        EXPECT_NEAR(y[static_cast<size_t>(m)], (1.0 - std::cos(2.0 * pi * m / 8.0)) / 8.0, 1e-15) << m;
    EXPECT_NEAR(y[8], 0.0, 1e-15);
    for (int i = 0; i < 20; ++i)
        h.process(0.25);
    EXPECT_NEAR(h.process(0.25), 0.25, 1e-15);
}

TEST(HannSmoother, ResyncKeepsTheAverageExactOverLongRuns) {
    HannSmoother h;
    h.setLength(32);
    // Re-summing every 44100 samples bounds drift. About 10 s of noise is compared with a direct
    // Hann sum over the last 32 inputs, which is valid once i ≥ 32.
    h.setResyncPeriod(44100);
    unsigned seed = 11;
    std::vector<double> window(32, 0.0);
    double worst = 0.0;
    for (int i = 0; i < 10 * 44100 + 17; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double x = static_cast<double>(seed >> 8) / 16777216.0;
        window[static_cast<size_t>(i % 32)] = x;
        const double y = h.process(x);
        if (i >= 32) {
            double expected = 0.0;
            for (int m = 0; m < 32; ++m)
                expected +=
                    window[static_cast<size_t>((i - m) % 32)] * (1.0 - std::cos(2.0 * pi * m / 32.0)) / 32.0;
            worst = std::max(worst, std::fabs(y - expected));
        }
    }
    EXPECT_LT(worst, 1e-12);
}

TEST(HilbertLimiter, StandaloneModeFollowsInputAndOutputLevels) {
    HilbertLimiter lim;
    lim.reset();
    lim.prepare(44100.0f, 128);
    lim.setParameter(0, 1.0f);             // drive 0 dB
    lim.setParameter(2, 1.0f);             // ceiling -0.35 dB
    // The input level parameter reads -40 after reset, which maps to 0.
    EXPECT_EQ(lim.getParameter(5), 0.0f);  // -40 after reset reads as 0
    run(lim, std::vector<float>(1000, 0.5f));
    // A constant 0.5 input reads 0.5. The output level reads lower, between 0.3 and 0.5.
    EXPECT_EQ(lim.getParameter(5), 0.5f);
    EXPECT_GT(lim.getParameter(6), 0.3f);
    EXPECT_LT(lim.getParameter(6), 0.5f);
}

TEST(HilbertLimiter, UnusableRatesArePreparedAsUsableOnes) {
    // NaN, zero, negative, too large and infinite rates must each still give a look-ahead of 32 to
    // 128 frames and finite output.
    const float rates[] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -44100.0f, 1.0e9f,
                           std::numeric_limits<float>::infinity()};
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        auto lim = makeLimiter(6.0f, -1.0f, rate);
        EXPECT_GE(lim->lookahead(), 32);
        EXPECT_LE(lim->lookahead(), 128);
        const auto y = run(*lim, sine(1000.0, 1.0, 4096));
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v));
    }
}

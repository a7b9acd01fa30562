/*
 * Drives CosineRamp through its public fields. setLength fixes the ramp's length and rests start,
 * target, value and phasor at zero, with step set to the cosine and sine of pi over the length.
 * jumpTo places the value, setTarget starts a ramp from wherever the value stands, and tick
 * advances it one frame. The cases compare every ticked value against the exact raised cosine and
 * require an exact landing on the target. They also cover zero length, an unchanged target, a
 * target changed mid-ramp and a ramp at rest.
 */
#include "engine/CosineRamp.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace kelv::audio {
namespace {

// Values after each tick until the ramp rests, at most `limit` ticks.
std::vector<float> run(CosineRamp& ramp, std::size_t limit) {
    // The loop stops on exact equality, so it ends early only if the ramp lands on its target bit
    // for bit; limit stops a ramp that never does.
    std::vector<float> values;
    while (values.size() < limit && ramp.value != ramp.target) {
        ramp.tick();
        values.push_back(ramp.value);
    }
    return values;
}

struct RampCase {
    const char* name;
    std::uint64_t length;
    float from;
    float to;
};

class CosineRampShape : public ::testing::TestWithParam<RampCase> {};

// The value traces half a cosine period from start to target over N frames and
// then rests exactly at the target.
TEST_P(CosineRampShape, FollowsHalfCosineAndRestsExactlyAtTarget) {
    const RampCase& c = GetParam();
    CosineRamp ramp;
    ramp.setLength(c.length);
    ramp.jumpTo(c.from);
    ramp.setTarget(c.to);
    // A limit of 2N + 10 lets an overrunning ramp show up as too many values instead of being cut
    // off at N.
    const std::vector<float> values = run(ramp, 2 * c.length + 10);
    const std::size_t n = c.length;

    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), c.to) << "a finished ramp rests exactly at its target";
    EXPECT_LE(values.size(), n + 1);
    // The single-precision phasor may end a long ramp a few frames early (at
    // most about 1 % of its length), never late.
    EXPECT_GE(values.size() + n / 100 + 1, n) << "ended too early";
    const float pi = 3.14159265358979f;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Frame k is expected at t = (k + 1) / N: for N = 8 going from 1 to 0, frame 3 gives t =
        // 0.5, and 1 - 0.5 × (1 - cos(pi/2)) = 0.5.
        const double t = std::min<double>(1.0, static_cast<double>(k + 1) / static_cast<double>(n));
        const double expected = c.from + (c.to - c.from) * 0.5 * (1.0 - std::cos(pi * t));
        ASSERT_NEAR(values[k], expected, 2e-4) << "frame " << k;
        if (k > 0) {
            if (c.to < c.from)
                ASSERT_LE(values[k], values[k - 1]) << "frame " << k;
            else
                ASSERT_GE(values[k], values[k - 1]) << "frame " << k;
        }
    }
    // Once the ramp rests, further ticks must not move it off the target.
    for (int i = 0; i < 100; ++i)
        ramp.tick();
    EXPECT_EQ(ramp.value, c.to);
}

INSTANTIATE_TEST_SUITE_P(Ramps, CosineRampShape,
                         ::testing::Values(RampCase{"gain_mute_4410", 4410, 1.0f, 0.0f},
                                           RampCase{"gain_unmute_4410", 4410, 0.0f, 1.0f},
                                           RampCase{"fade_in_100ms_at_48k", 4800, 0.0f, 1.0f},
                                           RampCase{"partial_range", 441, 0.25f, 0.75f},
                                           RampCase{"short", 8, 1.0f, 0.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CosineRamp, ZeroLengthJumpsOnTheFirstTick) {
    CosineRamp ramp;
    ramp.setLength(0);
    ramp.jumpTo(1.0f);
    ramp.setTarget(0.0f);
    EXPECT_EQ(ramp.value, 1.0f);
    ramp.tick();
    EXPECT_EQ(ramp.value, 0.0f);
    // Zero length must still leave step finite while the value jumps straight to the target.
    EXPECT_TRUE(std::isfinite(ramp.step.real()) && std::isfinite(ramp.step.imag()));
}

TEST(CosineRamp, SetLengthRestsAtZero) {
    CosineRamp ramp;
    ramp.jumpTo(0.7f);
    ramp.setLength(100);
    EXPECT_EQ(ramp.start, 0.0f);
    EXPECT_EQ(ramp.target, 0.0f);
    EXPECT_EQ(ramp.value, 0.0f);
    EXPECT_EQ(ramp.phasor, std::complex<float>(0.0f, 0.0f));
    // A length of 100 gives a step at the angle pi / 100.
    EXPECT_FLOAT_EQ(ramp.step.real(), std::cos(3.14159265f / 100.0f));
    EXPECT_FLOAT_EQ(ramp.step.imag(), std::sin(3.14159265f / 100.0f));
}

TEST(CosineRamp, SameTargetDoesNotRestartARunningRamp) {
    CosineRamp ramp;
    ramp.setLength(100);
    ramp.jumpTo(1.0f);
    ramp.setTarget(0.0f);
    for (int i = 0; i < 30; ++i)
        ramp.tick();
    const float reached = ramp.value;
    const std::complex<float> phasor = ramp.phasor;
    // Writing the target it already ramps to leaves start, value and phasor untouched, so the ramp
    // carries on from where it was.
    ramp.setTarget(0.0f);
    EXPECT_EQ(ramp.start, 1.0f);
    EXPECT_EQ(ramp.value, reached);
    EXPECT_EQ(ramp.phasor, phasor);
}

// A new target mid-ramp starts a fresh ramp of the full length from the value reached.
TEST(CosineRamp, NewTargetMidRampRestartsFromCurrentValue) {
    CosineRamp ramp;
    ramp.setLength(1000);
    ramp.jumpTo(1.0f);
    ramp.setTarget(0.0f);
    for (int i = 0; i < 500; ++i)
        ramp.tick();
    const float reached = ramp.value;
    // After 500 of 1000 frames, t = 0.5 and the mute from 1 is half done.
    EXPECT_NEAR(reached, 0.5f, 1e-3f);
    ramp.setTarget(1.0f);
    EXPECT_EQ(ramp.start, reached);
    // The restart puts start at the value reached and phasor at (0, -1).
    EXPECT_EQ(ramp.phasor, std::complex<float>(0.0f, -1.0f));
    const std::vector<float> values = run(ramp, 5000);
    // The restarted ramp takes the full 1000 frames, less the few the phasor may end early.
    EXPECT_GE(values.size(), 989u);
    EXPECT_LE(values.size(), 1001u);
    // values[499] is the midpoint of the new ramp: halfway from reached up to 1.
    EXPECT_NEAR(values[499], reached + (1.0f - reached) * 0.5f, 2e-3f);
    EXPECT_EQ(values.back(), 1.0f);
}

// With no setTarget after jumpTo, ten thousand ticks leave the value at 1 and the phasor at zero.
TEST(CosineRamp, RestingRampNeverMoves) {
    CosineRamp ramp;
    ramp.setLength(4410);
    ramp.jumpTo(1.0f);
    for (int i = 0; i < 10000; ++i)
        ramp.tick();
    EXPECT_EQ(ramp.value, 1.0f);
    EXPECT_EQ(ramp.phasor, std::complex<float>(0.0f, 0.0f));
}

}  // namespace
}  // namespace kelv::audio

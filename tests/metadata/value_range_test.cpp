/*
 * Tests itl::ValueRange, which keeps a sorted list of limits or allowed values and constrains an
 * input to it, together with the parameter ranges in stem_metadata::param. One table drives
 * constrain across continuous ranges, the discrete ratio list, reversed limits and an unknown
 * kind. Further tests check how the constructors sort and classify, that bad lists are rejected,
 * and that each parameter's default already lies in its range. narrowToFloat is checked for
 * saturation outside the float range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "metadata/StemParameters.h"
#include "metadata/ValueRange.h"

namespace {

using itl::ValueRange;
using itl::ValueRangeBase;
using itl::ValueRangeKind;
namespace param = stem_metadata::param;

constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The limits are given high first, and the constructor must sort them so clamping still works.
const ValueRange<float> reversedGain(12.0f, -12.0f, 0.0f);
// A range of a kind that is neither continuous nor discrete passes values through.
const ValueRangeBase<float> unknownKind({0.0f, 1.0f}, static_cast<ValueRangeKind>(0), 0.5f);

struct ConstrainCase {
    const char* name;
    const ValueRangeBase<float>* range;
    float input;
    float expected;  // NaN: expect NaN
};

// NaN goes to the lower limit on both continuous and discrete ranges. For the discrete ratio list,
// a value exactly at the midpoint between two entries rounds to the upper one: 1.75 lies halfway
// between 1.5 and 2 and yields 2, while 1.7 yields 1.5.
const ConstrainCase cases[] = {
    {"attack above max", &param::compressorAttackRange, 0.05f, 0.03f},
    {"attack below min", &param::compressorAttackRange, -1.0f, 0.0001f},
    {"attack NaN to lower limit", &param::compressorAttackRange, quietNaN, 0.0001f},
    {"attack +inf", &param::compressorAttackRange, infinity, 0.03f},
    {"attack -inf", &param::compressorAttackRange, -infinity, 0.0001f},
    {"attack inside", &param::compressorAttackRange, 0.01f, 0.01f},
    {"hp cutoff above", &param::compressorHPCutoffRange, 600.0f, 500.0f},
    {"hp cutoff below", &param::compressorHPCutoffRange, -5.0f, 0.0f},
    {"hp cutoff inside", &param::compressorHPCutoffRange, 300.0f, 300.0f},
    {"reversed limits clamp high", &reversedGain, 20.0f, 12.0f},
    {"reversed limits clamp low", &reversedGain, -20.0f, -12.0f},
    {"reversed limits NaN", &reversedGain, quietNaN, -12.0f},
    {"reversed limits inside", &reversedGain, 3.5f, 3.5f},
    {"ratio zero", &param::compressorRatioRange, 0.0f, 1.5f},
    {"ratio midpoint goes up", &param::compressorRatioRange, 1.75f, 2.0f},
    {"ratio below midpoint", &param::compressorRatioRange, 1.7f, 1.5f},
    {"ratio 2.5 midpoint", &param::compressorRatioRange, 2.5f, 3.0f},
    {"ratio 2.4", &param::compressorRatioRange, 2.4f, 2.0f},
    {"ratio 7.5 midpoint", &param::compressorRatioRange, 7.5f, 10.0f},
    {"ratio 7.4", &param::compressorRatioRange, 7.4f, 5.0f},
    {"ratio exact entry", &param::compressorRatioRange, 4.0f, 4.0f},
    {"ratio above last", &param::compressorRatioRange, 12.0f, 10.0f},
    {"ratio NaN", &param::compressorRatioRange, quietNaN, 1.5f},
    {"ratio -inf", &param::compressorRatioRange, -infinity, 1.5f},
    {"ratio +inf", &param::compressorRatioRange, infinity, 10.0f},
    {"unknown kind passes value", &unknownKind, 7.0f, 7.0f},
    {"unknown kind passes NaN", &unknownKind, quietNaN, quietNaN},
};

TEST(ValueRange, ConstrainTable) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float got = c.range->constrain(c.input);
        // NaN never compares equal, so an expected NaN is checked with isnan instead of EXPECT_EQ.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, c.expected);
    }
}

TEST(ValueRange, ConstructorsSortAndKeepDefaultUnconstrained) {
    EXPECT_EQ(reversedGain.values, (std::vector<float>{-12.0f, 12.0f}));
    EXPECT_EQ(reversedGain.rangeKind, ValueRangeKind::Continuous);
    EXPECT_FALSE(reversedGain.clampAlways);

    // A list plus a default makes a discrete range. The values come out sorted, and the default is
    // kept as given even though it lies outside the list.
    const ValueRange<float> discrete({5.0f, 1.0f, 3.0f}, 99.0f);
    EXPECT_EQ(discrete.values, (std::vector<float>{1.0f, 3.0f, 5.0f}));
    EXPECT_EQ(discrete.rangeKind, ValueRangeKind::Discrete);
    EXPECT_EQ(discrete.defaultValue, 99.0f);  // stored as given
}

TEST(ValueRange, EmptyOrNaNValueListIsRejected) {
    // An empty list and a NaN limit must both throw, since neither gives an order to clamp or snap
    // against.
    EXPECT_THROW(ValueRange<float>(std::vector<float>{}, 0.0f), std::invalid_argument);
    EXPECT_THROW(ValueRange<float>(quietNaN, 1.0f, 0.0f), std::invalid_argument);
}

TEST(ValueRange, EveryDefaultLiesInItsRange) {
    const itl::ValueRange<float>* ranges[] = {
        &param::compressorDryWetRange,    &param::compressorInputGainRange, &param::compressorOutputGainRange,
        &param::compressorThresholdRange, &param::compressorAttackRange,    &param::compressorReleaseRange,
        &param::compressorRatioRange,     &param::compressorHPCutoffRange,  &param::limiterThresholdRange,
        &param::limiterCeilingRange,      &param::limiterReleaseRange,
    };
    // Constraining a default must return it unchanged, which catches a range whose limits or list
    // were moved away from its default.
    for (const auto* range : ranges)
        EXPECT_EQ(range->constrain(range->defaultValue), range->defaultValue);
}

TEST(ValueRange, NarrowToFloatSaturatesBeyondFloatRange) {
    // Doubles too large for float saturate to the infinity of their sign, ordinary values round to
    // the nearest float, and NaN stays NaN.
    EXPECT_EQ(itl::narrowToFloat(1e300), infinity);
    EXPECT_EQ(itl::narrowToFloat(-1e300), -infinity);
    EXPECT_EQ(itl::narrowToFloat(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(itl::narrowToFloat(std::nan(""))));
}

}  // namespace

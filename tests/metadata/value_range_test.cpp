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

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const ValueRange<float> kReversedGain(12.0f, -12.0f, 0.0f);
// A range of a kind that is neither continuous nor discrete passes values through.
const ValueRangeBase<float> kUnknownKind({0.0f, 1.0f}, static_cast<ValueRangeKind>(0), 0.5f);

struct ConstrainCase {
    const char* name;
    const ValueRangeBase<float>* range;
    float input;
    float expected;  // NaN: expect NaN
};

const ConstrainCase kCases[] = {
    {"attack above max", &param::kCompressorAttackRange, 0.05f, 0.03f},
    {"attack below min", &param::kCompressorAttackRange, -1.0f, 0.0001f},
    {"attack NaN to lower limit", &param::kCompressorAttackRange, kNaN, 0.0001f},
    {"attack +inf", &param::kCompressorAttackRange, kInf, 0.03f},
    {"attack -inf", &param::kCompressorAttackRange, -kInf, 0.0001f},
    {"attack inside", &param::kCompressorAttackRange, 0.01f, 0.01f},
    {"hp cutoff above", &param::kCompressorHPCutoffRange, 600.0f, 500.0f},
    {"hp cutoff below", &param::kCompressorHPCutoffRange, -5.0f, 0.0f},
    {"hp cutoff inside", &param::kCompressorHPCutoffRange, 300.0f, 300.0f},
    {"reversed limits clamp high", &kReversedGain, 20.0f, 12.0f},
    {"reversed limits clamp low", &kReversedGain, -20.0f, -12.0f},
    {"reversed limits NaN", &kReversedGain, kNaN, -12.0f},
    {"reversed limits inside", &kReversedGain, 3.5f, 3.5f},
    {"ratio zero", &param::kCompressorRatioRange, 0.0f, 1.5f},
    {"ratio midpoint goes up", &param::kCompressorRatioRange, 1.75f, 2.0f},
    {"ratio below midpoint", &param::kCompressorRatioRange, 1.7f, 1.5f},
    {"ratio 2.5 midpoint", &param::kCompressorRatioRange, 2.5f, 3.0f},
    {"ratio 2.4", &param::kCompressorRatioRange, 2.4f, 2.0f},
    {"ratio 7.5 midpoint", &param::kCompressorRatioRange, 7.5f, 10.0f},
    {"ratio 7.4", &param::kCompressorRatioRange, 7.4f, 5.0f},
    {"ratio exact entry", &param::kCompressorRatioRange, 4.0f, 4.0f},
    {"ratio above last", &param::kCompressorRatioRange, 12.0f, 10.0f},
    {"ratio NaN", &param::kCompressorRatioRange, kNaN, 1.5f},
    {"ratio -inf", &param::kCompressorRatioRange, -kInf, 1.5f},
    {"ratio +inf", &param::kCompressorRatioRange, kInf, 10.0f},
    {"unknown kind passes value", &kUnknownKind, 7.0f, 7.0f},
    {"unknown kind passes NaN", &kUnknownKind, kNaN, kNaN},
};

TEST(ValueRange, ConstrainTable) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const float got = c.range->constrain(c.input);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, c.expected);
    }
}

TEST(ValueRange, ConstructorsSortAndKeepDefaultUnconstrained) {
    EXPECT_EQ(kReversedGain.values, (std::vector<float>{-12.0f, 12.0f}));
    EXPECT_EQ(kReversedGain.rangeKind, ValueRangeKind::Continuous);
    EXPECT_FALSE(kReversedGain.clampAlways);

    const ValueRange<float> discrete({5.0f, 1.0f, 3.0f}, 99.0f);
    EXPECT_EQ(discrete.values, (std::vector<float>{1.0f, 3.0f, 5.0f}));
    EXPECT_EQ(discrete.rangeKind, ValueRangeKind::Discrete);
    EXPECT_EQ(discrete.defaultValue, 99.0f);  // stored as given
}

TEST(ValueRange, EmptyOrNaNValueListIsRejected) {
    EXPECT_THROW(ValueRange<float>(std::vector<float>{}, 0.0f), std::invalid_argument);
    EXPECT_THROW(ValueRange<float>(kNaN, 1.0f, 0.0f), std::invalid_argument);
}

TEST(ValueRange, EveryDefaultLiesInItsRange) {
    const itl::ValueRange<float>* ranges[] = {
        &param::kCompressorDryWetRange,     &param::kCompressorInputGainRange,
        &param::kCompressorOutputGainRange, &param::kCompressorThresholdRange,
        &param::kCompressorAttackRange,     &param::kCompressorReleaseRange,
        &param::kCompressorRatioRange,      &param::kCompressorHPCutoffRange,
        &param::kLimiterThresholdRange,     &param::kLimiterCeilingRange,
        &param::kLimiterReleaseRange,
    };
    for (const auto* range : ranges)
        EXPECT_EQ(range->constrain(range->defaultValue), range->defaultValue);
}

TEST(ValueRange, NarrowToFloatSaturatesBeyondFloatRange) {
    EXPECT_EQ(itl::narrowToFloat(1e300), kInf);
    EXPECT_EQ(itl::narrowToFloat(-1e300), -kInf);
    EXPECT_EQ(itl::narrowToFloat(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(itl::narrowToFloat(std::nan(""))));
}

}  // namespace

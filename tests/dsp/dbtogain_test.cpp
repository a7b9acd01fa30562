// dB-to-gain table and lookup, and the compressor's start-up constants.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/DbToGain.h"

using KELV::DSP::dbToGain;
using KELV::DSP::dbToGainTable;
using KELV::DSP::dspConstants;

// Entry i holds 2^(i/60 − 20), so index 0 is 2^-20, 1200 is 1 and 2400 is 2^20. Each slope is the
// step to the next entry, and the last slope is 0, so a lookup past the top stays flat.
TEST(DbToGainTable, EntriesSpanTwoToTheMinusTwentyToTwoToTheTwenty) {
    EXPECT_EQ(dbToGainTable[0].value, 9.5367432e-7f);
    EXPECT_EQ(dbToGainTable[1200].value, 1.0f);
    EXPECT_EQ(dbToGainTable[2400].value, 1048576.0f);
    EXPECT_EQ(dbToGainTable[2400].slope, 0.0f);
    EXPECT_EQ(dbToGainTable[60].value, static_cast<float>(std::pow(2.0, 60 * 0.016666666666666666 - 20.0)));
    for (int i : {0, 1, 599, 1199, 1200, 2399})
        EXPECT_EQ(dbToGainTable[i].slope, dbToGainTable[i + 1].value - dbToGainTable[i].value) << i;
}

struct LookupCase {
    float dB;
    float expected;
    float tolerance;
};

TEST(DbToGain, ReferenceValues) {
    // One dB is 60 / (20·log10 2) ≈ 9.965784 entries, so a level lands at index dB × 9.965784 +
    // 1200. For example, +120.5 dB lands near 2400.9 and reads the flat top entry. -120.5 dB lands
    // near -0.88 and is extrapolated from entry 0: 9.537e-7 − 0.88 × 1.11e-8 ≈ 9.44e-7. -121 dB
    // lies further out and gives 0.
    const LookupCase cases[] = {
        {0.0f, 1.0f, 0.0f},
        {-6.0f, 0.50119287f, 2e-7f},
        {12.0f, 3.9811335f, 1e-6f},
        {-40.0f, 0.010000158f, 1e-9f},
        {-121.0f, 0.0f, 0.0f},
        {-120.5f, 9.44e-7f, 0.01e-7f},
        {120.5f, 1048576.0f, 0.0f},
        // The make-up gain of the compressor (+2.3455 dB), within 3 ulp.
        {2.3454f, 1.3100166f, 4e-7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dB);
        EXPECT_NEAR(dbToGain(c.dB), c.expected, c.tolerance);
    }
}

TEST(DbToGain, NonNumberAndFarOutsideGiveTheTableEnds) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(dbToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(dbToGain(-inf), 0.0f);
    EXPECT_EQ(dbToGain(-1.0e9f), 0.0f);
    EXPECT_EQ(dbToGain(inf), 1048576.0f);
    EXPECT_EQ(dbToGain(1.0e9f), 1048576.0f);
    // Just inside the upper end the interpolation still runs.
    EXPECT_LT(dbToGain(120.3f), 1048576.0f);
    // 120.3 dB lands near index 2398.9, between the last two entries, which is why the result is
    // still below 2^20.
    EXPECT_GT(dbToGain(120.3f), 1000000.0f);
}

TEST(DbToGain, InterpolatesLinearlyBetweenEntries) {
    // Half-way between entries 1200 and 1201.
    const float dB = 0.5f / 9.965784f;
    // This repeats the index formula and gives a = 1200.5, so the expected value is entry 1200
    // plus half its slope. EXPECT_EQ needs the lookup to round exactly as this expression does.
    const float a = dB * 9.965784f + 1200.0f;
    const float expected = dbToGainTable[1200].value + (a - 1200.0f) * dbToGainTable[1200].slope;
    EXPECT_EQ(dbToGain(dB), expected);
}

TEST(DspConstants, StartUpValues) {
    // detectorFloor is exactly 2^-24. maxAttack is only checked within 1e-8 of 0.03.
    EXPECT_EQ(dspConstants.detectorFloor, 5.9604645e-8f);
    EXPECT_FLOAT_EQ(dspConstants.minAttack, 1e-4f);
    EXPECT_NEAR(dspConstants.maxAttack, 0.03f, 1e-8f);
}

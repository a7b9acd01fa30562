// The inline logarithms and power of two must give exactly the C library's
// bits for every input: checked here on a few million inputs spread evenly
// over all 2^32 bit patterns (every sign, exponent and mantissa region), on
// runs of neighbours around the points where the algorithms switch, and on
// the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/FmaMath.h"
#include "gp/BitCast.h"

namespace M = KELV::DSP::FMAMATH;

namespace {

using KELV::GP::bitsOf;
using KELV::GP::floatOf;

// Bit patterns to check: a stride through the whole range, a few hundred
// neighbours of each special point, and the special values themselves.
std::vector<std::uint32_t> inputs() {
    std::vector<std::uint32_t> v;
    for (std::uint64_t u = 0; u < (1ull << 32); u += 1021)
        v.push_back(static_cast<std::uint32_t>(u));
    const float points[] = {1.0f,        0.5f,      2.0f,     0.0f,    std::numeric_limits<float>::min(),
                            128.0f,      -128.0f,   -150.0f,  -149.0f, -126.0f,
                            -32.0f,      -24.0f,    0x1p-24f, 1e-12f,  std::numeric_limits<float>::max(),
                            0.70703125f, 1.4140625f};
    for (float p : points) {
        for (float s : {1.0f, -1.0f}) {
            const std::uint32_t b = bitsOf(s * p);
            for (std::uint32_t d = 0; d < 300; ++d) {
                v.push_back(b + d);
                v.push_back(b - d);
            }
        }
    }
    for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::denorm_min(), -0.0f})
        v.push_back(bitsOf(x));
    v.push_back(0x7fa00000u);  // signalling NaN
    v.push_back(0xffc00001u);  // negative NaN with a payload
    while (v.size() % 8 != 0)
        v.push_back(0x3f800000u);
    return v;
}

struct Case {
    const char* name;
    float (*inline_)(float);
    float (*library)(float);
};

__attribute__((target("avx2,fma"))) float inlineLog2(float x) {
    return M::log2f(x);
}
__attribute__((target("avx2,fma"))) float inlineExp2(float x) {
    return M::exp2f(x);
}
__attribute__((target("avx2,fma"))) float inlineLog(float x) {
    return M::logf(x);
}
__attribute__((target("avx2,fma"))) float inlineLog10(float x) {
    return M::log10f(x);
}
float libraryLog2(float x) {
    return std::log2(x);
}
float libraryExp2(float x) {
    return std::exp2(x);
}
float libraryLog(float x) {
    return std::log(x);
}
float libraryLog10(float x) {
    return std::log10(x);
}

__attribute__((target("avx2,fma"))) void inlineLog10x8(const float* x, float* out) {
    M::log10f8(x, out);
}

class FmaMathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!M::usable())
            GTEST_SKIP() << "no FMA and AVX2: the stages call the C library";
    }
};

TEST_F(FmaMathTest, ScalarFunctionsGiveTheLibrarysBits) {
    const Case cases[] = {{"log2f", inlineLog2, libraryLog2},
                          {"exp2f", inlineExp2, libraryExp2},
                          {"logf", inlineLog, libraryLog},
                          {"log10f", inlineLog10, libraryLog10}};
    const std::vector<std::uint32_t> v = inputs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reported = 0;
        std::size_t wrong = 0;
        for (std::uint32_t b : v) {
            const float x = floatOf(b);
            const std::uint32_t got = bitsOf(c.inline_(x));
            const std::uint32_t want = bitsOf(c.library(x));
            if (got != want) {
                ++wrong;
                if (reported++ < 5)
                    ADD_FAILURE() << std::hex << "input 0x" << b << ": 0x" << got << " instead of 0x" << want;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(FmaMathTest, EightWideLog10GivesTheLibrarysBitsInEveryLane) {
    // Inputs in groups of eight, shuffled so that ordinary and special values
    // share groups (those take the lane-by-lane path).
    std::vector<std::uint32_t> v = inputs();
    for (std::size_t i = 0; i + 13 < v.size(); i += 13)
        std::swap(v[i], v[i + 13]);
    std::size_t wrong = 0;
    int reported = 0;
    for (std::size_t i = 0; i < v.size(); i += 8) {
        alignas(32) float x[8], out[8];
        for (std::size_t l = 0; l < 8; ++l)
            x[l] = floatOf(v[i + l]);
        inlineLog10x8(x, out);
        for (std::size_t l = 0; l < 8; ++l) {
            const std::uint32_t got = bitsOf(out[l]);
            const std::uint32_t want = bitsOf(std::log10(x[l]));
            if (got != want) {
                ++wrong;
                if (reported++ < 5)
                    ADD_FAILURE() << std::hex << "input 0x" << v[i + l] << " in lane " << l << ": 0x" << got
                                  << " instead of 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(FmaMathTest, EightWideLog10WritesInPlace) {
    alignas(32) float x[8] = {1.0f, 10.0f, 0.5f, 1e-12f, 3.0f, 1234.5f, 0x1p-126f, 7.0f};
    float want[8];
    for (int l = 0; l < 8; ++l)
        want[l] = std::log10(x[l]);
    inlineLog10x8(x, x);
    for (int l = 0; l < 8; ++l)
        EXPECT_EQ(bitsOf(x[l]), bitsOf(want[l])) << "lane " << l;
}

}  // namespace

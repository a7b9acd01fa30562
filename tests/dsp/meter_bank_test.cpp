// The four-lane meter banks must leave every meter exactly where its own
// per-sample process() would: same envelope, window sum, pending value, ring
// contents, write position and re-summation count, and the same reading,
// on the 256-bit path and on the baseline 128-bit one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/FmaMath.h"
#include "dsp/MeterBank.h"

using KELV::DSP::METER::PeakMeter;
using KELV::DSP::METER::RMSMeter;

namespace {

std::vector<float> lanesOfNoise(unsigned frames, unsigned seed) {
    // Four lanes are interleaved per frame. Frames whose index mod 300 is below 40 are 3× bursts;
    // the rest are 0.01× noise. White noise lies in [-0.5, 0.5).
    std::vector<float> x(4 * frames);
    for (unsigned i = 0; i < x.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float white = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        // Loud bursts and near-silence, so attack and release both act.
        x[i] = ((i / 4) % 300 < 40 ? 3.0f : 0.01f) * white;
    }
    return x;
}

void configure(RMSMeter<float, 1>& m, float rate, float window) {
    m.setSampleRate(rate);
    m.setAttack(0.05f);
    m.setRelease(0.2f);
    m.setWindow(window);
    m.setRange(-40.0f, 20.0f);
}

struct BankCase {
    const char* name;
    float windows[4];  // seconds; unequal windows give unequal reaches
    int skew;          // frames meter 3 is fed alone first: unequal write positions
    unsigned block;
    bool baseline = false;  // the 128-bit path a processor without AVX2 takes
};

class RmsBank : public ::testing::TestWithParam<BankCase> {
protected:
    // A baseline case forces the 128-bit path. TearDown restores the 256-bit path so later tests
    // are not affected.
    void SetUp() override { KELV::DSP::FMAMATH::useLibrary(GetParam().baseline); }
    void TearDown() override { KELV::DSP::FMAMATH::useLibrary(false); }
};

TEST_P(RmsBank, EndsEveryBlockInThePerSampleState) {
    const BankCase& c = GetParam();
    RMSMeter<float, 1> bank[4], reference[4];
    for (int k = 0; k < 4; ++k) {
        configure(bank[k], 8000.0f, c.windows[k]);
        configure(reference[k], 8000.0f, c.windows[k]);
        // A short re-summation period, so runs are cut by re-summations.
        bank[k].resumPeriod = reference[k].resumPeriod = 700 + 37 * k;
    }
    for (int j = 0; j < c.skew; ++j) {
        // Meter 3 gets `skew` extra frames, which puts its ring write position ahead of the other
        // three.
        bank[3].process(0.5f);
        reference[3].process(0.5f);
    }
    RMSMeter<float, 1>* const meters[4] = {&bank[0], &bank[1], &bank[2], &bank[3]};
    const unsigned frames = 5000;
    const std::vector<float> x = lanesOfNoise(frames, 99);
    for (unsigned done = 0; done < frames; done += c.block) {
        // The last block is shortened to the frames left; for example, 5000 frames in blocks of
        // 300 end with a block of 200.
        const unsigned n = std::min(c.block, frames - done);
        KELV::DSP::METER::processRmsMeters(meters, x.data() + 4 * done, n);
        for (unsigned i = done; i < done + n; ++i)
            for (unsigned k = 0; k < 4; ++k)
                reference[k].process(x[4 * i + k]);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            // Every field is compared with exact equality after each block. The bank must
            // reproduce the per-sample arithmetic bit for bit, not just closely.
            ASSERT_EQ(bank[k].sum, reference[k].sum);
            ASSERT_EQ(bank[k].pending, reference[k].pending);
            ASSERT_EQ(bank[k].follower.state, reference[k].follower.state);
            ASSERT_EQ(float(bank[k].level), float(reference[k].level));
            ASSERT_EQ(bank[k].resumCounter, reference[k].resumCounter);
            ASSERT_EQ(bank[k].ring.writeIndex(), reference[k].ring.writeIndex());
        }
    }
    // The ring contents are compared only at the end; the write positions were already checked
    // after every block.
    for (int k = 0; k < 4; ++k)
        for (std::uint32_t j = 0; j < bank[k].ring.size(); ++j)
            ASSERT_EQ(bank[k].ring.at(j), reference[k].ring.at(j)) << "meter " << k << " slot " << j;
}

const BankCase bankCases[] = {
    {"shared_window", {0.5f, 0.5f, 0.5f, 0.5f}, 0, 256},
    {"shared_window_one_frame_blocks", {0.1f, 0.1f, 0.1f, 0.1f}, 0, 1},
    {"unequal_windows", {0.5f, 0.01f, 0.0001f, 2.0f}, 0, 300},
    {"unequal_write_positions", {0.3f, 0.3f, 0.3f, 0.3f}, 5, 1000},
    {"shared_window_baseline", {0.5f, 0.5f, 0.5f, 0.5f}, 0, 256, true},
    {"shared_window_one_frame_blocks_baseline", {0.1f, 0.1f, 0.1f, 0.1f}, 0, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RmsBank, ::testing::ValuesIn(bankCases),
                         [](const ::testing::TestParamInfo<BankCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(PeakBank, EndsEveryBlockInThePerSampleState) {
    PeakMeter<float, 1> bank[4], reference[4];
    // The releases differ per meter, and only meter 1 has a nonzero attack, so each lane follows
    // differently.
    const float releases[4] = {1.5f, 0.2f, 0.0f, 3.0f};  // 0 s follows at once
    for (int k = 0; k < 4; ++k) {
        for (auto* m : {&bank[k], &reference[k]}) {
            m->setSampleRate(48000.0f);
            m->setAttack(k == 1 ? 0.01f : 0.0f);
            m->setRelease(releases[k]);
        }
    }
    PeakMeter<float, 1>* const meters[4] = {&bank[0], &bank[1], &bank[2], &bank[3]};
    const unsigned frames = 3000;
    const std::vector<float> x = lanesOfNoise(frames, 5);
    // Blocks are 128 frames; the final block is 3000 − 23 × 128 = 56 frames.
    for (unsigned done = 0; done < frames; done += 128) {
        const unsigned n = std::min(128u, frames - done);
        KELV::DSP::METER::processPeakMeters(meters, x.data() + 4 * done, n);
        for (unsigned i = done; i < done + n; ++i)
            for (unsigned k = 0; k < 4; ++k)
                reference[k].process(x[4 * i + k]);
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(bank[k].follower.state, reference[k].follower.state) << k;
            ASSERT_EQ(float(bank[k].value), float(reference[k].value)) << k;
        }
    }
}

}  // namespace

// The stages' block passes (the ones the chain runs, with their fast paths
// for steady parameters and the inline FMA logarithms) against the same
// stages run frame by frame through processSample(): every output, every
// per-frame gain, the state the next block starts from and every readout
// must agree to the bit, over signals that hit the limiter's look-ahead cap,
// silence, glides started mid-run, block lengths from one frame to beyond
// the work arrays, and both the FMA and the C library path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/FmaMath.h"
#include "dsp/HilbertLimiter.h"
#include "dsp/StemComp.h"
#include "gp/BitCast.h"

using KELV::DSP::HilbertLimiter;
using KELV::DSP::STEM::StemComp;

namespace {

using KELV::GP::bitsOf;

#define EXPECT_SAME_BITS(a, b) EXPECT_EQ(bitsOf(a), bitsOf(b)) << #a << " " << (a) << " vs " << (b)

// The RMS meters' running state, which the readings round away.
template <class Stage>
void expectSameRmsState(const Stage& a, const Stage& b) {
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("RMS meter " + std::to_string(k));
        EXPECT_EQ(a.rmsMeter(k).sum, b.rmsMeter(k).sum);
        EXPECT_EQ(a.rmsMeter(k).pending, b.rmsMeter(k).pending);
        EXPECT_EQ(a.rmsMeter(k).resumCounter, b.rmsMeter(k).resumCounter);
        EXPECT_EQ(a.rmsMeter(k).ring.writeIndex(), b.rmsMeter(k).ring.writeIndex());
    }
}

// Loud noise with transients well over full scale, a silent stretch and a
// quiet tail: drives the compressor and the limiter's cap, release and rescan.
std::vector<float> signal(unsigned seed, std::size_t frames) {
    std::vector<float> x(frames);
    float low = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float white = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        low = 0.99f * low + 0.1f * white;
        const float hit = (i % 4000) < 200 ? 4.0f : 1.0f;
        float v = (3.0f * low + white) * hit;
        if (i >= frames / 2 && i < frames / 2 + 3000)
            v = 0.0f;
        if (i >= frames - 2000)
            v *= 0.01f;
        x[i] = v;
    }
    return x;
}

struct PathCase {
    const char* name;
    unsigned block;
    bool glide;    // a parameter change mid-run on a started stage
    bool library;  // the C library path instead of the inline FMA one
    bool stemMode;
    float rate = 44100.0f;
    std::size_t frames = 44100;
    bool inPlace = false;   // the block pass writes over its input, as in the chain
    bool avx2Only = false;  // the AVX2 paths where the processor also has AVX-512
};

const PathCase pathCases[] = {
    {"Block256", 256, false, false, true},
    {"Block1", 1, false, false, true},
    {"Block7", 7, true, false, true},
    {"Block3000BeyondTheWorkArrays", 3000, false, false, true},
    {"Block256Glide", 256, true, false, true},
    {"Block256Library", 256, false, true, true},
    {"Block100GlideLibrary", 100, true, true, true},
    {"Standalone256", 256, true, false, false},
    // The level meters re-sum their windows every 3307500 frames (75 s at
    // 44.1 kHz): a block that holds a re-summation takes the meters' own path.
    {"Block256InPlace", 256, false, false, true, 44100.0f, 44100, true},
    {"Block2048PastTheMetersResummation", 2048, false, false, true, 44100.0f, 3310000},
    // Look-ahead windows of 96 frames in a ring of 128 (the window rescan
    // reads a run at the ring's end and one at its start) and of 128 frames,
    // the whole ring.
    {"Block256At132kHzWindowShorterThanRing", 256, false, false, true, 132300.0f, 88200},
    {"Block256At176kHzWindowIsTheRing", 256, false, false, true, 176400.0f, 88200},
    {"Block256Avx2", 256, false, false, true, 44100.0f, 44100, false, true},
    {"Block7GlideAvx2", 7, true, false, true, 44100.0f, 44100, false, true},
    {"Block256At96kHzAvx2", 256, false, false, true, 96000.0f, 44100, true, true},
};

class BlockPaths : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        KELV::DSP::FMAMATH::useLibrary(GetParam().library);
        KELV::DSP::FMAMATH::limitToAvx2(GetParam().avx2Only);
    }
    void TearDown() override {
        KELV::DSP::FMAMATH::useLibrary(false);
        KELV::DSP::FMAMATH::limitToAvx2(false);
    }
};

void setUpLimiter(HilbertLimiter& lim, bool stemMode, float rate) {
    lim.reset();
    lim.setStemMode(stemMode);
    lim.prepare(rate, 256);
    lim.setDrive(6.0f);
    lim.setCeiling(-0.35f);
    lim.setRelease(0.05f);
    lim.start();
}

TEST_P(BlockPaths, LimiterBlockPassMatchesFrameByFrame) {
    const PathCase& c = GetParam();
    HilbertLimiter block, frame;
    setUpLimiter(block, c.stemMode, c.rate);
    setUpLimiter(frame, c.stemMode, c.rate);
    const std::size_t frames = c.frames;
    std::vector<float> left = signal(11u, frames), right = signal(23u, frames);
    std::vector<float> outL(c.block), outR(c.block), gains(c.block);
    for (std::size_t done = 0; done < frames; done += c.block) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(c.block, frames - done));
        if (c.glide && done >= frames / 3 && done < frames / 3 + c.block) {
            block.setDrive(12.0f);
            frame.setDrive(12.0f);
        }
        block.controlUpdate();
        frame.controlUpdate();
        float* in[4] = {left.data() + done, right.data() + done, nullptr, nullptr};
        float* out[2] = {outL.data(), outR.data()};
        if (c.inPlace) {
            std::copy_n(in[0], n, outL.begin());
            std::copy_n(in[1], n, outR.begin());
            in[0] = outL.data();
            in[1] = outR.data();
        }
        block.processBlock(in, out, n, gains.data());
        for (unsigned i = 0; i < n; ++i) {
            float l = left[done + i], r = right[done + i], ol = 0.0f, orr = 0.0f;
            float* fin[4] = {&l, &r, nullptr, nullptr};
            float* fout[2] = {&ol, &orr};
            frame.processSample(fin, fout, 0);
            if (bitsOf(ol) != bitsOf(outL[i]) || bitsOf(orr) != bitsOf(outR[i]) ||
                bitsOf(frame.totalGain()) != bitsOf(gains[i])) {
                FAIL() << "frame " << done + i << ": output " << outL[i] << "/" << outR[i] << " gain "
                       << gains[i] << " instead of " << ol << "/" << orr << " gain " << frame.totalGain();
            }
        }
        SCOPED_TRACE("after frame " + std::to_string(done + n));
        EXPECT_SAME_BITS(block.totalGain(), frame.totalGain());
        EXPECT_SAME_BITS(block.reductionDb(), frame.reductionDb());
        for (unsigned p = 4; p <= 6; ++p)
            EXPECT_SAME_BITS(block.getParameter(p), frame.getParameter(p));
        EXPECT_SAME_BITS(block.gainReduction(), frame.gainReduction());
        EXPECT_SAME_BITS(block.inputPeak(), frame.inputPeak());
        EXPECT_SAME_BITS(block.inputRms(), frame.inputRms());
        EXPECT_SAME_BITS(block.outputPeak(), frame.outputPeak());
        EXPECT_SAME_BITS(block.outputRms(), frame.outputRms());
        EXPECT_SAME_BITS(block.glide().current[HilbertLimiter::DriveSlot],
                         frame.glide().current[HilbertLimiter::DriveSlot]);
        if (c.stemMode)
            expectSameRmsState(block, frame);
        if (HasFailure())
            return;
    }
}

void setUpCompressor(StemComp& comp, float rate) {
    comp.reset();
    comp.prepare(rate, 256);
    // A cleared glide holds every gain at zero: without these the stage
    // would pass silence, and the comparison would hold nothing.
    comp.setInputGain(3.0f);
    comp.setOutputGain(-2.0f);
    comp.setDryWet(70.0f);
    comp.setThreshold(-20.0f);
    comp.setAttack(0.003f);
    comp.setRelease(0.3f);
    comp.setRatio(4.0f);
    comp.setHighPassCutoff(120.0f);
    comp.start();
}

TEST_P(BlockPaths, CompressorBlockPassMatchesFrameByFrame) {
    const PathCase& c = GetParam();
    StemComp block, frame;
    setUpCompressor(block, c.rate);
    setUpCompressor(frame, c.rate);
    if (!c.stemMode) {
        // The compressor has one mode; run it without its side-chain filter here.
        block.setHighPassCutoff(0.0f);
        frame.setHighPassCutoff(0.0f);
    }
    const std::size_t frames = c.frames;
    std::vector<float> left = signal(5u, frames), right = signal(9u, frames);
    std::vector<float> outL(c.block), outR(c.block), factors(c.block);
    for (std::size_t done = 0; done < frames; done += c.block) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(c.block, frames - done));
        if (c.glide && done >= frames / 3 && done < frames / 3 + c.block) {
            for (StemComp* comp : {&block, &frame}) {
                comp->setThreshold(-30.0f);
                comp->setDryWet(40.0f);
                comp->setHighPassCutoff(200.0f);
            }
        }
        block.controlUpdate();
        frame.controlUpdate();
        float* in[2] = {left.data() + done, right.data() + done};
        float* out[2] = {outL.data(), outR.data()};
        if (c.inPlace) {
            std::copy_n(in[0], n, outL.begin());
            std::copy_n(in[1], n, outR.begin());
            in[0] = outL.data();
            in[1] = outR.data();
        }
        block.processBlock(in, out, n, factors.data());
        for (unsigned i = 0; i < n; ++i) {
            float l = left[done + i], r = right[done + i], ol = 0.0f, orr = 0.0f;
            float* fin[2] = {&l, &r};
            float* fout[2] = {&ol, &orr};
            frame.processSample(fin, fout, 0);
            if (bitsOf(ol) != bitsOf(outL[i]) || bitsOf(orr) != bitsOf(outR[i]) ||
                bitsOf(frame.gainFactor()) != bitsOf(factors[i])) {
                FAIL() << "frame " << done + i << ": output " << outL[i] << "/" << outR[i] << " factor "
                       << factors[i] << " instead of " << ol << "/" << orr << " factor "
                       << frame.gainFactor();
            }
        }
        SCOPED_TRACE("after frame " + std::to_string(done + n));
        const StemComp::GainComputer& a = block.gainComputer();
        const StemComp::GainComputer& b = frame.gainComputer();
        EXPECT_SAME_BITS(a.detector, b.detector);
        EXPECT_SAME_BITS(a.gain, b.gain);
        EXPECT_SAME_BITS(a.reduction, b.reduction);
        EXPECT_SAME_BITS(a.follower.state, b.follower.state);
        EXPECT_EQ(block.highPass(0).biquad.s1, frame.highPass(0).biquad.s1);
        EXPECT_EQ(block.highPass(1).biquad.s2, frame.highPass(1).biquad.s2);
        EXPECT_SAME_BITS(block.gainReduction(), frame.gainReduction());
        EXPECT_SAME_BITS(block.inputPeak(), frame.inputPeak());
        EXPECT_SAME_BITS(block.inputRms(), frame.inputRms());
        EXPECT_SAME_BITS(block.outputPeak(), frame.outputPeak());
        EXPECT_SAME_BITS(block.outputRms(), frame.outputRms());
        EXPECT_SAME_BITS(block.dryWet(), frame.dryWet());
        expectSameRmsState(block, frame);
        if (HasFailure())
            return;
    }
}

// The block pass skips the logarithm for side-chain levels safely under the
// threshold; levels swept slowly across the threshold, over a band a few
// times wider than that margin, must give the same bits as frame by frame at
// every ratio (each has its own threshold offset).
TEST(BlockPathsThreshold, CompressorLevelsSweptAcrossTheThresholdMatchFrameByFrame) {
    for (const float ratio : StemComp::ratios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        StemComp block, frame;
        for (StemComp* comp : {&block, &frame}) {
            comp->reset();
            comp->prepare(44100.0f, 256);
            comp->setInputGain(0.0f);
            comp->setOutputGain(0.0f);
            comp->setDryWet(100.0f);
            comp->setThreshold(-18.0f);
            comp->setAttack(0.003f);
            comp->setRelease(0.1f);
            comp->setRatio(ratio);
            comp->setHighPassCutoff(0.0f);
            comp->start();
        }
        // The input level at which the detector meets the threshold (the gain
        // is 1 below it): 128 x 2^(32 thresholdLog).
        const double atThreshold = 128.0 * std::exp2(32.0 * block.gainComputer().thresholdLog);
        const std::size_t frames = 32768;
        std::vector<float> level(frames);
        for (std::size_t i = 0; i < frames; ++i)
            level[i] =
                static_cast<float>(atThreshold * std::exp2(0.04 * (static_cast<double>(i) / frames - 0.5)));
        std::vector<float> outL(256), outR(256), factors(256);
        for (std::size_t done = 0; done < frames; done += 256) {
            block.controlUpdate();
            frame.controlUpdate();
            float* in[2] = {level.data() + done, level.data() + done};
            float* out[2] = {outL.data(), outR.data()};
            block.processBlock(in, out, 256, factors.data());
            for (unsigned i = 0; i < 256; ++i) {
                float l = level[done + i], r = l, ol = 0.0f, orr = 0.0f;
                float* fin[2] = {&l, &r};
                float* fout[2] = {&ol, &orr};
                frame.processSample(fin, fout, 0);
                ASSERT_EQ(bitsOf(frame.gainFactor()), bitsOf(factors[i])) << "frame " << done + i;
                ASSERT_EQ(bitsOf(ol), bitsOf(outL[i])) << "frame " << done + i;
            }
            EXPECT_SAME_BITS(block.gainComputer().follower.state, frame.gainComputer().follower.state);
            EXPECT_SAME_BITS(block.gainComputer().detector, frame.gainComputer().detector);
        }
        // The sweep did cross the threshold: the stage ends up reducing.
        EXPECT_LT(block.gainComputer().gain, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockPaths, ::testing::ValuesIn(pathCases),
                         [](const ::testing::TestParamInfo<PathCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace

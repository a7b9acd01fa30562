// Bit-exact fingerprints of the mastering DSP: the chain's output and its ten
// meter readouts (plus the dB readbacks) hashed over many configurations, and
// the two stages run on their own. The expected hashes were recorded from the
// straightforward per-sample implementation; any rewrite for speed must keep
// every output bit and every readout bit, so a changed hash is a regression
// even when the audio "sounds the same".
#include <gtest/gtest.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/HilbertLimiter.h"
#include "dsp/StemComp.h"
#include "dsp/StemMasterChain.h"

using KELV::DSP::HilbertLimiter;
using KELV::DSP::STEM::StemComp;
using KELV::DSP::STEM::StemMasterChain;

namespace {

// FNV-1a over the bit patterns of floats.
class Fingerprint {
public:
    // Each float's four bytes enter the hash lowest byte first. memcpy reads the bit pattern, so
    // -0, NaN payloads and infinities are hashed by their exact bits.
    void add(float x) {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            hash_ ^= (bits >> (8 * b)) & 0xffu;
            hash_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// makeSignal produces each kind deterministically.
enum class Source { Noise, LoudSine, QuietSine, Silence, Bursts, Corrupt };

struct Stereo {
    std::vector<float> left, right;
};

// Mix-like noise peaking above full scale, sines, silence, loud bursts
// between silences, and noise with NaN and infinities sprinkled in.
Stereo makeSignal(Source source, float rate, std::size_t frames) {
    // Both channels start at zero, which is all that Silence leaves.
    Stereo s{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    // A fixed seed gives every run the same signal, which the recorded hashes depend on.
    unsigned seed = 777u;
    float low = 0.0f;
    const double twoPi = 6.283185307179586;
    for (std::size_t i = 0; i < frames; ++i) {
        // Two linear congruential steps per frame give separate uniform values a and b in [-0.5,
        // 0.5) for the two channels.
        seed = seed * 1664525u + 1013904223u;
        const float a = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        seed = seed * 1664525u + 1013904223u;
        const float b = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        // A one-pole low-pass of a gives a slowly moving component shared by both channels.
        low = 0.995f * low + 0.05f * a;
        // The swell scales the noise between 0.4 and 1.0, and hit lifts the first 300 frames of
        // every 11025 by 1.5.
        const float swell = 0.7f + 0.3f * std::sin(static_cast<float>(i) * 2.0e-4f);
        const float hit = (i % 11025) < 300 ? 1.5f : 1.0f;
        const float noiseL = (2.0f * low + 0.6f * a) * swell * hit * 2.0f;
        const float noiseR = (2.0f * low + 0.6f * b) * swell * hit * 2.0f;
        // Time is kept in seconds as a double, so the sines keep their phase over the whole run.
        const double t = static_cast<double>(i) / rate;
        switch (source) {
            case Source::Noise:
                s.left[i] = noiseL;
                s.right[i] = noiseR;
                break;
            case Source::LoudSine:
                s.left[i] = static_cast<float>(1.6 * std::sin(twoPi * 997.0 * t));
                s.right[i] = static_cast<float>(1.2 * std::sin(twoPi * 61.0 * t));
                break;
            case Source::QuietSine:
                s.left[i] = static_cast<float>(0.05 * std::sin(twoPi * 3001.0 * t));
                s.right[i] = static_cast<float>(0.02 * std::sin(twoPi * 440.0 * t + 1.0));
                break;
            case Source::Silence:
                break;
            case Source::Bursts: {
                // Bursts are on for the middle third of every 21000 frames: frames 7000 to 13999,
                // 28000 to 34999, and so on.
                const bool on = (i / 7000) % 3 == 1;
                s.left[i] = on ? 4.0f * a : 0.0f;
                s.right[i] = on ? 3.0f * b : 0.0f;
                break;
            }
            case Source::Corrupt:
                s.left[i] = noiseL;
                s.right[i] = noiseR;
                // NaN and the two infinities land on sparse, differently spaced frames, so they
                // hit the two channels at unrelated times.
                if (i % 5003 == 17)
                    s.left[i] = std::numeric_limits<float>::quiet_NaN();
                if (i % 7919 == 3)
                    s.right[i] = std::numeric_limits<float>::infinity();
                if (i % 9001 == 5)
                    s.left[i] = -std::numeric_limits<float>::infinity();
                break;
        }
    }
    return s;
}

enum class Stages { Both, CompressorOnly, LimiterOnly, Off };
// Default: threshold 0, preset 0. Heavy/Light: two fixed parameter sets.
// Glide: started, parameters and switches changed while running.
enum class Setting { Preset0, Preset1, Preset2, Heavy, Light, Glide };

// One chain configuration and the fingerprint its run must produce.
struct ChainCase {
    const char* name;
    Stages stages;
    Setting setting;
    float rate;
    Source source;
    unsigned block;
    bool flushToZero;
    std::uint64_t expected;
};

class FlushToZero {
public:
    // Saves MXCSR and, when asked, sets flush-to-zero and denormals-are-zero. The destructor
    // restores the saved word, so later tests run in the mode they started in.
    explicit FlushToZero(bool on) : saved_(_mm_getcsr()) {
        if (on)
            _mm_setcsr(saved_ | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
    }
    ~FlushToZero() { _mm_setcsr(saved_); }

private:
    unsigned saved_;
};

// Glide starts from preset 0, like Preset0. Heavy pushes settings to extremes: ratio 10, attack
// 0.0001 s, release 1.6 s and the side-chain high-pass off. Light combines mild compression with
// large gain changes on both sides.
void applySetting(StemMasterChain& chain, Setting setting) {
    switch (setting) {
        case Setting::Preset0:
        case Setting::Glide:
            chain.setPreset(0);
            break;
        case Setting::Preset1:
            chain.setPreset(1);
            break;
        case Setting::Preset2:
            chain.setPreset(2);
            break;
        case Setting::Heavy:
            chain.setPreset(2);
            chain.setThreshold(-30.0f);
            chain.setRatio(10.0f);
            chain.setAttack(0.0001f);
            chain.setRelease(1.6f);
            chain.setHighPassCutoff(0.0f);
            chain.setDryWet(100.0f);
            chain.setInputGain(6.0f);
            chain.setOutputGain(-3.0f);
            chain.setLimiterThreshold(-30.0f);
            chain.setLimiterCeiling(-0.001f);
            chain.setLimiterRelease(0.001f);
            break;
        case Setting::Light:
            chain.setPreset(1);
            chain.setThreshold(-6.0f);
            chain.setRatio(1.5f);
            chain.setDryWet(20.0f);
            chain.setInputGain(-12.0f);
            chain.setOutputGain(12.0f);
            chain.setHighPassCutoff(500.0f);
            chain.setLimiterThreshold(-3.0f);
            chain.setLimiterCeiling(-6.0f);
            chain.setLimiterRelease(0.3f);
            break;
    }
}

// The changes of the glide setting at block `index` of the run.
void glideStep(StemMasterChain& chain, int index, int blocks) {
    // Changes land at one, two and three fifths of the run, three blocks after two fifths, and at
    // four fifths. Each falls before that block's control update.
    if (index == blocks / 5) {
        chain.setThreshold(-24.0f);
        chain.setDryWet(80.0f);
        chain.setInputGain(9.0f);
        chain.setAttack(0.02f);
        chain.setRelease(0.8f);
        chain.setHighPassCutoff(120.0f);
        chain.setLimiterThreshold(-12.0f);
        chain.setLimiterCeiling(-2.0f);
    } else if (index == 2 * blocks / 5) {
        // The limiter is off from here until three blocks later, when the compressor goes off
        // until three fifths.
        chain.setLimiterEnabled(false);
        chain.setOutputGain(-6.0f);
        chain.setRatio(4.0f);
    } else if (index == 2 * blocks / 5 + 3) {
        chain.setLimiterEnabled(true);
        chain.setCompressorEnabled(false);
    } else if (index == 3 * blocks / 5) {
        chain.setCompressorEnabled(true);
        chain.setPreset(2);
        // 10 Hz is below the 20 Hz limit, so the side-chain high-pass turns off.
        chain.setHighPassCutoff(10.0f);
    } else if (index == 4 * blocks / 5) {
        // Raw chain parameter indices with normalised values.
        chain.setParameter(24, 0.5f);
        chain.setParameter(14, 0.2f);
        chain.setParameter(16, 0.9f);
        chain.setParameter(15, 0.4f);
    }
}

std::uint64_t runChain(const ChainCase& c) {
    // The floating-point mode is set before the chain exists and restored when runChain returns.
    FlushToZero ftz(c.flushToZero);
    auto chain = std::make_unique<StemMasterChain>();
    // Setup runs reset, then prepare at the case's rate, then the base settings shared by all
    // cases.
    chain->reset();
    chain->setLimiterEnabled(false);
    chain->prepare(c.rate, 256);
    chain->setCompressorEnabled(true);
    chain->setLimiterEnabled(true);
    chain->setDryWet(50.0f);
    chain->setInputGain(0.0f);
    chain->setOutputGain(0.0f);
    chain->setThreshold(0.0f);
    applySetting(*chain, c.setting);
    // Only the glide setting starts the chain; the others stay stopped, so every setter takes
    // effect at once.
    if (c.setting == Setting::Glide)
        chain->start();
    // The stage switches come after the settings, so a stage switched off has still received them.
    chain->setCompressorEnabled(c.stages == Stages::Both || c.stages == Stages::CompressorOnly);
    chain->setLimiterEnabled(c.stages == Stages::Both || c.stages == Stages::LimiterOnly);

    // A little over a second: the limiter's smoother restarts once per second.
    const auto frames = static_cast<std::size_t>(c.rate * 1.25f);
    Stereo s = makeSignal(c.source, c.rate, frames);
    // Blocks are rounded up: 55125 frames at 44.1 kHz in 256-frame blocks give 216 blocks, the
    // last holding 85 frames.
    const int blocks = static_cast<int>((frames + c.block - 1) / c.block);
    Fingerprint print;
    int index = 0;
    for (std::size_t done = 0; done < frames; done += c.block, ++index) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(c.block, frames - done));
        if (c.setting == Setting::Glide)
            glideStep(*chain, index, blocks);
        // One control update per block, before processing, so glides advance once per block
        // whatever its size.
        chain->controlUpdate();
        float* io[2] = {s.left.data() + done, s.right.data() + done};
        // Processing runs in place, so io then holds the output that is hashed.
        chain->process(io, io, n);
        for (unsigned i = 0; i < n; ++i) {
            print.add(io[0][i]);
            print.add(io[1][i]);
        }
        // All ten meter readouts are hashed after every block, so their timing counts as well as
        // their final values.
        for (float r :
             {chain->compressorGainReduction(), chain->compressorInputPeak(), chain->compressorInputRms(),
              chain->compressorOutputPeak(), chain->compressorOutputRms(), chain->limiterGainReduction(),
              chain->limiterInputPeak(), chain->limiterInputRms(), chain->limiterOutputPeak(),
              chain->limiterOutputRms()})
            print.add(r);
        // The parameter readbacks at these indices are also hashed after each block.
        for (unsigned p : {8u, 9u, 10u, 11u, 12u, 18u, 19u, 20u, 21u, 22u})
            print.add(chain->getParameter(p));
    }
    return print.value();
}

// clang-format off
const ChainCase chainCases[] = {
    {"both_noise_44k_256", Stages::Both, Setting::Preset0, 44100.0f, Source::Noise, 256, false, 0x6944f93d22fbc7ddull},
    {"both_noise_44k_1", Stages::Both, Setting::Preset0, 44100.0f, Source::Noise, 1, false, 0x50671f40df526ffaull},
    {"both_noise_44k_64", Stages::Both, Setting::Preset0, 44100.0f, Source::Noise, 64, false, 0x4c726a4d93a5f3dfull},
    {"both_noise_44k_1000", Stages::Both, Setting::Preset0, 44100.0f, Source::Noise, 1000, false, 0x6af5bba3d4032d59ull},
    {"both_noise_44k_4096", Stages::Both, Setting::Preset0, 44100.0f, Source::Noise, 4096, false, 0xba39ddc1634045dbull},
    {"comp_noise_44k_256", Stages::CompressorOnly, Setting::Preset0, 44100.0f, Source::Noise, 256, false, 0xd4045bd7e28800c5ull},
    {"lim_noise_44k_256", Stages::LimiterOnly, Setting::Preset0, 44100.0f, Source::Noise, 256, false, 0xf34112975cd0e439ull},
    {"off_noise_44k_256", Stages::Off, Setting::Preset0, 44100.0f, Source::Noise, 256, false, 0xc2c534adc11f7498ull},
    {"both_noise_48k_256", Stages::Both, Setting::Preset0, 48000.0f, Source::Noise, 256, false, 0xfe67b8f65d67de24ull},
    {"both_noise_96k_256", Stages::Both, Setting::Preset0, 96000.0f, Source::Noise, 256, false, 0xfac22fb16d15d630ull},
    {"both_heavy_noise_44k_64", Stages::Both, Setting::Heavy, 44100.0f, Source::Noise, 64, false, 0x498b11cc73c0c848ull},
    {"both_light_noise_48k_1000", Stages::Both, Setting::Light, 48000.0f, Source::Noise, 1000, false, 0xc0a774abc30b8188ull},
    {"both_preset1_sine_96k_256", Stages::Both, Setting::Preset1, 96000.0f, Source::LoudSine, 256, false, 0x90775f675ec52b1dull},
    {"both_preset2_sine_44k_4096", Stages::Both, Setting::Preset2, 44100.0f, Source::LoudSine, 4096, false, 0x32e0e384e31c9248ull},
    {"both_quiet_sine_48k_64", Stages::Both, Setting::Preset0, 48000.0f, Source::QuietSine, 64, false, 0xeb4f847d88b4ffbull},
    {"both_silence_44k_256", Stages::Both, Setting::Preset0, 44100.0f, Source::Silence, 256, false, 0xdb0a7e6dd4431d45ull},
    {"comp_heavy_sine_96k_1", Stages::CompressorOnly, Setting::Heavy, 96000.0f, Source::LoudSine, 1, false, 0x634a972ff0002c12ull},
    {"lim_light_bursts_48k_64", Stages::LimiterOnly, Setting::Light, 48000.0f, Source::Bursts, 64, false, 0xd73db95841e60677ull},
    {"lim_heavy_silence_44k_1000", Stages::LimiterOnly, Setting::Heavy, 44100.0f, Source::Silence, 1000, false, 0xc61973ff62712545ull},
    {"comp_preset1_bursts_48k_4096", Stages::CompressorOnly, Setting::Preset1, 48000.0f, Source::Bursts, 4096, false, 0xf270791cdaf40377ull},
    {"off_light_sine_96k_1", Stages::Off, Setting::Light, 96000.0f, Source::LoudSine, 1, false, 0x9d8c37e059f0208eull},
    {"both_glide_noise_44k_256", Stages::Both, Setting::Glide, 44100.0f, Source::Noise, 256, false, 0x44b03cecd91f74cull},
    {"both_glide_bursts_96k_1000", Stages::Both, Setting::Glide, 96000.0f, Source::Bursts, 1000, false, 0xfb39e3286dd25953ull},
    {"both_glide_sine_48k_64", Stages::Both, Setting::Glide, 48000.0f, Source::QuietSine, 64, true, 0x375ca8722e375a14ull},
    {"both_heavy_corrupt_44k_256", Stages::Both, Setting::Heavy, 44100.0f, Source::Corrupt, 256, false, 0x76fc0de9e5c238dfull},
    {"both_noise_44k_256_ftz", Stages::Both, Setting::Preset0, 44100.0f, Source::Noise, 256, true, 0x6944f93d22fbc7ddull},
    {"both_heavy_bursts_44k_256_ftz", Stages::Both, Setting::Heavy, 44100.0f, Source::Bursts, 256, true, 0x46494b6a41d5e66dull},
    {"lim_preset2_noise_96k_4096_ftz", Stages::LimiterOnly, Setting::Preset2, 96000.0f, Source::Noise, 4096, true, 0x7e73c2900de254b1ull},
};
// clang-format on

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class ChainBits : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainBits, OutputAndReadoutsKeepEveryBit) {
    const ChainCase& c = GetParam();
    const std::uint64_t actual = runChain(c);
    // On a mismatch the actual hash is printed in hex to compare with the recorded one.
    EXPECT_EQ(actual, c.expected) << c.name << ": 0x" << std::hex << actual;
}

// Each case's name becomes the test name, so names must stay unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Configurations, ChainBits, ::testing::ValuesIn(chainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& param) {
                             return std::string(param.param.name);
                         });

// The limiter on its own, in the mode it has after construction (long
// look-ahead, simple level followers) and with an external side chain.
struct LimiterCase {
    const char* name;
    bool stemMode;
    bool sideChain;
    float rate;
    Source source;
    std::uint64_t expected;
};

const LimiterCase limiterCases[] = {
    {"standalone_noise_44k", false, false, 44100.0f, Source::Noise, 0x18c86b1d77950254ull},
    {"standalone_sidechain_48k", false, true, 48000.0f, Source::Bursts, 0x2df43bba51358dd4ull},
    {"stem_noise_96k", true, false, 96000.0f, Source::Noise, 0x53862371996b7dbaull},
    {"stem_sidechain_44k", true, true, 44100.0f, Source::LoudSine, 0x55776e31f225a4abull},
};

void PrintTo(const LimiterCase& c, std::ostream* os) {
    *os << c.name;
}

class LimiterBits : public ::testing::TestWithParam<LimiterCase> {};

// The limiter runs alone with 256-frame blocks and four inputs: the stereo signal and, as side
// chain, a stereo Noise signal.
TEST_P(LimiterBits, OutputGainAndReadoutsKeepEveryBit) {
    const LimiterCase& c = GetParam();
    HilbertLimiter limiter;
    limiter.reset();
    limiter.setStemMode(c.stemMode);
    limiter.prepare(c.rate, 256);
    limiter.setParameter(0, 0.7f);
    limiter.setParameter(1, 0.05f);
    limiter.setParameter(2, 0.95f);
    // Parameter 3 is set to 1 for side-chain cases and 0 otherwise.
    limiter.setParameter(3, c.sideChain ? 1.0f : 0.0f);
    // Started, so later parameter changes glide.
    limiter.start();
    // One second of frames.
    const auto frames = static_cast<std::size_t>(c.rate);
    Stereo s = makeSignal(c.source, c.rate, frames);
    Stereo side = makeSignal(Source::Noise, c.rate, frames);
    // The output goes to separate buffers; the input arrays are not written.
    std::vector<float> outL(256), outR(256);
    Fingerprint print;
    for (std::size_t done = 0; done < frames; done += 256) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(256, frames - done));
        if (done == frames / 2)
            limiter.setParameter(0, 0.4f);  // glides
        limiter.controlUpdate();
        float* in[4] = {s.left.data() + done, s.right.data() + done, side.left.data() + done,
                        side.right.data() + done};
        float* out[2] = {outL.data(), outR.data()};
        limiter.process(in, out, n);
        for (unsigned i = 0; i < n; ++i) {
            print.add(outL[i]);
            print.add(outR[i]);
        }
        print.add(limiter.totalGain());
        print.add(limiter.reductionDb());
        // The readbacks at indices 4 to 6 are hashed with the gains and meters each block.
        for (unsigned p : {4u, 5u, 6u})
            print.add(limiter.getParameter(p));
        for (float r : {limiter.gainReduction(), limiter.inputPeak(), limiter.inputRms(),
                        limiter.outputPeak(), limiter.outputRms()})
            print.add(r);
    }
    EXPECT_EQ(print.value(), c.expected) << c.name << ": 0x" << std::hex << print.value();
}

INSTANTIATE_TEST_SUITE_P(Configurations, LimiterBits, ::testing::ValuesIn(limiterCases),
                         [](const ::testing::TestParamInfo<LimiterCase>& param) {
                             return std::string(param.param.name);
                         });

// The compressor on its own, its gliding parameters included.
TEST(CompressorBits, OutputFactorAndReadoutsKeepEveryBit) {
    // The compressor runs alone at 48 kHz with 64-frame blocks; 48000 frames make exactly 750
    // blocks.
    StemComp comp;
    comp.reset();
    comp.prepare(48000.0f, 64);
    comp.setThreshold(-18.0f);
    comp.setRatio(5.0f);
    comp.setDryWet(70.0f);
    comp.start();
    const std::size_t frames = 48000;
    Stereo s = makeSignal(Source::Noise, 48000.0f, frames);
    Fingerprint print;
    for (std::size_t done = 0; done < frames; done += 64) {
        // After 100 blocks (frame 6400), input gain, attack, release and cutoff change on the
        // started stage, which then glides toward them.
        if (done == 64 * 100) {
            comp.setParameter(0, 0.8f);
            comp.setParameter(4, 0.3f);
            comp.setParameter(5, 0.6f);
            comp.setParameter(7, 0.1f);
        }
        comp.controlUpdate();
        float* io[2] = {s.left.data() + done, s.right.data() + done};
        comp.process(io, io, 64);
        for (std::size_t i = 0; i < 64; ++i) {
            print.add(io[0][i]);
            print.add(io[1][i]);
        }
        // The combined gain factor is hashed as well as the audio.
        print.add(comp.gainFactor());
        for (float r :
             {comp.gainReduction(), comp.inputPeak(), comp.inputRms(), comp.outputPeak(), comp.outputRms()})
            print.add(r);
    }
    EXPECT_EQ(print.value(), 0x7f033234f226fce5ull) << "0x" << std::hex << print.value();
}

}  // namespace

namespace {

// The compressor computes 2^x for x in -32..0 with exp2f instead of powf(2, x)
// because the two agree bit for bit there with this C library (checked for all
// 1.1e9 floats in the range, flush-to-zero on and off). This samples the range
// densely, tiny and denormal exponents included, so a C library whose two
// functions part ways fails here rather than in a changed fingerprint.
float (*volatile powerOf)(float, float) = std::pow;
// Calling through volatile function pointers keeps the compiler from evaluating or replacing the
// calls, so the C library's functions actually run. The assignments pick the float overloads.
float (*volatile exponentialTwo)(float) = std::exp2;

TEST(CompressorBits, ExpTwoMatchesPowerOfTwoForEveryGainExponent) {
    const float lowest = -32.0f;
    std::uint32_t last;
    // For negative floats a larger bit pattern means a larger magnitude, so counting from
    // 0x80000000 (-0) up to the pattern of -32 walks the whole range, denormals first.
    std::memcpy(&last, &lowest, sizeof last);
    for (bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flush-to-zero" : "denormals kept");
        FlushToZero ftz(flush);
        int differences = 0;
        // The counter is 64-bit, so it cannot wrap. Every 997th pattern is checked.
        for (std::uint64_t bits = 0x80000000u; bits <= last; bits += 997) {
            const auto b = static_cast<std::uint32_t>(bits);
            float x;
            std::memcpy(&x, &b, sizeof x);
            const float viaPow = powerOf(2.0f, x);
            const float viaExp2 = exponentialTwo(x);
            // memcmp compares bits, so a difference in NaN payload or sign of zero also counts.
            // Only the first three differences are reported, but every one is counted.
            if (std::memcmp(&viaPow, &viaExp2, sizeof viaPow) != 0 && ++differences <= 3)
                ADD_FAILURE() << "2^" << x << ": powf " << viaPow << ", exp2f " << viaExp2;
        }
        EXPECT_EQ(differences, 0);
    }
}

}  // namespace

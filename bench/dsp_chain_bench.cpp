// Throughput of the stem master chain: ns per stereo frame at 44.1 kHz in
// 256-frame blocks (the engine's device block), with flush-to-zero and
// denormals-are-zero on as on the engine's audio thread. Variants: both
// stages, compressor only, limiter only, both off; music-like noise and
// silence. Report the median of repetitions:
//   dsp_chain_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/StemMasterChain.h"
#include "engine/ScopedFlushDenormals.h"

// Reference pairs loaded through LADSPA, used only here: Debian's
// lsp-plugins-ladspa compressor + limiter and swh-plugins' SC4 + fast
// look-ahead limiter, set up like the chain's preset 0.
#if __has_include(<ladspa.h>)
#include <dlfcn.h>
#include <ladspa.h>
// Defined only when the LADSPA header is found; the plug-in wrapper and its benchmark below
// compile only then, and without the header chainBench runs alone.
#define MORVANE_HAVE_LADSPA 1
#endif

namespace {

using KELV::DSP::STEM::StemMasterChain;

// Frames per process call and per benchmark iteration.
constexpr unsigned blockFrames = 256;
// With 256-frame blocks the 176400 frames hold 689 whole blocks; the last 16 frames are never
// played, because the read position wraps before a block would run past the end.
constexpr size_t signalFrames = 44100 * 4;

using FlushToZero = kelv::audio::ScopedFlushDenormals;

// Four seconds of stereo noise shaped like a mix: a loud low part, a swell
// and occasional transients, peaking a few dB over full scale.
std::vector<float> musicLike(int channel) {
    std::vector<float> x(signalFrames);
    // A different seed per channel keeps the two channels apart, yet each run gets the same
    // signal.
    unsigned seed = 12345u + static_cast<unsigned>(channel);
    float low = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        // A 32-bit linear congruential step; unsigned arithmetic wraps modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 lie in [0, 1); minus 0.5 gives white noise in [-0.5,
        // 0.5).
        const float white = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        // A one-pole low-pass whose gain at DC is 0.05 / (1 - 0.995) = 10, so the low part
        // outweighs the white part.
        low = 0.995f * low + 0.05f * white;
        // The swell moves between 0.4 and 1.0 with a period of 2π / 2e-4, about 31400 frames or
        // 0.71 s.
        const float swell = 0.7f + 0.3f * std::sin(static_cast<float>(i) * 2.0e-4f);
        // The first 300 frames of every 11025 (a quarter second) are raised by half, giving the
        // transients.
        const float hit = (i % 11025) < 300 ? 1.5f : 1.0f;
        x[i] = (2.0f * low + 0.6f * white) * swell * hit;
    }
    return x;
}

// Every variant gets the same settings, so variants differ only in the two enable flags taken from
// the benchmark arguments.
std::unique_ptr<StemMasterChain> makeChain(bool compressor, bool limiter) {
    auto chain = std::make_unique<StemMasterChain>();
    chain->reset();
    chain->prepare(44100.0f, 128);
    chain->setDryWet(50.0f);
    chain->setInputGain(0.0f);
    chain->setOutputGain(0.0f);
    chain->setThreshold(-12.0f);
    chain->setPreset(0);
    chain->setCompressorEnabled(compressor);
    chain->setLimiterEnabled(limiter);
    return chain;
}

// range(0) enables the compressor, range(1) the limiter, range(2) replaces the signal with
// silence.
void chainBench(benchmark::State& state) {
    const bool compressor = state.range(0) != 0;
    const bool limiter = state.range(1) != 0;
    const bool silent = state.range(2) != 0;
    // Held for the whole function, so the flush-to-zero mode covers every timed block.
    FlushToZero ftz;
    auto chain = makeChain(compressor, limiter);
    // Silence uses zero vectors of the same length, so the timed loop does identical copying in
    // both cases.
    const std::vector<float> left = silent ? std::vector<float>(signalFrames, 0.0f) : musicLike(0);
    const std::vector<float> right = silent ? std::vector<float>(signalFrames, 0.0f) : musicLike(1);
    std::vector<float> workL(blockFrames), workR(blockFrames);
    size_t position = 0;
    int blocks = 0;
    for (auto _ : state) {
        // Wraps to the start; for example at position 176384, 176384 + 256 = 176640 exceeds
        // 176400.
        if (position + blockFrames > signalFrames)
            position = 0;
        // The block is copied afresh each iteration because process gets io as both input and
        // output and overwrites it, while the source vectors must stay unchanged.
        std::copy_n(left.begin() + static_cast<long>(position), blockFrames, workL.begin());
        std::copy_n(right.begin() + static_cast<long>(position), blockFrames, workR.begin());
        float* io[2] = {workL.data(), workR.data()};
        // controlUpdate runs on every 128th block, i.e. once per 128 × 256 = 32768 frames, about
        // 0.74 s.
        if (++blocks >= 128) {
            chain->controlUpdate();
            blocks = 0;
        }
        chain->process(io, io, blockFrames);
        // Together with ClobberMemory this keeps the compiler from dropping the chain's writes to
        // the work buffers.
        benchmark::DoNotOptimize(workL.data());
        benchmark::ClobberMemory();
        position += blockFrames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockFrames);
    // kIsRate divides the frame count by the elapsed seconds and kInvert takes the reciprocal,
    // giving seconds per frame: 256e6 frames in 2 s is a rate of 1.28e8, reported as about 7.8 ns.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#ifdef MORVANE_HAVE_LADSPA

// One LADSPA plugin instance with every control port connected: inputs at
// their default hints unless set by name, outputs to scratch values.
class LadspaPlugin {
public:
    // Any failure in loading or lookup leaves instance_ null, so ok() reports it and the caller
    // skips.
    LadspaPlugin(const char* library, const char* label) {
        handle_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        auto descriptorOf = reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(handle_, "ladspa_descriptor"));
        // Walks the library's descriptor indices until the function returns null; when no label
        // matches, descriptor_ ends null, which the check below relies on.
        for (unsigned long i = 0; descriptorOf && (descriptor_ = descriptorOf(i)) != nullptr; ++i) {
            if (std::strcmp(descriptor_->Label, label) == 0)
                break;
        }
        if (!descriptor_)
            return;
        instance_ = descriptor_->instantiate(descriptor_, 44100);
        // controls_ is sized once and never resized, so the addresses handed to connect_port stay
        // valid and set() writes into the very storage the plug-in reads.
        controls_.assign(descriptor_->PortCount, 0.0f);
        for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
            const LADSPA_PortDescriptor kind = descriptor_->PortDescriptors[p];
            if (LADSPA_IS_PORT_CONTROL(kind)) {
                if (LADSPA_IS_PORT_INPUT(kind))
                    controls_[p] = defaultOf(descriptor_->PortRangeHints[p]);
                // Output control ports are connected too, to their slot in controls_, so the
                // plug-in has somewhere to write them.
                descriptor_->connect_port(instance_, p, &controls_[p]);
            }
        }
    }
    // The instance is torn down before dlclose, because the deactivate and cleanup functions live
    // in the library being closed.
    ~LadspaPlugin() {
        if (instance_) {
            if (descriptor_->deactivate)
                descriptor_->deactivate(instance_);
            descriptor_->cleanup(instance_);
        }
        if (handle_)
            dlclose(handle_);
    }
    bool ok() const { return instance_ != nullptr; }

    // Sets the control input whose name starts with `name`.
    bool set(const char* name, float value) {
        // Matches by prefix, and the first matching control input in port order wins; false when
        // none match, which the callers ignore.
        for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
            if (std::strncmp(descriptor_->PortNames[p], name, std::strlen(name)) == 0 &&
                LADSPA_IS_PORT_CONTROL(descriptor_->PortDescriptors[p]) &&
                LADSPA_IS_PORT_INPUT(descriptor_->PortDescriptors[p])) {
                controls_[p] = value;
                return true;
            }
        }
        return false;
    }
    // Connects the audio ports in order: two inputs, then two outputs.
    void connect(float* inL, float* inR, float* outL, float* outR) {
        // Only the first two audio inputs and the first two audio outputs, in port order, are
        // connected; any further audio ports are left alone.
        float* audioIn[2] = {inL, inR};
        float* audioOut[2] = {outL, outR};
        int ins = 0, outs = 0;
        for (unsigned long p = 0; p < descriptor_->PortCount; ++p) {
            const LADSPA_PortDescriptor kind = descriptor_->PortDescriptors[p];
            if (!LADSPA_IS_PORT_AUDIO(kind))
                continue;
            if (LADSPA_IS_PORT_INPUT(kind) && ins < 2)
                descriptor_->connect_port(instance_, p, audioIn[ins++]);
            else if (LADSPA_IS_PORT_OUTPUT(kind) && outs < 2)
                descriptor_->connect_port(instance_, p, audioOut[outs++]);
        }
    }
    // activate is optional for a LADSPA plug-in, hence the null check.
    void activate() {
        if (descriptor_->activate)
            descriptor_->activate(instance_);
    }
    void run(unsigned long frames) { descriptor_->run(instance_, frames); }

private:
    // Maps a port's default hint to a value; with a logarithmic hint and a positive lower bound
    // the blend is geometric, e.g. lo 1, hi 100 at the middle gives 10 instead of 50.5.
    static float defaultOf(const LADSPA_PortRangeHint& hint) {
        const auto h = hint.HintDescriptor;
        const float lo = hint.LowerBound, hi = hint.UpperBound;
        const bool log = LADSPA_IS_HINT_LOGARITHMIC(h) && lo > 0.0f;
        auto between = [&](float t) {
            return log ? std::exp(std::log(lo) * (1 - t) + std::log(hi) * t) : lo * (1 - t) + hi * t;
        };
        switch (h & LADSPA_HINT_DEFAULT_MASK) {
            case LADSPA_HINT_DEFAULT_MINIMUM:
                return lo;
            case LADSPA_HINT_DEFAULT_LOW:
                return between(0.25f);
            case LADSPA_HINT_DEFAULT_MIDDLE:
                return between(0.5f);
            case LADSPA_HINT_DEFAULT_HIGH:
                return between(0.75f);
            case LADSPA_HINT_DEFAULT_MAXIMUM:
                return hi;
            case LADSPA_HINT_DEFAULT_0:
                return 0.0f;
            case LADSPA_HINT_DEFAULT_1:
                return 1.0f;
            case LADSPA_HINT_DEFAULT_100:
                return 100.0f;
            case LADSPA_HINT_DEFAULT_440:
                return 440.0f;
            default:
                // With no default hint, the lower bound if one is declared, else zero.
                return LADSPA_IS_HINT_BOUNDED_BELOW(h) ? lo : 0.0f;
        }
    }

    void* handle_ = nullptr;
    const LADSPA_Descriptor* descriptor_ = nullptr;
    LADSPA_Handle instance_ = nullptr;
    std::vector<float> controls_;
};

// Both plug-ins of this pair come from this one library, which each wrapper opens and closes for
// itself.
constexpr const char* lspLibrary = "/usr/lib/ladspa/lsp-plugins-ladspa-1.2.5.so";

// Compressor then limiter, each with its own buffers, like two inserts.
void ladspaPairBench(benchmark::State& state) {
    // range(0) picks the swh pair over the other; range(1) feeds silence.
    const bool swh = state.range(0) != 0;
    const bool silent = state.range(1) != 0;
    FlushToZero ftz;
    std::unique_ptr<LadspaPlugin> comp, lim;
    // -5 dB as a linear gain, about 0.562; this pair's compressor takes its threshold as a gain,
    // while the swh compressor's "Threshold level" takes decibels.
    const float threshold = std::pow(10.0f, -5.0f / 20.0f);  // 0 dB + the ratio-3 offset
    if (swh) {
        comp = std::make_unique<LadspaPlugin>("/usr/lib/ladspa/sc4_1882.so", "sc4");
        lim = std::make_unique<LadspaPlugin>("/usr/lib/ladspa/fast_lookahead_limiter_1913.so",
                                             "fastLookaheadLimiter");
        // Settings are applied only when both plug-ins loaded; otherwise the benchmark is skipped
        // below.
        if (comp->ok() && lim->ok()) {
            comp->set("RMS/peak", 1.0f);
            comp->set("Attack time", 3.0f);
            comp->set("Release time", 300.0f);
            comp->set("Threshold level", -5.0f);
            comp->set("Ratio", 3.0f);
            comp->set("Knee radius", 1.0f);
            comp->set("Makeup gain", 2.35f);
            lim->set("Input gain", 0.0f);
            lim->set("Limit", -0.35f);
            lim->set("Release time", 0.05f);
        }
    } else {
        comp =
            std::make_unique<LadspaPlugin>(lspLibrary, "http://lsp-plug.in/plugins/ladspa/compressor_stereo");
        lim = std::make_unique<LadspaPlugin>(lspLibrary, "http://lsp-plug.in/plugins/ladspa/limiter_stereo");
        if (comp->ok() && lim->ok()) {
            comp->set("Sidechain mode", 0.0f);  // peak
            comp->set("High-pass filter mode", 1.0f);
            comp->set("High-pass filter frequency", 300.0f);
            comp->set("Attack threshold", threshold);
            comp->set("Attack time", 3.0f);
            comp->set("Release time", 300.0f);
            comp->set("Ratio", 3.0f);
            comp->set("Makeup gain", 1.31f);
            comp->set("Dry gain", 0.5f);
            comp->set("Wet gain", 0.5f);
            // -0.35 dB as a linear gain, about 0.960.
            lim->set("Threshold", std::pow(10.0f, -0.35f / 20.0f));
            lim->set("Lookahead", 0.73f);  // 32 frames
            lim->set("Release time", 20.0f);
            lim->set("Oversampling", 0.0f);
            lim->set("Dithering", 0.0f);
        }
    }
    if (!comp->ok() || !lim->ok()) {
        state.SkipWithError("LADSPA plug-ins not installed (ladspa-sdk, lsp-plugins-ladspa, swh-plugins)");
        return;
    }
    const std::vector<float> left = silent ? std::vector<float>(signalFrames, 0.0f) : musicLike(0);
    const std::vector<float> right = silent ? std::vector<float>(signalFrames, 0.0f) : musicLike(1);
    // The compressor writes midL and midR, which the limiter reads, so the two plug-ins keep
    // separate buffers.
    std::vector<float> inL(blockFrames), inR(blockFrames), midL(blockFrames), midR(blockFrames),
        outL(blockFrames), outR(blockFrames);
    // Ports are connected before activate and run, and the buffers never move afterwards, so the
    // pointers stay valid for the whole loop.
    comp->connect(inL.data(), inR.data(), midL.data(), midR.data());
    lim->connect(midL.data(), midR.data(), outL.data(), outR.data());
    comp->activate();
    lim->activate();
    size_t position = 0;
    for (auto _ : state) {
        if (position + blockFrames > signalFrames)
            position = 0;
        std::copy_n(left.begin() + static_cast<long>(position), blockFrames, inL.begin());
        std::copy_n(right.begin() + static_cast<long>(position), blockFrames, inR.begin());
        // The compressor must run first: the limiter reads the mid buffers it has just filled.
        comp->run(blockFrames);
        lim->run(blockFrames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        position += blockFrames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockFrames);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both pairs, each on music-like noise and on silence.
BENCHMARK(ladspaPairBench)
    ->ArgNames({"swh", "silence"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

#endif

}  // namespace

// All eight combinations of the two enable flags and silence.
BENCHMARK(chainBench)
    ->ArgNames({"comp", "lim", "silence"})
    ->Args({1, 1, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({0, 0, 1});

// The engine's render of one 256-frame device block at 44.1 kHz with five
// playing files (four stems through the full mastering chain, the master file
// beside it) and the output level meter: median, 99th and 99.9th percentile
// and the longest block, and the 99th percentile as a share of the block's
// real-time budget (5.8 ms). On a virtual machine the longest block often
// holds a pause of the machine rather than the engine's own work.
//
// The engine runs on an output that hands its render function to the
// benchmark instead of a device, so every block is timed alone. The files are
// fully cached before timing (the blocks timed stay inside the prefetch
// window), as they are while a file plays in real time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QUrl>

#include "engine/AudioOutput.h"
#include "engine/QAudioEngine.h"
#include "engine/TrackPlayer.h"

namespace {

constexpr std::uint32_t sampleRate = 44100;
constexpr std::size_t framesPerBlock = 256;
constexpr int blockCount = 2000;  // 11.6 s of audio, inside the 0x80000-frame prefetch window

// Stands in for the device: keeps the render function for the benchmark.
class ManualStream : public kelv::audio::AudioOutputStream {
public:
    explicit ManualStream(RenderFunction* slot) : slot_(slot) {}
    void start(RenderFunction render) override {
        *slot_ = std::move(render);
        running_ = true;
    }
    void stop() override { running_ = false; }
    void abort() noexcept override { running_ = false; }
    void close() noexcept override { running_ = false; }
    bool isRunning() const override { return running_; }

private:
    RenderFunction* slot_;
    bool running_ = false;
};

class ManualOutput : public kelv::audio::AudioOutput {
public:
    explicit ManualOutput(kelv::audio::AudioOutputStream::RenderFunction* slot) : slot_(slot) {}
    void initialize() override {}
    bool isInitialized() const override { return true; }
    std::unique_ptr<kelv::audio::AudioOutputStream> open(unsigned) override {
        return std::make_unique<ManualStream>(slot_);
    }

private:
    kelv::audio::AudioOutputStream::RenderFunction* slot_;
};

// Music-like test material: a few partials with a slow swell and some noise.
void writeStem(const std::string& path, int seed, double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
    std::vector<float> samples(2 * static_cast<std::size_t>(frames));
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(seed);
    for (std::uint32_t k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / sampleRate;
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.25 * t);
        for (int ch = 0; ch < 2; ++ch) {
            noise = noise * 1664525u + 1013904223u;
            const double n = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * 0.05;
            const double f = 110.0 * (seed + 1);
            const double s =
                0.25 * std::sin(2 * M_PI * f * t + ch) + 0.1 * std::sin(2 * M_PI * 3.01 * f * t) + n;
            samples[2 * k + static_cast<std::uint32_t>(ch)] = static_cast<float>(swell * s);
        }
    }
    std::ofstream out(path, std::ios::binary);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    out.write("RIFF", 4);
    put(36 + frames * 8, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4);
    put(3, 2);
    put(2, 2);
    put(sampleRate, 4);
    put(sampleRate * 8, 4);
    put(8, 2);
    put(32, 2);
    out.write("data", 4);
    put(frames * 8, 4);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 4));
}

void BM_EngineRenderFivePlayersFullChain(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "engine_chain_render_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    std::string dir = (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        throw std::runtime_error("mkdtemp failed");
    QVariantList stems;
    for (int i = 0; i < 4; ++i) {
        const std::string path = dir + "/stem" + std::to_string(i) + ".wav";
        writeStem(path, i, 14.0);
        stems.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    const std::string master = dir + "/master.wav";
    writeStem(master, 4, 14.0);

    kelv::audio::AudioOutputStream::RenderFunction render;
    {
        kelv::QAudioEngine engine(std::make_unique<ManualOutput>(&render));
        engine.stemDeck()->setPaths(stems);
        engine.masterDeck()->setPaths({QUrl::fromLocalFile(QString::fromStdString(master))});
        engine.masterDeck()->setMuted(true);  // as the QML: one deck audible; both decks still render
        engine.masterChain()->setBypass(state.range(0) == 1);
        for (const auto& p : engine.transport()->players())
            p->waitUntilPrefetched(std::chrono::seconds(20));
        std::vector<float> out(2 * framesPerBlock);
        engine.transport()->setPlaying(true);
        for (int i = 0; i < 40; ++i)  // runs the play closure, finishes the fades and the mute ramp
            render(out.data(), framesPerBlock);

        std::vector<double> micros;
        micros.reserve(blockCount);
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            render(out.data(), framesPerBlock);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(out.data());
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        std::sort(micros.begin(), micros.end());
        const double median = micros[micros.size() / 2];
        const double p99 = micros[micros.size() * 99 / 100];
        const double budget = 1e6 * framesPerBlock / sampleRate;
        state.counters["median_us"] = median;
        state.counters["p99_us"] = p99;
        state.counters["p99.9_us"] = micros[micros.size() * 999 / 1000];
        state.counters["max_us"] = micros.back();
        state.counters["p99_budget_pct"] = 100.0 * p99 / budget;
        state.counters["mean_load_pct"] =
            100.0 * std::accumulate(micros.begin(), micros.end(), 0.0) / micros.size() / budget;
        float peak = 0.0f;  // proves the timed blocks carried sound
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
        state.counters["last_block_peak"] = peak;
    }
    std::filesystem::remove_all(dir);
}

// Argument 0: the full chain; 1: the chain bypassed (what the chain costs).
BENCHMARK(BM_EngineRenderFivePlayersFullChain)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(blockCount)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// Playback figures: the cost of one 256-frame block with five playing players
// (median, 99th and 99.9th percentile, longest), the time from a seek to the
// first block played at its target, and the cache memory of five one-hour
// files. Run by hand:
//   build/bench/playback_render_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DeckFixtures.h"
#include "RenderFigures.h"
#include "audio_input/ThreadRole.h"
#include "engine/AudioGraph.h"
#include "engine/QDeck.h"
#include "engine/QTransport.h"
#include "engine/Summation.h"
#include "engine/TrackPlayer.h"

using kelv::audio::TrackPlayer;
using morvane::test::residentMiB;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t framesPerBlock = 256;
constexpr double blockBudgetUs = 1e6 * double(framesPerBlock) / 44100.0;  // 5.805 ms

void put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char((v >> (8 * i)) & 0xFF));
}

// A 24-bit stereo WAV file of `frames` frames. With `content` the samples are a
// sawtooth written to disk; without, the sample data is a hole (sparse file).
std::string writeWav24(const std::string& name, std::uint64_t frames, bool content) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    const std::uint64_t bytes = frames * 6;
    {
        std::ofstream out(path, std::ios::binary);
        out.write("RIFF", 4);
        put(out, std::uint32_t(std::min<std::uint64_t>(bytes + 36, 0xFFFFFFFFu)), 4);
        out.write("WAVEfmt ", 8);
        put(out, 16, 4);
        put(out, 1, 2);
        put(out, 2, 2);
        put(out, 44100, 4);
        put(out, 44100 * 6, 4);
        put(out, 6, 2);
        put(out, 24, 2);
        out.write("data", 4);
        put(out, std::uint32_t(bytes), 4);
        if (content) {
            std::vector<char> chunk(6 * 4096);
            for (std::uint64_t k = 0; k < frames; k += 4096) {
                const std::uint64_t n = std::min<std::uint64_t>(4096, frames - k);
                for (std::uint64_t j = 0; j < n; ++j) {
                    const std::uint32_t v = std::uint32_t(((k + j) * 97) & 0x7FFFFF);
                    for (std::uint64_t b = 0; b < 6; ++b)
                        chunk[6 * j + b] = char((v >> (8 * (b % 3))) & 0xFF);
                }
                out.write(chunk.data(), std::streamsize(6 * n));
            }
        }
    }
    if (!content)
        std::filesystem::resize_file(path, 44 + bytes);
    return path;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// The engine's two decks and transport with the top graph's summation (no
// mastering chain), five files playing.
struct FivePlayers {
    explicit FivePlayers(const std::vector<std::string>& files) : stems(nullptr, 4), master(nullptr, 1) {
        morvane::test::attachDecks(transport, stems, master);
        top->connect(stems.node(), sum, {{0, 0}});
        top->connect(master.node(), sum, {{0, 1}});
        top->connectOutput(sum, {{0, 0}});
        for (int i = 0; i < 5; ++i)
            transport.players()[std::size_t(i)]->load(files[std::size_t(i)]);
        transport.update();
        for (const auto& p : transport.players())
            p->waitUntilPrefetched(std::chrono::seconds(10));
        transport.setPlaying(true);
    }
    void render() {
        kelv::audio::ScopedThreadRole audioRole(kelv::audio::ThreadRole::audio);
        transport.commandQueue().drain();
        top->processBlock(framesPerBlock);
        top->clearInputs();
    }

    kelv::QTransport transport;
    kelv::QDeck stems;
    kelv::QDeck master;
    std::shared_ptr<kelv::audio::AudioGraph> top = std::make_shared<kelv::audio::AudioGraph>(0, 1);
    std::shared_ptr<kelv::audio::Summation> sum = std::make_shared<kelv::audio::Summation>(2);
};

// One device block through five playing players reading cached 24-bit data.
void BM_RenderBlockFivePlayers(benchmark::State& state) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(writeWav24("morvane-bench-render-" + std::to_string(i) + ".wav", 441000, true));
    FivePlayers engine(files);
    for (int i = 0; i < 40; ++i)
        engine.render();  // past the fade-in
    std::vector<double> micros;
    micros.reserve(std::size_t(state.max_iterations));
    long blocks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        engine.render();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us * 1e-6);
        micros.push_back(us);
        if (++blocks % 1500 == 0) {  // stay inside the 10 s files: back to the start
            engine.transport.setNormalizedPos(0.01f * float(blocks % 7));
            for (const auto& p : engine.transport.players())
                p->waitUntilPrefetched(std::chrono::seconds(10));
        }
    }
    const double p50 = percentile(micros, 0.5);
    const double p99 = percentile(micros, 0.99);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["p99.9_us"] = percentile(micros, 0.999);
    state.counters["max_us"] = percentile(micros, 1.0);
    state.counters["p99_budget_pct"] = 100.0 * p99 / blockBudgetUs;
    for (const auto& f : files)
        std::filesystem::remove(f);
}
BENCHMARK(BM_RenderBlockFivePlayers)->UseManualTime()->Iterations(30000)->Unit(benchmark::kMicrosecond);

// From a seek far outside the cached windows to the first block played at the
// target, with blocks rendered at the device pace (one every 5.8 ms) and the
// file in the page cache.
void BM_SeekToFirstBlockAtTarget(benchmark::State& state) {
    const std::uint64_t frames = 44100ull * 120;
    const std::string file = writeWav24("morvane-bench-seek.wav", frames, true);
    {
        std::ifstream warm(file, std::ios::binary);  // into the page cache
        std::vector<char> sink(1 << 20);
        while (warm.read(sink.data(), std::streamsize(sink.size())))
            ;
    }
    auto player = std::make_shared<TrackPlayer>();
    player->load(file);
    player->waitUntilPrefetched(std::chrono::seconds(10));
    player->play();
    std::mt19937 random(7);
    std::vector<double> millis;
    const auto pace = std::chrono::microseconds(5805);
    for (auto _ : state) {
        const float seconds = 20.0f + float(random() % 9000) / 100.0f;
        const auto target = std::int64_t(std::lround(seconds * 44100.0f));
        const auto start = Clock::now();
        player->seek(seconds);
        auto next = start;
        for (long blocks = 0;; ++blocks) {
            {
                kelv::audio::ScopedThreadRole audioRole(kelv::audio::ThreadRole::audio);
                player->processBlock(framesPerBlock);
            }
            const auto head = std::int64_t(std::lround(player->position() * 44100.0f));
            if (std::llabs(head - (target + (blocks + 1) * std::int64_t(framesPerBlock))) <= 2)
                break;  // the block just rendered came from the target
            next += pace;
            std::this_thread::sleep_until(next);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms * 1e-3);
        millis.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let the prefetch thread go idle
    }
    state.counters["p50_ms"] = percentile(millis, 0.5);
    state.counters["p99_ms"] = percentile(millis, 0.99);
    state.counters["max_ms"] = percentile(millis, 1.0);
    player.reset();
    std::filesystem::remove(file);
}
BENCHMARK(BM_SeekToFirstBlockAtTarget)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// Five one-hour 24-bit stereo files loaded and playing, seeked about: the
// caches' memory (blocks held plus each file's block table) and the growth of
// the process's resident memory.
void BM_CacheMemoryFiveOneHourFiles(benchmark::State& state) {
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(
            writeWav24("morvane-bench-hour-" + std::to_string(i) + ".wav", 44100ull * 3600, false));
    const double residentBefore = residentMiB();
    double peakCacheMiB = 0.0;
    double peakResidentMiB = 0.0;
    for (auto _ : state) {
        FivePlayers engine(files);
        std::mt19937 random(3);
        for (int round = 0; round < 8; ++round) {
            engine.transport.setNormalizedPos(float(random() % 1000) / 1000.0f);
            for (int b = 0; b < 400; ++b) {
                engine.render();
                if (b % 50 == 0) {
                    double bytes = 0.0;
                    for (const auto& p : engine.transport.players())
                        bytes += double(p->cachedBlocks() * p->cacheBlockBytes()) +
                                 double((44100ull * 3600 + 1023) / 1024) * sizeof(void*);
                    peakCacheMiB = std::max(peakCacheMiB, bytes / (1024.0 * 1024.0));
                    peakResidentMiB = std::max(peakResidentMiB, residentMiB() - residentBefore);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            for (const auto& p : engine.transport.players())
                p->waitUntilPrefetched(std::chrono::seconds(10));
        }
    }
    state.counters["cache_peak_MiB"] = peakCacheMiB;
    state.counters["rss_growth_peak_MiB"] = peakResidentMiB;
    for (const auto& f : files)
        std::filesystem::remove(f);
}
BENCHMARK(BM_CacheMemoryFiveOneHourFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

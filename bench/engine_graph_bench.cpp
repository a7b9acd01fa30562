// Cost of the engine's per-block work without any file or DSP: the top graph
// wired like the engine's (a four-player deck and a one-player deck, each
// summed and gained, then summed), the closure queue, and the ramp.
#include <memory>

#include <benchmark/benchmark.h>

#include "audio_input/ThreadRole.h"
#include "engine/AudioGraph.h"
#include "engine/CommandQueue.h"
#include "engine/CosineRamp.h"
#include "engine/Gain.h"
#include "engine/Summation.h"

namespace {

using namespace kelv::audio;

// Stands in for a track player: writes a whole block into its own buffer.
class BlockSource : public AudioNode {
public:
    BlockSource() { configure(0, 1); }
    void process(std::size_t frames) override {
        float* out = buffers[0].data();
        for (std::size_t k = 0; k < 2 * frames; ++k)
            out[k] = 0.001f * static_cast<float>(k);
    }
};

std::shared_ptr<AudioGraph> makeDeck(std::size_t players, std::shared_ptr<Gain>& gain) {
    auto deck = std::make_shared<AudioGraph>(0, 1);
    auto sum = std::make_shared<Summation>(players);
    gain = std::make_shared<Gain>();
    deck->connect(sum, gain, {{0, 0}});
    for (std::size_t i = 0; i < players; ++i)
        deck->connect(std::make_shared<BlockSource>(), sum, {{0, i}});
    deck->connectOutput(gain, {{0, 0}});
    return deck;
}

void BM_EngineGraphBlock(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::shared_ptr<Gain> stemGain, masterGain;
    AudioGraph top(0, 1);
    auto sum = std::make_shared<Summation>(2);
    top.connect(makeDeck(4, stemGain), sum, {{0, 0}});
    top.connect(makeDeck(1, masterGain), sum, {{0, 1}});
    top.connectOutput(sum, {{0, 0}});
    masterGain->setMuted(true);                     // as while the stem mix is heard
    ScopedThreadRole audioRole(ThreadRole::audio);  // the loop stands in for the render function
    for (auto _ : state) {
        top.processBlock(frames);
        benchmark::DoNotOptimize(top.port(0)->data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_EngineGraphBlock)->Arg(256)->Arg(2048);

void BM_CommandQueuePushDrain(benchmark::State& state) {
    CommandQueue queue;
    float target = 0.0f;
    float* out = &target;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i)
            benchmark::DoNotOptimize(queue.push([out, i] { *out += static_cast<float>(i); }));
        benchmark::DoNotOptimize(queue.drain());
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_CommandQueuePushDrain);

void BM_CosineRampTick(benchmark::State& state) {
    CosineRamp ramp;
    ramp.setLength(4410);
    ramp.jumpTo(1.0f);
    float target = 0.0f;
    for (auto _ : state) {
        ramp.setTarget(target);
        for (int k = 0; k < 256; ++k)
            ramp.tick();
        benchmark::DoNotOptimize(ramp.value);
        if (ramp.value == ramp.target)
            target = 1.0f - target;
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_CosineRampTick);

}  // namespace

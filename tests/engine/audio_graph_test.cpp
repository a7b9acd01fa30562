/*
 * Tests an audio graph in which each node owns its output buffers and reads its inputs through
 * pointer slots. The graph wires nodes with port pairs, orders them from those connections, hands
 * buffer pointers along edges and out of nested graphs without copying, and leaves every input
 * slot null after a block. It refuses a connection that would close a cycle and leaves the graph
 * unchanged. Summation adds its inputs into input 0's buffer, and Gain fades along a half-cosine
 * ramp and runs queued commands before each block. ConstantSource, Probe and the logging
 * subclasses stand in for players and meters, recording values, buffers seen and processing order.
 */
#include "engine/AudioGraph.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Gain.h"
#include "engine/Summation.h"
#include "support/AllocationGuard.h"
#include "support/AudioThread.h"

namespace kelv::audio {
namespace {

using Log = std::vector<std::string>;

// A source like the track player: owns one buffer and writes the whole block.
class ConstantSource : public AudioNode {
public:
    // configure(0, 1) gives the node no input slots and one output buffer.
    ConstantSource(std::string name, float left, float right, Log* log = nullptr)
        : name_(std::move(name)), left_(left), right_(right), log_(log) {
        configure(0, 1);
    }
    // The output is interleaved stereo: left at even indices, right at odd. The buffer holds 2 *
    // frames floats when this runs, for example 512 for a 256-frame block.
    void process(std::size_t frames) override {
        if (log_)
            log_->push_back(name_);
        for (std::size_t k = 0; k < frames; ++k) {
            buffers[0][2 * k] = left_;
            buffers[0][2 * k + 1] = right_;
        }
    }

private:
    std::string name_;
    float left_, right_;
    Log* log_;
};

// An in-place node that records what it was handed.
class Probe : public AudioNode {
public:
    // configure(1, 1) gives one input slot and one output port. The probe itself never writes a
    // sample.
    explicit Probe(std::string name = "probe", Log* log = nullptr) : name_(std::move(name)), log_(log) {
        configure(1, 1);
    }
    // Keeps the pointer found in input slot 0 and copies the first frame only when that buffer is
    // non-null and non-empty. `blocks` counts every call, including calls with no input.
    void process(std::size_t) override {
        if (log_)
            log_->push_back(name_);
        seen = inputs[0];
        if (seen && !seen->empty()) {
            left = (*seen)[0];
            right = (*seen)[1];
        }
        ++blocks;
    }
    AudioBuffer* seen = nullptr;
    float left = 0.0f, right = 0.0f;
    int blocks = 0;

private:
    std::string name_;
    Log* log_;
};

// Logs before delegating, so the log shows when the summation ran relative to the players.
class LoggedSummation : public Summation {
public:
    LoggedSummation(std::size_t n, Log* log) : Summation(n), log_(log) {}
    void process(std::size_t frames) override {
        log_->push_back("summation");
        Summation::process(frames);
    }

private:
    Log* log_;
};

// Logs before delegating to Gain::process, the same way LoggedSummation does.
class LoggedGain : public Gain {
public:
    explicit LoggedGain(Log* log) : log_(log) {}
    void process(std::size_t frames) override {
        log_->push_back("gain");
        Gain::process(frames);
    }

private:
    Log* log_;
};

// After a block, every input slot of every vertex must be null, so no pointer to a previous
// block's buffer is left behind.
void expectAllInputsNull(AudioGraph& graph) {
    for (std::size_t v = 0; v < boost::num_vertices(graph.graph); ++v) {
        for (AudioBuffer* slot : graph.graph[v]->inputs)
            EXPECT_EQ(slot, nullptr) << "vertex " << v;
    }
}

// Summation connected to gain first, then four players to the summation: the
// players run last-added first, then the summation, then the gain.
TEST(AudioGraph, ProcessesInReverseDepthFirstFinishOrder) {
    Log log;
    AudioGraph deck(0, 1);
    auto sum = std::make_shared<LoggedSummation>(4, &log);
    auto gain = std::make_shared<LoggedGain>(&log);
    // Each pair in the list maps a source output port to a destination input slot. {0, i} below
    // feeds summation input i.
    ASSERT_TRUE(deck.connect(sum, gain, {{0, 0}}));
    for (std::size_t i = 0; i < 4; ++i) {
        auto player = std::make_shared<ConstantSource>("player" + std::to_string(i), 0.1f, 0.2f, &log);
        ASSERT_TRUE(deck.connect(player, sum, {{0, i}}));
    }
    deck.connectOutput(gain, {{0, 0}});
    morvane::test::processBlockAsAudioThread(deck, 256);
    // Player 3 was connected last, yet it runs first, and all four players finish before the
    // summation and the gain.
    EXPECT_EQ(log, (Log{"player3", "player2", "player1", "player0", "summation", "gain"}));
}

TEST(AudioGraph, InPlaceNodeHandsOnTheBufferItReceived) {
    AudioGraph graph(0, 1);
    auto source = std::make_shared<ConstantSource>("source", 0.5f, -0.5f);
    auto gain = std::make_shared<Gain>();
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(graph.connect(source, gain, {{0, 0}}));
    ASSERT_TRUE(graph.connect(gain, probe, {{0, 0}}));
    graph.connectOutput(probe, {{0, 0}});
    morvane::test::processBlockAsAudioThread(graph, 256);

    // The gain works in place, so the probe receives the source's own buffer.
    EXPECT_EQ(probe->seen, &source->buffers[0]) << "no copy between nodes";
    EXPECT_EQ(source->buffers[0].size(), 512u);
    EXPECT_EQ(graph.port(0), &source->buffers[0]) << "the graph's output slot points at the routed port";
    // 0.5 and -0.5 pass through unchanged only if a gain at rest multiplies by exactly 1.0.
    EXPECT_EQ(probe->left, 0.5f) << "a resting unity gain leaves samples exactly as they were";
    EXPECT_EQ(probe->right, -0.5f);
    expectAllInputsNull(graph);
}

TEST(AudioGraph, FanOutHandsTheSameBufferToBothDestinations) {
    AudioGraph graph(0, 1);
    auto source = std::make_shared<ConstantSource>("source", 1.0f, 1.0f);
    auto first = std::make_shared<Probe>("first");
    auto second = std::make_shared<Probe>("second");
    ASSERT_TRUE(graph.connect(source, first, {{0, 0}}));
    ASSERT_TRUE(graph.connect(source, second, {{0, 0}}));
    morvane::test::processBlockAsAudioThread(graph, 64);
    EXPECT_EQ(first->seen, &source->buffers[0]);
    EXPECT_EQ(second->seen, &source->buffers[0]);
}

// Four sources into a summation: the sum lands in input 0's buffer, the others
// stay as they were.
TEST(Summation, AddsInputsIntoTheFirstInputsBuffer) {
    AudioGraph graph(0, 1);
    auto sum = std::make_shared<Summation>(4);
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(graph.connect(sum, probe, {{0, 0}}));
    std::vector<std::shared_ptr<ConstantSource>> sources;
    for (std::size_t i = 0; i < 4; ++i) {
        const float v = static_cast<float>(i + 1);
        sources.push_back(std::make_shared<ConstantSource>("s", v, -10.0f * v));
        ASSERT_TRUE(graph.connect(sources.back(), sum, {{0, i}}));
    }
    morvane::test::processBlockAsAudioThread(graph, 256);

    ASSERT_EQ(probe->seen, &sources[0]->buffers[0]);
    for (std::size_t k = 0; k < 256; ++k) {
        ASSERT_EQ(sources[0]->buffers[0][2 * k], 10.0f);
        ASSERT_EQ(sources[0]->buffers[0][2 * k + 1], -100.0f);
    }
    // The buffers of inputs 1 to 3 keep their own constants. Only input 0's buffer is overwritten.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(sources[i]->buffers[0][0], static_cast<float>(i + 1));
        EXPECT_EQ(sources[i]->buffers[0][511], -10.0f * static_cast<float>(i + 1));
    }
}

// Describes one case: which of the three summation slots get a source, whether the probe should
// see a buffer, and the left value it should read.
struct MissingInputCase {
    const char* name;
    std::vector<std::size_t> connected;  // summation slots that get a source of value slot + 1
    bool outputExists;
    float left;
};

class SummationMissingInput : public ::testing::TestWithParam<MissingInputCase> {};

TEST_P(SummationMissingInput, SkipsMissingInputsAndNeedsTheFirst) {
    const MissingInputCase& c = GetParam();
    AudioGraph graph(0, 1);
    auto sum = std::make_shared<Summation>(3);
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(graph.connect(sum, probe, {{0, 0}}));
    std::vector<std::shared_ptr<ConstantSource>> sources;
    for (std::size_t slot : c.connected) {
        sources.push_back(std::make_shared<ConstantSource>("s", static_cast<float>(slot + 1), 0.0f));
        ASSERT_TRUE(graph.connect(sources.back(), sum, {{0, slot}}));
    }
    morvane::test::processBlockAsAudioThread(graph, 32);
    EXPECT_EQ(probe->seen != nullptr, c.outputExists);
    if (c.outputExists) {
        EXPECT_EQ(probe->left, c.left);
    }
}

// middle_missing: slots 0 and 2 give 1 + 3 = 4. only_first gives 1. With slot 0 empty the
// summation has no buffer to sum into, so the probe sees null.
INSTANTIATE_TEST_SUITE_P(Inputs, SummationMissingInput,
                         ::testing::Values(MissingInputCase{"middle_missing", {0, 2}, true, 4.0f},
                                           MissingInputCase{"only_first", {0}, true, 1.0f},
                                           MissingInputCase{
                                               "first_missing_gives_no_output", {1, 2}, false, 0.0f}),
                         [](const auto& param) { return std::string(param.param.name); });

// A deck nested in a top graph: the top graph reads the deck's output slot.
TEST(AudioGraph, NestedGraphHandsItsRoutedPortToItsParent) {
    auto deck = std::make_shared<AudioGraph>(0, 1);
    auto sum = std::make_shared<Summation>(2);
    auto gain = std::make_shared<Gain>();
    auto a = std::make_shared<ConstantSource>("a", 0.25f, 0.5f);
    auto b = std::make_shared<ConstantSource>("b", 0.125f, 0.25f);
    ASSERT_TRUE(deck->connect(sum, gain, {{0, 0}}));
    ASSERT_TRUE(deck->connect(a, sum, {{0, 0}}));
    ASSERT_TRUE(deck->connect(b, sum, {{0, 1}}));
    deck->connectOutput(gain, {{0, 0}});

    AudioGraph top(0, 1);
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(top.connect(deck, probe, {{0, 0}}));
    top.connectOutput(probe, {{0, 0}});
    morvane::test::processBlockAsAudioThread(top, 256);

    // Inside the deck, the summation writes a + b into a's buffer, giving 0.25 + 0.125 = 0.375 and
    // 0.5 + 0.25 = 0.75. The top graph receives that same buffer through the deck's output slot.
    EXPECT_EQ(probe->seen, &a->buffers[0]);
    EXPECT_EQ(probe->left, 0.375f);
    EXPECT_EQ(probe->right, 0.75f);
    EXPECT_EQ(top.port(0), &a->buffers[0]);
    EXPECT_EQ(deck->port(0), nullptr) << "the parent clears the nested graph's slot after reading it";
    expectAllInputsNull(*deck);
    expectAllInputsNull(top);
}

// A graph whose only node is routed to its output still processes that node.
TEST(AudioGraph, NodeReachedOnlyThroughItsOutputRouteIsProcessed) {
    AudioGraph graph(0, 1);
    auto source = std::make_shared<ConstantSource>("source", 0.5f, 0.5f);
    graph.connectOutput(source, {{0, 0}});
    morvane::test::processBlockAsAudioThread(graph, 16);
    EXPECT_EQ(graph.port(0), &source->buffers[0]);
    // Index 31 is the right channel of the last of 16 frames, so the whole block was written.
    EXPECT_EQ(source->buffers[0][31], 0.5f);
}

// Adding the same node twice creates no second vertex. vertexIndex records the order in which
// nodes were added.
TEST(AudioGraph, AddNodeAddsEachNodeOnceAndRecordsItsVertex) {
    AudioGraph graph(0, 1);
    auto a = std::make_shared<Probe>();
    auto b = std::make_shared<Probe>();
    graph.addNode(a);
    graph.addNode(b);
    graph.addNode(a);
    EXPECT_EQ(boost::num_vertices(graph.graph), 2u);
    EXPECT_EQ(a->vertexIndex, 0u);
    EXPECT_EQ(b->vertexIndex, 1u);
    EXPECT_TRUE(graph.contains(a));
    EXPECT_FALSE(graph.contains(std::make_shared<Probe>()));
}

struct CycleCase {
    const char* name;
    // Indexes into the chain a -> b -> c. The cases below connect b -> b, b -> a and c -> a.
    int from;  // index into the chain a -> b -> c
    int to;
};

class AudioGraphCycle : public ::testing::TestWithParam<CycleCase> {};

// A connection that would close a cycle is refused and the graph is unchanged.
TEST_P(AudioGraphCycle, RefusesAConnectionClosingACycle) {
    const CycleCase& c = GetParam();
    AudioGraph graph(0, 1);
    std::shared_ptr<AudioNode> nodes[3] = {std::make_shared<Probe>("a"), std::make_shared<Probe>("b"),
                                           std::make_shared<Probe>("c")};
    ASSERT_TRUE(graph.connect(nodes[0], nodes[1], {{0, 0}}));
    ASSERT_TRUE(graph.connect(nodes[1], nodes[2], {{0, 0}}));
    // The processing order is copied before the refused connect, so the test can check it did not
    // change.
    const std::vector<std::size_t> order = graph.order;

    EXPECT_FALSE(graph.connect(nodes[c.from], nodes[c.to], {{0, 0}}));
    EXPECT_EQ(boost::num_vertices(graph.graph), 3u);
    EXPECT_EQ(boost::num_edges(graph.graph), 2u);
    EXPECT_EQ(graph.order, order);
    morvane::test::processBlockAsAudioThread(graph, 8);  // still processes
}

INSTANTIATE_TEST_SUITE_P(Cycles, AudioGraphCycle,
                         ::testing::Values(CycleCase{"into_itself", 1, 1}, CycleCase{"back_edge", 1, 0},
                                           CycleCase{"long_back_edge", 2, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A self-loop on a node not yet in the graph is refused before the node is added, leaving the
// graph with no vertices.
TEST(AudioGraph, RefusesASelfLoopOnANewNodeWithoutAddingIt) {
    AudioGraph graph(0, 1);
    auto a = std::make_shared<Probe>();
    EXPECT_FALSE(graph.connect(a, a, {{0, 0}}));
    EXPECT_EQ(boost::num_vertices(graph.graph), 0u);
}

// Two edges from a to the summation put a's buffer in both input slots. Adding slot 1 into slot 0
// then doubles it in place: 1 + 1 = 2.
TEST(AudioGraph, SamePairTwiceAddsAParallelEdge) {
    AudioGraph graph(0, 1);
    auto a = std::make_shared<ConstantSource>("a", 1.0f, 1.0f);
    auto sum = std::make_shared<Summation>(2);
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(graph.connect(a, sum, {{0, 0}}));
    ASSERT_TRUE(graph.connect(a, sum, {{0, 1}}));
    ASSERT_TRUE(graph.connect(sum, probe, {{0, 0}}));
    EXPECT_EQ(boost::num_edges(graph.graph), 3u);
    morvane::test::processBlockAsAudioThread(graph, 8);
    EXPECT_EQ(probe->left, 2.0f) << "the buffer added into itself";
}

// One DC block at a time through a gain: the per-frame gain the ramp applied.
std::vector<float> gainsOverBlocks(AudioGraph& graph, int blocks) {
    std::vector<float> gains;
    for (int b = 0; b < blocks; ++b) {
        morvane::test::processBlockAsAudioThread(graph, 256);
        const AudioBuffer& out = *graph.port(0);
        for (std::size_t k = 0; k < 256; ++k) {
            EXPECT_EQ(out[2 * k], out[2 * k + 1]) << "both channels take the same gain";
            gains.push_back(out[2 * k]);
        }
    }
    return gains;
}

// dc 1.0 -> gain -> probe, with the probe routed to the graph's output. The connect results are
// not checked here.
struct GainGraph {
    AudioGraph graph{0, 1};
    std::shared_ptr<ConstantSource> source = std::make_shared<ConstantSource>("dc", 1.0f, 1.0f);
    std::shared_ptr<Gain> gain = std::make_shared<Gain>();
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    GainGraph() {
        graph.connect(source, gain, {{0, 0}});
        graph.connect(gain, probe, {{0, 0}});
        graph.connectOutput(probe, {{0, 0}});
    }
    std::vector<float> run(int blocks) { return gainsOverBlocks(graph, blocks); }
};

// Muting a gain resting at 1.0 fades along a half cosine over 4410 frames,
// spread over the blocks, then multiplies by exactly 0.
TEST(Gain, MuteFadesOverFortyFourTenFramesThenSilence) {
    GainGraph g;
    EXPECT_EQ(g.run(1), std::vector<float>(256, 1.0f));
    g.gain->setMuted(true);
    EXPECT_TRUE(g.gain->isMuted());
    const std::vector<float> gains = g.run(20);  // 5120 frames
    std::size_t end = 0;
    while (end < gains.size() && gains[end] != 0.0f)
        ++end;
    EXPECT_GE(end, 4410u - 45u) << "rounding ends the ramp at most about 1 % early";
    EXPECT_LE(end, 4410u) << "the ramp reaches 0 on frame 4410 at the latest";
    for (std::size_t k = 0; k < end; ++k) {
        // The ramp goes from 1 toward 0: frame 0 is near 1, and frame 2204 gives 0.5 * (1 + cos(pi
        // * 2205 / 4410)) = 0.5.
        const double expected = 0.5 * (1.0 + std::cos(3.14159265358979 * (k + 1) / 4410.0));
        ASSERT_NEAR(gains[k], expected, 2e-4) << "frame " << k;
    }
    for (std::size_t k = end; k < gains.size(); ++k)
        ASSERT_EQ(gains[k], 0.0f) << "frame " << k;
}

TEST(Gain, UnmuteDuringFadeRampsUpFromTheValueReached) {
    GainGraph g;
    g.gain->setMuted(true);
    // 8 blocks of 256 frames put the fade 2048 frames in, which is past its middle.
    const std::vector<float> down = g.run(8);  // 2048 frames into the fade
    const float reached = down.back();
    EXPECT_NEAR(reached, 0.5 * (1.0 + std::cos(3.14159265358979 * 2048 / 4410.0)), 2e-4);
    g.gain->setMuted(false);
    const std::vector<float> up = g.run(20);
    std::size_t end = 0;
    while (end < up.size() && up[end] != 1.0f)
        ++end;
    EXPECT_GE(end, 4410u - 45u);
    EXPECT_LE(end, 4410u);
    // Unmuting starts a new 4410-frame ramp from the value reached rather than from 0.
    EXPECT_NEAR(up[0], reached, 1e-4);
    // Frame 2204 is the middle of that ramp, halfway between the value reached and 1.0.
    EXPECT_NEAR(up[2204], reached + (1.0f - reached) * 0.5f, 2e-3);
    for (std::size_t k = end; k < up.size(); ++k)
        ASSERT_EQ(up[k], 1.0f);
}

TEST(Gain, RunsWaitingCommandsBeforeTheBlock) {
    GainGraph g;
    Gain* gain = g.gain.get();
    // push returns true once the command is queued. The effect on the first frame shows that the
    // command ran before that block was scaled.
    ASSERT_TRUE(gain->commands.push([gain] { gain->gain = 0.0f; }));
    const std::vector<float> gains = g.run(1);
    EXPECT_LT(gains[0], 1.0f) << "the command ran before the block was scaled";
}

TEST(Gain, WithoutInputDoesNothing) {
    // A Gain with no graph and no input: muting it still leaves the ramp at 1.0, because the ramp
    // advances only while a block is processed.
    Gain gain;
    gain.setMuted(true);
    morvane::test::processBlockAsAudioThread(gain, 256);
    EXPECT_EQ(gain.port(0), nullptr);
    EXPECT_EQ(gain.ramp.value, 1.0f) << "no block, no tick";
}

// The engine's wiring (two decks, a summation) on a marked real-time thread,
// through mutes and commands: processing never touches the heap.
TEST(AudioGraph, ProcessAllocatesNothing) {
    // Builds a deck from constant sources, a summation with one slot per player and a gain routed
    // to the deck's output. The top graph sums the two decks into a probe.
    auto makeDeck = [](int players, std::shared_ptr<Gain>& gainOut) {
        auto deck = std::make_shared<AudioGraph>(0, 1);
        auto sum = std::make_shared<Summation>(players);
        gainOut = std::make_shared<Gain>();
        deck->connect(sum, gainOut, {{0, 0}});
        for (int i = 0; i < players; ++i)
            deck->connect(std::make_shared<ConstantSource>("p", 0.1f, 0.2f), sum,
                          {{0, static_cast<std::size_t>(i)}});
        deck->connectOutput(gainOut, {{0, 0}});
        return deck;
    };
    std::shared_ptr<Gain> stemGain, masterGain;
    auto stems = makeDeck(4, stemGain);
    auto master = makeDeck(1, masterGain);
    AudioGraph top(0, 1);
    auto sum = std::make_shared<Summation>(2);
    auto meter = std::make_shared<Probe>();
    top.connect(stems, sum, {{0, 0}});
    top.connect(sum, meter, {{0, 0}});
    top.connect(master, sum, {{0, 1}});
    top.connectOutput(meter, {{0, 0}});

    int commandsRun = 0;
    morvane::test::resetRealTimeCounters();
    {
        // Only allocations and frees made inside this scope on the marked thread are counted.
        // Mutes and pushes done here are therefore counted as well.
        morvane::test::ScopedRealTimeThread realTime;
        for (int block = 0; block < 200; ++block) {
            // Blocks 0, 40, 80, 120 and 160 each toggle the stem mute and push one command, which
            // is why exactly 5 commands must have run.
            if (block % 40 == 0) {
                stemGain->setMuted(!stemGain->isMuted());
                EXPECT_TRUE(masterGain->commands.push([&commandsRun] { ++commandsRun; }));
            }
            morvane::test::processBlockAsAudioThread(top, 256);
        }
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
    EXPECT_EQ(commandsRun, 5);
    EXPECT_EQ(meter->blocks, 200);
}

}  // namespace
}  // namespace kelv::audio

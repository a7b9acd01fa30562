// The debug checks of the thread roles: a function whose header names its
// thread stops a debug build when another thread calls it, and runs as usual
// on its own thread. Release builds (NDEBUG) run every call through.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_input/ThreadRole.h"
#include "engine/AudioGraph.h"
#include "engine/MasterChain.h"
#include "engine/TrackPlayer.h"

namespace kelv::audio {
namespace {

// The nodes the calls act on, built on the test thread in its usual role.
struct Nodes {
    TrackPlayer player;
    MasterChain chain;
    AudioGraph graph{0, 1};
    std::shared_ptr<AudioNode> source = std::make_shared<AudioNode>();
    std::shared_ptr<AudioNode> sink = std::make_shared<AudioNode>();
    AudioNode plain;
    // 128 zeros; the master chain case processes size() / 2 = 64 frames of it.
    AudioBuffer block = AudioBuffer(2 * 64, 0.0f);
};

struct RoleCase {
    const char* name;
    ThreadRole allowed;  // the role the header gives the caller
    std::function<void(Nodes&)> call;
};

// EXPECT_DEBUG_DEATH matches this text against the dying process's error output, so each role has
// its own message.
const char* diagnosticFor(ThreadRole allowed) {
    return allowed == ThreadRole::audio ? "audio-thread-only function called elsewhere"
                                        : "function that may block called on the audio thread";
}

// Only two roles are told apart: audio maps to other, and any other role maps to audio.
ThreadRole otherThan(ThreadRole role) {
    return role == ThreadRole::audio ? ThreadRole::other : ThreadRole::audio;
}

class ThreadRoleCheck : public ::testing::TestWithParam<RoleCase> {
protected:
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // running process.
    void SetUp() override { ::testing::GTEST_FLAG(death_test_style) = "threadsafe"; }
};

TEST_P(ThreadRoleCheck, RunsInItsOwnRoleAndStopsADebugBuildInTheOther) {
    const RoleCase& c = GetParam();
    {
        Nodes nodes;
        ScopedThreadRole role(c.allowed);
        c.call(nodes);  // must not stop the program
        EXPECT_EQ(currentThreadRole(), c.allowed);
    }
    // Fresh nodes, so that the second call does not depend on state left by the first.
    Nodes nodes;
    // Debug builds must die with the role's message; with NDEBUG the statement just runs and must
    // not die.
    EXPECT_DEBUG_DEATH(
        {
            ScopedThreadRole role(otherThan(c.allowed));
            c.call(nodes);
        },
        diagnosticFor(c.allowed));
}

INSTANTIATE_TEST_SUITE_P(
    EngineFunctions, ThreadRoleCheck,
    ::testing::Values(
        RoleCase{"trackPlayerProcess", ThreadRole::audio, [](Nodes& n) { n.player.process(64); }},
        RoleCase{"trackPlayerLoad", ThreadRole::other,
                 [](Nodes& n) { n.player.load("no-reader-knows.this"); }},
        RoleCase{"trackPlayerUnload", ThreadRole::other, [](Nodes& n) { n.player.unload(); }},
        RoleCase{"masterChainProcess", ThreadRole::audio,
                 [](Nodes& n) {
                     // The chain reads the block as its input, processes 64 frames and drops the
                     // input pointer again.
                     n.chain.setInput(&n.block, 0);
                     n.chain.process(n.block.size() / 2);
                     n.chain.clearInputs();
                 }},
        RoleCase{"masterChainRateChange", ThreadRole::other,
                 [](Nodes& n) { n.chain.setSampleRate(48000.0f); }},
        RoleCase{"graphConnect", ThreadRole::other,
                 [](Nodes& n) {
                     EXPECT_TRUE(n.graph.connect(n.source, n.sink, {{0, 0}}));
                 }},
        RoleCase{"graphConnectOutput", ThreadRole::other,
                 [](Nodes& n) {
                     n.graph.connectOutput(n.sink, {{0, 0}});
                 }},
        RoleCase{"nodeConfigure", ThreadRole::other, [](Nodes& n) { n.plain.configure(1, 2); }},
        RoleCase{"nodeProcessBlock", ThreadRole::audio, [](Nodes& n) { n.plain.processBlock(64); }}),
    [](const ::testing::TestParamInfo<RoleCase>& param) { return std::string(param.param.name); });

// The test thread starts in the other role; leaving each nested scope restores the role that was
// current when it was entered.
TEST(ThreadRole, ScopesNestAndRestoreTheOuterRole) {
    ASSERT_EQ(currentThreadRole(), ThreadRole::other);
    {
        ScopedThreadRole outer(ThreadRole::audio);
        {
            ScopedThreadRole inner(ThreadRole::other);
            EXPECT_EQ(currentThreadRole(), ThreadRole::other);
        }
        EXPECT_EQ(currentThreadRole(), ThreadRole::audio);
    }
    EXPECT_EQ(currentThreadRole(), ThreadRole::other);
}

}  // namespace
}  // namespace kelv::audio

/*
 * Exercises CommandQueue on one thread. Push copies a closure into the queue without running it
 * and reports whether there was room. Drain runs the waiting closures in push order, each once,
 * and returns how many ran. The cases push up to and past capacity with nothing drained, refill
 * after a drain, push from inside a running closure, and destroy a queue with closures still
 * waiting. They also carry a capture of exactly Closure::captureCapacity bytes, push an empty
 * Closure, and check for heap traffic on a thread marked real-time.
 */
#include "engine/CommandQueue.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocationGuard.h"

namespace kelv::audio {
namespace {

// One fill: how many pushes are tried with no drain in between, and how many of them push must
// accept; name becomes the test's suffix.
struct FillCase {
    const char* name;
    int pushes;
    int accepted;
};

class CommandQueueFill : public ::testing::TestWithParam<FillCase> {};

// Nothing drains between the pushes: the first 50 wait, every further one is
// dropped, and one drain runs the waiting ones in push order, each once.
TEST_P(CommandQueueFill, KeepsFiftyAndDropsTheRestInOrder) {
    const FillCase& c = GetParam();
    CommandQueue queue;
    std::vector<int> ran;
    ran.reserve(200);
    int accepted = 0;
    for (int i = 0; i < c.pushes; ++i) {
        // Capturing i by value lets ran record the push order; ran is reserved above the largest
        // accepted count, so it never reallocates during a drain.
        if (queue.push([&ran, i] { ran.push_back(i); }))
            ++accepted;
    }
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_TRUE(ran.empty()) << "a push must not run its closure";
    // Drain's return value must equal the number accepted, and no more, since dropped closures
    // were never stored.
    EXPECT_EQ(queue.drain(), static_cast<std::size_t>(c.accepted));
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(c.accepted));
    for (std::size_t i = 0; i < ran.size(); ++i)
        EXPECT_EQ(ran[i], static_cast<int>(i));
    EXPECT_EQ(queue.drain(), 0u) << "each closure runs exactly once";
}

// The cases 49, 50 and 51 pushes straddle the capacity of 50; 120 pushes show that acceptance
// stays at 50 however many are tried.
INSTANTIATE_TEST_SUITE_P(Pushes, CommandQueueFill,
                         ::testing::Values(FillCase{"none", 0, 0}, FillCase{"one", 1, 1},
                                           FillCase{"one_below_full", 49, 49},
                                           FillCase{"exactly_full", 50, 50}, FillCase{"one_too_many", 51, 50},
                                           FillCase{"undrained_transport_queue", 120, 50}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CommandQueue, FullQueueAcceptsAgainAfterADrain) {
    CommandQueue queue;
    int count = 0;
    for (std::size_t i = 0; i < CommandQueue::capacity; ++i)
        ASSERT_TRUE(queue.push([&count] { ++count; }));
    // The rejected closure would add 1000, so count ending at exactly 50 proves it was never
    // stored or run.
    EXPECT_FALSE(queue.push([&count] { count += 1000; }));
    EXPECT_EQ(queue.drain(), 50u);
    EXPECT_EQ(count, 50);
    for (std::size_t i = 0; i < CommandQueue::capacity; ++i)
        EXPECT_TRUE(queue.push([&count] { ++count; }));
    EXPECT_EQ(queue.drain(), 50u);
    EXPECT_EQ(count, 100);
}

TEST(CommandQueue, ClosurePushedDuringADrainRunsAtTheNextDrain) {
    CommandQueue queue;
    std::vector<int> ran;
    ran.reserve(8);
    // Drain returns 2, not 3: the closure pushed while the drain runs is not reached by that drain
    // and waits for the next one.
    ASSERT_TRUE(queue.push([&queue, &ran] {
        ran.push_back(1);
        EXPECT_TRUE(queue.push([&ran] { ran.push_back(3); }));
    }));
    ASSERT_TRUE(queue.push([&ran] { ran.push_back(2); }));
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(CommandQueue, DestroyingAQueueRunsNoneOfItsWaitingClosures) {
    int count = 0;
    {
        CommandQueue queue;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(queue.push([&count] { ++count; }));
    }
    // The ten waiting closures were discarded with the queue, not run on its way out.
    EXPECT_EQ(count, 0);
}

TEST(CommandQueue, ClosureCarriesAFullSizeCaptureIntact) {
    CommandQueue queue;
    std::array<float, 10> values{0.5f, -1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.25f};
    float sum = 0.0f;
    float* out = &sum;
    auto add = [values, out] {
        for (float v : values)
            *out += v;
    };
    // The capture is exactly as large as a Closure can hold, so this is the largest capture push
    // accepts.
    static_assert(sizeof(add) == Closure::captureCapacity);
    ASSERT_TRUE(queue.push(add));
    values.fill(0.0f);  // the queue holds its own copy
    queue.drain();
    // 43.75 = 0.5 - 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9.25, the values as they stood at the push
    // rather than the zeros written after it.
    EXPECT_FLOAT_EQ(sum, 43.75f);
}

TEST(CommandQueue, EmptyClosureRunsAsNothing) {
    CommandQueue queue;
    EXPECT_FALSE(static_cast<bool>(Closure()));
    // An empty Closure converts to false, yet it still takes a slot and drain counts it as run.
    EXPECT_TRUE(queue.push(Closure()));
    EXPECT_EQ(queue.drain(), 1u);
}

// Both sides of the queue on a thread marked real-time: no heap traffic at all.
TEST(CommandQueue, PushAndDrainAllocateNothing) {
    CommandQueue queue;
    int count = 0;
    // Counters are reset before the real-time scope opens, so only the pushes and drains inside it
    // are counted.
    morvane::test::resetRealTimeCounters();
    {
        morvane::test::ScopedRealTimeThread realTime;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 60; ++i)
                (void)queue.push([&count, i] { count += i; });  // the last 10 of 60 are dropped: full
            queue.drain();
        }
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
    // Each round accepts i = 0..49 and drops 50..59, adding 0 + 1 + ... + 49 = 1225; three rounds
    // give 3675.
    EXPECT_EQ(count, 3 * (49 * 50 / 2));
}

}  // namespace
}  // namespace kelv::audio

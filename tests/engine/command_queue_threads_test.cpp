// The queue between a real producer thread and a real consumer thread, as the
// GUI thread and the audio thread use it; also run under ThreadSanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CommandQueue.h"

namespace kelv::audio {
namespace {

constexpr std::size_t commandCount = 200000;

struct Consumer {
    std::vector<std::size_t> received;        // consumer thread only
    std::size_t largestDrain = 0;             // consumer thread only
    const std::vector<std::size_t>* payload;  // written by the producer before each push
    bool payloadMismatch = false;             // consumer thread only
};

struct ThreadCase {
    const char* name;
    bool retryWhenFull;  // true: every command gets in eventually; false: a full queue drops it
};

class CommandQueueThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(CommandQueueThreads, ConsumerRunsAcceptedCommandsOnceInPushOrder) {
    const bool retry = GetParam().retryWhenFull;
    CommandQueue queue;
    std::vector<std::size_t> payload(commandCount, 0);
    Consumer consumer;
    consumer.received.reserve(commandCount);
    consumer.payload = &payload;
    std::vector<std::size_t> accepted;
    accepted.reserve(commandCount);
    std::atomic<bool> producerDone{false};

    std::thread producer([&] {
        for (std::size_t i = 0; i < commandCount; ++i) {
            payload[i] = 3 * i + 1;  // published to the consumer by the push
            Consumer* c = &consumer;
            auto command = [c, i] {
                c->received.push_back(i);
                if ((*c->payload)[i] != 3 * i + 1)
                    c->payloadMismatch = true;
            };
            bool in = queue.push(command);
            while (retry && !in) {
                std::this_thread::yield();
                in = queue.push(command);
            }
            if (in)
                accepted.push_back(i);
        }
        producerDone.store(true, std::memory_order_release);
    });
    std::thread audio([&] {
        for (;;) {
            const bool last = producerDone.load(std::memory_order_acquire);
            const std::size_t ran = queue.drain();
            consumer.largestDrain = std::max(consumer.largestDrain, ran);
            if (last && ran == 0)
                break;
            if (ran == 0)
                std::this_thread::yield();
        }
    });
    producer.join();
    audio.join();

    EXPECT_EQ(consumer.received, accepted);
    EXPECT_FALSE(consumer.payloadMismatch) << "captured state must be visible to the consumer";
    EXPECT_LE(consumer.largestDrain, CommandQueue::capacity);
    if (retry) {
        EXPECT_EQ(accepted.size(), commandCount);
    }
    std::cout << GetParam().name << ": " << accepted.size() << " of " << commandCount
              << " commands accepted, largest drain " << consumer.largestDrain << "\n";
}

INSTANTIATE_TEST_SUITE_P(Modes, CommandQueueThreads,
                         ::testing::Values(ThreadCase{"producer_retries_when_full", true},
                                           ThreadCase{"full_queue_drops", false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kelv::audio

// WaitFreeReadGuard: readers never wait, the writer waits for readers inside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "engine/WaitFreeReadGuard.h"

using kelv::audio::WaitFreeReadGuard;
using namespace std::chrono_literals;

TEST(WaitFreeReadGuard, ReadersShareAndAreTurnedAwayAtOnceWhileAWriterHoldsIt) {
    WaitFreeReadGuard guard;
    ASSERT_TRUE(guard.try_lock_shared());
    ASSERT_TRUE(guard.try_lock_shared());  // readers share
    EXPECT_FALSE(guard.try_lock());        // a writer must wait for them
    guard.unlock_shared();
    guard.unlock_shared();
    guard.lock();
    EXPECT_TRUE(guard.writerActive());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(guard.try_lock_shared());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    guard.unlock();
    EXPECT_TRUE(guard.try_lock_shared());
    guard.unlock_shared();
}

TEST(WaitFreeReadGuard, WriterWaitsUntilTheReaderInsideHasLeft) {
    WaitFreeReadGuard guard;
    ASSERT_TRUE(guard.try_lock_shared());
    std::atomic<bool> locked{false};
    std::thread writer([&] {
        guard.lock();
        locked.store(true);
        guard.unlock();
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(locked.load());
    // A reader arriving while the writer waits is turned away, so the writer
    // cannot starve.
    EXPECT_FALSE(guard.try_lock_shared());
    guard.unlock_shared();
    writer.join();
    EXPECT_TRUE(locked.load());
}

// A writer swapping a value that readers use: no reader ever sees the swap
// half done, and readers are never blocked.
TEST(WaitFreeReadGuard, ReadersNeverSeeAWriteInProgress) {
    WaitFreeReadGuard guard;
    int a = 0;
    int b = 0;  // the writer keeps a == b outside the guard
    std::atomic<bool> done{false};
    std::atomic<long> entered{0};
    std::atomic<long> torn{0};
    auto reader = [&] {
        while (!done.load()) {
            std::shared_lock<WaitFreeReadGuard> lock(guard, std::try_to_lock);
            if (!lock.owns_lock())
                continue;
            entered.fetch_add(1);
            if (a != b)
                torn.fetch_add(1);
        }
    };
    std::thread r1(reader);
    std::thread r2(reader);
    // Keep writing until the readers have been in often, whatever the scheduling.
    int writes = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((writes < 2000 || entered.load() < 1000) && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock<WaitFreeReadGuard> lock(guard);
        ++a;
        ++b;
        ++writes;
    }
    done.store(true);
    r1.join();
    r2.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(entered.load(), 1000);
    EXPECT_EQ(a, writes);
    EXPECT_GE(writes, 2000);
}

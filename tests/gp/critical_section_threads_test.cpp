/*
 * These tests check CriticalSection through lock, try_lock, unlock and std::lock_guard. The
 * holding thread may take it repeatedly and must release it as many times as it took it. Other
 * threads stay out until the last level is released. Four threads each doing nested increments
 * lose none.
 */
#include "gp/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

using KELV::GP::CriticalSection;

// Three acquisitions, two lock calls and one successful try_lock, need three unlocks.
TEST(CriticalSection, HolderMayLockAgain) {
    CriticalSection lock;
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
    lock.unlock();
    lock.unlock();
    // Fully released: another thread gets it.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = lock.try_lock();
                    if (got)
                        lock.unlock();
                    return got;
                }).get());
}

TEST(CriticalSection, OtherThreadWaitsUntilEveryLevelIsReleased) {
    CriticalSection lock;
    lock.lock();
    lock.lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        std::lock_guard<CriticalSection> guard(lock);
        entered = true;
    });
    // One level is still held here, and the 20 ms sleep gives the other thread time to try and be
    // kept out.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()) << "entered while the first thread still held one level";
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
}

// Each increment is taken under two nested guards on the same lock, so 4 threads × 10000 must give
// exactly 40000.
TEST(CriticalSection, SerialisesIncrementsFromManyThreads) {
    CriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<CriticalSection> outer(lock);
                std::lock_guard<CriticalSection> inner(lock);
                ++counter;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace

#pragma once
// A reader/writer guard whose readers never wait. The audio thread (and the
// GUI thread's queries) enter as readers with one atomic fetch-and-add and
// leave with one fetch-and-subtract; a reader that meets a writer backs out at
// once (one more fetch-and-subtract) and takes the "busy" path instead. The
// writer, the thread that replaces what the guard protects, raises its flag
// and then waits with back-off (spin, yield, sleep) until the readers inside
// have left; readers arriving meanwhile are turned away, so the wait is
// bounded by the longest reader already inside (one audio block).
//
// Unlike boost::shared_mutex, whose try_lock_shared takes an internal mutex
// and may wait for it, nothing on the reader side can block.
//
// The names follow the standard Lockable/SharedLockable vocabulary, so
// std::unique_lock and std::shared_lock (with std::try_to_lock) work with it.
// lock_shared is deliberately missing: a reader may only try.
//
// Threads: try_lock_shared/unlock_shared from any thread, wait-free;
// lock/unlock from writer threads (one at a time; writers queue with back-off).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace kelv::audio {

class WaitFreeReadGuard {
public:
    WaitFreeReadGuard() = default;
    WaitFreeReadGuard(const WaitFreeReadGuard&) = delete;
    WaitFreeReadGuard& operator=(const WaitFreeReadGuard&) = delete;

    // Reader side. True when the caller is in and must call unlock_shared;
    // false, at once, while a writer holds or waits for the guard.
    bool try_lock_shared() noexcept {
        if ((state_.fetch_add(1, std::memory_order_acq_rel) & writerBit) == 0)
            return true;
        state_.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    void unlock_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }

    // Writer side: takes the writer flag (waiting for another writer), then
    // waits until every reader inside has left.
    void lock() noexcept {
        Backoff claim;
        for (;;) {
            std::uint32_t expected = state_.load(std::memory_order_relaxed) & ~writerBit;
            if (state_.compare_exchange_weak(expected, expected | writerBit, std::memory_order_acq_rel))
                break;
            claim.pause();
        }
        Backoff drain;
        while ((state_.load(std::memory_order_acquire) & ~writerBit) != 0)
            drain.pause();
    }
    bool try_lock() noexcept {
        std::uint32_t expected = 0;
        return state_.compare_exchange_strong(expected, writerBit, std::memory_order_acq_rel);
    }
    void unlock() noexcept { state_.fetch_and(~writerBit, std::memory_order_release); }

    // For tests and assertions: a writer holds or waits for the guard.
    bool writerActive() const noexcept { return (state_.load() & writerBit) != 0; }

private:
    static constexpr std::uint32_t writerBit = 0x80000000u;

    // Spins briefly, then yields, then sleeps 50 µs per round: the readers it
    // waits for are audio blocks of a few milliseconds at most.
    class Backoff {
    public:
        void pause() {
            if (rounds_ < 64) {
                ++rounds_;
            } else if (rounds_ < 128) {
                ++rounds_;
                std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }

    private:
        int rounds_ = 0;
    };

    // Low 31 bits: readers inside (or backing out); top bit: a writer.
    std::atomic<std::uint32_t> state_{0};
};

}  // namespace kelv::audio

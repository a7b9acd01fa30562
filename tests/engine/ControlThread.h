#pragma once
// A control thread for timing tests on machines that stall. It spins through
// rounds of fixed register arithmetic, a couple of microseconds each, and
// notes every round that took longer than its threshold as a stall: a virtual
// machine pausing its processors (the guest books the pause as CPU time of
// whichever thread was running), or the thread being put aside. A span timed
// on another thread that no stall overlapped ran, as far as this thread can
// tell, on a machine that did not stop; a virtual machine's pauses hit most
// processors at the same instant.
//
// Times are steady_clock nanoseconds (steadyNow), the clock the other threads
// time their spans with.
//
// Threads: the control thread alone writes the stall log, which is sized up
// front; the owner reads it after stop().
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace morvane::test {

using SteadyNs = std::int64_t;

inline SteadyNs steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One call of a render function, timed on the thread that made it.
struct RenderCall {
    SteadyNs begin;
    SteadyNs end;
};

class ControlThread {
public:
    struct Stall {
        SteadyNs begin;  // the round in which the machine stood still
        SteadyNs end;
    };
    struct Summary {
        std::size_t count = 0;
        double totalMs = 0.0;
        double longestMs = 0.0;
    };

    explicit ControlThread(std::chrono::microseconds threshold = std::chrono::microseconds(500),
                           std::size_t capacity = std::size_t{1} << 16)
        : thresholdNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(threshold).count()) {
        log_.resize(capacity);
        thread_ = std::thread([this] { run(); });
    }
    ~ControlThread() { stop(); }
    ControlThread(const ControlThread&) = delete;
    ControlThread& operator=(const ControlThread&) = delete;

    void stop() {
        quit_.store(true, std::memory_order_relaxed);
        if (thread_.joinable())
            thread_.join();
    }

    // After stop(): the stalls, oldest first (they follow one another).
    std::vector<Stall> stalls() const {
        return {log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(noted_)};
    }

    // After stop(): whether a stall overlaps [begin, end], or the span ends
    // after the log filled up (from then on nothing is known).
    bool overlaps(SteadyNs begin, SteadyNs end) const {
        if (fullFrom_ >= 0 && end > fullFrom_)
            return true;
        const auto first = log_.begin();
        const auto last = first + static_cast<std::ptrdiff_t>(noted_);
        const auto next =
            std::upper_bound(first, last, begin, [](SteadyNs t, const Stall& s) { return t < s.end; });
        return next != last && next->begin < end;
    }

    // After stop(): the stalls that overlap [from, to].
    Summary summary(SteadyNs from, SteadyNs to) const {
        Summary s;
        for (std::size_t i = 0; i < noted_; ++i) {
            const Stall& stall = log_[i];
            if (stall.end <= from || stall.begin >= to)
                continue;
            const double ms = 1e-6 * static_cast<double>(stall.end - stall.begin);
            ++s.count;
            s.totalMs += ms;
            s.longestMs = std::max(s.longestMs, ms);
        }
        return s;
    }

    double thresholdMs() const { return 1e-6 * static_cast<double>(thresholdNs_); }

    // The CPU time the control thread has spent so far, in seconds (while it runs).
    double cpuSeconds() const {
        clockid_t clock{};
        timespec t{};
        if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &clock) != 0 ||
            clock_gettime(clock, &t) != 0)
            return 0.0;
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }

private:
    void run() {
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        SteadyNs previous = steadyNow();
        while (!quit_.load(std::memory_order_relaxed)) {
            // A fixed chain of dependent multiply-adds; the empty asm keeps
            // the compiler from folding or vectorising it.
            for (int step = 0; step < 1000; ++step) {
                x = x * 6364136223846793005ull + 1442695040888963407ull;
                asm volatile("" : "+r"(x));
            }
            const SteadyNs now = steadyNow();
            if (now - previous > thresholdNs_) {
                if (noted_ < log_.size())
                    log_[noted_++] = Stall{previous, now};
                else if (fullFrom_ < 0)
                    fullFrom_ = previous;
            }
            previous = now;
        }
        sink_.store(x, std::memory_order_relaxed);
    }

    const SteadyNs thresholdNs_;
    std::vector<Stall> log_;  // control thread until stop()
    std::size_t noted_ = 0;   // control thread until stop()
    SteadyNs fullFrom_ = -1;  // control thread until stop()
    std::atomic<bool> quit_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::thread thread_;
};

}  // namespace morvane::test

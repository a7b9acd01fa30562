#pragma once
// Keeps the GUI thread's reconfiguration of a node (re-preparing a processor,
// which allocates) apart from the audio thread's processing of it, without the
// audio thread ever waiting: the audio side is a single compare-and-swap, and a
// block that finds the node being reconfigured skips the node's work for that
// block. The GUI side waits, yielding, until the audio thread has left the node.
//
// Threads: tryEnterProcessing/leaveProcessing on the audio thread only;
// Reconfiguration (the RAII GUI side) on one other thread at a time.
#include <atomic>
#include <thread>

namespace kelv::audio {

class ReconfigureGuard {
public:
    // Audio thread. True when the node may be processed now; the caller then
    // calls leaveProcessing when done. False while the GUI thread reconfigures.
    bool tryEnterProcessing() noexcept {
        int expected = idle;
        return state_.compare_exchange_strong(expected, processing, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void leaveProcessing() noexcept { state_.store(idle, std::memory_order_release); }

    // GUI thread: exclusive access for the lifetime of the object.
    class Reconfiguration {
    public:
        explicit Reconfiguration(ReconfigureGuard& guard) : guard_(guard) {
            int expected = idle;
            while (!guard_.state_.compare_exchange_weak(expected, reconfiguring, std::memory_order_acquire,
                                                        std::memory_order_relaxed)) {
                expected = idle;
                std::this_thread::yield();  // at most one block's processing
            }
        }
        ~Reconfiguration() { guard_.state_.store(idle, std::memory_order_release); }
        Reconfiguration(const Reconfiguration&) = delete;
        Reconfiguration& operator=(const Reconfiguration&) = delete;

    private:
        ReconfigureGuard& guard_;
    };

private:
    static constexpr int idle = 0;
    static constexpr int processing = 1;
    static constexpr int reconfiguring = 2;
    std::atomic<int> state_{idle};
};

}  // namespace kelv::audio

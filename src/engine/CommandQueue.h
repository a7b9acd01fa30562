#pragma once
// Lock-free single-producer, single-consumer queue of closures from the GUI
// thread to the audio thread. The storage for all 50 closures is part of the
// object, so neither pushing nor draining allocates.
//
// Threads: exactly one producer thread calls push (the GUI thread); exactly one
// consumer thread calls drain (the audio thread). Construction and destruction
// happen while neither side is active.
#include <cstddef>

#include <boost/lockfree/spsc_queue.hpp>

#include "engine/Closure.h"

namespace kelv::audio {

class CommandQueue {
public:
    // Closures that may wait at once; a push beyond this is dropped.
    static constexpr std::size_t capacity = 50;

    CommandQueue() = default;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Producer thread. Copies the closure into a free slot and returns true, or
    // returns false and drops it when `capacity` closures are already waiting.
    [[nodiscard]] bool push(const Closure& closure) { return queue_.push(closure); }

    template <typename F>
    [[nodiscard]] bool push(F f) {
        return push(Closure(f));
    }

    // Consumer thread. Runs, oldest first, the closures waiting when the drain
    // begins; closures pushed meanwhile wait for the next drain. Returns how many
    // ran. Real-time safe.
    std::size_t drain();

private:
    // Closures are trivially destructible, so those left waiting at destruction
    // are simply dropped without running.
    boost::lockfree::spsc_queue<Closure, boost::lockfree::capacity<capacity>> queue_;
};

}  // namespace kelv::audio

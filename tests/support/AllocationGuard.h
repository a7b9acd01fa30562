#pragma once
// Counts heap allocations made on threads in the audio role (audio_input/ThreadRole.h):
// the engine's render function and the scopes a test marks as real-time.
// Linking this file replaces the global operator new/delete of the test binary;
// other threads allocate as usual.
#include <cstddef>

#include "audio_input/ThreadRole.h"

namespace morvane::test {

// While an instance lives, the constructing thread is in the audio role: every
// allocation on it counts as a violation, and the engine's debug checks treat
// it as the audio thread. Construct it at the top of a render callback under test.
class ScopedRealTimeThread {
public:
    ScopedRealTimeThread();
    ~ScopedRealTimeThread();
    ScopedRealTimeThread(const ScopedRealTimeThread&) = delete;
    ScopedRealTimeThread& operator=(const ScopedRealTimeThread&) = delete;

private:
    kelv::audio::ScopedThreadRole role_;
};

// Allocations (and frees) seen on marked threads since the last reset.
std::size_t realTimeAllocations();
std::size_t realTimeFrees();
void resetRealTimeCounters();

}  // namespace morvane::test

#pragma once
// Counts heap allocations made on threads that a test has marked as real-time.
// Linking this file replaces the global operator new/delete of the test binary;
// unmarked threads allocate as usual.
#include <cstddef>

namespace morvane::test {

// While an instance lives, every allocation on the constructing thread counts
// as a violation. Construct it at the top of a render callback under test.
class ScopedRealTimeThread {
public:
    ScopedRealTimeThread();
    ~ScopedRealTimeThread();
    ScopedRealTimeThread(const ScopedRealTimeThread&) = delete;
    ScopedRealTimeThread& operator=(const ScopedRealTimeThread&) = delete;

private:
    bool previous_;
};

// Allocations (and frees) seen on marked threads since the last reset.
std::size_t realTimeAllocations();
std::size_t realTimeFrees();
void resetRealTimeCounters();

}  // namespace morvane::test

#pragma once
// KELV::GP::CriticalSection: the library's lock. Recursive: the thread that
// holds it may lock it again (and must unlock it as often). Meets the standard
// Lockable requirements, so std::lock_guard / std::unique_lock work with it.
//
// Any thread except the audio thread: lock() may wait.
#include <mutex>

namespace KELV::GP {

class CriticalSection {
public:
    CriticalSection() = default;
    ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace KELV::GP

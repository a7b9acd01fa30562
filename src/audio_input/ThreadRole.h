#pragma once
// The role of the calling thread: the audio thread or any other. The engine's
// render function puts its thread into the audio role for each block
// (ScopedThreadRole), so that a debug build can check, at the top of a function
// whose header names its thread, that it runs where it may:
//  - assertAudioThread() in what only the audio thread may call (it would race
//    with the audio thread's own use of the same state otherwise);
//  - assertNotAudioThread() in what allocates, waits or touches files, which
//    would make the audio thread miss its deadline.
// Builds with NDEBUG compile both checks to nothing. The role itself is kept
// in every build: it costs one thread-local store per block, and the tests'
// allocation guard counts the heap touches of threads in the audio role.
//
// It lives with the readers because the block cache is the lowest layer that
// has an audio thread: its reads run there, its fetches must not.
//
// Threads: each thread reads and writes only its own role.
#include <cassert>

namespace kelv::audio {

enum class ThreadRole : unsigned char { other, audio };

namespace detail {
inline thread_local ThreadRole currentRole = ThreadRole::other;
}  // namespace detail

// The calling thread's role; `other` until something sets it.
inline ThreadRole currentThreadRole() noexcept {
    return detail::currentRole;
}

// Gives the calling thread `role` for the object's lifetime and restores the
// previous role afterwards, so that scopes nest.
class ScopedThreadRole {
public:
    explicit ScopedThreadRole(ThreadRole role) noexcept : previous_(detail::currentRole) {
        detail::currentRole = role;
    }
    ~ScopedThreadRole() { detail::currentRole = previous_; }
    ScopedThreadRole(const ScopedThreadRole&) = delete;
    ScopedThreadRole& operator=(const ScopedThreadRole&) = delete;

private:
    ThreadRole previous_;
};

// Debug builds: stops the program unless the calling thread is rendering.
inline void assertAudioThread() noexcept {
    assert(currentThreadRole() == ThreadRole::audio && "audio-thread-only function called elsewhere");
}

// Debug builds: stops the program when the calling thread is rendering.
inline void assertNotAudioThread() noexcept {
    assert(currentThreadRole() != ThreadRole::audio && "function that may block called on the audio thread");
}

}  // namespace kelv::audio

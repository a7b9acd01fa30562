#pragma once
// The block cache's reading side belongs to the audio thread, and debug builds
// check that it runs there. A test thread that reads takes the audio role for
// the one call, so that it may fill the cache in between as the filling thread.
#include <cstdint>

#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/ThreadRole.h"

namespace morvane::test {

inline float* readAsAudioThread(CachedAudioInputStream& cache, float* begin, float* end) {
    kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
    return cache.read(begin, end);
}

inline void seekAsAudioThread(CachedAudioInputStream& cache, std::uint64_t frame) {
    kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
    cache.seek(frame);
}

inline void setDirectionAsAudioThread(CachedAudioInputStream& cache, ReadDirection direction) {
    kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
    cache.setDirection(direction);
}

}  // namespace morvane::test

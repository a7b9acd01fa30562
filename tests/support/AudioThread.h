#pragma once
// Lets a test thread stand in for the engine's render function.
#include <cstddef>

#include "audio_input/ThreadRole.h"
#include "engine/AudioNode.h"

namespace morvane::test {

// Processes one block of `node` on the calling thread in the audio role, as the
// render function does, so that the engine's debug checks of the thread roles
// hold while a test drives the node by hand.
inline void processBlockAsAudioThread(kelv::audio::AudioNode& node, std::size_t frames) {
    kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
    node.processBlock(frames);
}

}  // namespace morvane::test

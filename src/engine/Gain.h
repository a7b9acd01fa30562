#pragma once
// Mutes and unmutes its single input in place with a raised-cosine ramp of
// 4410 frames (100 ms at 44100 Hz, whatever the device rate).
//
// Threads: setMuted/isMuted from any thread (the deck calls them on the GUI
// thread); a change takes effect at the next block. process runs on the audio
// thread; it first runs the closures waiting in `commands`.
#include <atomic>
#include <cstddef>

#include "engine/AudioNode.h"
#include "engine/CommandQueue.h"
#include "engine/CosineRamp.h"

namespace kelv::audio {

class Gain : public AudioNode {
public:
    Gain();

    void setMuted(bool mute);
    bool isMuted() const;

    void process(std::size_t frames) override;

    CommandQueue commands;           // consumed by process, at the start of each block
    float gain = 1.0f;               // gain while not muted
    std::atomic<bool> muted{false};  // written by the GUI thread, read once per block
    std::size_t sampleRate = 44100;  // fixes the ramp length
    CosineRamp ramp;                 // the smoothed gain; audio thread only after construction
};

}  // namespace kelv::audio

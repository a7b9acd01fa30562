#pragma once
// Adds its inputs 1..n-1 into the buffer of input 0, in place; its output port
// is input 0's buffer. A missing input beyond the first is skipped; with input 0
// missing the node does nothing and its output port is null.
//
// Threads: constructed on the GUI thread; process runs on the audio thread.
#include <cstddef>

#include "engine/AudioNode.h"

namespace kelv::audio {

class Summation : public AudioNode {
public:
    explicit Summation(std::size_t inputCount);

    void process(std::size_t frames) override;
};

}  // namespace kelv::audio

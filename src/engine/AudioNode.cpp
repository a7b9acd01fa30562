#include "engine/AudioNode.h"
#include "audio_input/ThreadRole.h"

#include <algorithm>
#include <cassert>

namespace kelv::audio {

AudioNode::AudioNode(bool graphNode) : isGraph(graphNode) {}

AudioNode::~AudioNode() = default;

void AudioNode::process(std::size_t) {}

void AudioNode::configure(std::size_t inputCount, std::size_t outputCount) {
    assertNotAudioThread();
    numInputs = inputCount;
    numOutputs = outputCount;
    buffers.clear();
    if (isGraph) {
        // A graph's ports are slots that its routes point at inner nodes' buffers.
        inputs.assign(std::max(numInputs, numOutputs), nullptr);
    } else {
        inputs.assign(numInputs, nullptr);
        if (numOutputs > numInputs) {
            buffers.resize(numOutputs - numInputs);
            for (auto& buffer : buffers)
                buffer.reserve(reservedFloats);
        }
    }
    clearBuffers();
}

AudioBuffer* AudioNode::port(std::size_t i) {
    if (i < inputs.size())
        return inputs[i];
    assert(i - inputs.size() < buffers.size());
    return &buffers[i - inputs.size()];
}

void AudioNode::setInput(AudioBuffer* buffer, std::size_t i) {
    assert(i < inputs.size());
    inputs[i] = buffer;
}

void AudioNode::processBlock(std::size_t frames) {
    assertAudioThread();
    // AUDIO-THREAD-HEAP: a block of more than reservedFloats / 2 frames (a
    // device that asks for more than 2048 frames at once) grows the owned
    // buffers here, once per new largest size; blocks that fit allocate nothing.
    for (auto& buffer : buffers)
        buffer.resize(2 * frames, 0.0f);
    process(frames);
}

void AudioNode::clearInputs() {
    std::fill(inputs.begin(), inputs.end(), nullptr);
}

void AudioNode::clearBuffers() {
    for (auto& buffer : buffers)
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    clearInputs();
}

}  // namespace kelv::audio

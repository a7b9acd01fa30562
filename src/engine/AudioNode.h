#pragma once
// Base of every engine node, and the port map that labels graph connections.
//
// An audio block is a vector of interleaved stereo float frames (left at 2k,
// right at 2k + 1). A node has numbered input slots that point at buffers owned
// by other nodes (never owning) and the output buffers it owns. Port i is the
// buffer input slot i points at when i is below the number of slots, otherwise
// owned buffer i - slots. A node with no more outputs than inputs owns nothing
// and works in place: its output port i is its input port i.
//
// Threads: configure and wiring run on the GUI thread before any stream runs;
// processBlock, process, setInput, port and clearInputs run on the audio thread
// and never allocate while the block fits the reserved buffer size.
#include <cstddef>
#include <utility>
#include <vector>

namespace kelv::audio {

using AudioBuffer = std::vector<float>;

// Pairs (source port, destination input slot).
using PortMap = std::vector<std::pair<std::size_t, std::size_t>>;

class AudioNode {
public:
    // Floats reserved in each owned buffer: 2048 stereo frames.
    static constexpr std::size_t reservedFloats = 4096;

    explicit AudioNode(bool graphNode = false);
    virtual ~AudioNode();
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    // Processes `frames` frames in the buffers the ports point at. Audio thread.
    // The base does nothing.
    virtual void process(std::size_t frames);

    // GUI thread, before processing: lays out the input slots and owned buffers
    // for the given counts, then clearBuffers.
    void configure(std::size_t numInputs, std::size_t numOutputs);

    // The buffer of port i; null when that input slot is empty.
    AudioBuffer* port(std::size_t i);

    // Points input slot i at `buffer` (not owned).
    void setInput(AudioBuffer* buffer, std::size_t i);

    // Audio thread: sizes every owned buffer to 2 x frames floats (growth fills
    // with 0.0, existing samples stay), then process.
    void processBlock(std::size_t frames);

    // Nulls every input slot.
    void clearInputs();

    // Zeroes every owned buffer and nulls every input slot.
    void clearBuffers();

    std::size_t vertexIndex = 0;  // vertex in the graph that added this node last
    std::size_t numInputs = 0;
    std::size_t numOutputs = 0;
    const bool isGraph;
    std::vector<AudioBuffer*> inputs;  // input slots, never owning
    std::vector<AudioBuffer> buffers;  // owned output buffers
};

}  // namespace kelv::audio

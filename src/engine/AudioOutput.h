#pragma once
// What the audio engine needs of the platform's audio output: a library that
// is initialised once (and may fail to be), and streams on the default output
// device, opened at a rate, started with a render function, stopped, aborted
// and closed. PortAudioOutput is the real one; tests put in their own to drive
// rendering offline and to make each step fail on demand.
//
// Threads: every member is called on the owning (GUI) thread. The render
// function runs on the stream's audio thread from a successful start until
// stop, abort or close returns.
#include <cstddef>
#include <functional>
#include <memory>

namespace kelv::audio {

class AudioOutputStream {
public:
    // Fills `frames` interleaved stereo 32-bit float frames at `output`.
    using RenderFunction = std::function<void(float* output, std::size_t frames)>;

    virtual ~AudioOutputStream() = default;

    // Starts the device; std::runtime_error when it cannot, the stream then idle.
    virtual void start(RenderFunction render) = 0;
    // Lets the device play out what it holds and stops it after its last
    // callback; std::runtime_error when it cannot, the stream then still running.
    virtual void stop() = 0;
    // Stops the device at once, discarding what it holds; never throws, and the
    // render function is no longer called once it returns.
    virtual void abort() noexcept = 0;
    // Releases the device (aborting a running stream). Never throws.
    virtual void close() noexcept = 0;
    virtual bool isRunning() const = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Initialises the library unless it is; std::runtime_error on failure.
    virtual void initialize() = 0;
    virtual bool isInitialized() const = 0;
    // An idle stream on the default output device: 2 channels of 32-bit float,
    // 256 frames per buffer, at `sampleRate` Hz. std::runtime_error when the
    // device refuses it. Only while initialised.
    virtual std::unique_ptr<AudioOutputStream> open(unsigned sampleRate) = 0;
};

}  // namespace kelv::audio

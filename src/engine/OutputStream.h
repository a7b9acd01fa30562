#pragma once
// The default output device as an interleaved stereo 32-bit float stream of
// 256-frame blocks, rendered by a function the owner supplies.
//
// Threads: every member is called on the owning thread (the GUI thread). The
// render function runs on PortAudio's audio thread, from start until stop
// returns; after a successful stop the owner may change whatever it touches.
// A PortAudioSession must outlive the stream.
#include <cstddef>
#include <functional>

#include <portaudio.h>

namespace kelv::audio {

class OutputStream {
public:
    // Fills `frames` interleaved stereo frames at `output`. Audio thread.
    using RenderFunction = std::function<void(float* output, std::size_t frames)>;

    static constexpr int channelCount = 2;
    static constexpr unsigned long framesPerBuffer = 256;

    // Opens the default output device at `sampleRate` Hz, idle. Throws
    // std::runtime_error "Failed to open Stream: <PortAudio's text>" when the
    // device refuses the rate or the format.
    explicit OutputStream(unsigned sampleRate);

    // Closes a stream the owner left open (stopping it first when it runs), so
    // the device never calls into a destroyed object.
    ~OutputStream();

    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // When idle: keeps `render` and starts the device; throws std::runtime_error
    // "Failed starting Stream: <text>" and stays idle on failure. When already
    // running: nothing (the new function is discarded).
    void start(RenderFunction render);

    // When running: stops the device after its last callback; throws
    // std::runtime_error "Failed to stop Stream: <text>" and stays running on
    // failure. When idle: nothing.
    void stop();

    // When running: stops the device at once, discarding what it still holds,
    // and clears `running` whatever PortAudio answers; for an owner whose stop
    // failed. Never throws. When idle: nothing.
    void abort() noexcept;

    // Closes the device (a running stream is aborted) and drops the render
    // function; the stream cannot be started again. Errors are ignored.
    void close();

    bool isRunning() const { return running; }

private:
    // PortAudio's audio thread: renders into the device buffer, always continues.
    static int streamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                              void* userData);

    bool running = false;
    PaStream* stream = nullptr;
    RenderFunction callback;  // read by the audio thread only while the device runs
};

}  // namespace kelv::audio

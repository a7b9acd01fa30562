#pragma once
// The default output device as an interleaved stereo 32-bit float stream of
// 256-frame blocks, rendered by a function the owner supplies.
//
// Threads: every member is called on the owning thread (the GUI thread). The
// render function runs on PortAudio's audio thread, from start until stop
// returns; after a successful stop the owner may change whatever it touches.
// A PortAudioSession must outlive the stream.
//
// Scheduling: on ALSA the stream asks PortAudio to run its callback thread
// with real-time scheduling (SCHED_FIFO), so that the render is not held up
// behind ordinary threads. The system may refuse (no CAP_SYS_NICE and an
// RLIMIT_RTPRIO of 0, the default for a user's session without the audio
// group's limits); the thread then runs as an ordinary one and playback goes
// on as before. Other host APIs keep their own thread settings (JACK's client
// thread follows its server). The callback thread notes the policy it runs
// under on its first call; start() traces it on the channel `traceChannel`
// when that channel passes the trace filter.
#include <atomic>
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
    // Trace channel of the scheduling report (filtered like any other channel).
    static constexpr const char* traceChannel = "Engine.OutputStream.scheduling";

    // How the callback thread of the current or last run is scheduled, as it
    // found on its first call; `known` is false until that call.
    struct CallbackScheduling {
        bool known = false;
        int policy = 0;    // SCHED_OTHER, SCHED_FIFO, ...
        int priority = 0;  // sched_priority (0 for the ordinary policies)
    };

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

    // Whether PortAudio was asked to schedule the callback thread in real time
    // (ALSA only; cleared when a start with the request failed and a plain one
    // was made instead).
    bool realTimeRequested() const { return realTime_; }
    CallbackScheduling callbackScheduling() const;

private:
    // PortAudio's audio thread: renders into the device buffer, always continues.
    static int streamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                              void* userData);

    // Audio thread, first call of a run: notes the thread's scheduling.
    void noteCallbackScheduling() noexcept;
    // GUI thread, after a start, when the trace channel passes: waits a little
    // for the first callback and traces what it found.
    void traceCallbackScheduling() const;

    static constexpr int unknownPolicy = -1;

    bool running = false;
    bool realTime_ = false;
    PaStream* stream = nullptr;
    RenderFunction callback;  // read by the audio thread only while the device runs
    // Written once per run by the callback thread (priority first, the policy
    // published last); reset by start before the device runs.
    std::atomic<int> callbackPolicy_{unknownPolicy};
    std::atomic<int> callbackPriority_{0};
};

}  // namespace kelv::audio

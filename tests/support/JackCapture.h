#pragma once
// A JACK client for tests that records what reaches its two input ports,
// "<client>:in_1" (left) and "<client>:in_2" (right), from the moment it is
// activated. The test .asoundrc routes ALSA's default device to the ports of
// the client named "morvane_capture".
//
// Threads: the recording runs on the JACK server's process thread into storage
// sized up front; every member runs on the test's thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace morvane::test {

class JackCapture {
public:
    // Connects to the default JACK server (JACK_DEFAULT_SERVER) without starting
    // one; records at most `maxFrames` frames. Check ok() before use.
    JackCapture(const std::string& clientName, std::size_t maxFrames);
    ~JackCapture();
    JackCapture(const JackCapture&) = delete;
    JackCapture& operator=(const JackCapture&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    unsigned sampleRate() const { return sampleRate_; }

    // Frames recorded so far.
    std::size_t frames() const { return frames_.load(std::memory_order_acquire); }

    // Waits until at least `count` frames are recorded; false on timeout.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;

    // Deactivates the client; recording ends.
    void stop();

    // The recorded samples of channel 0 (left) or 1 (right).
    std::vector<float> channel(int index) const;

private:
    static int process(unsigned frames, void* self);

    std::string error_;
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    unsigned sampleRate_ = 0;
    std::vector<float> samples_[2];
    std::atomic<std::size_t> frames_{0};
    bool active_ = false;
};

}  // namespace morvane::test

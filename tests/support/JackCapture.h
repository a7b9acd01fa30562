#pragma once
// A JACK client for tests that records what reaches its two input ports,
// "<client>:in_1" (left) and "<client>:in_2" (right), from the moment it is
// activated, and tells where the recording may not be continuous in time. The
// test .asoundrc routes ALSA's default device to the ports of the client named
// "morvane_capture".
//
// Why the continuity matters: the test server runs without real-time
// scheduling. When a client of its graph (this one, ALSA's bridge, PortAudio's
// own client) is still busy as the next period begins, the server reports an
// xrun and moves on; a client that was waiting then runs once for two periods,
// or twice in one. The recording loses or repeats a whole period without a
// single zero sample, so the captured stream jumps while the players it came
// from did not. A test that follows the played frames must know where that
// happened, and only there may it pick up the stream afresh.
//
// Each process cycle notes the server's frame time at which its period began
// (jack_last_frame_time) before and after copying the ports. A cycle is
// irregular when that time does not follow the previous cycle's by the
// previous cycle's length (a period lost or run twice), or when it changed
// during the copy (the next period began meanwhile, so the ports may already
// hold it); breaks() lists where the stream may therefore jump. The server's
// xrun reports are counted too, with the recorded frame count at which each
// arrived (they come on the client's notification thread, some time after the
// cycle concerned).
//
// Threads: the recording runs on the JACK server's process thread into storage
// sized up front; the xrun reports on the client's notification thread; every
// member function on the test's thread. After stop() (deactivation) nothing
// writes any more and everything may be read.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace morvane::test {

class JackCapture {
public:
    // One process cycle, as the capture client saw it.
    struct Cycle {
        std::size_t at = 0;           // first recorded frame of the cycle
        std::uint32_t frames = 0;     // frames recorded
        std::uint32_t startedAt = 0;  // server frame time of the period, before the copy
        std::uint32_t endedAt = 0;    // the same, read again after the copy
    };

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

    // The recorded cycles, oldest first. After stop().
    std::vector<Cycle> cycleLog() const;

    // The recorded frames at which the stream may jump, in increasing order
    // (after stop()):
    //  - the first frame of a cycle whose period does not follow its
    //    predecessor's (a period lost or taken twice);
    //  - the first frame of the cycle after such a one: a cycle that ran late
    //    is labelled with the new period yet may have copied the old one;
    //  - every frame of a cycle the next period overtook during its copy, and
    //    the first frame of the cycle after it.
    std::vector<std::size_t> breaks() const;
    // Whether recorded frame `frame` lies in the cycle of `period` frames that
    // begins at one of `breaks` (as breaks() lists them). Such a cycle may
    // hold its two channels from two different periods: the bridge between a
    // device and the server copies them one after the other.
    static bool inBrokenCycle(const std::vector<std::size_t>& breaks, std::size_t frame, std::size_t period);

    // The server's xrun reports so far.
    std::size_t xruns() const { return xrunCount_.load(std::memory_order_acquire); }
    // The recorded frame count at each xrun report, oldest first (at most
    // 4096 kept). After stop().
    std::vector<std::size_t> xrunPositions() const;

private:
    static int process(unsigned frames, void* self);  // server's process thread
    static int xrun(void* self);                      // client's notification thread

    std::string error_;
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    unsigned sampleRate_ = 0;
    std::vector<float> samples_[2];
    std::atomic<std::size_t> frames_{0};
    std::vector<Cycle> cycles_;
    std::atomic<std::size_t> cycleCount_{0};
    std::vector<std::size_t> xrunFrames_;
    std::atomic<std::size_t> xrunCount_{0};
    bool active_ = false;
};

}  // namespace morvane::test

#pragma once
// A JACK client that records what reaches its two input ports, like
// support/JackCapture, and also tells where the recording may not be
// continuous in time.
//
// Why: the test server runs without real-time scheduling. When a client of
// its graph (this one, ALSA's bridge, PortAudio's own client) is still busy as
// the next period begins, the server reports an xrun and moves on; a client
// that was waiting then runs once for two periods, or twice in one. The
// recording loses or repeats a whole period without a single zero sample, so
// the captured stream jumps while the players it came from did not. A test
// that follows the played frames must know where that happened, and only
// there may it pick up the stream afresh.
//
// Each process cycle notes the server's frame time at which its period began
// (jack_last_frame_time) before and after copying the ports. A cycle is
// irregular when that time does not follow the previous cycle's by the
// previous cycle's length (a period lost or run twice), or when it changed
// during the copy (the next period began meanwhile, so the ports may already
// hold it); breaks() lists where the stream may therefore jump.
// The server's xrun reports are counted too, with the recorded frame count
// at which each arrived (they come on the client's notification thread, some
// time after the cycle concerned).
//
// Threads: the recording runs on the server's process thread into storage
// sized up front; the xrun reports on the client's notification thread; every
// member function on the test's thread. After stop() (deactivation) nothing
// writes any more and everything may be read.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace engine_test {

class CycleCheckedCapture {
public:
    // One process cycle, as the capture client saw it.
    struct Cycle {
        std::size_t at = 0;            // first recorded frame of the cycle
        std::uint32_t frames = 0;      // frames recorded
        jack_nframes_t startedAt = 0;  // server frame time of the period, before the copy
        jack_nframes_t endedAt = 0;    // the same, read again after the copy
    };

    // Connects to the default JACK server (JACK_DEFAULT_SERVER) without
    // starting one; records at most `maxFrames` frames. Check ok() before use.
    CycleCheckedCapture(const std::string& clientName, std::size_t maxFrames) {
        samples[0].assign(maxFrames, 0.0f);
        samples[1].assign(maxFrames, 0.0f);
        // A JACK period is 16 frames or more: every cycle that records
        // something has a place (only the last one may be cut short).
        cycles.resize(maxFrames / 16 + 16);
        xrunFrames.resize(4096);
        jack_status_t status{};
        client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (!client) {
            const char* server = std::getenv("JACK_DEFAULT_SERVER");
            errorText = "cannot connect to the JACK server \"" + std::string(server ? server : "default") +
                        "\" (the test command starts it: scripts/test-services.sh)";
            return;
        }
        if (clientName != jack_get_client_name(client)) {
            errorText = "the JACK client name \"" + clientName + "\" is taken";
            return;
        }
        rate = jack_get_sample_rate(client);
        const char* names[2] = {"in_1", "in_2"};
        for (int c = 0; c < 2; ++c) {
            ports[c] = jack_port_register(client, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (!ports[c]) {
                errorText = std::string("cannot register JACK port ") + names[c];
                return;
            }
        }
        jack_set_process_callback(client, &CycleCheckedCapture::process, this);
        jack_set_xrun_callback(client, &CycleCheckedCapture::xrun, this);
        if (jack_activate(client) != 0) {
            errorText = "cannot activate the JACK client";
            return;
        }
        active = true;
    }

    ~CycleCheckedCapture() {
        stop();
        if (client)
            jack_client_close(client);
    }
    CycleCheckedCapture(const CycleCheckedCapture&) = delete;
    CycleCheckedCapture& operator=(const CycleCheckedCapture&) = delete;

    bool ok() const { return errorText.empty(); }
    const std::string& error() const { return errorText; }
    unsigned sampleRate() const { return rate; }

    // Frames recorded so far.
    std::size_t frames() const { return recorded.load(std::memory_order_acquire); }

    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (frames() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Deactivates the client; recording ends.
    void stop() {
        if (active) {
            jack_deactivate(client);
            active = false;
        }
    }

    // The recorded samples of channel 0 (left) or 1 (right).
    std::vector<float> channel(int index) const {
        const std::size_t n = frames();
        return std::vector<float>(samples[index].begin(), samples[index].begin() + n);
    }

    // The recorded cycles, oldest first. After stop().
    std::vector<Cycle> cycleLog() const {
        const std::size_t n = std::min(cycleCount.load(std::memory_order_acquire), cycles.size());
        return std::vector<Cycle>(cycles.begin(), cycles.begin() + n);
    }

    // The recorded frames at which the stream may jump, in increasing order
    // (after stop()):
    //  - the first frame of a cycle whose period does not follow its
    //    predecessor's (a period lost or taken twice);
    //  - the first frame of the cycle after such a one: a cycle that ran late
    //    is labelled with the new period yet may have copied the old one;
    //  - every frame of a cycle the next period overtook during its copy, and
    //    the first frame of the cycle after it.
    std::vector<std::size_t> breaks() const {
        std::vector<std::size_t> at;
        const auto log = cycleLog();
        bool previousIrregular = false;
        for (std::size_t i = 0; i < log.size(); ++i) {
            const bool torn = log[i].endedAt != log[i].startedAt;
            const bool jumped = i > 0 && log[i].startedAt != log[i - 1].startedAt + log[i - 1].frames;
            if (torn) {
                for (std::size_t k = 0; k < log[i].frames; ++k)
                    at.push_back(log[i].at + k);
            } else if (jumped || previousIrregular) {
                at.push_back(log[i].at);
            }
            previousIrregular = torn || jumped;
        }
        return at;
    }

    // The server's xrun reports so far.
    std::size_t xruns() const { return xrunCount.load(std::memory_order_acquire); }
    // The recorded frame count at each xrun report, oldest first (at most
    // 4096 kept). After stop().
    std::vector<std::size_t> xrunPositions() const {
        const std::size_t n = std::min(xruns(), xrunFrames.size());
        return std::vector<std::size_t>(xrunFrames.begin(), xrunFrames.begin() + n);
    }

private:
    // Server's process thread.
    static int process(jack_nframes_t nframes, void* self) {
        auto& c = *static_cast<CycleCheckedCapture*>(self);
        const jack_nframes_t startedAt = jack_last_frame_time(c.client);
        const std::size_t done = c.recorded.load(std::memory_order_relaxed);
        const std::size_t n = std::min<std::size_t>(nframes, c.samples[0].size() - done);
        for (int ch = 0; ch < 2; ++ch) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(c.ports[ch], nframes));
            std::memcpy(c.samples[ch].data() + done, in, n * sizeof(float));
        }
        const jack_nframes_t endedAt = jack_last_frame_time(c.client);
        const std::size_t index = c.cycleCount.load(std::memory_order_relaxed);
        if (n > 0 && index < c.cycles.size()) {
            c.cycles[index] = Cycle{done, static_cast<std::uint32_t>(n), startedAt, endedAt};
            c.cycleCount.store(index + 1, std::memory_order_release);
        }
        c.recorded.store(done + n, std::memory_order_release);
        return 0;
    }

    // Client's notification thread.
    static int xrun(void* self) {
        auto& c = *static_cast<CycleCheckedCapture*>(self);
        const std::size_t index = c.xrunCount.load(std::memory_order_relaxed);
        if (index < c.xrunFrames.size())
            c.xrunFrames[index] = c.frames();
        c.xrunCount.store(index + 1, std::memory_order_release);
        return 0;
    }

    std::string errorText;
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    unsigned rate = 0;
    std::vector<float> samples[2];
    std::atomic<std::size_t> recorded{0};
    std::vector<Cycle> cycles;
    std::atomic<std::size_t> cycleCount{0};
    std::vector<std::size_t> xrunFrames;
    std::atomic<std::size_t> xrunCount{0};
    bool active = false;
};

}  // namespace engine_test

/*
 * Records two JACK input ports into buffers sized at construction, and logs for each process cycle
 * where and when its block was copied. The constructor opens and activates the client. Then
 * process appends samples and a Cycle entry on the server thread, and xrun notes the frame count
 * at each server xrun report. Atomic counters published with release stores let the test thread
 * read frames, cycles and xruns. breaks and inBrokenCycle turn the cycle log into the frames a
 * test should treat as discontinuous.
 */
#include "support/JackCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <jack/jack.h>

namespace morvane::test {
namespace {

// Formats value as lowercase hexadecimal for the status field of the connection error.
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

JackCapture::JackCapture(const std::string& clientName, std::size_t maxFrames) {
    samples_[0].assign(maxFrames, 0.0f);
    samples_[1].assign(maxFrames, 0.0f);
    // A JACK period is 16 frames or more: every cycle that records something
    // has a place (only the last one may be cut short).
    cycles_.resize(maxFrames / 16 + 16);
    xrunFrames_.resize(4096);
    // A server without real-time priority on a busy machine can take a moment
    // to remove the previous client of this name (the last test's, or a
    // finished test process's): the name stays taken, or the server refuses
    // the connection, until it has caught up. A missing server does not come
    // back, so the attempts end after three seconds.
    jack_status_t status{};
    // Up to 30 attempts 100 ms apart, with no sleep before the first.
    for (int attempt = 0; attempt < 30 && !client_; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client_ = jack_client_open(
            clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    }
    if (!client_) {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        // A name clash is reported separately because it clears once the old client is gone, while
        // other statuses point at the server.
        error_ = (status & JackNameNotUnique)
                     ? "the JACK client name \"" + clientName + "\" is taken"
                     : "cannot connect to the JACK server \"" + std::string(server ? server : "default") +
                           "\" (the test command starts it: scripts/test-services.sh; status 0x" +
                           hex(status) + ")";
        return;
    }
    // Kept for the test thread; capturedSeconds divides by it.
    sampleRate_ = jack_get_sample_rate(client_);
    const char* names[2] = {"in_1", "in_2"};
    for (int c = 0; c < 2; ++c) {
        ports_[c] = jack_port_register(client_, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!ports_[c]) {
            error_ = std::string("cannot register JACK port ") + names[c];
            return;
        }
    }
    // The callbacks are set before activation, since the server may call process as soon as the
    // client is active.
    jack_set_process_callback(client_, &JackCapture::process, this);
    jack_set_xrun_callback(client_, &JackCapture::xrun, this);
    if (jack_activate(client_) != 0) {
        error_ = "cannot activate the JACK client";
        return;
    }
    // Set only when every step succeeded, so stop deactivates only an activated client.
    active_ = true;
}

JackCapture::~JackCapture() {
    // Deactivation comes before closing so no callback runs while the client is torn down.
    stop();
    if (client_)
        jack_client_close(client_);
}

void JackCapture::stop() {
    if (active_) {
        jack_deactivate(client_);
        active_ = false;
    }
}

int JackCapture::process(unsigned frames, void* self) {
    auto& capture = *static_cast<JackCapture*>(self);
    const jack_nframes_t startedAt = jack_last_frame_time(capture.client_);
    // A relaxed read is enough because only this thread writes frames_.
    const std::size_t done = capture.frames_.load(std::memory_order_relaxed);
    // Once the buffers are full, n is zero: nothing is copied, logged or counted.
    const std::size_t n = std::min<std::size_t>(frames, capture.samples_[0].size() - done);
    for (int c = 0; c < 2; ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(capture.ports_[c], frames));
        std::memcpy(capture.samples_[c].data() + done, in, n * sizeof(float));
    }
    // Read again after the copy. A different value means the next period began during the copy,
    // which breaks marks as a torn cycle.
    const jack_nframes_t endedAt = jack_last_frame_time(capture.client_);
    const std::size_t index = capture.cycleCount_.load(std::memory_order_relaxed);
    if (n > 0 && index < capture.cycles_.size()) {
        capture.cycles_[index] = Cycle{done, static_cast<std::uint32_t>(n), startedAt, endedAt};
        // Release store after the entry is written, so a reader that acquires the count sees the
        // whole Cycle.
        capture.cycleCount_.store(index + 1, std::memory_order_release);
    }
    // Published after both channels are copied, so channel never returns samples that are not yet
    // written.
    capture.frames_.store(done + n, std::memory_order_release);
    return 0;
}

int JackCapture::xrun(void* self) {
    auto& capture = *static_cast<JackCapture*>(self);
    const std::size_t index = capture.xrunCount_.load(std::memory_order_relaxed);
    // The count keeps rising when the array is full, so xruns can exceed the stored positions;
    // xrunPositions clamps to them.
    if (index < capture.xrunFrames_.size())
        capture.xrunFrames_[index] = capture.frames();
    capture.xrunCount_.store(index + 1, std::memory_order_release);
    return 0;
}

bool JackCapture::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms. The deadline is checked only while frames are still short, so a count
    // already reached returns true at once.
    while (frames() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<float> JackCapture::channel(int index) const {
    const std::size_t n = frames();
    const std::vector<float>& samples = samples_[index];
    return std::vector<float>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<JackCapture::Cycle> JackCapture::cycleLog() const {
    const std::size_t n = std::min(cycleCount_.load(std::memory_order_acquire), cycles_.size());
    return std::vector<Cycle>(cycles_.begin(), cycles_.begin() + static_cast<std::ptrdiff_t>(n));
}

std::vector<std::size_t> JackCapture::breaks() const {
    std::vector<std::size_t> at;
    const auto log = cycleLog();
    bool previousIrregular = false;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const bool torn = log[i].endedAt != log[i].startedAt;
        // For example, a 256-frame cycle starting at server time 1000 should be followed by one
        // starting at 1256. Starting at 1512 makes it jumped, and the cycle after it is listed too
        // because previousIrregular is set.
        const bool jumped = i > 0 && log[i].startedAt != log[i - 1].startedAt + log[i - 1].frames;
        if (torn) {
            // A torn cycle lists every frame, since any of them may belong to the newer period.
            for (std::size_t k = 0; k < log[i].frames; ++k)
                at.push_back(log[i].at + k);
        } else if (jumped || previousIrregular) {
            at.push_back(log[i].at);
        }
        previousIrregular = torn || jumped;
    }
    return at;
}

bool JackCapture::inBrokenCycle(const std::vector<std::size_t>& breaks, std::size_t frame,
                                std::size_t period) {
    // upper_bound finds the first break after frame, so the one before it is the nearest break at
    // or below frame. With breaks {256, 512} and period 256, frame 700 is 188 past 512 and lies in
    // a broken cycle; frame 800 is 288 past and does not.
    const auto after = std::upper_bound(breaks.begin(), breaks.end(), frame);
    return after != breaks.begin() && frame - *std::prev(after) < period;
}

std::vector<std::size_t> JackCapture::xrunPositions() const {
    // Clamped because the count can exceed the 4096 stored entries.
    const std::size_t n = std::min(xruns(), xrunFrames_.size());
    return std::vector<std::size_t>(xrunFrames_.begin(),
                                    xrunFrames_.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace morvane::test

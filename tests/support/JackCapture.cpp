#include "support/JackCapture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <jack/jack.h>

namespace morvane::test {

JackCapture::JackCapture(const std::string& clientName, std::size_t maxFrames) {
    samples_[0].assign(maxFrames, 0.0f);
    samples_[1].assign(maxFrames, 0.0f);
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client_) {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        error_ = "cannot connect to the JACK server \"" + std::string(server ? server : "default") +
                 "\" (the test command starts it: scripts/test-services.sh)";
        return;
    }
    if (clientName != jack_get_client_name(client_)) {
        error_ = "the JACK client name \"" + clientName + "\" is taken";
        return;
    }
    sampleRate_ = jack_get_sample_rate(client_);
    const char* names[2] = {"in_1", "in_2"};
    for (int c = 0; c < 2; ++c) {
        ports_[c] = jack_port_register(client_, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!ports_[c]) {
            error_ = std::string("cannot register JACK port ") + names[c];
            return;
        }
    }
    jack_set_process_callback(client_, &JackCapture::process, this);
    if (jack_activate(client_) != 0) {
        error_ = "cannot activate the JACK client";
        return;
    }
    active_ = true;
}

JackCapture::~JackCapture() {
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
    const std::size_t done = capture.frames_.load(std::memory_order_relaxed);
    const std::size_t n = std::min<std::size_t>(frames, capture.samples_[0].size() - done);
    for (int c = 0; c < 2; ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(capture.ports_[c], frames));
        std::memcpy(capture.samples_[c].data() + done, in, n * sizeof(float));
    }
    capture.frames_.store(done + n, std::memory_order_release);
    return 0;
}

bool JackCapture::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (frames() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<float> JackCapture::channel(int index) const {
    const std::size_t n = frames();
    return std::vector<float>(samples_[index].begin(), samples_[index].begin() + n);
}

}  // namespace morvane::test

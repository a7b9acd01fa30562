#pragma once
// An audio output for engine tests: a pretend device whose stream renders on
// a thread of its own, one 256-frame block per `blockPeriod` (faster than real
// time), and records what it received. Each step (initialise, open, start,
// stop) can be made to fail, and every step is logged, so a test sees the
// order in which the engine opens, starts, stops and closes streams.
//
// Threads: the engine calls the output and its streams on the test's thread;
// the device thread only calls the render function and appends to its own
// recording, which the test reads once the stream has stopped.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/AudioOutput.h"
#include "support/AllocationGuard.h"

namespace morvane::test {

struct FakeDevice {
    std::set<unsigned> refusedRates;
    bool failInitialize = false;
    bool failStart = false;
    bool failStop = false;
    std::chrono::microseconds blockPeriod{200};

    // What happened, in order: "init", "open 48000", "start 48000", "stop 48000",
    // "stop failed 48000", "abort 48000", "close 48000", "init failed",
    // "open refused 44100", "start failed 48000".
    std::vector<std::string> log;
    int openStreams = 0;
    int mostOpenAtOnce = 0;
    bool initialized = false;

    // Each stopped stream's recording (left, right interleaved), in order.
    std::vector<std::vector<float>> recordings;
    // Blocks rendered by the running stream.
    std::atomic<std::size_t> blocksRendered{0};
    // Counts allocations inside the render function (ScopedRealTimeThread).
    bool realTimeChecks = false;
};

class FakeStream : public kelv::audio::AudioOutputStream {
public:
    FakeStream(std::shared_ptr<FakeDevice> device, unsigned rate) : device_(std::move(device)), rate_(rate) {}
    ~FakeStream() override { close(); }

    void start(RenderFunction render) override {
        if (running_)
            return;
        if (device_->failStart) {
            device_->log.push_back("start failed " + std::to_string(rate_));
            throw std::runtime_error("Failed starting Stream: fake device refused to start");
        }
        render_ = std::move(render);
        recorded_.clear();
        recorded_.reserve(2 * 256 * 4000);
        device_->blocksRendered = 0;
        quit_ = false;
        running_ = true;
        device_->log.push_back("start " + std::to_string(rate_));
        thread_ = std::thread([this] { run(); });
    }

    void stop() override {
        if (!running_)
            return;
        if (device_->failStop) {
            device_->log.push_back("stop failed " + std::to_string(rate_));
            throw std::runtime_error("Failed to stop Stream: fake device would not stop");
        }
        halt();
        device_->log.push_back("stop " + std::to_string(rate_));
    }

    void abort() noexcept override {
        halt();
        device_->log.push_back("abort " + std::to_string(rate_));
    }

    void close() noexcept override {
        if (closed_)
            return;
        halt();
        closed_ = true;
        --device_->openStreams;
        device_->log.push_back("close " + std::to_string(rate_));
    }

    bool isRunning() const override { return running_; }

private:
    void halt() {
        quit_ = true;
        if (thread_.joinable()) {
            thread_.join();
            device_->recordings.push_back(std::move(recorded_));
            recorded_.clear();
        }
        running_ = false;
    }

    void run() {
        std::vector<float> block(2 * 256);
        while (!quit_.load()) {
            if (device_->realTimeChecks) {
                morvane::test::ScopedRealTimeThread realTime;
                render_(block.data(), 256);
            } else {
                render_(block.data(), 256);
            }
            recorded_.insert(recorded_.end(), block.begin(), block.end());
            ++device_->blocksRendered;
            std::this_thread::sleep_for(device_->blockPeriod);
        }
    }

    std::shared_ptr<FakeDevice> device_;
    unsigned rate_;
    RenderFunction render_;
    std::vector<float> recorded_;  // device thread while running
    std::thread thread_;
    std::atomic<bool> quit_{false};
    bool running_ = false;
    bool closed_ = false;
};

class FakeOutput : public kelv::audio::AudioOutput {
public:
    explicit FakeOutput(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}

    void initialize() override {
        if (device_->initialized)
            return;
        if (device_->failInitialize) {
            device_->log.push_back("init failed");
            throw std::runtime_error("Failed to initialize PortAudio: fake library failure");
        }
        device_->initialized = true;
        device_->log.push_back("init");
    }
    bool isInitialized() const override { return device_->initialized; }

    std::unique_ptr<kelv::audio::AudioOutputStream> open(unsigned rate) override {
        if (device_->refusedRates.count(rate)) {
            device_->log.push_back("open refused " + std::to_string(rate));
            throw std::runtime_error("Failed to open Stream: Invalid sample rate");
        }
        ++device_->openStreams;
        device_->mostOpenAtOnce = std::max(device_->mostOpenAtOnce, device_->openStreams);
        device_->log.push_back("open " + std::to_string(rate));
        return std::make_unique<FakeStream>(device_, rate);
    }

private:
    std::shared_ptr<FakeDevice> device_;
};

}  // namespace morvane::test

#pragma once
// An audio output that passes everything to another one (the real PortAudio
// output in the tests) and times each call of the render function, so that a
// test can state the engine's own share of a core apart from the rest of the
// process (prefetch threads, Qt, the capture client, the ALSA bridge).
//
// Threads: the engine calls the output and its streams on the test's thread;
// the device's audio thread adds to RenderTimes, which the test reads with
// relaxed loads while it runs or after the stream has stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/AudioOutput.h"

namespace engine_test {

struct RenderTimes {
    std::atomic<std::int64_t> nanoseconds{0};
    std::atomic<std::int64_t> calls{0};
    std::atomic<std::int64_t> frames{0};
};

class TimedAudioStream : public kelv::audio::AudioOutputStream {
public:
    TimedAudioStream(std::unique_ptr<kelv::audio::AudioOutputStream> inner,
                     std::shared_ptr<RenderTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}

    void start(RenderFunction render) override {
        inner_->start([render = std::move(render), times = times_](float* output, std::size_t frames) {
            const auto begin = std::chrono::steady_clock::now();
            render(output, frames);
            const auto spent = std::chrono::steady_clock::now() - begin;
            times->nanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count(),
                                         std::memory_order_relaxed);
            times->calls.fetch_add(1, std::memory_order_relaxed);
            times->frames.fetch_add(static_cast<std::int64_t>(frames), std::memory_order_relaxed);
        });
    }
    void stop() override { inner_->stop(); }
    void abort() noexcept override { inner_->abort(); }
    void close() noexcept override { inner_->close(); }
    bool isRunning() const override { return inner_->isRunning(); }

private:
    std::unique_ptr<kelv::audio::AudioOutputStream> inner_;
    std::shared_ptr<RenderTimes> times_;
};

class TimedAudioOutput : public kelv::audio::AudioOutput {
public:
    TimedAudioOutput(std::unique_ptr<kelv::audio::AudioOutput> inner, std::shared_ptr<RenderTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}

    void initialize() override { inner_->initialize(); }
    bool isInitialized() const override { return inner_->isInitialized(); }
    std::unique_ptr<kelv::audio::AudioOutputStream> open(unsigned sampleRate) override {
        return std::make_unique<TimedAudioStream>(inner_->open(sampleRate), times_);
    }

private:
    std::unique_ptr<kelv::audio::AudioOutput> inner_;
    std::shared_ptr<RenderTimes> times_;
};

}  // namespace engine_test

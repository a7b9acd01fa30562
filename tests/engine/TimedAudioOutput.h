#pragma once
// An audio output that passes everything to another one (the real PortAudio
// output in the tests) and times each call of the render function, so that a
// test can state the engine's own share of a core apart from the rest of the
// process (prefetch threads, Qt, the capture client, the ALSA bridge).
//
// Each call's span is logged too (steady_clock, as ControlThread's stalls),
// and the callback thread's scheduling policy as it found it on its first call.
//
// Threads: the engine calls the output and its streams on the test's thread;
// the device's audio thread adds to RenderTimes, which the test reads with
// relaxed loads while it runs or after the stream has stopped. The call log
// is sized up front; the audio thread writes an entry before it counts the
// call.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ControlThread.h"
#include "engine/AudioOutput.h"

namespace morvane::test {

struct RenderTimes {
    explicit RenderTimes(std::size_t logCapacity = 0) : log(logCapacity) {}

    // The logged calls, oldest first (the first `capacity` of them).
    std::vector<RenderCall> loggedCalls() const {
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(calls.load(std::memory_order_acquire)),
                                             log.size());
        return {log.begin(), log.begin() + static_cast<std::ptrdiff_t>(n)};
    }

    std::atomic<std::int64_t> nanoseconds{0};
    std::atomic<std::int64_t> calls{0};
    std::atomic<std::int64_t> frames{0};
    std::vector<RenderCall> log;  // entry i: call i, while i < its size
    // pthread_getschedparam of the callback thread on its first call; -1 before.
    std::atomic<int> callbackPolicy{-1};
    std::atomic<int> callbackPriority{-1};
};

class TimedAudioStream : public kelv::audio::AudioOutputStream {
public:
    TimedAudioStream(std::unique_ptr<kelv::audio::AudioOutputStream> inner,
                     std::shared_ptr<RenderTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}

    void start(RenderFunction render) override {
        inner_->start([render = std::move(render), times = times_](float* output, std::size_t frames) {
            if (times->callbackPolicy.load(std::memory_order_relaxed) < 0) {
                int policy = 0;
                sched_param param{};
                pthread_getschedparam(pthread_self(), &policy, &param);
                times->callbackPriority.store(param.sched_priority, std::memory_order_relaxed);
                times->callbackPolicy.store(policy, std::memory_order_relaxed);
            }
            const SteadyNs begin = steadyNow();
            render(output, frames);
            const SteadyNs end = steadyNow();
            times->nanoseconds.fetch_add(end - begin, std::memory_order_relaxed);
            const auto call = static_cast<std::size_t>(times->calls.load(std::memory_order_relaxed));
            if (call < times->log.size())
                times->log[call] = RenderCall{begin, end};
            times->calls.fetch_add(1, std::memory_order_release);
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

}  // namespace morvane::test

#pragma once
// A pretend device stream for tests: start() runs the subclass's device loop
// on a thread of its own, which calls the engine's render function as a
// device callback would, until stop(), abort() or close() ends it.
//
// Threads: start, stop, abort, close and isRunning on the test's thread (the
// engine calls them there); deviceLoop() on the stream's thread, which ends
// when quitRequested() turns true. A subclass calls close() in its own
// destructor, so that the thread has ended before the subclass's members go.
#include <atomic>
#include <thread>

#include "engine/AudioOutput.h"

namespace morvane::test {

class ThreadedStream : public kelv::audio::AudioOutputStream {
public:
    ~ThreadedStream() override { halt(); }

    void start(RenderFunction render) override {
        if (running_)
            return;
        render_ = std::move(render);
        quit_ = false;
        running_ = true;
        thread_ = std::thread([this] { deviceLoop(render_); });
    }
    void stop() override { halt(); }
    void abort() noexcept override { halt(); }
    void close() noexcept override { halt(); }
    bool isRunning() const override { return running_; }

protected:
    // The stream's thread: renders blocks through `render` until quitRequested().
    virtual void deviceLoop(const RenderFunction& render) = 0;
    bool quitRequested() const { return quit_.load(std::memory_order_relaxed); }

private:
    void halt() noexcept {
        quit_ = true;
        if (thread_.joinable())
            thread_.join();
        running_ = false;
    }

    RenderFunction render_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    bool running_ = false;
};

}  // namespace morvane::test

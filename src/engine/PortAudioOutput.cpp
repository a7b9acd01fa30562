/*
 * Implements the engine's output on PortAudio: initialize() creates the library session, and
 * open() returns a stream object that forwards each call to an OutputStream built at the requested
 * rate.
 */
#include "engine/PortAudioOutput.h"

#include <utility>

#include "engine/OutputStream.h"

namespace kelv::audio {

namespace {

class PortAudioStream : public AudioOutputStream {
public:
    explicit PortAudioStream(unsigned sampleRate) : stream_(sampleRate) {}

    void start(RenderFunction render) override { stream_.start(std::move(render)); }
    void stop() override { stream_.stop(); }
    void abort() noexcept override { stream_.abort(); }
    void close() noexcept override { stream_.close(); }
    bool isRunning() const override { return stream_.isRunning(); }

private:
    OutputStream stream_;
};

}  // namespace

PortAudioOutput::~PortAudioOutput() = default;

void PortAudioOutput::initialize() {
    // Creates the session only when none exists; if its constructor throws, session_ stays empty
    // and a later call tries again.
    if (!session_)
        session_.emplace();
}

std::unique_ptr<AudioOutputStream> PortAudioOutput::open(unsigned sampleRate) {
    return std::make_unique<PortAudioStream>(sampleRate);
}

}  // namespace kelv::audio

#include "engine/PortAudioOutput.h"

#include <utility>

#include "engine/OutputStream.h"

namespace kelv::audio {

namespace {

class PortAudioStream : public AudioOutputStream {
public:
    explicit PortAudioStream(unsigned sampleRate) : stream(sampleRate) {}

    void start(RenderFunction render) override { stream.start(std::move(render)); }
    void stop() override { stream.stop(); }
    void abort() noexcept override { stream.abort(); }
    void close() noexcept override { stream.close(); }
    bool isRunning() const override { return stream.isRunning(); }

private:
    OutputStream stream;
};

}  // namespace

PortAudioOutput::~PortAudioOutput() = default;

void PortAudioOutput::initialize() {
    if (!session)
        session.emplace();
}

std::unique_ptr<AudioOutputStream> PortAudioOutput::open(unsigned sampleRate) {
    return std::make_unique<PortAudioStream>(sampleRate);
}

}  // namespace kelv::audio

#pragma once
// The engine's audio output through PortAudio: a PortAudioSession for the
// library and an OutputStream per open stream. The library is initialised by
// initialize() (the engine retries it when it failed) and terminated when the
// object goes, after every stream it opened has been closed.
//
// Threads: GUI thread (see AudioOutput).
#include <memory>
#include <optional>

#include "engine/AudioOutput.h"
#include "engine/PortAudioSession.h"

namespace kelv::audio {

class PortAudioOutput : public AudioOutput {
public:
    PortAudioOutput() = default;
    ~PortAudioOutput() override;

    void initialize() override;
    bool isInitialized() const override { return session_.has_value(); }
    std::unique_ptr<AudioOutputStream> open(unsigned sampleRate) override;

private:
    std::optional<PortAudioSession> session_;
};

}  // namespace kelv::audio

#pragma once
// Keeps the PortAudio library initialised for its lifetime. PortAudio counts
// initialisations, so sessions may overlap.
//
// Threads: construct and destroy on the thread that owns the output streams
// (the GUI thread); every stream must be closed before the last session ends.
namespace kelv::audio {

class PortAudioSession {
public:
    // Throws std::runtime_error "Failed to initialize PortAudio: <PortAudio's text>".
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;
};

}  // namespace kelv::audio

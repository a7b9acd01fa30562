/*
 * Pairs Pa_Initialize in the constructor with Pa_Terminate in the destructor; a failed
 * initialisation throws, so no object exists and no terminate runs for it.
 */
#include "engine/PortAudioSession.h"

#include <stdexcept>

#include <portaudio.h>
#include <boost/format.hpp>

namespace kelv::audio {

PortAudioSession::PortAudioSession() {
    const PaError error = Pa_Initialize();
    if (error != paNoError)
        throw std::runtime_error(
            boost::str(boost::format("Failed to initialize PortAudio: %s") % Pa_GetErrorText(error)));
}

PortAudioSession::~PortAudioSession() {
    Pa_Terminate();
}

}  // namespace kelv::audio

#include "engine/OutputStream.h"

#include <cstring>
#include <stdexcept>

#include <portaudio.h>
#include <boost/format.hpp>

namespace kelv::audio {

namespace {

std::runtime_error streamError(const char* pattern, PaError error) {
    return std::runtime_error(boost::str(boost::format(pattern) % Pa_GetErrorText(error)));
}

}  // namespace

OutputStream::OutputStream(unsigned sampleRate) {
    const PaError error =
        Pa_OpenDefaultStream(&stream, 0, channelCount, paFloat32, static_cast<double>(sampleRate),
                             framesPerBuffer, &OutputStream::streamCallback, &callback);
    if (error != paNoError) {
        stream = nullptr;
        throw streamError("Failed to open Stream: %s", error);
    }
}

OutputStream::~OutputStream() {
    close();
}

void OutputStream::start(RenderFunction render) {
    if (running)
        return;
    if (!stream)
        throw streamError("Failed starting Stream: %s", paBadStreamPtr);
    // Stored before the device starts, so the first callback finds it.
    callback = std::move(render);
    const PaError error = Pa_StartStream(stream);
    if (error != paNoError)
        throw streamError("Failed starting Stream: %s", error);
    running = true;
}

void OutputStream::stop() {
    if (!running)
        return;
    const PaError error = Pa_StopStream(stream);
    if (error != paNoError)
        throw streamError("Failed to stop Stream: %s", error);
    running = false;
}

void OutputStream::abort() noexcept {
    if (!running)
        return;
    Pa_AbortStream(stream);  // returns after the last callback, like a stop
    running = false;
}

void OutputStream::close() {
    if (stream) {
        Pa_CloseStream(stream);  // aborts a running stream; nothing to report
        stream = nullptr;
    }
    running = false;
    callback = nullptr;
}

int OutputStream::streamCallback(const void*, void* output, unsigned long frames,
                                 const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* userData) {
    auto& render = *static_cast<RenderFunction*>(userData);
    auto* samples = static_cast<float*>(output);
    if (render)
        render(samples, frames);
    else
        std::memset(samples, 0, frames * channelCount * sizeof(float));
    return paContinue;
}

}  // namespace kelv::audio

/*
 * Wraps PortAudio's default output stream: the constructor opens it with no input and, when the
 * default device is on ALSA, asks for real-time scheduling of its callback thread. start stores
 * the render function and starts the device, retrying without the real-time request if the first
 * start fails; stop, abort and close bring it back down. The static callback hands each device
 * buffer to the render function, or fills it with silence when there is none. On its first call of
 * a run it records the thread's scheduling, which start can then wait for and trace.
 */
#include "engine/OutputStream.h"

#include <sched.h>

#include <chrono>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include <pa_linux_alsa.h>
#include <portaudio.h>
#include <boost/format.hpp>

#include "gp/Trace.h"

namespace kelv::audio {

namespace {

// Puts PortAudio's text for `error` into the pattern's single %s.
std::runtime_error streamError(const char* pattern, PaError error) {
    return std::runtime_error(boost::str(boost::format(pattern) % Pa_GetErrorText(error)));
}

// Whether the default output device, the one Pa_OpenDefaultStream opens, is
// served by the ALSA host API: only its streams take the real-time switch.
bool defaultOutputOnAlsa() {
    // Any missing link (no default device, no device info, no host API info) ends in a null
    // pointer, so the answer is false.
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    const PaHostApiInfo* host = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return host && host->type == paALSA;
}

// Wide names for the trace line; a policy not listed here prints as unknown.
const wchar_t* policyName(int policy) {
    switch (policy) {
        case SCHED_OTHER:
            return L"SCHED_OTHER";
        case SCHED_FIFO:
            return L"SCHED_FIFO";
        case SCHED_RR:
            return L"SCHED_RR";
        case SCHED_BATCH:
            return L"SCHED_BATCH";
        case SCHED_IDLE:
            return L"SCHED_IDLE";
        default:
            return L"an unknown policy";
    }
}

// Longest wait in start() for the first callback when its scheduling is traced.
constexpr auto firstCallbackWait = std::chrono::milliseconds(250);

}  // namespace

OutputStream::OutputStream(unsigned sampleRate) {
    const PaError error =
        Pa_OpenDefaultStream(&stream, 0, channelCount, paFloat32, static_cast<double>(sampleRate),
                             framesPerBuffer, &OutputStream::streamCallback, this);
    // The pointer is nulled on failure so that a later close skips Pa_CloseStream and start
    // throws.
    if (error != paNoError) {
        stream = nullptr;
        throw streamError("Failed to open Stream: %s", error);
    }
    // Takes effect when the callback thread is made, in Pa_StartStream.
    if (defaultOutputOnAlsa()) {
        PaAlsa_EnableRealtimeScheduling(stream, 1);
        realTime_ = true;
    }
}

OutputStream::~OutputStream() {
    close();
}

void OutputStream::start(RenderFunction render) {
    // Returns before storing `render`, so the running stream keeps its current function.
    if (running)
        return;
    // After close the pointer is null; the error text is PortAudio's text for a bad stream
    // pointer.
    if (!stream)
        throw streamError("Failed starting Stream: %s", paBadStreamPtr);
    // Stored before the device starts, so the first callback finds it.
    callback = std::move(render);
    // Set back to unknown so the new run's callback records its scheduling again, and the trace
    // waits for that value rather than reusing the last run's.
    callbackPolicy_.store(unknownPolicy, std::memory_order_relaxed);
    PaError error = Pa_StartStream(stream);
    if (error != paNoError && realTime_) {
        // PortAudio goes on without real-time scheduling when the system says
        // EPERM, but fails the start on any other answer: start as before.
        PaAlsa_EnableRealtimeScheduling(stream, 0);
        realTime_ = false;
        error = Pa_StartStream(stream);
    }
    if (error != paNoError)
        throw streamError("Failed starting Stream: %s", error);
    // Set only once a start has succeeded, so a throw above leaves the stream idle.
    running = true;
    if (KELV::GP::TRACE::isEnabled(traceChannel))
        traceCallbackScheduling();
}

OutputStream::CallbackScheduling OutputStream::callbackScheduling() const {
    CallbackScheduling s;
    // This acquire pairs with the release store of the policy, so a known policy comes with the
    // priority stored before it.
    const int policy = callbackPolicy_.load(std::memory_order_acquire);
    if (policy != unknownPolicy) {
        s.known = true;
        s.policy = policy;
        s.priority = callbackPriority_.load(std::memory_order_relaxed);
    }
    return s;
}

void OutputStream::noteCallbackScheduling() noexcept {
    // The thread's own policy and priority (pid 0: the calling thread); two
    // short system calls once per run.
    sched_param param{};
    // If sched_getparam fails, the priority reads as 0.
    const int priority = sched_getparam(0, &param) == 0 ? param.sched_priority : 0;
    const int policy = sched_getscheduler(0);
    callbackPriority_.store(priority, std::memory_order_relaxed);
    // The reset-on-fork flag can come back ORed into the policy and is masked off. A failed call
    // is stored as SCHED_OTHER, never as -1, so the callback does not take the call for unknown
    // and repeat it on every buffer.
    callbackPolicy_.store(policy < 0 ? SCHED_OTHER : (policy & ~SCHED_RESET_ON_FORK),
                          std::memory_order_release);
}

void OutputStream::traceCallbackScheduling() const {
    const auto deadline = std::chrono::steady_clock::now() + firstCallbackWait;
    CallbackScheduling s = callbackScheduling();
    // Polls once per millisecond, for at most 250 ms.
    while (!s.known && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s = callbackScheduling();
    }
    wchar_t text[200];
    if (!s.known) {
        std::swprintf(text, sizeof text / sizeof text[0],
                      L"callback thread not called within %d ms; real-time scheduling %ls",
                      static_cast<int>(firstCallbackWait.count()),
                      realTime_ ? L"requested" : L"not requested on this host API");
    } else {
        const bool realTimePolicy = s.policy == SCHED_FIFO || s.policy == SCHED_RR;
        // For example, if real time was requested but the thread runs under SCHED_OTHER, the
        // outcome reads "refused by the system".
        const wchar_t* outcome = !realTime_       ? L"not requested on this host API"
                                 : realTimePolicy ? L"granted"
                                                  : L"refused by the system";
        std::swprintf(text, sizeof text / sizeof text[0],
                      L"callback thread runs with %ls, priority %d (real-time scheduling %ls)",
                      policyName(s.policy), s.priority, outcome);
    }
    KELV::GP::TRACE::write(traceChannel, text, static_cast<std::int32_t>(std::wcslen(text)));
}

void OutputStream::stop() {
    if (!running)
        return;
    const PaError error = Pa_StopStream(stream);
    // The throw comes before `running` is cleared, so the owner can still call abort.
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
    auto& self = *static_cast<OutputStream*>(userData);
    // Only the first call of a run sees the unknown value, because the call below always stores a
    // policy of zero or more.
    if (self.callbackPolicy_.load(std::memory_order_relaxed) == unknownPolicy)
        self.noteCallbackScheduling();
    auto* samples = static_cast<float*>(output);
    if (self.callback)
        self.callback(samples, frames);
    else
        std::memset(samples, 0, frames * channelCount * sizeof(float));
    return paContinue;
}

}  // namespace kelv::audio

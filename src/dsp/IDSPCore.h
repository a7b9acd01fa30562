#pragma once
// KELV::FXPLUGIN::IDSPCore: the stereo processor interface of the mastering
// DSP. The compressor, the limiter and the stem master chain implement it; the
// engine's master-chain node drives the chain through it.
//
// Audio passes as planar channels: `in` and `out` are arrays of channel
// pointers (left 0, right 1), each holding `frames` floats; they may be the
// same arrays. Parameters given to setParameter() are normalised to 0..1;
// getParameter() answers in the parameter's unit. An index a processor does
// not list is ignored, and reads 0.
//
// Threads: one thread at a time. Construction, reset() and the first
// prepare() run where the owner is built; everything else on the audio
// thread. process() and controlUpdate() never allocate, lock, log or throw.
// The operations keep their declared order: it is part of the interface.

namespace KELV::FXPLUGIN {

class IDSPCore {
public:
    virtual ~IDSPCore() = default;

    // Restores the defaults and clears the parameter glide; the owner applies
    // every parameter again afterwards. Always true.
    virtual bool reset() = 0;
    // Frees what prepare() allocated (where the processor owns such buffers).
    virtual void releaseBuffers() = 0;
    // Sizes everything that depends on the rate and the control block size.
    // May be called again, on the processing thread. Always true.
    virtual bool prepare(float sampleRate, int blockSize) = 0;
    // start() lets later parameter changes glide; stop() applies them at once again.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Reserved; no processor acts on it.
    virtual void suspend() {}
    // Processes `frames` frames. The host passes a context pointer and flags
    // that no processor reads.
    virtual void process(float** in, float** out, unsigned frames, const void* hostContext = nullptr,
                         int hostFlags = 0) = 0;
    // Once per block of the prepared size: starts and ends parameter glides.
    virtual void controlUpdate() = 0;
    virtual int numInputChannels() = 0;
    virtual int numOutputChannels() = 0;
    // Reserved; always false.
    virtual bool hasEditor() { return false; }
    virtual void setParameter(unsigned index, float value) = 0;
    virtual float getParameter(unsigned index) = 0;
    // Reserved; no processor has programs or state to exchange.
    virtual bool hasPrograms() { return false; }
    virtual void selectProgram(int /*program*/) {}
    virtual bool hasState() { return false; }
    virtual void clearState() {}
};

}  // namespace KELV::FXPLUGIN

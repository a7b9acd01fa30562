#include "engine/MasterChain.h"
#include "audio_input/ThreadRole.h"

#include <algorithm>
#include <cmath>

namespace kelv::audio {

namespace {

// The chain's getParameter indices that a preset sets, and the fields they go to.
struct ReadBack {
    unsigned index;
    MasterChain::Parameter field;
};
constexpr ReadBack presetReadBack[] = {
    {4, MasterChain::CompAttack},      {5, MasterChain::CompRelease},       {6, MasterChain::CompRatio},
    {7, MasterChain::CompHpFilter},    {14, MasterChain::LimiterThreshold}, {15, MasterChain::LimiterRelease},
    {16, MasterChain::LimiterCeiling},
};

// 0.4 x new + 0.6 x old.
float smoothRms(float old, float reading) {
    return 0.4f * reading + 0.6f * old;
}
// Rises at once, falls by 40 % of the distance.
float smoothPeak(float old, float reading) {
    return old >= reading ? 0.6f * old + 0.4f * reading : reading;
}

}  // namespace

MasterChain::MasterChain() : AudioNode(false), chain(new KELV::DSP::STEM::StemMasterChain) {
    for (auto& l : levels_)
        l.store(0.0f);
    configure(1, 1);
    chain->reset();
    chain->setLimiterEnabled(false);
    chain->prepare(rate_, blockSize);
    chain->setCompressorEnabled(true);
    chain->setLimiterEnabled(true);

    // The values shown before the first block; preset 0 below replaces the
    // seven it sets once the audio thread has applied it.
    write(CompAttack, 0.0001f);
    write(CompRelease, 0.2f);
    write(CompRatio, 1.5f);
    write(CompHpFilter, 50.0f);
    write(LimiterThreshold, 0.0f);
    write(LimiterRelease, 0.05f);
    write(LimiterCeiling, -0.35f);
    params_.writeBits(CompEnabled, 1);
    params_.writeBits(LimiterEnabled, 1);
    // The chain's reset cleared these; they reach it at the first block.
    setCompDryWet(50.0f);
    setCompInputGain(0.0f);
    setCompOutputGain(0.0f);
    setCompThreshold(0.0f);
    setPreset(0);

    left.assign(workFrames, 0.0f);
    right.assign(workFrames, 0.0f);
}

MasterChain::~MasterChain() {
    chain->releaseBuffers();
}

void MasterChain::setPreset(std::int32_t index) {
    params_.writeBits(Preset, static_cast<std::uint32_t>(index));
}

void MasterChain::setCompEnabled(bool on) {
    params_.writeBits(CompEnabled, on ? 1u : 0u);
}

void MasterChain::setLimiterEnabled(bool on) {
    params_.writeBits(LimiterEnabled, on ? 1u : 0u);
}

void MasterChain::setSampleRate(float hz) {
    assertNotAudioThread();
    if (!(hz > 0.0f) || !std::isfinite(hz) || hz == rate_)
        return;
    ReconfigureGuard::Reconfiguration exclusive(reconfigure_);
    rate_ = hz;
    chain->prepare(rate_, blockSize);  // allocates: here, never on the audio thread
    blockCount = 0;
    // Rate-dependent coefficients (the limiter's release among them) are
    // computed when a parameter is set: set them all again.
    reapplyAll_ = true;
}

void MasterChain::applyChanges() {
    const auto batch = params_.collect(reapplyAll_);
    reapplyAll_ = false;
    auto& c = *chain;
    for (const auto& change : batch) {
        const float v = change.asFloat();
        switch (change.slot) {
            case CompInputGain:
                c.setInputGain(v);
                break;
            case CompOutputGain:
                c.setOutputGain(v);
                break;
            case CompDryWet:
                c.setDryWet(v);
                break;
            case CompThreshold:
                c.setThreshold(v);
                break;
            case CompAttack:
                c.setAttack(v);
                break;
            case CompRelease:
                c.setRelease(v);
                break;
            case CompRatio:
                c.setRatio(v);
                break;
            case CompHpFilter:
                c.setHighPassCutoff(v);
                break;
            case LimiterThreshold:
                c.setLimiterThreshold(v);
                break;
            case LimiterRelease:
                c.setLimiterRelease(v);
                break;
            case LimiterCeiling:
                c.setLimiterCeiling(v);
                break;
            case CompEnabled:
                c.setCompressorEnabled(change.bits != 0);
                break;
            case LimiterEnabled:
                c.setLimiterEnabled(change.bits != 0);
                break;
            case Preset:
                c.setPreset(change.bits);
                // Show the preset's values, except where the user has set a
                // field since selecting the preset: that later value wins, in
                // the field and (at its own turn) in the chain.
                for (const auto& r : presetReadBack)
                    params_.reviseIfOlder(r.field, c.getParameter(r.index), change.sequence);
                break;
            default:
                break;
        }
        params_.markApplied(change);
    }
}

void MasterChain::process(std::size_t frames) {
    assertAudioThread();
    if (!reconfigure_.tryEnterProcessing())
        return;  // the GUI thread is re-preparing the chain: the block passes unchanged
    applyChanges();
    AudioBuffer* block = port(0);
    if (block && !bypass.load()) {
        if (++blockCount >= blockSize) {
            chain->controlUpdate();
            blockCount = 0;
        }
        const std::size_t available = std::min(frames, block->size() / 2);
        for (std::size_t done = 0; done < available; done += workFrames)
            processChunk(block->data() + 2 * done, std::min(workFrames, available - done));
    }
    reconfigure_.leaveProcessing();
}

void MasterChain::processChunk(float* block, std::size_t frames) {
    for (std::size_t k = 0; k < frames; ++k) {
        left[k] = block[2 * k];
        right[k] = block[2 * k + 1];
    }
    float* channels[2] = {left.data(), right.data()};
    chain->process(channels, channels, static_cast<unsigned>(frames), nullptr, 0);
    for (std::size_t k = 0; k < frames; ++k) {
        block[2 * k] = left[k];
        block[2 * k + 1] = right[k];
    }
}

void MasterChain::poll() {
    const auto& c = *chain;
    auto rms = [this](Level l, float reading) { levels_[l].exchange(smoothRms(levels_[l].load(), reading)); };
    auto peak = [this](Level l, float reading) {
        levels_[l].exchange(smoothPeak(levels_[l].load(), reading));
    };
    rms(CompInputLevelRms, c.compressorInputRms());
    rms(CompOutputLevelRms, c.compressorOutputRms());
    rms(LimiterInputLevelRms, c.limiterInputRms());
    rms(LimiterOutputLevelRms, c.limiterOutputRms());
    peak(CompInputLevelPeak, c.compressorInputPeak());
    peak(CompOutputLevelPeak, c.compressorOutputPeak());
    peak(LimiterInputLevelPeak, c.limiterInputPeak());
    peak(LimiterOutputLevelPeak, c.limiterOutputPeak());
    peak(CompGrLevel, c.compressorGainReduction());
    peak(LimiterGrLevel, c.limiterGainReduction());
}

}  // namespace kelv::audio

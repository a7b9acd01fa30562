#include "engine/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace kelv::audio {

LevelMeter::LevelMeter() : rmsMeter(std::make_unique<Rms>()) {
    peakMeter.setAttack(0.0f);
    peakMeter.setRelease(1.5f);
    peakMeter.setRange(-40.0f, 20.0f);
    configureRms(*rmsMeter);
    configure(1, 1);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::configureRms(Rms& meter) {
    meter.setAttack(0.05f);
    meter.setRelease(0.2f);
    meter.setWindow(0.5f);
    meter.setRange(-40.0f, 20.0f);
}

void LevelMeter::process(std::size_t frames) {
    AudioBuffer* buffer = port(0);
    if (!buffer)
        return;
    std::shared_lock<WaitFreeReadGuard> lock(retune_, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // a retune is swapping the window: this block passes unmetered
    const std::size_t n = std::min(frames, buffer->size() / 2);
    const float* samples = buffer->data();
    Rms& rmsNow = *rmsMeter;
    for (std::size_t k = 0; k < n; ++k) {
        const float left = std::fabs(samples[2 * k]);
        const float right = std::fabs(samples[2 * k + 1]);
        const float x = right > left ? right : left;
        rmsNow.process(x);
        peakMeter.process(x);
    }
}

void LevelMeter::setSampleRate(std::uint32_t rate) {
    if (rate == 0)
        return;  // no stream: keep the meters as they stand
    const float r = static_cast<float>(rate);
    // The new window is allocated here, outside the guard.
    auto fresh = std::make_unique<Rms>();
    configureRms(*fresh);
    fresh->setSampleRate(r);
    {
        std::unique_lock<WaitFreeReadGuard> lock(retune_);
        fresh->level = rmsMeter->level.load();  // the published reading carries over
        std::swap(rmsMeter, fresh);
        peakMeter.setSampleRate(r);
    }
    // The old window is freed here, after the audio thread has let go of it.
}

void LevelMeter::poll() {
    const float r = rmsMeter->normalizedLevel();
    smoothedRms_.store(0.4f * r + 0.6f * smoothedRms_.load());
    const float p =
        (std::min(20.0f * std::log10(std::max(peakMeter.value.load(), 0.01f)), 20.0f) + 40.0f) / 60.0f;
    const float previous = smoothedPeak_.load();
    smoothedPeak_.store(previous >= p ? 0.6f * previous + 0.4f * p : p);
}

}  // namespace kelv::audio

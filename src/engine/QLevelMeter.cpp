#include "engine/QLevelMeter.h"

#include <QTimer>

#include "engine/LevelMeter.h"

namespace kelv {

QLevelMeter::QLevelMeter(QObject* parent)
    : QObject(parent), meter(std::make_shared<audio::LevelMeter>()), pollTimer(new QTimer(this)) {
    connect(pollTimer, &QTimer::timeout, this, &QLevelMeter::poll);
    pollTimer->start(pollIntervalMs);
}

QLevelMeter::~QLevelMeter() = default;

void QLevelMeter::setSampleRate(uint rate) {
    meter->setSampleRate(rate);
    emit sampleRateChanged();
}

void QLevelMeter::poll() {
    meter->poll();
    const float r = meter->rms();
    if (r != rmsValue) {
        rmsValue = r;
        emit rmsChanged();
    }
    const float p = meter->peak();
    if (p != peakValue) {
        peakValue = p;
        emit peakChanged();
    }
}

}  // namespace kelv

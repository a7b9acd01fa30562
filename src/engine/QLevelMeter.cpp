/*
 * Drives the level meter node from the GUI thread: a child timer started in the constructor calls
 * poll, which lets the node update and copies its rms and peak into cached fields.
 */
#include "engine/QLevelMeter.h"

#include <QTimer>

#include "engine/LevelMeter.h"

namespace kelv {

QLevelMeter::QLevelMeter(QObject* parent)
    : QObject(parent), meter_(std::make_shared<audio::LevelMeter>()), pollTimer(new QTimer(this)) {
    connect(pollTimer, &QTimer::timeout, this, &QLevelMeter::poll);
    pollTimer->start(pollInterval);
}

QLevelMeter::~QLevelMeter() = default;

void QLevelMeter::setSampleRate(uint rate) {
    meter_->setSampleRate(rate);
    emit sampleRateChanged();
}

void QLevelMeter::poll() {
    meter_->poll();
    const float r = meter_->rms();
    // Exact float comparison: any change, however small, emits rmsChanged.
    if (r != rmsValue_) {
        rmsValue_ = r;
        emit rmsChanged();
    }
    const float p = meter_->peak();
    if (p != peakValue_) {
        peakValue_ = p;
        emit peakChanged();
    }
}

}  // namespace kelv

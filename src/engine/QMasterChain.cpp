/*
 * Forwards the master chain properties to the MasterChain node and relays its meters back. Each
 * setter compares the written value with the node's current one and, only on a difference, writes
 * the node and emits the matching signal; the float setters share one macro for this. A 33 ms
 * timer drives poll, which announces each level that moved from the copy in levels_.
 */
#include "engine/QMasterChain.h"

#include <cmath>

namespace kelv {

namespace {

// Parameter writes compare by ==; a value that is not a number counts as equal,
// so it never reaches the chain.
bool sameValue(float a, float b) {
    // Example: writing NaN while the node holds 1.5 returns true here, so the setter leaves the
    // node at 1.5 and emits nothing.
    return std::isnan(a) || std::isnan(b) || a == b;
}

// Below this the side-chain high-pass is switched off.
constexpr float lowestHpCutoff = 20.0f;

}  // namespace

QMasterChain::QMasterChain(QObject* parent)
    : QObject(parent), node_(std::make_shared<audio::MasterChain>()), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &QMasterChain::poll);
    // The timer is this object's Qt child, so it goes with it; the first poll comes one interval
    // after construction.
    timer_->start(pollInterval);
}

QMasterChain::~QMasterChain() = default;

void QMasterChain::setBypass(bool on) {
    // Compares with the node's own state rather than a cached copy, so a redundant write emits
    // nothing.
    if (on == node_->isBypassed())
        return;
    node_->setBypass(on);
    emit bypassChanged();
}

void QMasterChain::setCompEnabled(bool on) {
    if (on == node_->compEnabled())
        return;
    node_->setCompEnabled(on);
    emit compEnabledChanged();
}

void QMasterChain::setLimiterEnabled(bool on) {
    if (on == node_->limiterEnabled())
        return;
    node_->setLimiterEnabled(on);
    emit limiterEnabledChanged();
}

void QMasterChain::setSampleRate(uint hz) {
    node_->setSampleRate(static_cast<float>(hz));
}

void QMasterChain::setPreset(uint index) {
    // Compared in the node's signed type, so an unchanged preset emits nothing.
    if (static_cast<std::int32_t>(index) == node_->preset())
        return;
    node_->setPreset(static_cast<std::int32_t>(index));
    emit presetChanged();
}

// Expands to one float setter: name is the QMasterChain method, nodeSetter and getter are the
// node's calls, and signal is emitted after a real change.
#define MORVANE_FLOAT_SETTER(name, nodeSetter, getter, signal) \
    void QMasterChain::name(float v) {                         \
        if (sameValue(v, node_->getter()))                     \
            return;                                            \
        node_->nodeSetter(v);                                  \
        emit signal();                                         \
    }

MORVANE_FLOAT_SETTER(setCompInputGain, setCompInputGain, compInputGain, compInputGainChanged)
MORVANE_FLOAT_SETTER(setCompOutputGain, setCompOutputGain, compOutputGain, compOutputGainChanged)
MORVANE_FLOAT_SETTER(setCompDryWet, setCompDryWet, compDryWet, compDryWetChanged)
MORVANE_FLOAT_SETTER(setCompThreshold, setCompThreshold, compThreshold, compThresholdChanged)
MORVANE_FLOAT_SETTER(setCompAttack, setCompAttack, compAttack, compAttackChanged)
MORVANE_FLOAT_SETTER(setCompRelease, setCompRelease, compRelease, compReleaseChanged)
MORVANE_FLOAT_SETTER(setCompRatio, setCompRatio, compRatio, compRatioChanged)
MORVANE_FLOAT_SETTER(setLimiterThreshold, setLimiterThreshold, limiterThreshold, limiterThresholdChanged)
MORVANE_FLOAT_SETTER(setLimiterRelease, setLimiterRelease, limiterRelease, limiterReleaseChanged)
MORVANE_FLOAT_SETTER(setLimiterCeiling, setLimiterCeiling, limiterCeiling, limiterCeilingChanged)

#undef MORVANE_FLOAT_SETTER

void QMasterChain::setCompHpFilter(float hz) {
    // The check uses the raw value: writing 10 Hz over a stored 0 is not equal and goes on, while
    // writing 0 over 0 returns here.
    if (sameValue(hz, node_->compHpFilter()))
        return;
    // Announced even when the stored value stays 0: the control that wrote it
    // learns that its value was not taken.
    node_->setCompHpFilter(hz < lowestHpCutoff ? 0.0f : hz);
    emit compHpFilterChanged();
}

void QMasterChain::poll() {
    using Node = audio::MasterChain;
    // Refreshes the node's smoothed levels before they are read below.
    node_->poll();
    // Compares one node level with the copy last announced in levels_ and, on a difference,
    // updates the copy and emits the member signal passed in.
    auto announce = [this](Node::Level level, void (QMasterChain::*changed)()) {
        const float v = node_->level(level);
        // A NaN level counts as unchanged, so levels_ keeps its last real number and a level
        // property never reads NaN.
        if (sameValue(v, levels_[level]))
            return;
        levels_[level] = v;
        emit(this->*changed)();
    };
    announce(Node::CompInputLevelRms, &QMasterChain::compInputLevelRmsChanged);
    announce(Node::CompInputLevelPeak, &QMasterChain::compInputLevelPeakChanged);
    announce(Node::CompOutputLevelRms, &QMasterChain::compOutputLevelRmsChanged);
    announce(Node::CompOutputLevelPeak, &QMasterChain::compOutputLevelPeakChanged);
    announce(Node::CompGrLevel, &QMasterChain::compGrLevelChanged);
    announce(Node::LimiterInputLevelRms, &QMasterChain::limiterInputLevelRmsChanged);
    announce(Node::LimiterInputLevelPeak, &QMasterChain::limiterInputLevelPeakChanged);
    announce(Node::LimiterOutputLevelRms, &QMasterChain::limiterOutputLevelRmsChanged);
    announce(Node::LimiterOutputLevelPeak, &QMasterChain::limiterOutputLevelPeakChanged);
    announce(Node::LimiterGrLevel, &QMasterChain::limiterGrLevelChanged);
}

}  // namespace kelv

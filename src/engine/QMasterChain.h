/*
 * Declares the Qt object behind the master chain properties. Parameter getters read the node
 * directly, while the ten meter getters return levels_, the copy poll last announced. Every setter
 * except setSampleRate compares before writing and emits only on change; sampleRate has no notify
 * signal.
 */
#pragma once
// kelv::QMasterChain (QML type MasterChain): the user interface's handle on the
// engine's master-chain node. It exposes the chain's parameters and its ten
// smoothed meter levels as properties, forwards parameter writes to the node,
// and polls the meters every 33 ms, announcing each level that changed.
//
// The engine creates the one instance as its Qt child and wires `node()` into
// its top graph; QML reaches it as AudioEngine.masterChain.
//
// Threads: GUI thread only (the node hands the changes to the audio thread).
#include <memory>

#include "engine/MasterChain.h"

#include <QObject>
#include <QTimer>

namespace kelv {

// Holds no parameter state of its own: only the node pointer, the timer and the last announced
// levels.
class QMasterChain : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool bypass READ bypass WRITE setBypass NOTIFY bypassChanged)
    Q_PROPERTY(bool compEnabled READ compEnabled WRITE setCompEnabled NOTIFY compEnabledChanged)
    Q_PROPERTY(bool limiterEnabled READ limiterEnabled WRITE setLimiterEnabled NOTIFY limiterEnabledChanged)
    Q_PROPERTY(uint sampleRate READ sampleRate WRITE setSampleRate)
    Q_PROPERTY(uint preset READ preset WRITE setPreset NOTIFY presetChanged)
    Q_PROPERTY(float compInputGain READ compInputGain WRITE setCompInputGain NOTIFY compInputGainChanged)
    Q_PROPERTY(float compOutputGain READ compOutputGain WRITE setCompOutputGain NOTIFY compOutputGainChanged)
    Q_PROPERTY(float compDryWet READ compDryWet WRITE setCompDryWet NOTIFY compDryWetChanged)
    Q_PROPERTY(float compThreshold READ compThreshold WRITE setCompThreshold NOTIFY compThresholdChanged)
    Q_PROPERTY(float compAttack READ compAttack WRITE setCompAttack NOTIFY compAttackChanged)
    Q_PROPERTY(float compRelease READ compRelease WRITE setCompRelease NOTIFY compReleaseChanged)
    Q_PROPERTY(float compRatio READ compRatio WRITE setCompRatio NOTIFY compRatioChanged)
    Q_PROPERTY(float compHpFilter READ compHpFilter WRITE setCompHpFilter NOTIFY compHpFilterChanged)
    Q_PROPERTY(float compInputLevelRms READ compInputLevelRms NOTIFY compInputLevelRmsChanged)
    Q_PROPERTY(float compInputLevelPeak READ compInputLevelPeak NOTIFY compInputLevelPeakChanged)
    Q_PROPERTY(float compOutputLevelRms READ compOutputLevelRms NOTIFY compOutputLevelRmsChanged)
    Q_PROPERTY(float compOutputLevelPeak READ compOutputLevelPeak NOTIFY compOutputLevelPeakChanged)
    Q_PROPERTY(float compGrLevel READ compGrLevel NOTIFY compGrLevelChanged)
    Q_PROPERTY(float limiterInputLevelRms READ limiterInputLevelRms NOTIFY limiterInputLevelRmsChanged)
    Q_PROPERTY(float limiterInputLevelPeak READ limiterInputLevelPeak NOTIFY limiterInputLevelPeakChanged)
    Q_PROPERTY(float limiterOutputLevelRms READ limiterOutputLevelRms NOTIFY limiterOutputLevelRmsChanged)
    Q_PROPERTY(float limiterOutputLevelPeak READ limiterOutputLevelPeak NOTIFY limiterOutputLevelPeakChanged)
    Q_PROPERTY(float limiterGrLevel READ limiterGrLevel NOTIFY limiterGrLevelChanged)
    Q_PROPERTY(
        float limiterThreshold READ limiterThreshold WRITE setLimiterThreshold NOTIFY limiterThresholdChanged)
    Q_PROPERTY(float limiterRelease READ limiterRelease WRITE setLimiterRelease NOTIFY limiterReleaseChanged)
    Q_PROPERTY(float limiterCeiling READ limiterCeiling WRITE setLimiterCeiling NOTIFY limiterCeilingChanged)

public:
    // Meter poll interval, ms.
    static constexpr int pollInterval = 33;

    // Creates its own MasterChain node and starts the meter poll timer.
    explicit QMasterChain(QObject* parent = nullptr);
    // The timer goes with the QObject children; the node lives as long as any shared owner, such
    // as the engine's graph, holds it.
    ~QMasterChain() override;

    // The engine node, for wiring into the engine's graph.
    std::shared_ptr<audio::MasterChain> node() const { return node_; }

    // Each parameter getter reads the node on every call; nothing here caches parameters.
    bool bypass() const { return node_->isBypassed(); }
    bool compEnabled() const { return node_->compEnabled(); }
    bool limiterEnabled() const { return node_->limiterEnabled(); }
    // The node keeps the rate as a float; the cast truncates, so 44100.0 reads back as 44100.
    uint sampleRate() const { return static_cast<uint>(node_->sampleRate()); }
    // The node's signed preset is cast to uint; setPreset casts back the same way.
    uint preset() const { return static_cast<uint>(node_->preset()); }
    float compInputGain() const { return node_->compInputGain(); }
    float compOutputGain() const { return node_->compOutputGain(); }
    float compDryWet() const { return node_->compDryWet(); }
    float compThreshold() const { return node_->compThreshold(); }
    float compAttack() const { return node_->compAttack(); }
    float compRelease() const { return node_->compRelease(); }
    float compRatio() const { return node_->compRatio(); }
    float compHpFilter() const { return node_->compHpFilter(); }
    float limiterThreshold() const { return node_->limiterThreshold(); }
    float limiterRelease() const { return node_->limiterRelease(); }
    float limiterCeiling() const { return node_->limiterCeiling(); }

    // The meter getters return levels_, which changes only in poll, at most every 33 ms, and holds
    // 0 until a first differing level arrives.
    float compInputLevelRms() const { return levels_[audio::MasterChain::CompInputLevelRms]; }
    float compInputLevelPeak() const { return levels_[audio::MasterChain::CompInputLevelPeak]; }
    float compOutputLevelRms() const { return levels_[audio::MasterChain::CompOutputLevelRms]; }
    float compOutputLevelPeak() const { return levels_[audio::MasterChain::CompOutputLevelPeak]; }
    float compGrLevel() const { return levels_[audio::MasterChain::CompGrLevel]; }
    float limiterInputLevelRms() const { return levels_[audio::MasterChain::LimiterInputLevelRms]; }
    float limiterInputLevelPeak() const { return levels_[audio::MasterChain::LimiterInputLevelPeak]; }
    float limiterOutputLevelRms() const { return levels_[audio::MasterChain::LimiterOutputLevelRms]; }
    float limiterOutputLevelPeak() const { return levels_[audio::MasterChain::LimiterOutputLevelPeak]; }
    float limiterGrLevel() const { return levels_[audio::MasterChain::LimiterGrLevel]; }

    // Each boolean setter does nothing when the node already holds the value, else writes it and
    // emits its signal.
    void setBypass(bool on);
    void setCompEnabled(bool on);
    void setLimiterEnabled(bool on);
    // Re-prepares the chain for the rate; no comparison, no signal. The engine
    // sets the device's rate itself at every new stream.
    void setSampleRate(uint hz);
    // Same compare-then-emit rule, comparing as the node's signed index.
    void setPreset(uint index);
    // The float setters ignore a write equal to the node's value or a NaN, so neither emits.
    void setCompInputGain(float dB);
    void setCompOutputGain(float dB);
    void setCompDryWet(float percent);
    void setCompThreshold(float dB);
    void setCompAttack(float seconds);
    void setCompRelease(float seconds);
    void setCompRatio(float ratio);
    // A cutoff below 20 Hz switches the side-chain filter off (stored as 0).
    void setCompHpFilter(float hz);
    void setLimiterThreshold(float dB);
    void setLimiterRelease(float seconds);
    void setLimiterCeiling(float dB);

signals:
    // Level signals, emitted from poll once per changed level.
    void compInputLevelRmsChanged();
    void compInputLevelPeakChanged();
    void compOutputLevelRmsChanged();
    void compOutputLevelPeakChanged();
    void compGrLevelChanged();
    void limiterInputLevelRmsChanged();
    void limiterInputLevelPeakChanged();
    void limiterOutputLevelRmsChanged();
    void limiterOutputLevelPeakChanged();
    void limiterGrLevelChanged();
    // Parameter signals, each emitted after its setter changed the node.
    void bypassChanged();
    void compEnabledChanged();
    void limiterEnabledChanged();
    void presetChanged();
    void compInputGainChanged();
    void compOutputGainChanged();
    void compDryWetChanged();
    void compThresholdChanged();
    void compAttackChanged();
    void compReleaseChanged();
    void compRatioChanged();
    void compHpFilterChanged();
    void limiterThresholdChanged();
    void limiterReleaseChanged();
    void limiterCeilingChanged();

private slots:
    // Runs on the GUI thread each time timer_ fires; it is private, so QML cannot call it.
    void poll();

private:
    // Shared with the engine's top graph, which wires it in through node().
    std::shared_ptr<audio::MasterChain> node_;
    // Qt child created in the constructor and never replaced.
    QTimer* timer_;
    // Indexed by the node's Level values and sized by LevelCount, so a new level needs a slot
    // here, a getter, a signal and an announce call in poll.
    float levels_[audio::MasterChain::LevelCount] = {};  // the values last announced
};

}  // namespace kelv

#pragma once
// The QML facade of the output level meter (QML type `LevelMeter`): every
// 33 ms it lets its LevelMeter node smooth the meter readings and publishes
// them as `rms` and `peak` (0..1; -40 dB is 0, +20 dB is 1), notifying only on
// a change. The engine reaches the node through node() and retunes it on every
// new stream rate; sampleRateChanged is emitted whenever a rate is set.
//
// Threads: GUI thread only (the node's process runs on the audio thread).
#include <QObject>
#include <chrono>
#include <memory>

class QTimer;

namespace kelv {

namespace audio {
class LevelMeter;
}

class QLevelMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(float rms READ rms NOTIFY rmsChanged)
    Q_PROPERTY(float peak READ peak NOTIFY peakChanged)
    Q_PROPERTY(uint sampleRate WRITE setSampleRate)

public:
    static constexpr std::chrono::milliseconds pollInterval{33};

    explicit QLevelMeter(QObject* parent = nullptr);
    ~QLevelMeter() override;

    float rms() const { return rmsValue_; }
    float peak() const { return peakValue_; }

    // Retunes the node (0 leaves it as it is), then emits sampleRateChanged.
    void setSampleRate(uint rate);

    std::shared_ptr<audio::LevelMeter> node() const { return meter_; }

signals:
    void rmsChanged();
    void peakChanged();
    void sampleRateChanged();

private slots:
    void poll();

private:
    std::shared_ptr<audio::LevelMeter> meter_;
    QTimer* pollTimer = nullptr;
    float rmsValue_ = 0.0f;
    float peakValue_ = 0.0f;
};

}  // namespace kelv

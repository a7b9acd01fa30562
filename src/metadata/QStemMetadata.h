#pragma once
// The QML type StemMetadata: the four stem names and colours and the thirteen
// mastering-chain settings, written as "StemMetadata.json" by exportJson.
// Values are kept as set; they are brought into their ranges only when written.
// GUI thread only.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstddef>

namespace kelv {

class QStemMetadata : public QObject {
    Q_OBJECT
    Q_PROPERTY(size_t version READ version CONSTANT)
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY onNamesChanged)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY onColorsChanged)
    Q_PROPERTY(bool compressorEnabled READ compressorEnabled WRITE setCompressorEnabled NOTIFY
                   onCompressorEnabledChanged)
    Q_PROPERTY(double compressorInputGain READ compressorInputGain WRITE setCompressorInputGain NOTIFY
                   onCompressorInputGainChanged)
    Q_PROPERTY(double compressorOutputGain READ compressorOutputGain WRITE setCompressorOutputGain NOTIFY
                   onCompressorOutputGainChanged)
    Q_PROPERTY(double compressorThreshold READ compressorThreshold WRITE setCompressorThreshold NOTIFY
                   onCompressorThresholdChanged)
    Q_PROPERTY(double compressorDryWet READ compressorDryWet WRITE setCompressorDryWet NOTIFY
                   onCompressorDryWetChanged)
    Q_PROPERTY(double compressorAttack READ compressorAttack WRITE setCompressorAttack NOTIFY
                   onCompressorAttackChanged)
    Q_PROPERTY(double compressorRelease READ compressorRelease WRITE setCompressorRelease NOTIFY
                   onCompressorReleaseChanged)
    Q_PROPERTY(
        double compressorRatio READ compressorRatio WRITE setCompressorRatio NOTIFY onCompressorRatioChanged)
    Q_PROPERTY(double compressorHPCutoff READ compressorHPCutoff WRITE setCompressorHPCutoff NOTIFY
                   onCompressorHPCutoffChanged)
    Q_PROPERTY(bool limiterEnabled READ limiterEnabled WRITE setLimiterEnabled NOTIFY onLimiterEnabledChanged)
    Q_PROPERTY(double limiterThreshold READ limiterThreshold WRITE setLimiterThreshold NOTIFY
                   onLimiterThresholdChanged)
    Q_PROPERTY(
        double limiterCeiling READ limiterCeiling WRITE setLimiterCeiling NOTIFY onLimiterCeilingChanged)
    Q_PROPERTY(
        double limiterRelease READ limiterRelease WRITE setLimiterRelease NOTIFY onLimiterReleaseChanged)

public:
    explicit QStemMetadata(QObject* parent = nullptr);
    ~QStemMetadata() override;

    size_t version() const { return 1; }
    QStringList names() const { return names_; }
    QVariantList colors() const { return colors_; }
    bool compressorEnabled() const { return compressorEnabled_; }
    double compressorInputGain() const { return compressorInputGain_; }
    double compressorOutputGain() const { return compressorOutputGain_; }
    double compressorThreshold() const { return compressorThreshold_; }
    double compressorDryWet() const { return compressorDryWet_; }
    double compressorAttack() const { return compressorAttack_; }
    double compressorRelease() const { return compressorRelease_; }
    double compressorRatio() const { return compressorRatio_; }
    double compressorHPCutoff() const { return compressorHPCutoff_; }
    bool limiterEnabled() const { return limiterEnabled_; }
    double limiterThreshold() const { return limiterThreshold_; }
    double limiterCeiling() const { return limiterCeiling_; }
    double limiterRelease() const { return limiterRelease_; }

    // Setters store and notify only on a change; a NaN never counts as one.
    void setNames(const QStringList& names);
    void setColors(const QVariantList& colors);
    void setCompressorEnabled(bool value);
    void setCompressorInputGain(double value);
    void setCompressorOutputGain(double value);
    void setCompressorThreshold(double value);
    void setCompressorDryWet(double value);
    void setCompressorAttack(double value);
    void setCompressorRelease(double value);
    void setCompressorRatio(double value);
    void setCompressorHPCutoff(double value);
    void setLimiterEnabled(bool value);
    void setLimiterThreshold(double value);
    void setLimiterCeiling(double value);
    void setLimiterRelease(double value);

    // Writes the document to `path`: a "file:" URL names its local file, any
    // other text is the file path itself. False when the name and colour lists
    // differ in length (nothing written), when the file cannot be opened
    // (warning "Couldn't open save file.") or when not every byte was written.
    Q_INVOKABLE bool exportJson(const QString& path);

signals:
    void onCompressorEnabledChanged();
    void onCompressorInputGainChanged();
    void onCompressorOutputGainChanged();
    void onCompressorThresholdChanged();
    void onCompressorDryWetChanged();
    void onCompressorAttackChanged();
    void onCompressorReleaseChanged();
    void onCompressorRatioChanged();
    void onCompressorHPCutoffChanged();
    void onLimiterEnabledChanged();
    void onLimiterThresholdChanged();
    void onLimiterCeilingChanged();
    void onLimiterReleaseChanged();
    void onNamesChanged();
    void onColorsChanged();

private:
    bool compressorEnabled_;
    double compressorInputGain_;
    double compressorOutputGain_;
    double compressorThreshold_;
    double compressorDryWet_;
    double compressorAttack_;
    double compressorRelease_;
    double compressorRatio_;
    double compressorHPCutoff_;
    bool limiterEnabled_;
    double limiterThreshold_;
    double limiterCeiling_;
    double limiterRelease_;
    QStringList names_;
    QVariantList colors_;
};

}  // namespace kelv

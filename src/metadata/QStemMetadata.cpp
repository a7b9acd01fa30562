/*
 * Holds the stem names and colours and the mastering settings that QML sets. It writes them out
 * with exportJson. Setters store values exactly as given and emit their signal only on a real
 * change. exportJson builds a fresh document from stem_metadata::setDefaults and overwrites the
 * version, each setting and each stem's name and colour. It then serializes the document and
 * writes the whole file through writeWholeFile and localFilePath.
 */
#include "metadata/QStemMetadata.h"

#include <QColor>
#include <QVariant>
#include <cmath>

#include "metadata/LocalFile.h"
#include "metadata/StemMetadataDocument.h"
#include "metadata/StemParameters.h"

namespace kelv {
namespace {

using namespace stem_metadata::param;

// Compares like the stored double: NaN is never a change.
template <typename Signal>
void setReal(QStemMetadata* self, double& field, double value, Signal signal) {
    // NaN compares unequal even to itself. Without the isnan test, a NaN would be stored, and
    // every later NaN set would emit the signal again.
    if (field != value && !std::isnan(value)) {
        field = value;
        emit(self->*signal)();
    }
}

// Only the written copy is narrowed to float and passed through the range's constrain. The
// property keeps whatever the setter stored.
void putReal(ValueTreeRef document, const std::string& key, const itl::ValueRange<float>& range,
             double value) {
    document.put(key, range.constrain(itl::narrowToFloat(value)));
}

// A value that does not convert to a QColor, or converts to an invalid one, is written as
// defaultColor. A valid colour is written as lowercase "#rrggbb" with any alpha dropped.
std::string colorName(const QVariant& value) {
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    if (!color.isValid())
        return defaultColor;
    return color.name(QColor::HexRgb).toStdString();
}

}  // namespace

// Both stages start enabled and every real starts at its range's defaultValue. The names and
// colours start empty.
QStemMetadata::QStemMetadata(QObject* parent)
    : QObject(parent),
      compressorEnabled_(true),
      compressorInputGain_(compressorInputGainRange.defaultValue),
      compressorOutputGain_(compressorOutputGainRange.defaultValue),
      compressorThreshold_(compressorThresholdRange.defaultValue),
      compressorDryWet_(compressorDryWetRange.defaultValue),
      compressorAttack_(compressorAttackRange.defaultValue),
      compressorRelease_(compressorReleaseRange.defaultValue),
      compressorRatio_(compressorRatioRange.defaultValue),
      compressorHPCutoff_(compressorHPCutoffRange.defaultValue),
      limiterEnabled_(true),
      limiterThreshold_(limiterThresholdRange.defaultValue),
      limiterCeiling_(limiterCeilingRange.defaultValue),
      limiterRelease_(limiterReleaseRange.defaultValue) {
    // The meta-object names the version's type "size_t"; make that name known
    // so QML and QObject::property can read it.
    static const int sizeTypeId = qRegisterMetaType<size_t>("size_t");
    Q_UNUSED(sizeTypeId)
}

QStemMetadata::~QStemMetadata() = default;

// The whole list is compared, so setting an equal list emits nothing.
void QStemMetadata::setNames(const QStringList& names) {
    if (names_ != names) {
        names_ = names;
        emit onNamesChanged();
    }
}

void QStemMetadata::setColors(const QVariantList& colors) {
    if (colors_ != colors) {
        colors_ = colors;
        emit onColorsChanged();
    }
}

void QStemMetadata::setCompressorEnabled(bool value) {
    if (compressorEnabled_ != value) {
        compressorEnabled_ = value;
        emit onCompressorEnabledChanged();
    }
}

void QStemMetadata::setLimiterEnabled(bool value) {
    if (limiterEnabled_ != value) {
        limiterEnabled_ = value;
        emit onLimiterEnabledChanged();
    }
}

void QStemMetadata::setCompressorInputGain(double value) {
    setReal(this, compressorInputGain_, value, &QStemMetadata::onCompressorInputGainChanged);
}
void QStemMetadata::setCompressorOutputGain(double value) {
    setReal(this, compressorOutputGain_, value, &QStemMetadata::onCompressorOutputGainChanged);
}
void QStemMetadata::setCompressorThreshold(double value) {
    setReal(this, compressorThreshold_, value, &QStemMetadata::onCompressorThresholdChanged);
}
void QStemMetadata::setCompressorDryWet(double value) {
    setReal(this, compressorDryWet_, value, &QStemMetadata::onCompressorDryWetChanged);
}
void QStemMetadata::setCompressorAttack(double value) {
    setReal(this, compressorAttack_, value, &QStemMetadata::onCompressorAttackChanged);
}
void QStemMetadata::setCompressorRelease(double value) {
    setReal(this, compressorRelease_, value, &QStemMetadata::onCompressorReleaseChanged);
}
void QStemMetadata::setCompressorRatio(double value) {
    setReal(this, compressorRatio_, value, &QStemMetadata::onCompressorRatioChanged);
}
void QStemMetadata::setCompressorHPCutoff(double value) {
    setReal(this, compressorHPCutoff_, value, &QStemMetadata::onCompressorHPCutoffChanged);
}
void QStemMetadata::setLimiterThreshold(double value) {
    setReal(this, limiterThreshold_, value, &QStemMetadata::onLimiterThresholdChanged);
}
void QStemMetadata::setLimiterCeiling(double value) {
    setReal(this, limiterCeiling_, value, &QStemMetadata::onLimiterCeilingChanged);
}
void QStemMetadata::setLimiterRelease(double value) {
    setReal(this, limiterRelease_, value, &QStemMetadata::onLimiterReleaseChanged);
}

bool QStemMetadata::exportJson(const QString& path) {
    // This check runs before anything is built, so a mismatch writes no file. Two empty lists
    // pass, and the stems then keep what setDefaults gave them.
    if (names_.size() != colors_.size())
        return false;

    ValueTree document;
    // The defaults come first so that the puts below replace them key by key.
    stem_metadata::setDefaults(document);
    // The version written here is the same 1 that version() reports.
    document.put(versionKey, 1);
    document.put(compressorEnabledKey, compressorEnabled_);
    putReal(document, compressorInputGainKey, compressorInputGainRange, compressorInputGain_);
    putReal(document, compressorOutputGainKey, compressorOutputGainRange, compressorOutputGain_);
    putReal(document, compressorThresholdKey, compressorThresholdRange, compressorThreshold_);
    putReal(document, compressorDryWetKey, compressorDryWetRange, compressorDryWet_);
    putReal(document, compressorAttackKey, compressorAttackRange, compressorAttack_);
    putReal(document, compressorReleaseKey, compressorReleaseRange, compressorRelease_);
    putReal(document, compressorRatioKey, compressorRatioRange, compressorRatio_);
    putReal(document, compressorHPCutoffKey, compressorHPCutoffRange, compressorHPCutoff_);
    document.put(limiterEnabledKey, limiterEnabled_);
    putReal(document, limiterThresholdKey, limiterThresholdRange, limiterThreshold_);
    putReal(document, limiterCeilingKey, limiterCeilingRange, limiterCeiling_);
    putReal(document, limiterReleaseKey, limiterReleaseRange, limiterRelease_);

    // The loop stops at whichever runs out first. With four stems and two names, stems 2 and 3 are
    // left as the document had them. Names beyond the last stem are dropped.
    int i = 0;
    for (JsonValue& element : stem_metadata::stems(document)) {
        if (i >= names_.size())
            break;
        // The element is wrapped as a ValueTreeRef so that put can address keys inside this one
        // stem.
        ValueTreeRef stem(element);
        // toStdString converts to UTF-8, which appendQuoted then copies byte for byte.
        stem.put(nameKey, names_.at(i).toStdString());
        stem.put(colorKey, colorName(colors_.at(i)));
        ++i;
    }

    const std::string text = stem_metadata::toString(document);
    // The text is copied into a QByteArray with its exact length. writeWholeFile reports false on
    // a failed open or a short write.
    return writeWholeFile(localFilePath(path), QByteArray(text.data(), static_cast<int>(text.size())));
}

}  // namespace kelv

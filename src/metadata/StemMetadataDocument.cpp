#include "metadata/StemMetadataDocument.h"

#include <ostream>
#include <sstream>

#include "metadata/JsonWriter.h"
#include "metadata/StemParameters.h"

namespace stem_metadata {

void setDefaults(ValueTreeRef document) {
    using namespace param;
    const auto putDefault = [&document](const std::string& key, const itl::ValueRange<float>& range) {
        document.put(key, range.constrain(range.defaultValue));
    };
    document.put(kVersion, 1);
    document.put(kCompressorEnabled, true);
    putDefault(kCompressorDryWet, kCompressorDryWetRange);
    putDefault(kCompressorInputGain, kCompressorInputGainRange);
    putDefault(kCompressorOutputGain, kCompressorOutputGainRange);
    putDefault(kCompressorThreshold, kCompressorThresholdRange);
    putDefault(kCompressorAttack, kCompressorAttackRange);
    putDefault(kCompressorRelease, kCompressorReleaseRange);
    putDefault(kCompressorRatio, kCompressorRatioRange);
    putDefault(kCompressorHPCutoff, kCompressorHPCutoffRange);
    document.put(kLimiterEnabled, true);
    putDefault(kLimiterThreshold, kLimiterThresholdRange);
    putDefault(kLimiterCeiling, kLimiterCeilingRange);
    putDefault(kLimiterRelease, kLimiterReleaseRange);

    ValueTree stem;
    stem.put(kName, kDefaultName);
    stem.put(kColor, kDefaultColor);
    document.put(kStems, JsonValue::array_t(4, stem.value()));
}

StemRange stems(ValueTreeRef document) {
    JsonValue* array = document.find(param::kStems, false);
    if (!array || !array->is_array())
        return {};
    auto& elements = array->get_ref<JsonValue::array_t&>();
    return {elements.begin(), elements.end()};
}

void writeJson(ValueTreeRef document, std::ostream& out) {
    try {
        std::string text;
        appendJson(text, document.value());
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (...) {
        throw error::Generic{"json writer exception"};
    }
    if (!out)
        throw error::Generic{"json writer exception"};
}

std::string toString(ValueTreeRef document) {
    std::ostringstream stream;
    writeJson(document, stream);
    return stream.str();
}

}  // namespace stem_metadata

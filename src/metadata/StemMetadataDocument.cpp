/*
 * Fills a stem metadata JSON document with its defaults, exposes its "stems" array for editing in
 * place, and writes its text. setDefaults writes through ValueTreeRef::put, which creates the
 * intermediate objects of each dotted key. stems reads the array that setDefaults stored. toString
 * goes through writeJson, which turns any writer or stream failure into error::Generic.
 */
#include "metadata/StemMetadataDocument.h"

#include <ostream>
#include <sstream>

#include "metadata/JsonWriter.h"
#include "metadata/StemParameters.h"

namespace stem_metadata {

void setDefaults(ValueTreeRef document) {
    using namespace param;
    // Each default is passed through constrain. A continuous default outside its limits would be
    // clamped, and the ratio default 3.0 is already a discrete entry, so it stays 3.0.
    const auto putDefault = [&document](const std::string& key, const itl::ValueRange<float>& range) {
        document.put(key, range.constrain(range.defaultValue));
    };
    document.put(versionKey, 1);
    document.put(compressorEnabledKey, true);
    putDefault(compressorDryWetKey, compressorDryWetRange);
    putDefault(compressorInputGainKey, compressorInputGainRange);
    putDefault(compressorOutputGainKey, compressorOutputGainRange);
    putDefault(compressorThresholdKey, compressorThresholdRange);
    putDefault(compressorAttackKey, compressorAttackRange);
    putDefault(compressorReleaseKey, compressorReleaseRange);
    putDefault(compressorRatioKey, compressorRatioRange);
    putDefault(compressorHPCutoffKey, compressorHPCutoffRange);
    document.put(limiterEnabledKey, true);
    putDefault(limiterThresholdKey, limiterThresholdRange);
    putDefault(limiterCeilingKey, limiterCeilingRange);
    putDefault(limiterReleaseKey, limiterReleaseRange);

    ValueTree stem;
    stem.put(nameKey, defaultName);
    stem.put(colorKey, defaultColor);
    // The array holds four copies of the one stem object's JSON, so later edits to one stem leave
    // the others unchanged.
    document.put(stemsKey, JsonValue::array_t(4, stem.value()));
}

StemRange stems(ValueTreeRef document) {
    // Reading never inserts a key because create is false. The returned iterators point into the
    // document and go stale if the array reallocates.
    JsonValue* array = document.find(param::stemsKey, false);
    if (!array || !array->is_array())
        return {};
    auto& elements = array->get_ref<JsonValue::array_t&>();
    return {elements.begin(), elements.end()};
}

void writeJson(ValueTreeRef document, std::ostream& out) {
    try {
        std::string text;
        // The whole text is built in memory first, so nothing reaches the stream when appendJson
        // throws.
        appendJson(text, document.value());
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (...) {
        throw error::Generic{"json writer exception"};
    }
    // A stream that sets its error state without throwing is reported with the same error.
    if (!out)
        throw error::Generic{"json writer exception"};
}

std::string toString(ValueTreeRef document) {
    std::ostringstream stream;
    writeJson(document, stream);
    return stream.str();
}

}  // namespace stem_metadata

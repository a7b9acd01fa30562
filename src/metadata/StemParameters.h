#pragma once
// Keys, ranges and defaults of the stem metadata document. Every unit that
// includes this header gets its own copies (internal linkage), built during
// static initialisation; they are read-only afterwards.
//
// Keys are dot-separated paths into the JSON document (see ValueTreeRef).
// Limits and defaults are single-precision; the unit is the one the user
// interface shows beside the control.
#include <string>

#include "metadata/ValueRange.h"

namespace stem_metadata::param {

// Keys in declaration order.
const std::string versionKey = "version";
const std::string stemsKey = "stems";
const std::string masteringDspKey = "mastering_dsp";
const std::string compressorKey = "mastering_dsp.compressor";
const std::string compressorEnabledKey = "mastering_dsp.compressor.enabled";
const std::string compressorDryWetKey = "mastering_dsp.compressor.dry_wet";
const std::string compressorInputGainKey = "mastering_dsp.compressor.input_gain";
const std::string compressorOutputGainKey = "mastering_dsp.compressor.output_gain";
const std::string compressorThresholdKey = "mastering_dsp.compressor.threshold";
const std::string compressorAttackKey = "mastering_dsp.compressor.attack";
const std::string compressorReleaseKey = "mastering_dsp.compressor.release";
const std::string compressorRatioKey = "mastering_dsp.compressor.ratio";
const std::string compressorHPCutoffKey = "mastering_dsp.compressor.hp_cutoff";
const std::string limiterKey = "mastering_dsp.limiter";
const std::string limiterEnabledKey = "mastering_dsp.limiter.enabled";
const std::string limiterThresholdKey = "mastering_dsp.limiter.threshold";
const std::string limiterCeilingKey = "mastering_dsp.limiter.ceiling";
const std::string limiterReleaseKey = "mastering_dsp.limiter.release";
const std::string nameKey = "name";
const std::string colorKey = "color";

const itl::ValueRange<float> compressorDryWetRange(0.0f, 100.0f, 50.0f);      // percent
const itl::ValueRange<float> compressorInputGainRange(-12.0f, 12.0f, 0.0f);   // dB
const itl::ValueRange<float> compressorOutputGainRange(-12.0f, 12.0f, 0.0f);  // dB
const itl::ValueRange<float> compressorThresholdRange(-40.0f, 0.0f, 0.0f);    // dB
const itl::ValueRange<float> compressorAttackRange(0.0001f, 0.03f, 0.003f);   // seconds
const itl::ValueRange<float> compressorReleaseRange(0.1f, 1.6f, 0.3f);        // seconds
const itl::ValueRange<float> compressorRatioRange({1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 10.0f}, 3.0f);
const itl::ValueRange<float> compressorHPCutoffRange(0.0f, 500.0f, 300.0f);  // Hz
const itl::ValueRange<float> limiterThresholdRange(-40.0f, 0.0f, 0.0f);      // dB
const itl::ValueRange<float> limiterCeilingRange(-40.0f, 0.0f, 0.0f);        // dB
const itl::ValueRange<float> limiterReleaseRange(0.001f, 1.0f, 0.05f);       // seconds

// A stem's default name and colour.
const std::string defaultName = "";
const std::string defaultColor = "#000000";

}  // namespace stem_metadata::param

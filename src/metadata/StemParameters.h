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
const std::string kVersion = "version";
const std::string kStems = "stems";
const std::string kMasteringDsp = "mastering_dsp";
const std::string kCompressor = "mastering_dsp.compressor";
const std::string kCompressorEnabled = "mastering_dsp.compressor.enabled";
const std::string kCompressorDryWet = "mastering_dsp.compressor.dry_wet";
const std::string kCompressorInputGain = "mastering_dsp.compressor.input_gain";
const std::string kCompressorOutputGain = "mastering_dsp.compressor.output_gain";
const std::string kCompressorThreshold = "mastering_dsp.compressor.threshold";
const std::string kCompressorAttack = "mastering_dsp.compressor.attack";
const std::string kCompressorRelease = "mastering_dsp.compressor.release";
const std::string kCompressorRatio = "mastering_dsp.compressor.ratio";
const std::string kCompressorHPCutoff = "mastering_dsp.compressor.hp_cutoff";
const std::string kLimiter = "mastering_dsp.limiter";
const std::string kLimiterEnabled = "mastering_dsp.limiter.enabled";
const std::string kLimiterThreshold = "mastering_dsp.limiter.threshold";
const std::string kLimiterCeiling = "mastering_dsp.limiter.ceiling";
const std::string kLimiterRelease = "mastering_dsp.limiter.release";
const std::string kName = "name";
const std::string kColor = "color";

const itl::ValueRange<float> kCompressorDryWetRange(0.0f, 100.0f, 50.0f);      // percent
const itl::ValueRange<float> kCompressorInputGainRange(-12.0f, 12.0f, 0.0f);   // dB
const itl::ValueRange<float> kCompressorOutputGainRange(-12.0f, 12.0f, 0.0f);  // dB
const itl::ValueRange<float> kCompressorThresholdRange(-40.0f, 0.0f, 0.0f);    // dB
const itl::ValueRange<float> kCompressorAttackRange(0.0001f, 0.03f, 0.003f);   // seconds
const itl::ValueRange<float> kCompressorReleaseRange(0.1f, 1.6f, 0.3f);        // seconds
const itl::ValueRange<float> kCompressorRatioRange({1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 10.0f}, 3.0f);
const itl::ValueRange<float> kCompressorHPCutoffRange(0.0f, 500.0f, 300.0f);  // Hz
const itl::ValueRange<float> kLimiterThresholdRange(-40.0f, 0.0f, 0.0f);      // dB
const itl::ValueRange<float> kLimiterCeilingRange(-40.0f, 0.0f, 0.0f);        // dB
const itl::ValueRange<float> kLimiterReleaseRange(0.001f, 1.0f, 0.05f);       // seconds

// A stem's default name and colour.
const std::string kDefaultName = "";
const std::string kDefaultColor = "#000000";

}  // namespace stem_metadata::param

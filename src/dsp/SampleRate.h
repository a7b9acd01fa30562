#pragma once
// The sample rates the mastering processors accept in prepare(): a rate that is
// not a number is taken as 44100 Hz, others are kept within 1 kHz .. 384 kHz so
// that every rate-derived size and integer conversion stays defined.

namespace KELV::DSP {

inline float usableSampleRate(float rate) {
    if (rate != rate)
        return 44100.0f;
    if (rate < 1000.0f)
        return 1000.0f;
    if (rate > 384000.0f)
        return 384000.0f;
    return rate;
}

}  // namespace KELV::DSP

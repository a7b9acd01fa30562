#include "dsp/DbToGain.h"

#include <cmath>

namespace KELV::DSP {

DbToGainTable::DbToGainTable() {
    entries_[0].value = std::ldexp(1.0f, -20);
    for (std::size_t i = 1; i < entries_.size(); ++i)
        entries_[i].value = static_cast<float>(std::pow(2.0, i * 0.016666666666666666 - 20.0));
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i)
        entries_[i].slope = entries_[i + 1].value - entries_[i].value;
    entries_.back().slope = 0.0f;
}

const DbToGainTable dbToGainTable;

float dbToGain(float dB) {
    // Table steps per dB: 60 / (20 log10 2).
    const float a = dB * 9.965784f + 1200.0f;
    // Decide the ends before converting: a value that is not a number or far
    // outside the table must not reach the integer conversion.
    if (!(a > -1.0f))
        return 0.0f;
    if (a >= 2400.0f)
        return dbToGainTable[DbToGainTable::size - 1].value;
    const auto i = static_cast<short>(a);
    const DbGainEntry& e = dbToGainTable[i];
    return e.value + (a - static_cast<float>(i)) * e.slope;
}

const DspConstants dspConstants{std::ldexp(1.0f, -24), std::pow(10.0f, -4.0f), std::pow(10.0f, -1.5228788f)};

}  // namespace KELV::DSP

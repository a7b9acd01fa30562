#pragma once
// The dB-to-gain table of the mastering DSP and its lookup, and the constants
// that the compressor's clamps and detector use. Both are built by static
// initialisation before main and are read-only afterwards, so any thread may
// read them (the audio thread through the compressor's setters and glide).
#include <array>
#include <cstddef>

namespace KELV::DSP {

// One table entry: the gain at the entry and the step to the next entry.
struct DbGainEntry {
    float value;
    float slope;
};

// 2401 entries, entry i standing for i/60 octave above 2^-20 (-120.41 dB);
// entry 1200 is exactly 1 (0 dB), entry 2400 is 2^20 (+120.41 dB).
class DbToGainTable {
public:
    static constexpr int size = 2401;
    DbToGainTable();
    // 0 <= i < size.
    const DbGainEntry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }

private:
    std::array<DbGainEntry, size> entries_;
};

extern const DbToGainTable dbToGainTable;

// Linear gain of a level in dB by one multiply-add, one truncation and one
// linear interpolation in the table. Below about -120.5 dB (and for a value
// that is not a number) it gives 0, from +120.41 dB up it gives 2^20.
float dbToGain(float dB);

// Constants of the compressor, in single precision.
struct DspConstants {
    float detectorFloor;  // 2^-24: the smallest side-chain level the gain computer resolves
    float minAttack;      // 10^-4 s
    float maxAttack;      // 10^-1.5228788 s, 0.03 s in single precision
};

extern const DspConstants dspConstants;

}  // namespace KELV::DSP

/*
 * Each decoder loads one raw sample in its format's byte order, flips the sign bit for
 * offset-binary formats and scales by a power of two; each encoder limits, scales, rounds and
 * stores the reverse way. The format is a template argument, so the branch is chosen at compile
 * time from the numbering of SampleFormatId.
 */
#pragma once
// Inline per-encoding sample decoders and encoders. The tables in
// SampleFormat.h point at these; the block cache also instantiates its decode
// loop with them so that the per-sample call can be inlined. Pure functions,
// safe on the audio thread.
#include <cstdint>
#include <cstring>

#include "audio_input/SampleFormat.h"

namespace sample_codecs {

// Zero-extended to 32 bits: little-endian bytes 0x34 0x12 give 0x1234.
inline std::uint32_t load16(const std::uint8_t* p, bool le) {
    return le ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8)
              : (std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]));
}
// The three bytes as the upper three bytes of a 32-bit word, lowest byte 0.
inline std::uint32_t load24High(const std::uint8_t* p, bool le) {
    // With the value in the top bytes, the 32-bit sign bit and scale also serve 24-bit samples:
    // little-endian bytes 01 02 03 give 0x03020100.
    return le ? (std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24)
              : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8);
}
inline std::uint32_t load32(const std::uint8_t* p, bool le) {
    return le ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                 std::uint32_t(p[3]) << 24)
              : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                 std::uint32_t(p[3]));
}
inline std::uint64_t load64(const std::uint8_t* p, bool le) {
    const std::uint64_t a = load32(p, le), b = load32(p + 4, le);
    return le ? (a | b << 32) : (a << 32 | b);
}
inline void store16(std::uint8_t* p, std::uint32_t v, bool le) {
    p[le ? 0 : 1] = std::uint8_t(v);
    p[le ? 1 : 0] = std::uint8_t(v >> 8);
}
inline void store32(std::uint8_t* p, std::uint32_t v, bool le) {
    // Byte i of the value lands at offset i, or at 3 - i for big-endian.
    for (int i = 0; i < 4; ++i)
        p[le ? i : 3 - i] = std::uint8_t(v >> (8 * i));
}
inline void store64(std::uint8_t* p, std::uint64_t v, bool le) {
    for (int i = 0; i < 8; ++i)
        p[le ? i : 7 - i] = std::uint8_t(v >> (8 * i));
}
// Two's complement reinterpretation without relying on implementation-defined narrowing.
inline std::int32_t asSigned32(std::uint32_t v) {
    std::int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}
inline std::int16_t asSigned16(std::uint32_t v) {
    // Shifting the 16 bits to the top and back with a signed right shift copies the sign down:
    // 0xFFFF gives -1 and 0x8000 gives -32768.
    return std::int16_t(asSigned32((v & 0xFFFFu) << 16) >> 16);
}
inline std::int8_t asSigned8(std::uint32_t v) {
    return std::int8_t(asSigned32((v & 0xFFu) << 24) >> 24);
}

// Powers of two, so scaling is exact: the most negative code maps to -1.0 and the largest positive
// one to just under 1.0.
constexpr float scale8 = 0.0078125f;               // 2^-7
constexpr float scale16 = 3.0517578125e-05f;       // 2^-15
constexpr double scale32 = 4.656612873077393e-10;  // 2^-31

template <SampleFormatId Id>
inline float decode(const std::uint8_t* p) {
    // The branches rely on the enum's order: from id 2 on, odd ids are little-endian, and the
    // upper two ids of each group of four are unsigned.
    constexpr int i = static_cast<int>(Id);
    if constexpr (Id == SampleFormatId::Int8 || Id == SampleFormatId::UInt8) {
        // Offset binary makes 0x80 silence, so 0xFF becomes 0x7F, which gives 127 x 2^-7 =
        // 0.9921875.
        const std::uint32_t flip = Id == SampleFormatId::UInt8 ? 0x80u : 0u;
        return float(asSigned8(p[0] ^ flip)) * scale8;
    } else if constexpr (i >= 2 && i <= 5) {
        constexpr bool le = (i & 1) != 0;
        constexpr std::uint32_t flip = i >= 4 ? 0x8000u : 0u;
        return float(asSigned16(load16(p, le) ^ flip)) * scale16;
    } else if constexpr (i >= 6 && i <= 9) {
        constexpr bool le = (i & 1) != 0;
        constexpr std::uint32_t flip = i >= 8 ? 0x80000000u : 0u;
        // The product is taken in double and rounded to float once, because 32-bit integers carry
        // more bits than a float significand.
        return float(double(asSigned32(load24High(p, le) ^ flip)) * scale32);
    } else if constexpr (i >= 10 && i <= 13) {
        constexpr bool le = (i & 1) != 0;
        constexpr std::uint32_t flip = i >= 12 ? 0x80000000u : 0u;
        return float(double(asSigned32(load32(p, le) ^ flip)) * scale32);
    } else if constexpr (i == 14 || i == 15) {
        // After the byte order is corrected, the bits are reinterpreted unchanged, so NaN and
        // infinities pass through.
        const std::uint32_t bits = load32(p, i == 15);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    } else {
        static_assert(i == 16 || i == 17, "unknown sample format");
        const std::uint64_t bits = load64(p, i == 17);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return float(d);
    }
}

// Limits x to [-1, hi]; NaN goes to the lower bound.
template <typename T>
inline T limit(T x, T hi) {
    return x > T(-1) ? (x < hi ? x : hi) : T(-1);
}
// Rounds half away from zero: 0.5 is added to a positive value and
// subtracted from any other, then the result is truncated toward zero.
template <typename T>
inline T roundHalfAway(T x) {
    return x > T(0) ? x + T(0.5) : x - T(0.5);
}
inline std::uint32_t quantise8(float x) {
    // hi sits one step below 1, so 1.0 gives 127 rather than 128. The cast truncates after
    // rounding: -0.3 x 128 = -38.4, then -38.9, then -38. The mask keeps the two's complement byte
    // 0xDA.
    return std::uint32_t(std::int32_t(roundHalfAway(limit(x, 127.0f / 128.0f) * 128.0f))) & 0xFFu;
}
inline std::uint32_t quantise16(float x) {
    return std::uint32_t(std::int32_t(roundHalfAway(limit(x, 32767.0f / 32768.0f) * 32768.0f))) & 0xFFFFu;
}
inline std::uint32_t quantise32(float x) {
    // Computed in double, where the limit stays below 1 and the largest result, 2147483647.5
    // before truncation, fits int64; -1.0 gives -2147483648, stored as 0x80000000.
    const double d = limit(double(x), 2147483647.0 / 2147483648.0) * 2147483648.0;
    return std::uint32_t(std::int64_t(roundHalfAway(d)));
}

template <SampleFormatId Id>
inline void encode(std::uint8_t* p, float x) {
    constexpr int i = static_cast<int>(Id);
    if constexpr (Id == SampleFormatId::Int8 || Id == SampleFormatId::UInt8) {
        // Encoding mirrors decode: the value is quantised as signed, then the sign bit is flipped
        // for offset-binary formats.
        p[0] = std::uint8_t(quantise8(x) ^ (Id == SampleFormatId::UInt8 ? 0x80u : 0u));
    } else if constexpr (i >= 2 && i <= 5) {
        store16(p, quantise16(x) ^ (i >= 4 ? 0x8000u : 0u), (i & 1) != 0);
    } else if constexpr (i >= 6 && i <= 9) {
        // The 24-bit forms quantise at 32 bits and keep the top three bytes, dropping the lowest
        // one.
        const std::uint32_t v = quantise32(x) ^ (i >= 8 ? 0x80000000u : 0u);
        const std::uint8_t hi = std::uint8_t(v >> 24), mid = std::uint8_t(v >> 16), lo = std::uint8_t(v >> 8);
        const bool le = (i & 1) != 0;
        p[0] = le ? lo : hi;
        p[1] = mid;
        p[2] = le ? hi : lo;
    } else if constexpr (i >= 10 && i <= 13) {
        store32(p, quantise32(x) ^ (i >= 12 ? 0x80000000u : 0u), (i & 1) != 0);
    } else if constexpr (i == 14 || i == 15) {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        store32(p, bits, i == 15);
    } else {
        static_assert(i == 16 || i == 17, "unknown sample format");
        const double d = x;
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        store64(p, bits, i == 17);
    }
}

}  // namespace sample_codecs

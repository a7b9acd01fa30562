#pragma once
// Builds WAV and AIFF files byte by byte for the reader and cache tests, and
// writes them into a per-test temporary folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace morvane::test {

using Bytes = std::vector<std::uint8_t>;

inline void le16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void le32(Bytes& b, std::uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
inline void be16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
inline void be32(Bytes& b, std::uint32_t v) {
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}
inline void tag(Bytes& b, const char* t) {
    // Byte by byte: GCC 12 at -O2 wrongly flags a range insert into an empty
    // vector here (-Wstringop-overflow).
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(t[i]));
}
inline void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// A chunk: tag, 32-bit length (little- or big-endian), body, pad byte when odd.
inline Bytes chunk(const char* t, const Bytes& body, bool bigEndian = false, bool pad = true) {
    Bytes b;
    tag(b, t);
    bigEndian ? be32(b, std::uint32_t(body.size())) : le32(b, std::uint32_t(body.size()));
    append(b, body);
    if (pad && body.size() % 2)
        b.push_back(0);
    return b;
}

// Body of a plain "fmt " chunk.
inline Bytes fmtBody(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits) {
    Bytes b;
    le16(b, formatTag);
    le16(b, channels);
    le32(b, rate);
    le32(b, rate * channels * (bits / 8));
    le16(b, std::uint16_t(channels * (bits / 8)));
    le16(b, bits);
    return b;
}

// Body of an extensible "fmt " chunk with the given 16 sub-format bytes.
inline Bytes extensibleFmtBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                               const Bytes& guid) {
    Bytes b = fmtBody(0xFFFE, channels, rate, bits);
    le16(b, 22);
    le16(b, bits);
    le32(b, 3);
    append(b, guid);
    return b;
}

inline const Bytes pcmGuid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline const Bytes floatGuid = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// "RIFF", size, "WAVE", then the chunks as given.
inline Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    tag(body, "WAVE");
    for (const auto& c : chunks)
        append(body, c);
    Bytes b;
    tag(b, "RIFF");
    le32(b, std::uint32_t(body.size()));
    append(b, body);
    return b;
}

// A canonical WAV file: "fmt " then "data" holding `data`.
inline Bytes wav(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                 const Bytes& data) {
    return riff({chunk("fmt ", fmtBody(formatTag, channels, rate, bits)), chunk("data", data)});
}

// 80-bit IEEE extended big-endian encoding of a non-negative integer rate.
inline Bytes extended(std::uint32_t rate) {
    Bytes b(10, 0);
    if (rate == 0)
        return b;
    int exponent = 31;
    while (!(rate & 0x80000000u)) {
        rate <<= 1;
        --exponent;
    }
    const std::uint32_t e = std::uint32_t(16383 + exponent);
    b[0] = std::uint8_t(e >> 8);
    b[1] = std::uint8_t(e);
    b[2] = std::uint8_t(rate >> 24);
    b[3] = std::uint8_t(rate >> 16);
    b[4] = std::uint8_t(rate >> 8);
    b[5] = std::uint8_t(rate);
    return b;
}

// COMM body: 18 common bytes, then (AIFF-C) compression type and a name.
inline Bytes commBody(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, const Bytes& rate,
                      const char* compression = nullptr, const std::string& name = std::string()) {
    Bytes b;
    be16(b, channels);
    be32(b, frames);
    be16(b, bits);
    append(b, rate);
    if (compression) {
        tag(b, compression);
        b.push_back(std::uint8_t(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        if (b.size() % 2)
            b.push_back(0);
    }
    return b;
}

inline Bytes ssndBody(const Bytes& data, std::uint32_t offset = 0) {
    Bytes b;
    be32(b, offset);
    be32(b, 0);
    b.insert(b.end(), offset, 0xEE);
    append(b, data);
    return b;
}

// "FORM", size, form type, then the chunks as given.
inline Bytes form(const char* formType, const std::vector<Bytes>& chunks) {
    Bytes body;
    tag(body, formType);
    for (const auto& c : chunks)
        append(body, c);
    Bytes b;
    tag(b, "FORM");
    be32(b, std::uint32_t(body.size()));
    append(b, body);
    return b;
}

inline Bytes aiff(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, const Bytes& data) {
    const std::uint32_t frames = std::uint32_t(data.size() / (channels * (bits / 8)));
    return form("AIFF", {chunk("COMM", commBody(channels, frames, bits, extended(rate)), true),
                         chunk("SSND", ssndBody(data), true)});
}

// Number of file descriptors open in this process, to prove that failures
// leave no file open.
inline std::size_t openFileCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The message of the std::runtime_error with which opening `path` as a
// `Source` fails, or "(opened)" when it opens.
template <class Source>
std::string openError(const std::string& path) {
    try {
        Source source(path);
        return "(opened)";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

}  // namespace morvane::test

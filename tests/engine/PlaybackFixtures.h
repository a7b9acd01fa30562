#pragma once
// Test files and helpers for the playback tests: float WAV files written by the
// test whose samples encode their frame index (so a rendered block shows which
// frames played), a private temporary folder, and waiting helpers.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

namespace morvane::test {

inline void put16(std::ofstream& out, std::uint32_t v) {
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    out.write(b, 2);
}
inline void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The header of a WAV file: "fmt " with the given tag, then the "data" chunk
// header for `frames` frames.
inline void writeWavHeader(std::ofstream& out, std::uint16_t formatTag, std::uint32_t rate,
                           std::uint16_t channels, std::uint16_t bits, std::uint64_t frames) {
    const std::uint32_t blockAlign = channels * (bits / 8u);
    const std::uint64_t dataBytes = frames * blockAlign;
    out.write("RIFF", 4);
    put32(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(36 + dataBytes, 0xFFFFFFFFu)));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put32(out, 16);
    put16(out, formatTag);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * blockAlign);
    put16(out, static_cast<std::uint16_t>(blockAlign));
    put16(out, bits);
    out.write("data", 4);
    put32(out, static_cast<std::uint32_t>(dataBytes));
}

// Sample value of channel `ch` of frame `k`.
using SampleFn = std::function<float(std::uint64_t k, unsigned ch)>;

// Frame k's left sample is k + 1 (so that 0 means silence), its right one
// -(k + 1); further channels hold 1e7 (never played). Exact in float up to
// 2^24 frames.
inline float indexSample(std::uint64_t k, unsigned ch) {
    if (ch == 0)
        return static_cast<float>(k + 1);
    if (ch == 1)
        return -static_cast<float>(k + 1);
    return 1e7f;
}
inline float constantOne(std::uint64_t, unsigned) {
    return 1.0f;
}

// Writes a 32-bit float WAV file (format tag 3).
inline void writeFloatWav(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                          std::uint64_t frames, const SampleFn& sample = indexSample) {
    std::ofstream out(path, std::ios::binary);
    writeWavHeader(out, 3, rate, channels, 32, frames);
    std::vector<float> chunk;
    chunk.reserve(4096 * channels);
    for (std::uint64_t k = 0; k < frames;) {
        chunk.clear();
        for (std::uint64_t j = 0; j < 4096 && k < frames; ++j, ++k)
            for (unsigned c = 0; c < channels; ++c)
                chunk.push_back(sample(k, c));
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size() * sizeof(float)));
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A 16-bit PCM WAV file of `frames` silent frames, written sparsely (the
// sample data is a hole in the file), so that hours of audio cost no disk.
inline void writeSparseSilentWav(const std::string& path, std::uint32_t rate, std::uint16_t channels,
                                 std::uint16_t bits, std::uint64_t frames) {
    {
        std::ofstream out(path, std::ios::binary);
        writeWavHeader(out, 1, rate, channels, bits, frames);
    }
    std::filesystem::resize_file(path, 44 + frames * channels * (bits / 8u));
}

// A file that exists but is no WAV file.
inline void writeGarbage(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "this is not a RIFF file at all";
}

// Polls `done` every millisecond for up to `limit`; true once it holds.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace morvane::test

#pragma once
// Fixtures for the MP4 reader tests: a known signal written as WAV by the
// test, encoded to M4A at test time with the ffmpeg command-line tool.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace morvane::test {

namespace fs = std::filesystem;

// Interleaved little-endian PCM of `bits` (16 or 24) per sample.
struct Pcm {
    std::uint32_t rate = 44100;
    std::uint32_t channels = 2;
    std::uint32_t bits = 16;
    std::vector<std::uint8_t> bytes;

    std::uint64_t bytesPerFrame() const { return bits / 8 * channels; }
    std::uint64_t frames() const { return bytes.size() / bytesPerFrame(); }
};

// A signal in which every frame differs from its neighbours: a sine per
// channel plus a little pseudo-random noise, so that any shift, swap or
// dropped frame shows in a comparison. `seed` makes distinct signals.
inline Pcm makeSignal(std::uint64_t frames, std::uint32_t bits, std::uint32_t channels = 2,
                      std::uint32_t rate = 44100, std::uint32_t seed = 1) {
    Pcm p;
    p.rate = rate;
    p.channels = channels;
    p.bits = bits;
    const double full = bits == 16 ? 32767.0 : 8388607.0;
    std::uint32_t lcg = seed * 2654435761u + 12345u;
    p.bytes.reserve(frames * p.bytesPerFrame());
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            lcg = lcg * 1664525u + 1013904223u;
            const double noise = (double(lcg >> 8) / double(1u << 24) - 0.5) * 0.02;
            const double freq = 220.0 * (c + 1) * seed;
            const double x = 0.6 * std::sin(2.0 * M_PI * freq * double(f) / rate) + noise;
            const std::int32_t v = std::int32_t(std::lround(x * full));
            for (std::uint32_t b = 0; b < bits / 8; ++b)
                p.bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * b)));
        }
    }
    return p;
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A canonical PCM WAV file holding `pcm`.
inline void writeWav(const std::string& path, const Pcm& pcm) {
    std::vector<std::uint8_t> h;
    auto u32 = [&h](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&h](std::uint32_t v) {
        h.push_back(std::uint8_t(v));
        h.push_back(std::uint8_t(v >> 8));
    };
    auto tag = [&h](const char* t) { h.insert(h.end(), t, t + 4); };
    const std::uint32_t dataBytes = std::uint32_t(pcm.bytes.size());
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(pcm.channels);
    u32(pcm.rate);
    u32(pcm.rate * std::uint32_t(pcm.bytesPerFrame()));
    u16(std::uint32_t(pcm.bytesPerFrame()));
    u16(pcm.bits);
    tag("data");
    u32(dataBytes);
    h.insert(h.end(), pcm.bytes.begin(), pcm.bytes.end());
    writeFile(path, h);
}

// Runs the ffmpeg command-line tool quietly with `args`; true on success.
inline bool ffmpeg(const std::string& args) {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
    return std::system(cmd.c_str()) == 0;
}

inline std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Encodes `pcm` with `codecArgs` (e.g. "-c:a alac") into `m4aPath`.
inline void encode(const TempDir& dir, const Pcm& pcm, const std::string& codecArgs,
                   const std::string& m4aPath) {
    const std::string wav = m4aPath + ".source.wav";
    writeWav(wav, pcm);
    ASSERT_TRUE(ffmpeg("-i " + quoted(wav) + " " + codecArgs + " " + quoted(m4aPath))) << m4aPath;
    (void)dir;
}

// FFmpeg's own decoding of the whole decoder output (no edit list, no
// skipping) to interleaved little-endian 16-bit PCM.
inline std::vector<std::uint8_t> referenceDecode(const TempDir& dir, const std::string& m4aPath) {
    const std::string raw = dir.file("reference.raw");
    EXPECT_TRUE(
        ffmpeg("-ignore_editlist 1 -flags2 +skip_manual -i " + quoted(m4aPath) + " -f s16le " + quoted(raw)));
    return readFile(raw);
}

}  // namespace morvane::test

#pragma once
// Description of one audio stream, filled by a file reader and copied by the
// block cache. Plain copyable data.
#include <cstdint>

#include "audio_input/SampleFormat.h"

struct AudioStreamInfo {
    std::uint64_t sampleRate = 0;   // frames per second (Hz)
    std::uint64_t numChannels = 0;  // interleaved channels per frame
    std::uint64_t numFrames = 0;    // length of the stream in frames
    SampleFormat format;            // encoding of one sample; id None until a reader parsed its file

    // bitsPerSample / 8 (taken first) times numChannels.
    constexpr std::uint64_t bytesPerFrame() const { return format.bytesPerSample() * numChannels; }
    // Length of the sample data in bytes.
    constexpr std::uint64_t numBytes() const { return bytesPerFrame() * numFrames; }
};

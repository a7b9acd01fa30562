#pragma once
// A file source over bytes in memory, for block-cache tests: same device
// interface as the file readers, plus switches to fail seeks or to stop
// delivering bytes early. Copies share the bytes and the position, like
// copies of a real reader share the file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio_input/AudioFileSource.h"

namespace morvane::test {

class MemorySource : public AudioFileSource {
public:
    struct State {
        std::vector<std::uint8_t> bytes;
        std::int64_t position = 0;
        bool refuseSeeks = false;
        bool failReads = false;  // read throws, as a failing decoder would
        int seeks = 0;
        std::vector<std::streamsize> reads;  // the count asked for by every read
    };

    MemorySource(const AudioStreamInfo& description, std::vector<std::uint8_t> bytes)
        : state_(std::make_shared<State>()) {
        info = description;
        state_->bytes = std::move(bytes);
    }

    std::streamsize read(char* s, std::streamsize n) {
        state_->reads.push_back(n);
        if (state_->failReads)
            throw std::runtime_error("read failed");
        const auto size = std::int64_t(state_->bytes.size());
        if (state_->position >= size)
            return -1;
        const std::streamsize count = std::min<std::int64_t>(n, size - state_->position);
        std::memcpy(s, state_->bytes.data() + state_->position, std::size_t(count));
        state_->position += count;
        return count;
    }
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
        ++state_->seeks;
        if (state_->refuseSeeks)
            return std::streampos(-1);
        state_->position = way == std::ios_base::beg ? off : state_->position + off;
        return std::streampos(state_->position);
    }

    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
};

// Mono 16-bit little-endian stream whose sample i holds the value i * 7
// (wrapping), so that every decoded sample says where it came from.
inline AudioStreamInfo mono16(std::uint64_t frames) {
    AudioStreamInfo info;
    info.sampleRate = 44100;
    info.numChannels = 1;
    info.numFrames = frames;
    info.format = SampleFormats::Int16LE;
    return info;
}
inline std::int16_t rampValue(std::uint64_t i) {
    return std::int16_t(std::uint16_t(i * 7));
}
inline float rampSample(std::uint64_t i) {
    return float(rampValue(i)) / 32768.0f;
}
inline std::vector<std::uint8_t> rampBytes(std::uint64_t frames) {
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t i = 0; i < frames; ++i) {
        const auto v = std::uint16_t(rampValue(i));
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
    }
    return bytes;
}

}  // namespace morvane::test

#pragma once
// Reader of RIFF/WAVE files: integer PCM (8, 16, 24, 32 bits), IEEE float
// (32, 64 bits) and the extensible form with the PCM or float sub-format.
// Parses the header in its constructor (std::runtime_error on any failure);
// afterwards serves the sample bytes of the "data" chunk as a seekable input
// device for the block cache. Threads: see AudioFileSource.
#include <cstdint>
#include <string>

#include "audio_input/AudioFileSource.h"

class WavFileSource : public AudioFileSource {
public:
    explicit WavFileSource(const std::string& path);
    WavFileSource(const WavFileSource&) = default;
    WavFileSource& operator=(const WavFileSource&) = default;
    ~WavFileSource() override;

    // Device operations, positions relative to the first sample byte.
    // read: the count read, 0 at the end of the sample data, -1 when the file
    // ends before the end its header declares.
    std::streamsize read(char* s, std::streamsize n) { return readSampleData(dataStart, s, n); }
    // Returns the new position, or -1 when the file refuses the move.
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
        return seekSampleData(dataStart, off, way);
    }

    // File offset of the first sample byte.
    std::int64_t dataOffset() const { return dataStart; }

private:
    // What a "fmt " chunk says of the samples. The one in effect (the last
    // before "data") describes the sample data; its frame size counts the
    // frames, so a stale one would serve bytes past the sample data.
    struct Format {
        std::uint64_t sampleRate = 0;
        std::uint64_t channels = 0;
        SampleFormat sampleFormat;
        std::uint32_t bytesPerFrame = 0;
        bool seen = false;  // false until a "fmt " chunk is read
    };

    void parse();
    void readRiffHeader();
    Format readFormat(std::streamoff bodyStart, std::uint32_t length);
    void takeData(const Format& format, std::streamoff bodyStart, std::uint32_t length);

    std::int64_t dataStart = 0;
};

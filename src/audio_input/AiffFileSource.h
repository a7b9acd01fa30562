#pragma once
// Reader of AIFF files and of AIFF-C files with compression "NONE"
// (big-endian) or "sowt" (little-endian), 8 to 32 bits. Parses the header in
// its constructor (std::runtime_error on any failure); afterwards serves the
// sample bytes of the "SSND" chunk as a seekable input device for the block
// cache. Threads: see AudioFileSource.
#include <cstdint>
#include <string>

#include "audio_input/AudioFileSource.h"

class AiffFileSource : public AudioFileSource {
public:
    explicit AiffFileSource(const std::string& path);
    AiffFileSource(const AiffFileSource&) = default;
    AiffFileSource& operator=(const AiffFileSource&) = default;
    ~AiffFileSource() override;

    // Device operations, as for WavFileSource.
    std::streamsize read(char* s, std::streamsize n) { return readSampleData(dataStart, s, n); }
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
        return seekSampleData(dataStart, off, way);
    }

    std::int64_t dataOffset() const { return dataStart; }

    // The sample rate stored as an 80-bit IEEE extended number, converted in
    // double precision; not finite for the infinity and NaN encodings.
    static double extendedToDouble(const std::uint8_t bytes[10]);

private:
    void parse();

    std::int64_t dataStart = 0;
};

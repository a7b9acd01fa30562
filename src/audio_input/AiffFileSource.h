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
    // The FORM chunk: the file offset of its end, and whether it is AIFF-C.
    struct Form {
        std::streamoff end = 0;
        bool aifc = false;
    };
    // What the "COMM" chunk says of the samples.
    struct Common {
        std::uint16_t channels = 0;
        std::uint32_t frames = 0;
        double rate = 0.0;
        SampleFormat format;
    };

    void parse();
    Form findForm();
    // Finds a sub-chunk of `form` from the current position on; leaves the
    // file at its body and gives its size, or returns false at the form's end.
    bool findChunk(const Form& form, const char* tag, std::uint32_t& size);
    Common readCommon(const Form& form);
    bool readCompressionIsLittleEndian(std::uint32_t commonSize);
    std::int64_t readSoundDataStart(const Form& form);

    std::int64_t dataStart = 0;
};

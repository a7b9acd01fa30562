#include "audio_input/AiffFileSource.h"

#include <boost/format.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "audio_input/SampleCodecs.h"

namespace {

using sample_codecs::load16;
using sample_codecs::load32;

constexpr std::uint32_t commonBytes = 18;
constexpr std::uint32_t compressionNameOffset = 22;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::streamoff evenSize(std::uint32_t size) {
    return std::streamoff(std::uint64_t(size) + (size & 1u));
}

// The sample format of `bits`-bit samples in the byte order of the file.
SampleFormat sampleFormatOf(std::uint16_t bits, bool littleEndian) {
    switch (bits) {
        case 8:
            return SampleFormats::Int8;
        case 16:
            return littleEndian ? SampleFormats::Int16LE : SampleFormats::Int16BE;
        case 24:
            return littleEndian ? SampleFormats::Int24LE : SampleFormats::Int24BE;
        case 32:
            return littleEndian ? SampleFormats::Int32LE : SampleFormats::Int32BE;
        default:
            fail((boost::format("%u bit depth found. Only 8, 16, 24 and 32-bit are supported.") %
                  unsigned(bits))
                     .str());
    }
}

}  // namespace

double AiffFileSource::extendedToDouble(const std::uint8_t b[10]) {
    const bool negative = (b[0] & 0x80) != 0;
    const int exponent = int(load16(b, false) & 0x7FFF);
    const std::uint32_t hi = load32(b + 2, false);
    const std::uint32_t lo = load32(b + 6, false);
    if (hi == 0 && lo == 0 && exponent == 0 && !negative)
        return 0.0;
    // ldexp keeps a zero mantissa at zero for any exponent.
    const double mantissa = std::ldexp(double(lo), -63) + std::ldexp(double(hi), -31);
    const double value = std::ldexp(mantissa, exponent - 16383);
    if (exponent == 0x7FFF)  // infinity or NaN encodings: never a usable rate
        return std::numeric_limits<double>::quiet_NaN();
    return negative ? -value : value;
}

AiffFileSource::AiffFileSource(const std::string& path) : AudioFileSource(path) {
    parse();
}

AiffFileSource::~AiffFileSource() = default;

void AiffFileSource::parse() {
    info = AudioStreamInfo{};
    dataStart = 0;
    if (!isOpen())
        fail("Could not open the audio file.");

    const Form form = findForm();
    const Common common = readCommon(form);
    dataStart = readSoundDataStart(form);

    info.sampleRate = std::uint64_t(common.rate);
    info.numChannels = common.channels;
    info.numFrames = common.frames;
    info.format = common.format;
}

// Top level: the first FORM chunk of type AIFF or AIFC.
AiffFileSource::Form AiffFileSource::findForm() {
    fileSeek(0, std::ios_base::beg);
    for (;;) {
        std::uint8_t header[12];
        const std::streamoff chunkStart = fileSeek(0, std::ios_base::cur);
        if (chunkStart < 0 || !fileReadExact(header, 12))
            break;
        const std::uint32_t size = load32(header + 4, false);
        if (std::memcmp(header, "FORM", 4) == 0 &&
            (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0)) {
            return Form{chunkStart + 8 + std::streamoff(size), std::memcmp(header + 8, "AIFC", 4) == 0};
        }
        fileSeek(chunkStart + 8 + evenSize(size), std::ios_base::beg);
    }
    fail("Could not read 'FORM' tag.");
}

bool AiffFileSource::findChunk(const Form& form, const char* tag, std::uint32_t& size) {
    for (;;) {
        const std::streamoff here = fileSeek(0, std::ios_base::cur);
        if (here < 0 || here >= form.end)
            return false;
        std::uint8_t header[8];
        if (!fileReadExact(header, 8))
            return false;
        size = load32(header + 4, false);
        if (std::memcmp(header, tag, 4) == 0)
            return true;
        fileSeek(evenSize(size), std::ios_base::cur);
    }
}

// "COMM": channels, frames, sample size and rate, and (AIFF-C) the
// compression. Leaves the file after the chunk.
AiffFileSource::Common AiffFileSource::readCommon(const Form& form) {
    std::uint32_t size = 0;
    if (!findChunk(form, "COMM", size))
        fail("Could not read 'COMM' tag.");
    const std::streamoff body = fileSeek(0, std::ios_base::cur);
    std::uint8_t fields[commonBytes];
    if (size < commonBytes || !fileReadExact(fields, commonBytes))
        fail("Could not read 'COMM' chunk.");
    Common common;
    common.channels = std::uint16_t(load16(fields, false));
    common.frames = load32(fields + 2, false);
    const std::uint16_t bits = std::uint16_t(load16(fields + 6, false));
    common.rate = extendedToDouble(fields + 8);

    const bool littleEndian = form.aifc && readCompressionIsLittleEndian(size);
    common.format = sampleFormatOf(bits, littleEndian);
    // A frame of 0 bytes cannot be cached or counted.
    if (common.channels == 0)
        fail("0 channels found. At least 1 channel is required.");
    // The stored rate becomes an unsigned integer: refuse what has no such value.
    if (!(common.rate >= 0.0 && common.rate < 4294967296.0))
        fail("Invalid sample rate found. Only rates from 0 to 4294967295 Hz are supported.");

    fileSeek(body + evenSize(size), std::ios_base::beg);
    return common;
}

// The AIFF-C compression after the common fields of a "COMM" chunk of
// `commonSize` bytes: true for "sowt" (little-endian samples), false for
// "NONE"; any other fails.
bool AiffFileSource::readCompressionIsLittleEndian(std::uint32_t commonSize) {
    char compression[4];
    if (!fileReadExact(compression, 4))
        fail("Could not retrieve the compression id.");
    if (commonSize > compressionNameOffset) {
        std::uint8_t count = 0;
        char name[255];
        if (!fileReadExact(&count, 1) || !fileReadExact(name, count))
            fail("Could not retrieve the compressor id.");
    }
    if (std::memcmp(compression, "sowt", 4) == 0)
        return true;
    if (std::memcmp(compression, "NONE", 4) != 0)
        fail("Unsupported compressor.");
    return false;
}

// "SSND" from the current position on: the file offset of the first sample
// byte, after the chunk's own offset field.
std::int64_t AiffFileSource::readSoundDataStart(const Form& form) {
    std::uint32_t size = 0;
    std::uint8_t fields[8];
    if (!findChunk(form, "SSND", size) || !fileReadExact(fields, 8))
        fail("Could not read 'SSND' chunk.");
    const std::streampos start = fileSeek(std::streamoff(load32(fields, false)), std::ios_base::cur);
    if (start == std::streampos(-1))
        fail("Could not read 'SSND' chunk.");
    return std::streamoff(start);
}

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

constexpr std::uint32_t kCommonBytes = 18;
constexpr std::uint32_t kCompressionNameOffset = 22;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::streamoff evenSize(std::uint32_t size) {
    return std::streamoff(std::uint64_t(size) + (size & 1u));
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

    // Top level: find FORM of type AIFF or AIFC.
    fileSeek(0, std::ios_base::beg);
    bool aifc = false;
    std::streamoff formEnd = -1;
    for (;;) {
        std::uint8_t header[12];
        const std::streamoff chunkStart = fileSeek(0, std::ios_base::cur);
        if (chunkStart < 0 || !fileReadExact(header, 12))
            break;
        const std::uint32_t size = load32(header + 4, false);
        if (std::memcmp(header, "FORM", 4) == 0 &&
            (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0)) {
            aifc = std::memcmp(header + 8, "AIFC", 4) == 0;
            formEnd = chunkStart + 8 + std::streamoff(size);
            break;
        }
        fileSeek(chunkStart + 8 + evenSize(size), std::ios_base::beg);
    }
    if (formEnd < 0)
        fail("Could not read 'FORM' tag.");

    // Finds a sub-chunk from the current position on; leaves the file at its
    // body and returns its size, or false at the end of FORM.
    auto findChunk = [this, formEnd](const char* tag, std::uint32_t& size) {
        for (;;) {
            const std::streamoff here = fileSeek(0, std::ios_base::cur);
            if (here < 0 || here >= formEnd)
                return false;
            std::uint8_t header[8];
            if (!fileReadExact(header, 8))
                return false;
            size = load32(header + 4, false);
            if (std::memcmp(header, tag, 4) == 0)
                return true;
            fileSeek(evenSize(size), std::ios_base::cur);
        }
    };

    std::uint32_t commSize = 0;
    if (!findChunk("COMM", commSize))
        fail("Could not read 'COMM' tag.");
    const std::streamoff commBody = fileSeek(0, std::ios_base::cur);
    std::uint8_t common[kCommonBytes];
    if (commSize < kCommonBytes || !fileReadExact(common, kCommonBytes))
        fail("Could not read 'COMM' chunk.");
    const std::uint16_t channels = std::uint16_t(load16(common, false));
    const std::uint32_t frames = load32(common + 2, false);
    const std::uint16_t bits = std::uint16_t(load16(common + 6, false));
    const double rate = extendedToDouble(common + 8);

    bool littleEndian = false;
    if (aifc) {
        char compression[4];
        if (!fileReadExact(compression, 4))
            fail("Could not retrieve the compression id.");
        if (commSize > kCompressionNameOffset) {
            std::uint8_t count = 0;
            char name[255];
            if (!fileReadExact(&count, 1) || !fileReadExact(name, count))
                fail("Could not retrieve the compressor id.");
        }
        if (std::memcmp(compression, "sowt", 4) == 0)
            littleEndian = true;
        else if (std::memcmp(compression, "NONE", 4) != 0)
            fail("Unsupported compressor.");
    }

    SampleFormat format;
    switch (bits) {
        case 8:
            format = SampleFormats::Int8;
            break;
        case 16:
            format = littleEndian ? SampleFormats::Int16LE : SampleFormats::Int16BE;
            break;
        case 24:
            format = littleEndian ? SampleFormats::Int24LE : SampleFormats::Int24BE;
            break;
        case 32:
            format = littleEndian ? SampleFormats::Int32LE : SampleFormats::Int32BE;
            break;
        default:
            fail((boost::format("%u bit depth found. Only 8, 16, 24 and 32-bit are supported.") %
                  unsigned(bits))
                     .str());
    }
    // A frame of 0 bytes cannot be cached or counted.
    if (channels == 0)
        fail("0 channels found. At least 1 channel is required.");
    // The stored rate becomes an unsigned integer: refuse what has no such value.
    if (!(rate >= 0.0 && rate < 4294967296.0))
        fail("Invalid sample rate found. Only rates from 0 to 4294967295 Hz are supported.");

    fileSeek(commBody + evenSize(commSize), std::ios_base::beg);
    std::uint32_t ssndSize = 0;
    std::uint8_t ssnd[8];
    if (!findChunk("SSND", ssndSize) || !fileReadExact(ssnd, 8))
        fail("Could not read 'SSND' chunk.");
    const std::streampos start = fileSeek(std::streamoff(load32(ssnd, false)), std::ios_base::cur);
    if (start == std::streampos(-1))
        fail("Could not read 'SSND' chunk.");
    dataStart = std::streamoff(start);

    info.sampleRate = std::uint64_t(rate);
    info.numChannels = channels;
    info.numFrames = frames;
    info.format = format;
}

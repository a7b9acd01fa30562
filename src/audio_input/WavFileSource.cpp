#include "audio_input/WavFileSource.h"

#include <boost/format.hpp>
#include <cstring>
#include <stdexcept>

#include "audio_input/SampleCodecs.h"

namespace {

using sample_codecs::load16;
using sample_codecs::load32;

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;
constexpr std::uint32_t fixedFmtBytes = 16;
constexpr std::uint32_t extensibleFmtBytes = 40;

// Sub-format GUIDs of the extensible form as stored in the file.
constexpr std::uint8_t pcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint8_t floatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The float GUID written by some tools with its first and third fields big-endian.
constexpr std::uint8_t floatGuidSwapped[16] = {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The format tag that the extensible form's sub-format GUID stands for, or
// formatExtensible itself for a GUID of neither PCM nor float.
std::uint16_t subFormatTag(const std::uint8_t* guid) {
    if (std::memcmp(guid, pcmGuid, 16) == 0)
        return formatPcm;
    if (std::memcmp(guid, floatGuid, 16) == 0 || std::memcmp(guid, floatGuidSwapped, 16) == 0)
        return formatFloat;
    return formatExtensible;
}

SampleFormat chooseFormat(std::uint16_t formatTag, std::uint16_t bits) {
    if (formatTag == formatPcm) {
        switch (bits) {
            case 8:
                return SampleFormats::UInt8;
            case 16:
                return SampleFormats::Int16LE;
            case 24:
                return SampleFormats::Int24LE;
            case 32:
                return SampleFormats::Int32LE;
            default:
                fail((boost::format("%u integer bit depth found. Only 8, 16, 24 and 32-bit are supported.") %
                      unsigned(bits))
                         .str());
        }
    }
    if (formatTag == formatFloat) {
        switch (bits) {
            case 32:
                return SampleFormats::Float32LE;
            case 64:
                return SampleFormats::Float64LE;
            default:
                fail((boost::format("%u floating point bit depth found. Only 32 and 64-bit are supported.") %
                      unsigned(bits))
                         .str());
        }
    }
    fail("Unknown format.");
}

}  // namespace

WavFileSource::WavFileSource(const std::string& path) : AudioFileSource(path) {
    // The file closes when the last handle goes, so an exception
    // from parse() leaves nothing open.
    parse();
}

WavFileSource::~WavFileSource() = default;

void WavFileSource::parse() {
    info = AudioStreamInfo{};
    if (!isOpen())
        fail("Could not open the audio file.");

    dataStart = 0;
    readRiffHeader();
    Format format;
    for (;;) {
        std::uint8_t chunk[8];
        if (!fileReadExact(chunk, 8))
            fail("Could not read length of 'RIFF' chunk.");
        const std::uint32_t length = load32(chunk + 4, true);
        // A zero length is refused whatever the tag; it also guarantees that
        // the scan advances on every chunk.
        if (length == 0)
            fail("Could not read length of 'RIFF' chunk.");
        const std::streamoff bodyStart = fileSeek(0, std::ios_base::cur);

        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            format = readFormat(bodyStart, length);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            takeData(format, bodyStart, length);
            return;
        } else {
            fileSeek(std::streamoff(std::uint64_t(length) + (length & 1u)), std::ios_base::cur);
        }
    }
}

void WavFileSource::readRiffHeader() {
    fileSeek(0, std::ios_base::beg);
    char header[8];
    if (!fileReadExact(header, 8) || std::memcmp(header, "RIFF", 4) != 0)
        fail("Could not read 'RIFF' tag.");
    char form[4];
    if (!fileReadExact(form, 4) || std::memcmp(form, "WAVE", 4) != 0)
        fail("Could not read 'WAVE' tag.");
}

// The body of a "fmt " chunk of `length` bytes at `bodyStart`; leaves the
// file after the chunk and its pad byte.
WavFileSource::Format WavFileSource::readFormat(std::streamoff bodyStart, std::uint32_t length) {
    std::uint8_t body[extensibleFmtBytes];
    if (length < fixedFmtBytes || !fileReadExact(body, fixedFmtBytes))
        fail("Could not read 'fmt ' chunk.");
    std::uint16_t formatTag = std::uint16_t(load16(body, true));
    if (formatTag == formatExtensible) {
        if (length < extensibleFmtBytes ||
            !fileReadExact(body + fixedFmtBytes, extensibleFmtBytes - fixedFmtBytes))
            fail("Could not read 'fmt ' chunk.");
        formatTag = subFormatTag(body + 24);
    }
    Format format;
    format.channels = load16(body + 2, true);
    format.sampleRate = load32(body + 4, true);
    const std::uint16_t bits = std::uint16_t(load16(body + 14, true));
    fileSeek(bodyStart + std::streamoff(length) + (length & 1u), std::ios_base::beg);
    format.sampleFormat = chooseFormat(formatTag, bits);
    format.bytesPerFrame = std::uint32_t(bits / 8) * std::uint32_t(format.channels);
    format.seen = true;
    return format;
}

// The "data" chunk of `length` bytes at `bodyStart`, described by the "fmt "
// chunk in effect.
void WavFileSource::takeData(const Format& format, std::streamoff bodyStart, std::uint32_t length) {
    if (!format.seen)
        fail("Found 'data' chunk before 'fmt ' chunk.");
    if (format.bytesPerFrame == 0)
        fail("0 channels found. At least 1 channel is required.");
    dataStart = bodyStart;
    info.sampleRate = format.sampleRate;
    info.numChannels = format.channels;
    info.numFrames = length / format.bytesPerFrame;
    info.format = format.sampleFormat;
}

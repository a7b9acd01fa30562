#include "audio_input/WavFileSource.h"

#include <boost/format.hpp>
#include <cstring>
#include <stdexcept>

#include "audio_input/SampleCodecs.h"

namespace {

using sample_codecs::load16;
using sample_codecs::load32;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kFixedFmtBytes = 16;
constexpr std::uint32_t kExtensibleFmtBytes = 40;

// Sub-format GUIDs of the extensible form as stored in the file.
constexpr std::uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint8_t kFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The float GUID written by some tools with its first and third fields big-endian.
constexpr std::uint8_t kFloatGuidSwapped[16] = {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10,
                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

SampleFormat chooseFormat(std::uint16_t formatTag, std::uint16_t bits) {
    if (formatTag == kFormatPcm) {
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
    if (formatTag == kFormatFloat) {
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
    bytesPerFrame = 0;
    if (!isOpen())
        fail("Could not open the audio file.");

    dataStart = 0;
    fileSeek(0, std::ios_base::beg);
    char header[8];
    if (!fileReadExact(header, 8) || std::memcmp(header, "RIFF", 4) != 0)
        fail("Could not read 'RIFF' tag.");
    char form[4];
    if (!fileReadExact(form, 4) || std::memcmp(form, "WAVE", 4) != 0)
        fail("Could not read 'WAVE' tag.");

    std::uint64_t sampleRate = 0;
    std::uint64_t channels = 0;
    SampleFormat format;
    bool haveFmt = false;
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
            std::uint8_t body[kExtensibleFmtBytes];
            if (length < kFixedFmtBytes || !fileReadExact(body, kFixedFmtBytes))
                fail("Could not read 'fmt ' chunk.");
            std::uint16_t formatTag = std::uint16_t(load16(body, true));
            if (formatTag == kFormatExtensible) {
                if (length < kExtensibleFmtBytes ||
                    !fileReadExact(body + kFixedFmtBytes, kExtensibleFmtBytes - kFixedFmtBytes))
                    fail("Could not read 'fmt ' chunk.");
                const std::uint8_t* guid = body + 24;
                if (std::memcmp(guid, kPcmGuid, 16) == 0)
                    formatTag = kFormatPcm;
                else if (std::memcmp(guid, kFloatGuid, 16) == 0 ||
                         std::memcmp(guid, kFloatGuidSwapped, 16) == 0)
                    formatTag = kFormatFloat;
            }
            channels = load16(body + 2, true);
            sampleRate = load32(body + 4, true);
            const std::uint16_t bits = std::uint16_t(load16(body + 14, true));
            // Skip the rest of the body and, like every chunk, its pad byte.
            fileSeek(bodyStart + std::streamoff(length) + (length & 1u), std::ios_base::beg);
            format = chooseFormat(formatTag, bits);
            // The frame size of the "fmt " chunk in effect counts the frames
            // of "data"; a stale one would serve bytes past the sample data.
            bytesPerFrame = std::int32_t(std::uint32_t(bits / 8) * std::uint32_t(channels));
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt)
                fail("Found 'data' chunk before 'fmt ' chunk.");
            if (bytesPerFrame == 0)
                fail("0 channels found. At least 1 channel is required.");
            dataStart = bodyStart;
            info.sampleRate = sampleRate;
            info.numChannels = channels;
            info.numFrames = length / std::uint32_t(bytesPerFrame);
            info.format = format;
            return;
        } else {
            fileSeek(std::streamoff(std::uint64_t(length) + (length & 1u)), std::ios_base::cur);
        }
    }
}

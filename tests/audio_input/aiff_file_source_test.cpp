/*
 * Checks that AiffFileSource opens AIFF and AIFC files with the right stream description, or
 * refuses them with an exact message. The files are built in memory by the test builders and
 * written into a TempDir. The rate tests call the static extended-to-double conversion directly.
 * The open tests compare format, channels, rate, frame count and the byte offset of the first
 * sample, and the error tests also check that a failed open leaves no file open. A last test reads
 * through the source itself to show that reads and seeks are bounded by the SSND data and
 * positioned from its start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "AudioFileBuilder.h"
#include "audio_input/AiffFileSource.h"

namespace {

using namespace morvane::test;

Bytes repeat(std::size_t n, std::uint8_t v = 0) {
    return Bytes(n, v);
}

// Builds an AIFC file at 44100 Hz with one COMM and one SSND chunk, deriving the frame count from
// the data: frames = bytes / (channels × bytes per sample). Eight bytes of 16-bit mono give 4
// frames and two bytes of 8-bit give 2; integer division drops any partial frame.
Bytes aifc(const char* compression, std::uint16_t bits, const Bytes& data, const std::string& name = "x",
           std::uint16_t channels = 1) {
    const std::uint32_t frames = std::uint32_t(data.size() / (channels * (bits / 8)));
    return form("AIFC",
                {chunk("COMM", commBody(channels, frames, bits, extended(44100), compression, name), true),
                 chunk("SSND", ssndBody(data), true)});
}

// Each case pairs a raw 10-byte rate with the exact double it must become. The expected
// 2147483648.5 of the last case shows the conversion keeps bits below the integer part; truncation
// to an integer rate only happens at open.
TEST(AiffRate, ExtendedRatesConvertAndTruncate) {
    const struct {
        const char* name;
        Bytes bytes;
        double expected;
    } cases[] = {
        {"44100", {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100.0},
        {"48000", {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000.0},
        {"zero", Bytes(10, 0), 0.0},
        {"negative", {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100.0},
        {"low mantissa bits", {0x40, 0x1E, 0x80, 0, 0, 0, 0x80, 0, 0, 0}, 2147483648.0 + 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiffFileSource::extendedToDouble(c.bytes.data()), c.expected);
    }
    // An all-ones exponent must give a non-finite value rather than a huge finite one; the open
    // tests depend on that to reject such a rate.
    const Bytes infinity = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(std::isfinite(AiffFileSource::extendedToDouble(infinity.data())));
}

// One accepted file, with the stream description and data offset it must open with.
struct OpenCase {
    const char* name;
    Bytes file;
    SampleFormat format;
    std::uint64_t channels, rate, frames;
    std::int64_t dataStart;
};

class AiffOpen : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(AiffOpen, DescribesTheStreamOfEveryAcceptedLayout) {
    // A rate just under 44100 that must open as 44099: the conversion to an integer rate truncates
    // instead of rounding.
    Bytes rate44099_9 = {0x40, 0x0E, 0xAC, 0x43, 0xE6, 0x66, 0x66, 0x66, 0x66, 0x66};
    // Plain AIFF samples start at 54 = 12 (FORM header) + 8 + 18 (COMM) + 16 (SSND header with its
    // offset and block-size fields). AIFC adds a 4-byte compression type and a two-byte name,
    // giving 12 + 8 + 24 + 16 = 60, and the empty name keeps that offset. An SSND offset of 4
    // gives 58, and an odd five-byte NAME chunk costs 14 bytes: 8 of header, 5 of data and 1 pad
    // byte.
    const OpenCase cases[] = {
        {"aiff_minimal_16bit", aiff(2, 16, 44100, repeat(16)), SampleFormats::Int16BE, 2, 44100, 4, 54},
        {"aiff_8bit", aiff(1, 8, 22050, repeat(3)), SampleFormats::Int8, 1, 22050, 3, 54},
        {"aiff_24bit", aiff(1, 24, 48000, repeat(6)), SampleFormats::Int24BE, 1, 48000, 2, 54},
        {"aiff_32bit", aiff(1, 32, 96000, repeat(8)), SampleFormats::Int32BE, 1, 96000, 2, 54},
        {"aifc_sowt_16bit", aifc("sowt", 16, repeat(8)), SampleFormats::Int16LE, 1, 44100, 4, 12 + 8 + 24 + 16},
        {"aifc_none_24bit", aifc("NONE", 24, repeat(6)), SampleFormats::Int24BE, 1, 44100, 2, 12 + 8 + 24 + 16},
        {"aifc_sowt_8bit", aifc("sowt", 8, repeat(2)), SampleFormats::Int8, 1, 44100, 2, 12 + 8 + 24 + 16},
        {"aifc_sowt_32bit", aifc("sowt", 32, repeat(8)), SampleFormats::Int32LE, 1, 44100, 2, 12 + 8 + 24 + 16},
        {"aifc_sowt_empty_compression_name", aifc("sowt", 16, repeat(4), ""), SampleFormats::Int16LE, 1, 44100, 2,
         12 + 8 + 24 + 16},
        {"aiff_rate_44099_9_truncates",
         form("AIFF", {chunk("COMM", commBody(1, 2, 16, rate44099_9), true), chunk("SSND", ssndBody(repeat(4)), true)}),
         SampleFormats::Int16BE, 1, 44099, 2, 54},
        {"aiff_zero_rate",
         form("AIFF", {chunk("COMM", commBody(1, 2, 16, Bytes(10, 0)), true), chunk("SSND", ssndBody(repeat(4)), true)}),
         SampleFormats::Int16BE, 1, 0, 2, 54},
        {"aiff_ssnd_offset_4",
         form("AIFF", {chunk("COMM", commBody(1, 2, 16, extended(44100)), true),
                       chunk("SSND", ssndBody(repeat(4), 4), true)}),
         SampleFormats::Int16BE, 1, 44100, 2, 58},
        {"aiff_odd_name_chunk_between_comm_and_ssnd",
         form("AIFF", {chunk("COMM", commBody(1, 2, 16, extended(44100)), true), chunk("NAME", repeat(5, 'n'), true),
                       chunk("SSND", ssndBody(repeat(4)), true)}),
         SampleFormats::Int16BE, 1, 44100, 2, 54 + 14},
        {"aiff_after_other_top_level_chunk",
         [] {
             // The three-byte JUNK chunk takes 8 + 3 + 1 pad = 12 bytes ahead of the FORM, so the
             // reader must skip it and every offset moves by 12.
             Bytes b = chunk("JUNK", repeat(3), true);
             append(b, aiff(1, 16, 44100, repeat(4)));
             return b;
         }(),
         SampleFormats::Int16BE, 1, 44100, 2, 12 + 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AiffFileSource source(dir_.write(std::string(c.name) + ".aif", c.file));
        const AudioStreamInfo& info = source.streamInfo();
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.numChannels, c.channels);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.numFrames, c.frames);
        // dataOffset is the absolute byte position of the first sample, after the skip given by
        // the SSND offset field.
        EXPECT_EQ(source.dataOffset(), c.dataStart);
    }
}

struct ErrorCase {
    const char* name;
    Bytes file;
    const char* message;
};

TEST_F(AiffOpen, RejectsBrokenFilesWithTheirMessage) {
    // A COMM body two bytes short of the 18 the plain layout has must fail as an unreadable chunk,
    // not as a missing tag.
    Bytes comm16 = commBody(1, 2, 16, extended(44100));
    comm16.resize(16);
    Bytes truncatedName =
        form("AIFC", {chunk("COMM", commBody(1, 2, 16, extended(44100), "sowt", "abc"), true)});
    truncatedName.resize(12 + 8 + 18 + 4 + 2);  // count byte says 3, one name byte left
    // An AIFC form carrying the plain AIFF COMM layout, so the chunk ends exactly where the
    // compression type should start.
    const Bytes noCompression = form("AIFC", {chunk("COMM", commBody(1, 2, 16, extended(44100)), true)});
    const auto withRate = [](const Bytes& rate) {
        return form("AIFF", {chunk("COMM", commBody(1, 2, 16, rate), true),
                             chunk("SSND", ssndBody(repeat(4)), true)});
    };
    // A WAV file, a FORM of another type and an empty file all fail at the first check with the
    // same message. A COMM that comes after the SSND chunk leaves it reported as a missing SSND,
    // so the reader looks for SSND only after COMM.
    const ErrorCase cases[] = {
        {"aiff_wav_file", wav(1, 2, 44100, 16, repeat(4)), "Could not read 'FORM' tag."},
        {"aiff_form_of_other_type", form("8SVX", {}), "Could not read 'FORM' tag."},
        {"aiff_empty_file", {}, "Could not read 'FORM' tag."},
        {"aiff_without_comm", form("AIFF", {chunk("SSND", ssndBody(repeat(4)), true)}),
         "Could not read 'COMM' tag."},
        {"aiff_comm_size_16",
         form("AIFF", {chunk("COMM", comm16, true), chunk("SSND", ssndBody(repeat(4)), true)}),
         "Could not read 'COMM' chunk."},
        {"aifc_float_compression", aifc("fl32", 32, repeat(8)), "Unsupported compressor."},
        {"aifc_compression_name_cut_short", truncatedName, "Could not retrieve the compressor id."},
        {"aifc_file_ends_before_compression_type", noCompression, "Could not retrieve the compression id."},
        {"aiff_12bit", aiff(1, 12, 44100, repeat(4)),
         "12 bit depth found. Only 8, 16, 24 and 32-bit are supported."},
        {"aiff_ssnd_before_comm",
         form("AIFF", {chunk("SSND", ssndBody(repeat(4)), true),
                       chunk("COMM", commBody(1, 2, 16, extended(44100)), true)}),
         "Could not read 'SSND' chunk."},
        {"aiff_without_ssnd", form("AIFF", {chunk("COMM", commBody(1, 2, 16, extended(44100)), true)}),
         "Could not read 'SSND' chunk."},
        {"aiff_zero_channels",
         form("AIFF", {chunk("COMM", commBody(0, 2, 16, extended(44100)), true),
                       chunk("SSND", ssndBody(repeat(4)), true)}),
         "0 channels found. At least 1 channel is required."},
        {"aiff_negative_rate", withRate({0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}),
         "Invalid sample rate found. Only rates from 0 to 4294967295 Hz are supported."},
        {"aiff_infinite_rate", withRate({0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}),
         "Invalid sample rate found. Only rates from 0 to 4294967295 Hz are supported."},
        {"aiff_rate_of_2_pow_32", withRate({0x40, 0x1F, 0x80, 0, 0, 0, 0, 0, 0, 0}),
         "Invalid sample rate found. Only rates from 0 to 4294967295 Hz are supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.write(std::string(c.name) + ".aif", c.file);
        // The open-file count taken just before the open must be back to that value after the open
        // throws; a failed open may not keep its handle.
        const std::size_t filesBefore = openFileCount();
        EXPECT_EQ(openError<AiffFileSource>(path), c.message);
        EXPECT_EQ(openFileCount(), filesBefore) << "a failed open left the file open";
    }
}

// A path that does not exist fails before any header check, with its own message.
TEST_F(AiffOpen, MissingFileCannotBeOpened) {
    EXPECT_EQ(openError<AiffFileSource>((dir_.path() / "absent.aif").string()),
              "Could not open the audio file.");
}

TEST(AiffDevice, ServesTheSsndBytesAndEndsWithMinusOneWhenTheFileIsShort) {
    TempDir dir;
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes file = form("AIFF", {chunk("COMM", commBody(1, 10, 16, extended(44100)), true),
                               chunk("SSND", ssndBody(data, 4), true)});
    AiffFileSource source(dir.write("aiff_comm_frames_exceed_ssnd.aif", file));
    // COMM promises 10 frames while SSND holds 8 bytes (4 frames of 16-bit mono) after a 4-byte
    // offset. The description still reports 10 frames, and the data starts at 58.
    EXPECT_EQ(source.streamInfo().numFrames, 10u);
    EXPECT_EQ(source.dataOffset(), 58);
    char got[32];
    // Reads are bounded by the SSND bytes rather than the promised frames: all 8 bytes come back,
    // then -1 once nothing is left.
    EXPECT_EQ(source.read(got, 32), 8);
    EXPECT_EQ(Bytes(got, got + 8), data);
    EXPECT_EQ(source.read(got, 32), -1);
    // Seek positions count from the data start, so seeking to 6 and reading one byte gives
    // data[6], which is 7.
    EXPECT_EQ(source.seek(6, std::ios_base::beg), std::streampos(6));
    EXPECT_EQ(source.read(got, 1), 1);
    EXPECT_EQ(got[0], 7);
}

}  // namespace

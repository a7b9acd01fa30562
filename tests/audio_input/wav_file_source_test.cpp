/*
 * Tests WavFileSource, which parses a RIFF/WAVE chunk list into an AudioStreamInfo and the file
 * offset of the first sample byte, or throws with a fixed message. After opening it acts as a
 * device over the data chunk alone. The open tests build files with the test helpers and cover
 * accepted fmt layouts, chunks skipped before data and a very large padding chunk. Each rejected
 * file must also leave no file handle open. The device tests cover trailing partial frames, a file
 * shorter than its header claims, seeks relative to the data and copies that share one position.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "AudioFileBuilder.h"
#include "audio_input/WavFileSource.h"

namespace {

using namespace morvane::test;

// n bytes of value v, used as chunk bodies whose content the tests ignore.
Bytes repeat(std::size_t n, std::uint8_t v = 0) {
    return Bytes(n, v);
}

// One accepted file with its expected format, channel count, sample rate, frame count and
// dataStart, the file offset of the first sample byte.
struct OpenCase {
    const char* name;
    Bytes file;
    SampleFormat format;
    std::uint64_t channels, rate, frames;
    std::int64_t dataStart;
};

class WavOpen : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(WavOpen, DescribesTheStreamOfEveryAcceptedLayout) {
    // A 16-byte fmt body plus a 2-byte extension-size field makes an 18-byte chunk, which moves
    // the data start from 44 to 46.
    Bytes fmt18 = fmtBody(1, 2, 48000, 24);
    le16(fmt18, 0);  // extension size present
    // A 17-byte body takes one pad byte after it, so fmt occupies 8 + 18 bytes and data again
    // starts at 46.
    Bytes fmt17 = fmtBody(1, 1, 8000, 8);
    fmt17.push_back(0x55);  // odd-length body: its pad byte follows
    // A subformat GUID with its fields in the other byte order; the case using it expects 32-bit
    // float.
    Bytes swappedFloatGuid = {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // Frames are data bytes divided by channels times bytes per sample, with any remainder
    // dropped: 1764000 / 4 = 441000 and 1000001 / 4 = 250000. Data offsets add each chunk's 8-byte
    // header plus its body padded to even length. The 5-byte LIST adds 14; smpl adds 44 and the
    // 7-byte inst adds 16. An extensible fmt body of 40 bytes gives 12 + 48 + 8 = 68.
    const OpenCase cases[] = {
        {"wav_canonical_16bit_stereo", wav(1, 2, 44100, 16, repeat(1764000)), SampleFormats::Int16LE, 2,
         44100, 441000, 44},
        {"wav_pcm_8bit", wav(1, 1, 22050, 8, repeat(10)), SampleFormats::UInt8, 1, 22050, 10, 44},
        {"wav_pcm_32bit", wav(1, 1, 96000, 32, repeat(8)), SampleFormats::Int32LE, 1, 96000, 2, 44},
        {"wav_float_64bit", wav(3, 2, 44100, 64, repeat(32)), SampleFormats::Float64LE, 2, 44100, 2, 44},
        {"wav_odd_list_chunk_before_data",
         riff({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("LIST", repeat(5, 0x41)),
               chunk("data", repeat(8))}),
         SampleFormats::Int16LE, 2, 44100, 2, 44 + 14},
        {"wav_fmt_with_extension_size", riff({chunk("fmt ", fmt18), chunk("data", repeat(12))}),
         SampleFormats::Int24LE, 2, 48000, 2, 46},
        {"wav_extensible_pcm_24bit",
         riff({chunk("fmt ", extensibleFmtBody(2, 44100, 24, pcmGuid)), chunk("data", repeat(60))}),
         SampleFormats::Int24LE, 2, 44100, 10, 68},
        {"wav_extensible_float_32bit",
         riff({chunk("fmt ", extensibleFmtBody(1, 44100, 32, floatGuid)), chunk("data", repeat(8))}),
         SampleFormats::Float32LE, 1, 44100, 2, 68},
        {"wav_extensible_float_guid_big_endian_fields",
         riff({chunk("fmt ", extensibleFmtBody(1, 44100, 32, swappedFloatGuid)), chunk("data", repeat(8))}),
         SampleFormats::Float32LE, 1, 44100, 2, 68},
        {"wav_data_length_not_whole_frames", wav(1, 2, 44100, 16, repeat(1000001)), SampleFormats::Int16LE, 2,
         44100, 250000, 44},
        // The frame count follows the "fmt " chunk in effect (4-byte frames),
        // not the first one (1-byte frames).
        {"wav_two_fmt_chunks",
         riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("fmt ", fmtBody(1, 2, 44100, 16)),
               chunk("data", repeat(400))}),
         SampleFormats::Int16LE, 2, 44100, 100, 68},
        {"wav_odd_length_fmt_chunk", riff({chunk("fmt ", fmt17), chunk("data", repeat(6))}),
         SampleFormats::UInt8, 1, 8000, 6, 46},
        {"wav_smpl_and_inst_before_data",
         riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("smpl", repeat(36)), chunk("inst", repeat(7)),
               chunk("data", repeat(4))}),
         SampleFormats::Int16LE, 1, 44100, 2, 44 + 44 + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is written to its own file and opened; the format check compares the whole
        // SampleFormat, not just its id.
        const WavFileSource source(dir_.write(std::string(c.name) + ".wav", c.file));
        const AudioStreamInfo& info = source.streamInfo();
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.numChannels, c.channels);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.numFrames, c.frames);
        EXPECT_EQ(source.dataOffset(), c.dataStart);
    }
}

// 17 << 20 is 17 MiB of padding. dataOffset is 36 (header and fmt) + 8 + the padding + 8, and the
// two data bytes make one 16-bit mono frame.
TEST_F(WavOpen, PassesOverA17MiBPaddingChunkAsAWhole) {
    const WavFileSource source(dir_.write("wav_huge_padding_chunk.wav",
                                          riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)),
                                                chunk("PAD ", repeat(17 << 20)), chunk("data", {1, 2})})));
    EXPECT_EQ(source.dataOffset(), 36 + 8 + (17 << 20) + 8);
    EXPECT_EQ(source.streamInfo().numFrames, 1u);
}

struct ErrorCase {
    const char* name;
    Bytes file;
    const char* message;
};

TEST_F(WavOpen, RejectsBrokenFilesWithTheirMessage) {
    // RIFX and RF64 replace the leading tag; AVI replaces the form type at offset 8. A LIST chunk
    // declaring length 0 gets the same message as a file that ends before any data chunk.
    Bytes rifx = wav(1, 2, 44100, 16, repeat(4));
    std::copy_n("RIFX", 4, rifx.begin());
    Bytes rf64 = wav(1, 2, 44100, 16, repeat(4));
    std::copy_n("RF64", 4, rf64.begin());
    Bytes avi = wav(1, 2, 44100, 16, repeat(4));
    std::copy_n("AVI ", 4, avi.begin() + 8);
    Bytes zeroLengthList = riff({chunk("fmt ", fmtBody(1, 2, 44100, 16))});
    tag(zeroLengthList, "LIST");
    le32(zeroLengthList, 0);
    append(zeroLengthList, chunk("data", repeat(4)));
    // The fmt body is cut to 14 bytes, below the 16 fixed fields; the extensible body is cut to
    // 24, below the 40 that layout needs.
    Bytes shortFmt = fmtBody(1, 2, 44100, 16);
    shortFmt.resize(14);
    Bytes shortExtensible = extensibleFmtBody(2, 44100, 24, pcmGuid);
    shortExtensible.resize(24);
    const ErrorCase cases[] = {
        {"wav_rifx_big_endian", rifx, "Could not read 'RIFF' tag."},
        {"wav_rf64", rf64, "Could not read 'RIFF' tag."},
        {"wav_empty_file", {}, "Could not read 'RIFF' tag."},
        {"wav_other_form_type", avi, "Could not read 'WAVE' tag."},
        {"wav_zero_length_chunk", zeroLengthList, "Could not read length of 'RIFF' chunk."},
        {"wav_ends_before_data", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16))}),
         "Could not read length of 'RIFF' chunk."},
        {"wav_pcm_12bit", wav(1, 1, 44100, 12, repeat(4)),
         "12 integer bit depth found. Only 8, 16, 24 and 32-bit are supported."},
        {"wav_float_16bit", wav(3, 1, 44100, 16, repeat(4)),
         "16 floating point bit depth found. Only 32 and 64-bit are supported."},
        {"wav_adpcm_format_tag", wav(2, 1, 44100, 4, repeat(4)), "Unknown format."},
        {"wav_extensible_unknown_subformat",
         riff({chunk("fmt ", extensibleFmtBody(2, 44100, 16, repeat(16, 0x11))), chunk("data", repeat(4))}),
         "Unknown format."},
        {"wav_data_before_fmt", riff({chunk("data", repeat(4)), chunk("fmt ", fmtBody(1, 2, 44100, 16))}),
         "Found 'data' chunk before 'fmt ' chunk."},
        {"wav_zero_channels", wav(1, 0, 44100, 16, repeat(4)),
         "0 channels found. At least 1 channel is required."},
        {"wav_fmt_shorter_than_fixed_fields", riff({chunk("fmt ", shortFmt), chunk("data", repeat(4))}),
         "Could not read 'fmt ' chunk."},
        {"wav_extensible_fmt_shorter_than_40",
         riff({chunk("fmt ", shortExtensible), chunk("data", repeat(4))}), "Could not read 'fmt ' chunk."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.write(std::string(c.name) + ".wav", c.file);
        // The open-file count before and after the failed open must match, so a throw during
        // parsing must release the handle.
        const std::size_t filesBefore = openFileCount();
        EXPECT_EQ(openError<WavFileSource>(path), c.message);
        EXPECT_EQ(openFileCount(), filesBefore) << "a failed open left the file open";
    }
}

TEST_F(WavOpen, MissingFileCannotBeOpened) {
    EXPECT_EQ(openError<WavFileSource>((dir_.path() / "absent.wav").string()),
              "Could not open the audio file.");
}

TEST_F(WavOpen, ReadOnlyFileOpens) {
    const std::string path = dir_.write("read_only.wav", wav(1, 1, 44100, 16, repeat(4)));
    // With only owner_read set, opening must still succeed, so the source asks for read access
    // alone.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EQ(WavFileSource(path).streamInfo().numFrames, 2u);
}

class WavDevice : public ::testing::Test {
protected:
    TempDir dir_;
};

// 1000001 data bytes in 4-byte frames give 1000000 readable bytes; the trailing byte is never
// returned. Reads of 4096 run until 0, and another read at the end still returns 0 rather than -1.
TEST_F(WavDevice, ReadServesOnlyWholeFramesOfTheDeclaredData) {
    Bytes data(1000001);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 7);
    WavFileSource source(dir_.write("wav_partial_last_frame.wav", wav(1, 2, 44100, 16, data)));
    Bytes got(2000000);
    std::size_t total = 0;
    for (;;) {
        const std::streamsize n = source.read(reinterpret_cast<char*>(got.data()) + total, 4096);
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            break;
        }
        total += std::size_t(n);
    }
    ASSERT_EQ(total, 1000000u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000000, got.begin()));
    EXPECT_EQ(source.read(reinterpret_cast<char*>(got.data()), 10), 0);
}

TEST_F(WavDevice, FileShorterThanItsHeaderEndsWithMinusOne) {
    Bytes file = wav(1, 1, 44100, 16, repeat(100, 3));
    // Sixty bytes are cut from the end while the data header still declares 100. numFrames comes
    // from the header (50), the first read returns the 40 bytes present, and the next returns -1
    // rather than 0.
    file.resize(file.size() - 60);  // "data" still declares 100 bytes
    WavFileSource source(dir_.write("wav_data_longer_than_file.wav", file));
    EXPECT_EQ(source.streamInfo().numFrames, 50u);
    char buffer[200];
    EXPECT_EQ(source.read(buffer, 200), 40);
    EXPECT_EQ(source.read(buffer, 200), -1);
}

// Positions count from the first sample byte: seek(0, beg) reads byte 0, and the end is the
// declared data end, so -2 from a 16-byte chunk lands on 14.
TEST_F(WavDevice, SeeksAreRelativeToTheFirstSampleByte) {
    Bytes data;
    for (int i = 0; i < 16; ++i)
        data.push_back(std::uint8_t(i));
    WavFileSource source(dir_.write("wav_seek.wav", wav(1, 1, 44100, 8, data)));
    EXPECT_EQ(source.seek(0, std::ios_base::beg), std::streampos(0));
    char c;
    ASSERT_EQ(source.read(&c, 1), 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(source.seek(10, std::ios_base::beg), std::streampos(10));
    EXPECT_EQ(source.seek(0, std::ios_base::cur), std::streampos(10));
    EXPECT_EQ(source.seek(3, std::ios_base::cur), std::streampos(13));
    ASSERT_EQ(source.read(&c, 1), 1);
    EXPECT_EQ(c, 13);
    EXPECT_EQ(source.seek(-2, std::ios_base::end), std::streampos(14));
    ASSERT_EQ(source.read(&c, 1), 1);
    EXPECT_EQ(c, 14);
}

// The source reads byte 1 and the copy then reads byte 2 from the shared position. Closing the
// copy resets its streamInfo to the defaults, and the source's next read returns -1.
TEST_F(WavDevice, CopiesShareOnePositionAndCloseClosesThemAll) {
    WavFileSource source(dir_.write("wav_copies.wav", wav(1, 1, 44100, 8, {1, 2, 3, 4})));
    WavFileSource copy = source;
    char c;
    ASSERT_EQ(source.read(&c, 1), 1);
    ASSERT_EQ(copy.read(&c, 1), 1);
    EXPECT_EQ(c, 2);
    copy.close();
    EXPECT_EQ(copy.streamInfo().format.id, SampleFormatId::None);
    EXPECT_EQ(copy.streamInfo().numFrames, 0u);
    EXPECT_EQ(source.read(&c, 1), -1) << "the shared file stays open after close";
}

}  // namespace

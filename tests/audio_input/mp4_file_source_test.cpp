// The MP4 reader as the block cache sees it: stream description, sequential
// and random-access reads against the source PCM, stream choice, the open
// messages in their order, and the zero-filling of what the decoder cannot
// deliver.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "Mp4Fixtures.h"
#include "audio_input/MfFileSource.h"
#include "audio_input/Mp4FileSource.h"

using namespace morvane::test;

namespace {

// Reads `frames` frames from the current position the way the stream buffer
// does, in requests of at most 4096 bytes.
std::vector<std::uint8_t> readFrames(Mp4FileSource& src, std::uint64_t frames) {
    const std::uint64_t bpf = src.streamInfo().bytesPerFrame();
    std::vector<std::uint8_t> out(frames * bpf);
    std::uint64_t done = 0;
    while (done < out.size()) {
        const std::streamsize want = std::streamsize(std::min<std::uint64_t>(4096, out.size() - done));
        const std::streamsize got = src.read(reinterpret_cast<char*>(out.data() + done), want);
        if (got <= 0)
            break;
        done += std::uint64_t(got);
    }
    out.resize(done);
    return out;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::uint64_t from, std::uint64_t count) {
    return std::vector<std::uint8_t>(v.begin() + std::ptrdiff_t(from),
                                     v.begin() + std::ptrdiff_t(from + count));
}

std::string openError(const std::string& path, std::uint64_t stream, Mp4Codec codec) {
    try {
        Mp4FileSource src(path, stream, codec);
    } catch (const std::runtime_error& e) {  // std::range_error included
        return e.what();
    }
    return "(opened)";
}

struct AlacCase {
    const char* name;
    std::uint32_t bits;
    SampleFormat format;
};

class Mp4AlacSource : public ::testing::TestWithParam<AlacCase> {
protected:
    static constexpr std::uint64_t frameCount = 30000;
    void SetUp() override {
        pcm_ = makeSignal(frameCount, GetParam().bits);
        path_ = dir_.file("stereo.m4a");
        encode(dir_, pcm_, "-c:a alac", path_);
    }
    TempDir dir_;
    Pcm pcm_;
    std::string path_;
};

TEST_P(Mp4AlacSource, ReadsBitExactFromFrameZeroThenEnds) {
    Mp4FileSource src(path_, 0, Mp4Codec::Alac);
    const AudioStreamInfo& info = src.streamInfo();
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.numChannels, 2u);
    // No encoder delay is skipped: every source frame is there.
    EXPECT_EQ(info.numFrames, frameCount);
    EXPECT_EQ(info.format, GetParam().format);

    const std::vector<std::uint8_t> all = readFrames(src, frameCount);
    EXPECT_TRUE(all == pcm_.bytes);
    char more[64];
    EXPECT_EQ(src.read(more, sizeof more), 0);
    EXPECT_EQ(src.seek(0, std::ios_base::cur),
              std::streampos(std::streamoff(frameCount * pcm_.bytesPerFrame())));
}

TEST_P(Mp4AlacSource, SeeksForwardBackwardAcrossThePreRollThresholdAndToTheLastFrame) {
    Mp4FileSource src(path_, 0, Mp4Codec::Alac);
    const std::uint64_t bpf = pcm_.bytesPerFrame();
    struct Step {
        std::uint64_t frame;
        std::uint64_t frames;
    };
    const Step steps[] = {
        {20000, 3000},          // forward, far past the start
        {100, 500},             // backward, before the pre-roll threshold
        {1023, 10},             // just below the threshold
        {1024, 4100},           // at it: pre-roll from the start, first sample dropped
        {1025, 10},             // just past it
        {4095, 2},              // across a decoded-sample boundary
        {frameCount - 1, 1},    // the last frame
        {8191, 9000},           // backward again, a long run over many samples
        {frameCount + 500, 1},  // beyond the end: stops at the last frame
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frame);
        const std::uint64_t expected = std::min<std::uint64_t>(s.frame, frameCount - 1);
        EXPECT_EQ(src.seek(std::streamoff(s.frame * bpf), std::ios_base::beg),
                  std::streampos(std::streamoff(expected * bpf)));
        const std::uint64_t n = std::min<std::uint64_t>(s.frames, frameCount - expected);
        EXPECT_TRUE(readFrames(src, n) == slice(pcm_.bytes, expected * bpf, n * bpf));
    }
    // After the last frame: nothing more.
    char more[16];
    EXPECT_EQ(src.read(more, sizeof more), 0);
    // A relative seek back by 0 reports where the source stands.
    EXPECT_EQ(src.seek(0, std::ios_base::cur), std::streampos(std::streamoff(frameCount * bpf)));
}

INSTANTIATE_TEST_SUITE_P(Mp4, Mp4AlacSource,
                         ::testing::Values(AlacCase{"alac16", 16, SampleFormats::Int16LE},
                                           AlacCase{"alac24", 24, SampleFormats::Int24LE}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Mp4FileSource, RequestOf4097BytesServesWholeFramesOnly) {
    TempDir dir;
    const Pcm pcm = makeSignal(5000, 16);
    encode(dir, pcm, "-c:a alac", dir.file("a.m4a"));
    Mp4FileSource src(dir.file("a.m4a"), 0, Mp4Codec::Alac);
    std::vector<char> buf(4097, char(0x55));
    EXPECT_EQ(src.read(buf.data(), 4097), 4096);
    EXPECT_EQ(0, std::memcmp(buf.data(), pcm.bytes.data(), 4096));
    EXPECT_EQ(buf[4096], char(0x55));
    EXPECT_EQ(src.read(buf.data(), 3), 0) << "less than one frame serves nothing";
}

// AAC: position 0 is decoder frame 2112. FFmpeg's own decoding of the same
// file (whole output, nothing trimmed) is the reference.
TEST(Mp4FileSource, AacSkipsTheEncoderDelayAndSeeksToTheSameSamples) {
    TempDir dir;
    const Pcm pcm = makeSignal(44100, 16);
    const std::string path = dir.file("aac.m4a");
    // Without perceptual noise substitution the decoder's output is fully
    // determined by the packets, so decoding after a seek matches exactly.
    encode(dir, pcm, "-c:a aac -b:a 192k -aac_pns 0", path);
    const std::vector<std::uint8_t> reference = referenceDecode(dir, path);
    constexpr std::uint64_t offset = 2112;

    Mp4FileSource src(path, 0, Mp4Codec::Aac);
    const AudioStreamInfo& info = src.streamInfo();
    EXPECT_EQ(info.format, SampleFormats::Int16LE);
    EXPECT_EQ(info.numChannels, 2u);
    // The file's duration holds the encoder's 1024 priming frames.
    EXPECT_EQ(info.numFrames, 44100u + 1024 - offset);

    EXPECT_TRUE(readFrames(src, 3000) == slice(reference, offset * 4, 3000 * 4));
    for (std::uint64_t frame : {20000u, 500u, 1024u, 33333u, 0u}) {
        SCOPED_TRACE(frame);
        src.seek(std::streamoff(frame * 4), std::ios_base::beg);
        EXPECT_TRUE(readFrames(src, 2500) == slice(reference, (offset + frame) * 4, 2500 * 4));
    }
}

TEST(Mp4FileSource, ZeroFrameStreamNeverServesAFrameEvenAfterASeek) {
    TempDir dir;
    // 441 frames plus the encoder delay decode to fewer than 2112 frames.
    encode(dir, makeSignal(441, 16), "-c:a aac", dir.file("short.m4a"));
    Mp4FileSource src(dir.file("short.m4a"), 0, Mp4Codec::Aac);
    EXPECT_EQ(src.streamInfo().numFrames, 0u);
    EXPECT_EQ(src.seek(4096, std::ios_base::beg), std::streampos(0));
    EXPECT_EQ(src.seek(-4, std::ios_base::end), std::streampos(0));
    char buf[4096];
    EXPECT_EQ(src.read(buf, sizeof buf), 0);
}

TEST(Mp4FileSource, StreamIndexCountsAudioStreamsFromTheLast) {
    TempDir dir;
    // A video stream first, then three audio streams with distinct signals.
    const Pcm a = makeSignal(6000, 16, 2, 44100, 1), b = makeSignal(6000, 16, 2, 44100, 2),
              c = makeSignal(6000, 16, 2, 44100, 3);
    writeWav(dir.file("a.wav"), a);
    writeWav(dir.file("b.wav"), b);
    writeWav(dir.file("c.wav"), c);
    const std::string path = dir.file("three.m4a");
    ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=red:s=16x16:r=5:d=0.2 -i " + quoted(dir.file("a.wav")) + " -i " +
                       quoted(dir.file("b.wav")) + " -i " + quoted(dir.file("c.wav")) +
                       " -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a alac " + quoted(path)));
    const Pcm* expected[] = {&c, &b, &a};
    for (std::uint64_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        Mp4FileSource src(path, index, Mp4Codec::Alac);
        EXPECT_TRUE(readFrames(src, 6000) == expected[index]->bytes);
    }
    EXPECT_EQ(openError(path, 3, Mp4Codec::Alac), "Could not open stream 3. Only 3 streams found in file.");
}

TEST(Mp4FileSource, OpenFailuresReportTheirReasonInOpenOrder) {
    TempDir dir;
    const Pcm pcm = makeSignal(5000, 16);
    encode(dir, pcm, "-c:a alac", dir.file("alac.m4a"));
    encode(dir, pcm, "-c:a aac", dir.file("aac.m4a"));
    encode(dir, pcm, "-c:a libmp3lame", dir.file("mp3_in_mp4.mp4"));
    writeWav(dir.file("wav_named_m4a.m4a"), pcm);
    ASSERT_TRUE(
        ffmpeg("-f lavfi -i color=c=red:s=16x16:r=5:d=0.2 -c:v mpeg4 " + quoted(dir.file("video.mp4"))));
    // The sample table comes last in FFmpeg's files: half a file has none.
    std::vector<std::uint8_t> half = readFile(dir.file("alac.m4a"));
    half.resize(half.size() / 2);
    writeFile(dir.file("truncated_before_index.m4a"), half);

    struct Case {
        const char* fixture;
        std::uint64_t stream;
        Mp4Codec codec;
        const char* message;
    };
    const Case cases[] = {
        {"\xff\xfe.m4a", 0, Mp4Codec::Alac, "bad conversion"},
        {"missing.m4a", 0, Mp4Codec::Alac, "Could not open the audio file."},
        {"wav_named_m4a.m4a", 0, Mp4Codec::Alac, "Could not open the audio file."},
        {"truncated_before_index.m4a", 0, Mp4Codec::Alac, "Could not open the audio file."},
        {"video.mp4", 0, Mp4Codec::Alac, "Could not open stream 0. Only 0 streams found in file."},
        {"alac.m4a", 1, Mp4Codec::Aac, "Could not open stream 1. Only 1 streams found in file."},
        {"mp3_in_mp4.mp4", 0, Mp4Codec::Alac, "The codec contained in this file is not supported."},
        {"mp3_in_mp4.mp4", 0, Mp4Codec::Aac, "The codec contained in this file is not supported."},
        {"aac.m4a", 0, Mp4Codec::Alac,
         "The selected audio stream is encoded with a different codec than the one specified."},
        {"alac.m4a", 0, Mp4Codec::Aac,
         "The selected audio stream is encoded with a different codec than the one specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(openError(dir.file(c.fixture), c.stream, c.codec), c.message);
    }
    // Any skips the codec check; a lossy stream other than AAC decodes to
    // 16 bits and keeps its first frames.
    Mp4FileSource any(dir.file("mp3_in_mp4.mp4"), 0, Mp4Codec::Any);
    EXPECT_EQ(any.streamInfo().format, SampleFormats::Int16LE);
    EXPECT_GT(any.streamInfo().numFrames, 5000u);
}

TEST(Mp4FileSource, TruncatedDataReadsWhatIsThereThenZerosAndPositionAdvances) {
    TempDir dir;
    constexpr std::uint64_t frameCount = 40000;
    const Pcm pcm = makeSignal(frameCount, 16);
    // Index first, so that cutting the file leaves it readable.
    encode(dir, pcm, "-c:a alac -movflags +faststart", dir.file("full.m4a"));
    std::vector<std::uint8_t> bytes = readFile(dir.file("full.m4a"));
    bytes.resize(bytes.size() * 6 / 10);
    writeFile(dir.file("truncated_data.m4a"), bytes);

    Mp4FileSource src(dir.file("truncated_data.m4a"), 0, Mp4Codec::Alac);
    ASSERT_EQ(src.streamInfo().numFrames, frameCount);
    const std::vector<std::uint8_t> all = readFrames(src, frameCount);
    ASSERT_EQ(all.size(), frameCount * 4) << "the position advances over missing data";
    // Some whole decoded samples come through bit-exact, the rest is zeros.
    std::uint64_t good = 0;
    while (good < frameCount && std::memcmp(&all[good * 4], &pcm.bytes[good * 4], 4) == 0)
        ++good;
    EXPECT_GE(good, 8192u);
    EXPECT_LT(good, frameCount);
    const std::uint64_t decodedEnd = good / 4096 * 4096;
    EXPECT_TRUE(slice(all, 0, decodedEnd * 4) == slice(pcm.bytes, 0, decodedEnd * 4));
    const std::vector<std::uint8_t> tail =
        slice(all, (decodedEnd + 4096) * 4, (frameCount - decodedEnd - 4096) * 4);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; }));
    char more[8];
    EXPECT_EQ(src.read(more, sizeof more), 0);
    // Seeking into the missing part reads zeros; seeking back reads data again.
    src.seek(std::streamoff((frameCount - 3000) * 4), std::ios_base::beg);
    const std::vector<std::uint8_t> missing = readFrames(src, 2000);
    EXPECT_TRUE(missing == std::vector<std::uint8_t>(2000 * 4, 0));
    src.seek(4000 * 4, std::ios_base::beg);
    EXPECT_TRUE(readFrames(src, 1000) == slice(pcm.bytes, 4000 * 4, 1000 * 4));
}

TEST(Mp4FileSource, OneFrameHoleBetweenDecodedSamplesReadsAsZeroBetweenDecodedNeighbours) {
    TempDir dir;
    constexpr std::uint64_t frameCount = 20000;
    const Pcm pcm = makeSignal(frameCount, 16);
    // Every packet from the third on is stamped one frame late: a one-frame
    // hole after decoder frame 8191.
    encode(dir, pcm, "-c:a alac -bsf:a 'setts=ts=TS+gte(N\\,2)'", dir.file("hole.m4a"));
    Mp4FileSource src(dir.file("hole.m4a"), 0, Mp4Codec::Alac);
    ASSERT_EQ(src.streamInfo().numFrames, frameCount + 1);
    const std::vector<std::uint8_t> all = readFrames(src, frameCount + 1);
    ASSERT_EQ(all.size(), (frameCount + 1) * 4);
    EXPECT_TRUE(slice(all, 0, 8192 * 4) == slice(pcm.bytes, 0, 8192 * 4));
    EXPECT_TRUE(slice(all, 8192 * 4, 4) == std::vector<std::uint8_t>(4, 0));
    EXPECT_TRUE(slice(all, 8193 * 4, (frameCount - 8192) * 4) ==
                slice(pcm.bytes, 8192 * 4, (frameCount - 8192) * 4));
    // Landing on the hole by a seek gives the same.
    src.seek(8190 * 4, std::ios_base::beg);
    const std::vector<std::uint8_t> around = readFrames(src, 5);
    std::vector<std::uint8_t> expected = slice(pcm.bytes, 8190 * 4, 2 * 4);
    expected.insert(expected.end(), 4, 0);
    const std::vector<std::uint8_t> after = slice(pcm.bytes, 8192 * 4, 2 * 4);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_TRUE(around == expected);
}

TEST(Mp4FileSource, CloseReleasesTheDecoderForThisHandleOnly) {
    TempDir dir;
    const Pcm pcm = makeSignal(5000, 16);
    encode(dir, pcm, "-c:a alac", dir.file("a.m4a"));
    Mp4FileSource src(dir.file("a.m4a"), 0, Mp4Codec::Alac);
    Mp4FileSource copy(src);
    src.close();
    EXPECT_EQ(src.streamInfo().numFrames, 0u);
    EXPECT_EQ(src.streamInfo().format.id, SampleFormatId::None);
    char buf[64];
    EXPECT_EQ(src.read(buf, sizeof buf), 0);
    EXPECT_EQ(src.seek(400, std::ios_base::beg), std::streampos(0));
    // The copy still holds the shared decoder.
    EXPECT_EQ(copy.read(buf, sizeof buf), 64);
    EXPECT_EQ(0, std::memcmp(buf, pcm.bytes.data(), 64));
}

// The stream description and its checks, with values no well-formed file
// gives.
TEST(Mp4StreamDescription, FramesFormatAndRejectedValues) {
    struct Case {
        const char* name;
        std::uint32_t channels, rate;
        std::optional<std::int64_t> duration;
        std::optional<std::uint32_t> bits;
        std::int64_t startOffset;
        std::uint64_t frames;
        SampleFormat format;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"aac_10s", 2, 44100, 100000000, std::nullopt, 2112, 438888, SampleFormats::Int16LE, nullptr},
        {"shorter_than_offset", 2, 44100, 400000, std::nullopt, 2112, 0, SampleFormats::Int16LE, nullptr},
        {"negative_duration", 2, 44100, -5, 16, 0, 0, SampleFormats::Int16LE, nullptr},
        {"alac_24", 2, 48000, 10000000, 24, 0, 48000, SampleFormats::Int24LE, nullptr},
        {"pcm_8", 1, 8000, 10000000, 8, 0, 8000, SampleFormats::UInt8, nullptr},
        {"pcm_32", 1, 8000, 10000000, 32, 0, 8000, SampleFormats::Int32LE, nullptr},
        {"no_channels", 0, 44100, 10000000, 16, 0, 0, {}, "The audio stream has no channels."},
        {"rate_0", 2, 0, 10000000, 16, 0, 0, {}, "The audio stream has a sample rate of 0."},
        {"no_channels_before_rate", 0, 0, std::nullopt, 16, 0, 0, {}, "The audio stream has no channels."},
        {"no_duration", 2, 44100, std::nullopt, 16, 0, 0, {}, "Could not read the track length."},
        {"bits_20",
         2,
         44100,
         10000000,
         20,
         0,
         0,
         {},
         "20 bit depth found. Only 8, 16, 24 and 32-bit are supported."},
        {"frame_count_overflow", 2, 4000000000u, INT64_MAX, 16, 0, 0, {}, "The track is too long."},
        // 25 hours at 48 kHz: more frames than any WAV or AIFF stream can hold.
        {"damaged_duration_of_25_hours", 2, 48000, 900000000000, 16, 0, 0, {}, "The track is too long."},
        {"longest_accepted", 1, 1, 42949672950000000, 16, 0, 4294967295u, SampleFormats::Int16LE, nullptr},
        {"byte_length_overflow", 4000000000u, 4000000000u, 10000000, 32, 0, 0, {}, "The track is too long."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const AudioStreamInfo info =
                MfFileSource::describeStream(c.channels, c.rate, c.duration, c.bits, c.startOffset);
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(info.numFrames, c.frames);
            EXPECT_EQ(info.format, c.format);
            EXPECT_EQ(info.numChannels, c.channels);
            EXPECT_EQ(info.sampleRate, c.rate);
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Mp4StreamDescription, DecoderTimeOfAFrameIsTruncatedTo100Nanoseconds) {
    EXPECT_EQ(MfFileSource::frameTime(2112, 44100), 478911);
    EXPECT_EQ(MfFileSource::frameTime(2112, 48000), 440000);
    EXPECT_EQ(MfFileSource::frameTime(-5, 48000), 0);
    EXPECT_EQ(MfFileSource::frameTime(INT64_MAX, 1), INT64_MAX);
}

// A sample whose time range claims more frames than its buffer holds: only
// the held frames are copied; the rest stays to be zero-filled.
TEST(Mp4LockedSample, CopyIsBoundedByTheBuffersRealLength) {
    std::vector<std::uint8_t> bytes(50 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i + 1);
    DecodedSample decoded;
    decoded.first = 100;
    decoded.end = 200;  // says 100 frames, holds 50
    decoded.sample = std::make_unique<MediaSample>(0, 0, bytes);
    const LockedSample locked(std::move(decoded));
    EXPECT_EQ(locked.heldEnd(4), 150);

    std::vector<std::uint8_t> dest(120 * 4, 0xEE);  // frames 90..209
    FrameIntervals wanted;
    wanted += boost::icl::interval<std::int64_t>::right_open(90, 210);
    copySampleFrames(locked, 4, 90, dest.data(), wanted);

    EXPECT_EQ(0, std::memcmp(dest.data() + 10 * 4, bytes.data(), bytes.size()));
    EXPECT_EQ(dest[10 * 4 - 1], 0xEE);
    EXPECT_EQ(dest[60 * 4], 0xEE);
    FrameIntervals left;
    left += boost::icl::interval<std::int64_t>::right_open(90, 100);
    left += boost::icl::interval<std::int64_t>::right_open(150, 210);
    EXPECT_EQ(wanted, left);
}

}  // namespace

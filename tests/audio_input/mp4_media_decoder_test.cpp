// The FFmpeg decoding layer under the MP4 reader: stream listing, native
// types, the whole decoder output from its first frame, timestamps and seeks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Mp4Fixtures.h"
#include "audio_input/MediaDecoder.h"

using namespace morvane::test;

namespace {

// Gathers a whole decode: the sample bytes joined end to end, each sample's time and duration in
// 100 ns units, and the status of the last read. `last` starts as Error, so a loop that never
// reads reports Error.
struct Decoded {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> times;
    std::vector<std::int64_t> durations;
    MediaReadStatus last = MediaReadStatus::Error;
};

// Reads samples until a read is not a Sample or `maxSamples` reads are done. `last` ends as
// EndOfStream or Error when the decoder stopped the loop, and as Sample when the cap did.
Decoded decodeAll(MediaDecoder& d, std::size_t maxSamples = SIZE_MAX) {
    Decoded out;
    for (std::size_t i = 0; i < maxSamples; ++i) {
        MediaReadResult r = d.readSample();
        out.last = r.status;
        if (r.status != MediaReadStatus::Sample)
            break;
        out.bytes.insert(out.bytes.end(), r.sample->data(), r.sample->data() + r.sample->length());
        out.times.push_back(r.sample->time());
        out.durations.push_back(r.sample->duration());
    }
    return out;
}

// Rounds to the nearest frame rather than truncating, because times are truncated to 100 ns and
// fall just before their frame. For example, 478911 at 44100 Hz gives 2111.9975, which rounds to
// 2112.
std::int64_t frameOf(std::int64_t time100ns, std::uint32_t rate) {
    return std::llround(double(time100ns) * rate * 1e-7);
}

struct AlacCase {
    const char* name;
    std::uint32_t bits;
    std::uint32_t rate;
};

// Each case sets the bit depth of the encoded signal and its sample rate; the signal is always
// 30000 stereo frames.
class AlacLayer : public ::testing::TestWithParam<AlacCase> {};

TEST_P(AlacLayer, DecodesTheWholeStreamBitExactWithContiguousTimestamps) {
    const AlacCase c = GetParam();
    TempDir dir;
    const Pcm pcm = makeSignal(30000, c.bits, 2, c.rate);
    const std::string path = dir.file("alac.m4a");
    encode(dir, pcm, "-c:a alac", path);

    auto d = MediaDecoder::open(path);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->majorType(0), MediaMajorType::Audio);
    // The file holds a single stream, so index 1 has no major type at all.
    EXPECT_FALSE(d->majorType(1).has_value());
    const auto type = d->nativeAudioType(0);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->subtype, AudioSubtype::Alac);
    EXPECT_EQ(type->channels, 2u);
    EXPECT_EQ(type->sampleRate, c.rate);
    EXPECT_EQ(type->bitsPerSample, c.bits);

    // The stream must be selected before duration and output setup. setPcmOutput fails without a
    // selected stream, as the depth test below shows.
    ASSERT_TRUE(d->selectStream(0));
    const auto duration = d->duration();
    ASSERT_TRUE(duration);
    EXPECT_EQ(frameOf(*duration, c.rate), 30000);

    ASSERT_TRUE(d->setPcmOutput(c.bits));
    const Decoded all = decodeAll(*d);
    EXPECT_EQ(all.last, MediaReadStatus::EndOfStream);
    EXPECT_TRUE(all.bytes == pcm.bytes) << "decoded " << all.bytes.size() << " bytes of " << pcm.bytes.size();
    ASSERT_FALSE(all.times.empty());
    EXPECT_EQ(all.times[0], 0);
    // Each sample must start where the previous one ended. `expected` is carried as start plus
    // duration, so a gap or overlap fails at that sample, and the final value must equal the
    // source's 30000 frames.
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < all.times.size(); ++i) {
        EXPECT_EQ(frameOf(all.times[i], c.rate), expected) << "sample " << i;
        expected = frameOf(all.times[i], c.rate) + frameOf(all.durations[i], c.rate);
    }
    EXPECT_EQ(expected, 30000);
    // Past the end the stream stays ended.
    EXPECT_EQ(d->readSample().status, MediaReadStatus::EndOfStream);
}

INSTANTIATE_TEST_SUITE_P(Mp4, AlacLayer,
                         ::testing::Values(AlacCase{"alac16_44100", 16, 44100},
                                           AlacCase{"alac24_48000", 24, 48000}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Mp4MediaDecoder, SeekLandsAtOrBeforeTheAskedTimeAndDecodesOnFromThere) {
    TempDir dir;
    const Pcm pcm = makeSignal(20000, 16);
    const std::string path = dir.file("alac.m4a");
    encode(dir, pcm, "-c:a alac", path);
    auto d = MediaDecoder::open(path);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->selectStream(0));
    ASSERT_TRUE(d->setPcmOutput(16));
    // Backward after the end, then forward: each landing holds the target or
    // lies before it, and the data after it is the source's.
    for (std::int64_t target : {19999, 0, 4095, 4096, 12345, 5000, 1}) {
        SCOPED_TRACE(target);
        // The asked time, truncated to 100 ns, lies just before the frame's
        // start; the landing must hold that instant.
        const std::int64_t time = target * 10000000 / 44100;
        const double asked = double(time) * 44100 / 1e7;
        ASSERT_TRUE(d->setPosition(time));
        MediaReadResult r = d->readSample();
        ASSERT_EQ(r.status, MediaReadStatus::Sample);
        const std::int64_t first = frameOf(r.sample->time(), 44100);
        const std::int64_t frames = std::int64_t(r.sample->length() / 4);
        EXPECT_LE(first, asked);
        EXPECT_GT(first + frames, asked);
        // The offset `first * 4` assumes 4 bytes per frame: 16-bit stereo.
        EXPECT_EQ(0, std::memcmp(r.sample->data(), pcm.bytes.data() + first * 4, r.sample->length()));
        // The 19999 seek lands in the last decoded sample, so the next read already reports the
        // end.
        if (target == 19999) {
            EXPECT_EQ(d->readSample().status, MediaReadStatus::EndOfStream);
        }
    }
}

TEST(Mp4MediaDecoder, AacIsDeliveredFromTheDecodersFirstFrameWithoutTrimming) {
    TempDir dir;
    const Pcm pcm = makeSignal(44100, 16);
    const std::string path = dir.file("aac.m4a");
    encode(dir, pcm, "-c:a aac -b:a 128k", path);
    const std::vector<std::uint8_t> reference = referenceDecode(dir, path);

    auto d = MediaDecoder::open(path);
    ASSERT_TRUE(d);
    const auto type = d->nativeAudioType(0);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->subtype, AudioSubtype::Aac);
    // AAC has no native bit depth, unlike ALAC, so the depth is left empty.
    EXPECT_FALSE(type->bitsPerSample.has_value());
    ASSERT_TRUE(d->selectStream(0));
    ASSERT_TRUE(d->setPcmOutput(16));
    const Decoded all = decodeAll(*d);
    EXPECT_EQ(all.last, MediaReadStatus::EndOfStream);
    ASSERT_FALSE(all.times.empty());
    EXPECT_EQ(all.times[0], 0);
    // The encoder's 1024 priming frames and the final padding are all there.
    EXPECT_EQ(all.bytes.size(), 4u * 1024 * ((44100 + 1024 + 1023) / 1024 + 0));
    EXPECT_TRUE(all.bytes == reference);
    // The duration covers the priming frames as well.
    EXPECT_EQ(frameOf(*d->duration(), 44100), 44100 + 1024);
}

TEST(Mp4MediaDecoder, AacSeekLandsAFrameEarlierSoTheTargetDecodesWithItsOverlap) {
    TempDir dir;
    const Pcm pcm = makeSignal(44100, 16);
    const std::string path = dir.file("aac.m4a");
    encode(dir, pcm, "-c:a aac -b:a 128k", path);
    auto d = MediaDecoder::open(path);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->selectStream(0));
    ASSERT_TRUE(d->setPcmOutput(16));
    const std::int64_t target = 20000;
    ASSERT_TRUE(d->setPosition(std::int64_t(double(target) * 1e7 / 44100)));
    MediaReadResult r = d->readSample();
    ASSERT_EQ(r.status, MediaReadStatus::Sample);
    // The landing must start at least one 1024-frame packet before the target, here at frame 18976
    // or earlier. The target's own packet then decodes with the packet before it.
    EXPECT_LE(frameOf(r.sample->time(), 44100), target - 1024);
}

// Only real files with MP4 contents open. The WAV contents and the missing file fail. A name
// containing "concat:" is just a path, while a concat protocol string naming two files is refused.
TEST(Mp4MediaDecoder, OpensOnlyLocalQuickTimeFiles) {
    TempDir dir;
    const Pcm pcm = makeSignal(5000, 16);
    // A WAV file under an M4A name is not an MP4 file.
    writeWav(dir.file("wave.m4a"), pcm);
    EXPECT_FALSE(MediaDecoder::open(dir.file("wave.m4a")));
    EXPECT_FALSE(MediaDecoder::open(dir.file("missing.m4a")));
    // Names that look like other protocols are files like any other.
    const std::string colon = dir.file("concat:x.m4a");
    encode(dir, pcm, "-c:a alac", dir.file("plain.m4a"));
    std::filesystem::copy_file(dir.file("plain.m4a"), colon);
    EXPECT_TRUE(MediaDecoder::open(colon));
    EXPECT_FALSE(MediaDecoder::open("concat:" + dir.file("plain.m4a") + "|" + dir.file("plain.m4a")));
}

TEST(Mp4MediaDecoder, RejectsOutputDepthsItCannotProduce) {
    TempDir dir;
    const std::string path = dir.file("alac.m4a");
    encode(dir, makeSignal(5000, 16), "-c:a alac", path);
    auto d = MediaDecoder::open(path);
    ASSERT_TRUE(d);
    // No stream is selected yet, so output setup fails. selectStream(1) also fails because the
    // file has only stream 0.
    EXPECT_FALSE(d->setPcmOutput(16)) << "no stream selected";
    EXPECT_FALSE(d->selectStream(1));
    ASSERT_TRUE(d->selectStream(0));
    EXPECT_FALSE(d->setPcmOutput(20));
    // A refused depth leaves no usable output format, so reading reports Error until a valid depth
    // is set.
    EXPECT_EQ(d->readSample().status, MediaReadStatus::Error);
    EXPECT_TRUE(d->setPcmOutput(8));
    MediaReadResult r = d->readSample();
    ASSERT_EQ(r.status, MediaReadStatus::Sample);
    // 8-bit output is offset binary: the source's high byte with its top bit flipped.
    const Pcm src = makeSignal(5000, 16);
    // Source byte 1 is the high byte of the first little-endian 16-bit sample. For example, 0x12
    // becomes 0x92.
    EXPECT_EQ(r.sample->data()[0], std::uint8_t(src.bytes[1] ^ 0x80));
}

}  // namespace

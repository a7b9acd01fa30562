// openMp4Stream: an MP4/M4A file opened as a block cache and decoded to float
// the way the track player reads it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "AudioThreadReads.h"
#include "Mp4Fixtures.h"
#include "audio_input/AudioFileFactory.h"
#include "audio_input/Mp4FileSource.h"

using namespace morvane::test;

namespace {

// Loads every block and reads the whole stream as float.
std::vector<float> readAll(CachedAudioInputStream& cache) {
    cache.request(0, cache.numFrames - 1, 1, ReadDirection::Forward);
    while (cache.fetchNextBlock()) {
    }
    std::vector<float> out(cache.numFrames * cache.numChannels + 8, -5.0f);
    float* end = readAsAudioThread(cache, out.data(), out.data() + out.size());
    out.resize(std::size_t(end - out.data()));
    return out;
}

float sampleOf(const Pcm& pcm, std::size_t i) {
    const std::uint8_t* p = pcm.bytes.data() + i * (pcm.bits / 8);
    if (pcm.bits == 16)
        return float(std::int16_t(p[0] | p[1] << 8)) / 32768.0f;
    const std::int32_t v =
        std::int32_t(std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
    return float(double(v) / 2147483648.0);
}

class Mp4Stream : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Mp4Stream, AlacDecodesThroughTheCacheExactlyFromFrameZero) {
    TempDir dir;
    // Not a multiple of the 1024-frame block: the last block is short.
    const Pcm pcm = makeSignal(10000, GetParam());
    encode(dir, pcm, "-c:a alac", dir.file("a.m4a"));
    std::unique_ptr<CachedAudioInputStream> cache = openMp4Stream(dir.file("a.m4a"), 0, Mp4Codec::Alac);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->sampleRate, 44100u);
    EXPECT_EQ(cache->numFrames, 10000u);
    const std::vector<float> all = readAll(*cache);
    ASSERT_EQ(all.size(), 20000u);
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], sampleOf(pcm, i)) << "sample " << i;
    // A seek into the middle reads on from there.
    seekAsAudioThread(*cache, 4321);
    float two[2];
    ASSERT_EQ(readAsAudioThread(*cache, two, two + 2), two + 2);
    EXPECT_EQ(two[0], sampleOf(pcm, 2 * 4321));
    EXPECT_EQ(two[1], sampleOf(pcm, 2 * 4321 + 1));
}

INSTANTIATE_TEST_SUITE_P(Mp4, Mp4Stream, ::testing::Values(16u, 24u),
                         [](const auto& param) { return "alac" + std::to_string(param.param); });

TEST(Mp4StreamOpening, ReaderFailuresPassUnchangedAndTheContentsDecide) {
    TempDir dir;
    const Pcm pcm = makeSignal(3000, 16);
    // The extension chose the MP4 reader; a WAV file inside is no MP4 file.
    writeWav(dir.file("wav_named_mp4.mp4"), pcm);
    encode(dir, pcm, "-c:a aac", dir.file("aac.m4a"));
    struct Case {
        const char* fixture;
        Mp4Codec codec;
        const char* message;
    };
    const Case cases[] = {
        {"wav_named_mp4.mp4", Mp4Codec::Alac, "Could not open the audio file."},
        {"missing.m4a", Mp4Codec::Any, "Could not open the audio file."},
        {"aac.m4a", Mp4Codec::Alac,
         "The selected audio stream is encoded with a different codec than the one specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        try {
            openMp4Stream(dir.file(c.fixture), 0, c.codec);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The AAC file itself opens when AAC is asked for, 2112 frames shorter
    // than its decoded duration (3000 + 1024 priming frames).
    std::unique_ptr<CachedAudioInputStream> aac = openMp4Stream(dir.file("aac.m4a"), 0, Mp4Codec::Aac);
    EXPECT_EQ(aac->numFrames, 3000u + 1024 - 2112);
}

TEST(Mp4StreamOpening, AacShorterThanItsStartOffsetIsAnEmptyStream) {
    TempDir dir;
    encode(dir, makeSignal(441, 16), "-c:a aac", dir.file("short.m4a"));
    std::unique_ptr<CachedAudioInputStream> cache = openMp4Stream(dir.file("short.m4a"), 0, Mp4Codec::Aac);
    EXPECT_EQ(cache->numFrames, 0u);
    cache->request(0, 0x80000, 1, ReadDirection::Forward);
    EXPECT_FALSE(cache->fetchNextBlock());
    seekAsAudioThread(*cache, 100);
    float out[8];
    EXPECT_EQ(readAsAudioThread(*cache, out, out + 8), out);
}

}  // namespace

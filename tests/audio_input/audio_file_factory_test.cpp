/*
 * Tests the factory side of audio input. fileTypeFromPath picks a reader by the path's last
 * extension alone, while openWavStream and openAiffStream open a file and wrap it in a
 * CachedAudioInputStream. The decoding tests encode a fixed sample grid through the sample-format
 * tables, write it as a file, read it all back through the cache and expect the identical floats.
 * Other tests watch the process's open-file count to show that the cache owns the file handle and
 * that every failed open releases it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "AudioFileBuilder.h"
#include "AudioThreadReads.h"
#include "audio_input/AudioFileFactory.h"
#include "audio_input/SampleFormat.h"

namespace {

using namespace morvane::test;

// Case is ignored and only the last extension of the final path component counts. So
// "take.mp4.wav" is Wav, "folder.wav/file" is nothing, and "a.aifc" or a trailing space are not
// recognised.
TEST(FileTypeFromPath, ChoosesByTheLowerCasedLastExtension) {
    const struct {
        const char* path;
        std::optional<AudioFileType> type;
    } cases[] = {
        {"Drums.WAV", AudioFileType::Wav},
        {"bass.Wave", AudioFileType::Wav},
        {"x.AIF", AudioFileType::Aiff},
        {"x.aiff", AudioFileType::Aiff},
        {"y.M4A", AudioFileType::Mp4},
        {"/music/set/master.mp4", AudioFileType::Mp4},
        {"take.mp4.wav", AudioFileType::Wav},
        {"a.aifc", std::nullopt},
        {"a.flac", std::nullopt},
        {"a.", std::nullopt},
        {"noextension", std::nullopt},
        {"folder.wav/file", std::nullopt},
        {"folder.wav/", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
        // Boost.Filesystem counts a leading dot as the start of an extension.
        {"/music/.wav", AudioFileType::Wav},
        {"a.wav ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileTypeFromPath(c.path), c.type);
    }
}

// A WAV file named .mp4 is still classed as Mp4, because the type comes from the name only.
TEST(FileTypeFromPath, NeverLooksInsideTheFile) {
    TempDir dir;
    const std::string path = dir.write("wav_named_mp4.mp4", wav(1, 1, 44100, 16, Bytes(4)));
    EXPECT_EQ(fileTypeFromPath(path), AudioFileType::Mp4);
}

// Requests every frame forward at priority 1 and fetches until nothing is due. It then reads on
// the audio thread into a buffer eight floats larger than needed and cuts the result to what the
// read delivered, so a cache serving too few or too many samples shows up as a length mismatch.
std::vector<float> readAll(CachedAudioInputStream& cache) {
    cache.request(0, cache.numFrames, 1, ReadDirection::Forward);
    while (cache.fetchNextBlock()) {
    }
    std::vector<float> out(cache.numFrames * cache.numChannels + 8);
    out.resize(std::size_t(readAsAudioThread(cache, out.data(), out.data() + out.size()) - out.data()));
    return out;
}

// Samples k / 8 - 1 for k = 0..15, a grid every encoding holds exactly.
std::vector<float> grid() {
    std::vector<float> v;
    for (int k = 0; k < 16; ++k)
        v.push_back(float(k) / 8.0f - 1.0f);
    return v;
}
// Writes each sample through the encoder table entry for format.id, back to back at bitsPerSample
// / 8 bytes each. Samples stay interleaved as given, so 16 samples in two channels form 8 frames.
Bytes encodeAll(const std::vector<float>& samples, SampleFormat format) {
    Bytes out(samples.size() * std::size_t(format.bitsPerSample / 8));
    for (std::size_t i = 0; i < samples.size(); ++i)
        sampleEncoders[std::size_t(format.id)](out.data() + i * std::size_t(format.bitsPerSample / 8),
                                               samples[i]);
    return out;
}

TEST(OpenStream, WavFilesDecodeThroughTheCache) {
    const struct {
        const char* name;
        std::uint16_t formatTag, bits;
        SampleFormat format;
    } cases[] = {
        {"wav_8bit_unsigned", 1, 8, SampleFormats::UInt8}, {"wav_16bit", 1, 16, SampleFormats::Int16LE},
        {"wav_24bit", 1, 24, SampleFormats::Int24LE},      {"wav_32bit", 1, 32, SampleFormats::Int32LE},
        {"wav_float32", 3, 32, SampleFormats::Float32LE},  {"wav_float64", 3, 64, SampleFormats::Float64LE},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = grid();
        // 16 grid samples in two channels give 8 frames. Exact equality of the float vectors
        // checks that every encoding, unsigned 8-bit and both float widths included, decodes
        // without loss.
        auto cache = openWavStream(dir.write(
            std::string(c.name) + ".wav", wav(c.formatTag, 2, 48000, c.bits, encodeAll(samples, c.format))));
        EXPECT_EQ(cache->sampleRate, 48000u);
        EXPECT_EQ(cache->numChannels, 2u);
        EXPECT_EQ(cache->numFrames, 8u);
        EXPECT_EQ(readAll(*cache), samples);
    }
}

TEST(OpenStream, AiffFilesDecodeThroughTheCache) {
    TempDir dir;
    const auto samples = grid();
    const Bytes be = encodeAll(samples, SampleFormats::Int24BE);
    // Big-endian 24-bit stereo: the 16 grid samples make 8 frames.
    auto cache = openAiffStream(dir.write("aiff_24bit.aif", aiff(2, 24, 44100, be)));
    EXPECT_EQ(cache->sampleRate, 44100u);
    EXPECT_EQ(readAll(*cache), samples);

    const Bytes le = encodeAll(samples, SampleFormats::Int16LE);
    // The same grid stored little-endian in an AIFC 'sowt' file with one channel, so all 16
    // samples are frames; the free-text compression name plays no part in decoding.
    const Bytes sowt =
        form("AIFC", {chunk("COMM", commBody(1, 16, 16, extended(22050), "sowt", "not compressed"), true),
                      chunk("SSND", ssndBody(le), true)});
    cache = openAiffStream(dir.write("aifc_sowt_16bit.aif", sowt));
    EXPECT_EQ(cache->numFrames, 16u);
    EXPECT_EQ(readAll(*cache), samples);
}

TEST(OpenStream, TheCacheKeepsTheFileOpenUntilItIsDestroyed) {
    TempDir dir;
    const std::string path = dir.write("wav_open.wav", wav(1, 1, 44100, 16, Bytes(64)));
    // Opening a stream adds exactly one open file, and only destroying the cache closes it again.
    const std::size_t before = openFileCount();
    auto cache = openWavStream(path);
    EXPECT_EQ(openFileCount(), before + 1);
    cache.reset();
    EXPECT_EQ(openFileCount(), before);
}

// A reader failure reaches the caller as a runtime_error with the reader's own message. The
// open-file count returns to its starting value whether the failure is a bad header, the wrong
// reader for the content or a missing file.
TEST(OpenStream, ReaderFailurePassesItsMessageAndLeavesNothingOpen) {
    TempDir dir;
    const std::string badWav = dir.write("wav_pcm_12bit.wav", wav(1, 1, 44100, 12, Bytes(4)));
    const std::string wavAsAiff = dir.write("wav_named_aif.aif", wav(1, 1, 44100, 16, Bytes(4)));
    const struct {
        const char* name;
        std::function<void()> open;
        const char* message;
    } cases[] = {
        {"bad wav", [&] { openWavStream(badWav); },
         "12 integer bit depth found. Only 8, 16, 24 and 32-bit are supported."},
        {"wav read as aiff", [&] { openAiffStream(wavAsAiff); }, "Could not read 'FORM' tag."},
        {"missing", [&] { openWavStream((dir.path() / "absent.wav").string()); },
         "Could not open the audio file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = openFileCount();
        try {
            c.open();
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(openFileCount(), before);
    }
}

}  // namespace

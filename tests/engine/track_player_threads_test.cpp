// TrackPlayer with real WAV files, the real block cache and its prefetch
// thread. Blocks are rendered by calling the node directly; the files' samples
// encode their frame index (left k + 1, right -(k + 1)), so the output shows
// which frames played.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PlaybackFixtures.h"
#include "engine/CosineRamp.h"
#include "engine/TrackPlayer.h"
#include "support/AllocationGuard.h"
#include "support/AudioThread.h"

using kelv::audio::TrackPlayer;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t framesPerBlock = 256;

std::vector<float> render(TrackPlayer& player, std::size_t frames = framesPerBlock) {
    morvane::test::processBlockAsAudioThread(player, frames);
    return *player.port(0);
}

// The frame index a rendered left sample encodes (the file's k + 1), or -1 for silence.
long frameOf(float left) {
    return left == 0.0f ? -1 : static_cast<long>(std::lround(left)) - 1;
}

// A player with `path` loaded and its first window cached.
void loadCached(TrackPlayer& player, const std::string& path) {
    player.load(path);
    ASSERT_TRUE(player.waitUntilPrefetched(5s));
}

// Renders blocks until the 100 ms fade-in is over (the gain rests at 1).
void renderPastFadeIn(TrackPlayer& player, std::uint64_t rate) {
    const std::size_t frames = static_cast<std::size_t>(std::lround(0.1f * static_cast<float>(rate)));
    for (std::size_t done = 0; done < frames + framesPerBlock; done += framesPerBlock)
        render(player);
}

class TrackPlayerTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(TrackPlayerTest, LoadReportsLengthRateAndPathAndStartsIdleAtZero) {
    const std::string path = dir_.file("ten_seconds.wav");
    writeFloatWav(path, 44100, 2, 441000);
    TrackPlayer player;
    EXPECT_FALSE(player.isLoaded());
    EXPECT_EQ(player.duration(), 0.0f);
    player.load(path);
    EXPECT_TRUE(player.isLoaded());
    EXPECT_EQ(player.path(), path);
    EXPECT_EQ(player.sampleRate(), 44100u);
    EXPECT_FLOAT_EQ(player.duration(), 10.0f);
    EXPECT_EQ(player.position(), 0.0f);
    EXPECT_FALSE(player.isPlaying());
    // Idle: silence, and the play head does not move.
    const auto block = render(player);
    for (float s : block)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(player.position(), 0.0f);
    player.unload();
    EXPECT_FALSE(player.isLoaded());
    EXPECT_EQ(player.path(), "");
    EXPECT_EQ(player.sampleRate(), 0u);
}

TEST_F(TrackPlayerTest, UnknownExtensionLoadsAsSilentFileOfRateZeroWithFiniteLength) {
    const std::string path = dir_.file("notes.txt");
    writeGarbage(path);
    TrackPlayer player;
    player.load(path);
    EXPECT_TRUE(player.isLoaded());
    EXPECT_EQ(player.sampleRate(), 0u);
    EXPECT_EQ(player.duration(), 0.0f);  // not 0 / 0
    player.play();
    player.seek(3.0f);
    EXPECT_EQ(player.position(), 0.0f);
    for (float s : render(player))
        ASSERT_EQ(s, 0.0f);
    EXPECT_FALSE(std::isnan(player.position()));
}

TEST_F(TrackPlayerTest, FailedLoadKeepsThePlayingFileAndItsPath) {
    const std::string good = dir_.file("good.wav");
    const std::string corrupt = dir_.file("corrupt.wav");
    writeFloatWav(good, 44100, 2, 44100);
    writeGarbage(corrupt);
    TrackPlayer player;
    loadCached(player, good);
    player.play();
    render(player);
    EXPECT_THROW(player.load(corrupt), std::runtime_error);
    EXPECT_EQ(player.path(), good);
    EXPECT_TRUE(player.isPlaying());
    // Still playing on from where it was: the next block continues the file.
    const auto block = render(player);
    EXPECT_GT(block[0], 0.0f);
    EXPECT_GT(block[2 * (framesPerBlock - 1)], block[0]);  // still fading in over rising frame numbers
    EXPECT_NEAR(player.position(), 512.0f / 44100.0f, 1e-6f);
}

struct FadeCase {
    std::uint32_t rate;
    std::uint64_t fadeFrames;
};

// An ALAC M4A made with the ffmpeg tool from a WAV of 16-bit values plays the
// same samples (ALAC is lossless); an AAC M4A is refused, since the player asks
// for ALAC.
TEST_F(TrackPlayerTest, PlaysAlacM4aAndRefusesAac) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "the ffmpeg tool is not installed";
    auto value = [](std::uint64_t k, unsigned ch) {
        return float((long(k % 2000) - 1000) * (ch == 0 ? 1 : -1)) / 32768.0f;
    };
    const std::string wav = dir_.file("source.wav");
    const std::string alac = dir_.file("lossless.m4a");
    const std::string aac = dir_.file("lossy.m4a");
    writeFloatWav(wav, 44100, 2, 22050, value);
    const std::string quiet = " -hide_banner -loglevel error -y ";
    ASSERT_EQ(std::system(("ffmpeg" + quiet + "-i " + wav + " -c:a alac -sample_fmt s16p " + alac).c_str()),
              0);
    ASSERT_EQ(std::system(("ffmpeg" + quiet + "-i " + wav + " -c:a aac " + aac).c_str()), 0);

    TrackPlayer player;
    EXPECT_THROW(player.load(aac), std::runtime_error);
    EXPECT_FALSE(player.isLoaded());
    loadCached(player, alac);
    EXPECT_EQ(player.sampleRate(), 44100u);
    EXPECT_FLOAT_EQ(player.duration(), 0.5f);
    player.play();
    renderPastFadeIn(player, 44100);  // 19 blocks
    const auto block = render(player);
    for (std::size_t k = 0; k < framesPerBlock; ++k) {
        const std::uint64_t frame = 19 * framesPerBlock + k;
        ASSERT_EQ(block[2 * k], value(frame, 0)) << "frame " << frame;
        ASSERT_EQ(block[2 * k + 1], value(frame, 1)) << "frame " << frame;
    }
}

class TrackPlayerFadeTest : public ::testing::TestWithParam<FadeCase> {
protected:
    TempDir dir_;
};

// The fade-in follows the shared raised-cosine ramp exactly, starting on the
// first frame of the first block, and lasts 100 ms at every rate.
TEST_P(TrackPlayerFadeTest, FadeInIsRaisedCosineOfHundredMilliseconds) {
    const FadeCase c = GetParam();
    const std::string path = dir_.file("ones.wav");
    writeFloatWav(path, c.rate, 2, c.fadeFrames * 3, constantOne);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    kelv::audio::CosineRamp reference;
    reference.setLength(c.fadeFrames);
    reference.setTarget(1.0f);
    std::uint64_t firstAtOne = 0;
    const double pi = 3.14159265358979323846;
    for (std::uint64_t done = 0; done < c.fadeFrames + 2 * framesPerBlock; done += framesPerBlock) {
        const auto block = render(player);
        for (std::size_t k = 0; k < framesPerBlock; ++k) {
            reference.tick();
            const std::uint64_t frame = done + k;
            ASSERT_EQ(block[2 * k], reference.value) << "frame " << frame;
            ASSERT_EQ(block[2 * k + 1], reference.value) << "frame " << frame;
            if (frame + 1 < c.fadeFrames - 16) {
                const double shape = 0.5 * (1.0 - std::cos(pi * double(frame + 1) / double(c.fadeFrames)));
                ASSERT_NEAR(block[2 * k], shape, 2e-4) << "frame " << frame;
            }
            if (firstAtOne == 0 && block[2 * k] == 1.0f)
                firstAtOne = frame + 1;
        }
    }
    // The gain reaches exactly 1 after about N frames (the single-precision
    // phasor may end the ramp a few frames early or one late).
    EXPECT_GE(firstAtOne + 16, c.fadeFrames);
    EXPECT_LE(firstAtOne, c.fadeFrames + 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, TrackPlayerFadeTest,
                         ::testing::Values(FadeCase{44100, 4410}, FadeCase{48000, 4800},
                                           FadeCase{96000, 9600}));

TEST_F(TrackPlayerTest, StopDuringFadeInTurnsAroundAndTakesTheFullLength) {
    const std::string path = dir_.file("ones.wav");
    writeFloatWav(path, 44100, 2, 44100, constantOne);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    for (int i = 0; i < 8; ++i)
        render(player);  // 2048 frames into the 4410-frame fade-in
    player.stop();
    std::size_t frames = 0;
    float previous = 2.0f;
    while (player.isPlaying()) {
        const auto block = render(player);
        for (std::size_t k = 0; k < framesPerBlock; ++k) {
            ASSERT_LE(block[2 * k], previous);
            previous = block[2 * k];
        }
        frames += framesPerBlock;
        ASSERT_LT(frames, 10000u);
    }
    EXPECT_EQ(previous, 0.0f);
    // A fresh ramp of the full length from the value reached: 4410 frames
    // rounded up to whole blocks, the last block possibly ending early.
    EXPECT_GE(frames, 4410u - 3u);
    EXPECT_LE(frames, 4410u + framesPerBlock);
    // The play head advanced through the fade-out.
    EXPECT_NEAR(player.position(), float(8 * framesPerBlock + frames) / 44100.0f, 1e-6f);
}

TEST_F(TrackPlayerTest, PlayDuringFadeOutIsIgnoredAndThePlayerEndsStopped) {
    const std::string path = dir_.file("ones.wav");
    writeFloatWav(path, 44100, 2, 44100, constantOne);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    renderPastFadeIn(player, 44100);
    player.stop();
    render(player);
    player.play();
    int blocks = 0;
    while (player.isPlaying() && blocks < 100) {
        render(player);
        ++blocks;
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_LE(blocks, 18);
    for (float s : render(player))
        ASSERT_EQ(s, 0.0f);
}

TEST_F(TrackPlayerTest, StopRightAfterPlayGivesOneSilentBlockAndStops) {
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 44100, 2, 44100);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    player.stop();
    for (float s : render(player))
        ASSERT_EQ(s, 0.0f);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.position(), float(framesPerBlock) / 44100.0f, 1e-7f);
}

TEST_F(TrackPlayerTest, PlaysConsecutiveFramesAndCountsThePlayHead) {
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 44100, 2, 44100);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    renderPastFadeIn(player, 44100);
    const long start = long(std::lround(player.position() * 44100.0f));
    const auto block = render(player);
    for (std::size_t k = 0; k < framesPerBlock; ++k) {
        ASSERT_EQ(block[2 * k], float(start + long(k) + 1));
        ASSERT_EQ(block[2 * k + 1], -float(start + long(k) + 1));
    }
}

// A seek only moves the target; the play head jumps there, at a block
// boundary and with the time elapsed since the seek, on the first block the
// cache can deliver whole; until then the old place plays on.
TEST_F(TrackPlayerTest, SeekTakesOverWholeBlockAtTargetPlusElapsedTime) {
    const std::string path = dir_.file("long_index.wav");
    writeFloatWav(path, 44100, 2, 2'400'000);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    renderPastFadeIn(player, 44100);
    long expectedOld = long(std::lround(player.position() * 44100.0f));
    const long target = 1'764'000;  // 40 s, far outside the cached window
    player.seek(40.0f);
    bool jumped = false;
    for (long blocks = 0; blocks < 4000 && !jumped; ++blocks) {
        const float headBefore = player.position();
        const auto block = render(player);
        const long first = frameOf(block[0]);
        if (first == expectedOld) {
            // Still at the old place, which reports its own position.
            EXPECT_NEAR(headBefore * 44100.0f, float(expectedOld), 0.5f);
            expectedOld += long(framesPerBlock);
        } else {
            ASSERT_EQ(first, target + blocks * long(framesPerBlock)) << "after " << blocks << " blocks";
            jumped = true;
        }
        for (std::size_t k = 0; k < framesPerBlock; ++k)
            ASSERT_EQ(frameOf(block[2 * k]), first + long(k));
        std::this_thread::sleep_for(200us);
    }
    ASSERT_TRUE(jumped);
    // From then on the target's place plays on.
    const long next = long(std::lround(player.position() * 44100.0f));
    EXPECT_EQ(frameOf(render(player)[0]), next);
}

TEST_F(TrackPlayerTest, SeekWhilePausedKeepsPositionUntilPlaybackResumes) {
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 1000, 2, 10000);
    TrackPlayer player;
    loadCached(player, path);
    player.seek(2.0f);
    render(player);
    EXPECT_EQ(player.position(), 0.0f);
    player.play();
    const auto block = render(player);
    EXPECT_EQ(frameOf(block[2 * 200]), 2000 + 200);  // past the silent first frames of the fade
    EXPECT_FLOAT_EQ(player.position(), (2000.0f + framesPerBlock) / 1000.0f);
}

TEST_F(TrackPlayerTest, SeekWithinOneBlockOfTheEndIsNeverTakenOverAndSilenceFollows) {
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 1000, 2, 10000);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    renderPastFadeIn(player, 1000);
    const long old = long(std::lround(player.position() * 1000.0f));
    player.seek(9.9f);  // frame 9900: 100 frames before the end
    auto block = render(player);
    EXPECT_EQ(frameOf(block[0]), old);  // the old place plays on
    block = render(player);             // target 10156: past the end
    for (float s : block)
        ASSERT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(player.position(), (10156.0f + framesPerBlock) / 1000.0f);
    EXPECT_TRUE(player.isPlaying());  // it never stops by itself
}

TEST_F(TrackPlayerTest, NegativeSeekIsSilentUntilTheTargetPassesFrameZero) {
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 1000, 2, 10000);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    renderPastFadeIn(player, 1000);
    player.seek(-0.5f);  // frame -500
    for (int i = 0; i < 2; ++i)
        for (float s : render(player))
            ASSERT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(player.position(), 12.0f / 1000.0f);
    const auto block = render(player);
    EXPECT_EQ(frameOf(block[0]), 12);
}

struct NonFiniteCase {
    const char* name;
    float seconds;
    bool moves;
};

TEST_F(TrackPlayerTest, SeekToTimesThatAreNotFiniteIsIgnoredOrSaturated) {
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 44100, 2, 44100);
    const NonFiniteCase cases[] = {
        {"nan", std::numeric_limits<float>::quiet_NaN(), false},
        {"+inf", std::numeric_limits<float>::infinity(), true},
        {"-inf", -std::numeric_limits<float>::infinity(), true},
        {"1e30", 1e30f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackPlayer player;
        loadCached(player, path);
        player.play();
        render(player);
        player.seek(c.seconds);
        const auto block = render(player);
        if (c.moves) {
            for (float s : block)
                ASSERT_EQ(s, 0.0f);
            EXPECT_TRUE(std::isfinite(player.position()));
            EXPECT_NE(player.position(), 2.0f * framesPerBlock / 44100.0f);
        } else {
            EXPECT_FLOAT_EQ(player.position(), 2.0f * framesPerBlock / 44100.0f);
        }
    }
}

class TrackPlayerChannelsTest : public ::testing::TestWithParam<int> {
protected:
    TempDir dir_;
};

// Mono plays on both channels, wider files by their first two channels, and
// the play head counts the file's frames whatever the width.
TEST_P(TrackPlayerChannelsTest, PlaysAsStereoAndCountsFileFrames) {
    const int channels = GetParam();
    const std::string path = dir_.file("index.wav");
    writeFloatWav(path, 44100, static_cast<std::uint16_t>(channels), 20000);
    TrackPlayer player;
    loadCached(player, path);
    player.play();
    renderPastFadeIn(player, 44100);  // 19 blocks
    const long start = 19 * long(framesPerBlock);
    EXPECT_FLOAT_EQ(player.position(), float(start) / 44100.0f);
    const auto block = render(player, 1500);  // wider than one scratch chunk of 1024 frames
    for (std::size_t k = 0; k < 1500; ++k) {
        const float left = float(start + long(k) + 1);
        ASSERT_EQ(block[2 * k], left) << "frame " << k;
        ASSERT_EQ(block[2 * k + 1], channels == 1 ? left : -left) << "frame " << k;
    }
    EXPECT_FLOAT_EQ(player.position(), float(start + 1500) / 44100.0f);
}

INSTANTIATE_TEST_SUITE_P(Widths, TrackPlayerChannelsTest, ::testing::Values(1, 2, 3, 6));

// Playing, fading, seeking (with take-over) and stopping never allocate on the
// rendering thread.
TEST_F(TrackPlayerTest, RenderPathAndCommandsAllocateNothing) {
    const std::string path = dir_.file("long_index.wav");
    writeFloatWav(path, 44100, 2, 1'500'000);
    TrackPlayer player;
    loadCached(player, path);
    morvane::test::processBlockAsAudioThread(player, framesPerBlock);
    morvane::test::resetRealTimeCounters();
    {
        morvane::test::ScopedRealTimeThread realTime;
        player.play();
        for (int i = 0; i < 40; ++i)
            morvane::test::processBlockAsAudioThread(player, framesPerBlock);
        player.seek(30.0f);
        for (int i = 0; i < 400; ++i) {
            morvane::test::processBlockAsAudioThread(player, framesPerBlock);
            std::this_thread::sleep_for(100us);
        }
        player.seek(-1.0f);
        for (int i = 0; i < 200; ++i)
            morvane::test::processBlockAsAudioThread(player, framesPerBlock);
        player.stop();
        for (int i = 0; i < 40; ++i)
            morvane::test::processBlockAsAudioThread(player, framesPerBlock);
        (void)player.position();
        (void)player.isPlaying();
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
}

// Repeated seeks across a long file keep at most the window ahead of the play
// head and the window at a pending seek target in memory.
TEST_F(TrackPlayerTest, CacheStaysWithinTheTwoWindowsOverRepeatedSeeks) {
    const std::string path = dir_.file("long_silence.wav");
    const std::uint64_t frames = 20'000'000;  // about 7.5 min, a sparse file
    writeSparseSilentWav(path, 44100, 2, 16, frames);
    TrackPlayer player;
    loadCached(player, path);
    const std::uint64_t blockFrames = player.cacheBlockBytes() / 4;
    ASSERT_EQ(blockFrames, 1024u);
    // The render loop below runs about six times faster than real time, so the
    // window ahead slides by a few blocks between two passes of the prefetch
    // thread (more so in sanitizer builds); those blocks go at its next pass.
    const std::uint64_t bound =
        (TrackPlayer::aheadWindowFrames + TrackPlayer::seekWindowFrames) / blockFrames + 16;
    player.play();
    std::uint64_t most = 0;
    for (int i = 0; i < 12; ++i) {
        player.seek(float((i * 7919) % 400) + 0.5f);
        for (int b = 0; b < 30; ++b) {
            render(player);
            most = std::max(most, player.cachedBlocks());
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(player.waitUntilPrefetched(5s));
        most = std::max(most, player.cachedBlocks());
    }
    EXPECT_LE(most, bound);
    EXPECT_GE(most, 512u);  // the window ahead was really filled
}

// --- replacing or removing a playing file, with a render thread as the audio thread

class RenderThread {
public:
    explicit RenderThread(TrackPlayer& player) : player_(player), recorded_(8'000'000) {
        thread_ = std::thread([this] { loop(); });
    }
    ~RenderThread() { stop(); }
    void stop() {
        running_.store(false);
        if (thread_.joinable())
            thread_.join();
    }
    // Left samples rendered so far (only after stop()).
    std::vector<float> left() const { return {recorded_.begin(), recorded_.begin() + long(count_.load())}; }
    float lastLeft() const {
        const std::size_t n = count_.load();
        return n ? recorded_[n - 1] : 0.0f;
    }
    std::size_t allocations() const { return allocations_.load(); }

private:
    void loop() {
        while (running_.load()) {
            {
                morvane::test::ScopedRealTimeThread realTime;
                const std::size_t before = morvane::test::realTimeAllocations();
                morvane::test::processBlockAsAudioThread(player_, framesPerBlock);
                const float* out = player_.port(0)->data();
                std::size_t n = count_.load();
                for (std::size_t k = 0; k < framesPerBlock && n < recorded_.size(); ++k)
                    recorded_[n++] = out[2 * k];
                count_.store(n);
                allocations_.fetch_add(morvane::test::realTimeAllocations() - before);
            }
            std::this_thread::sleep_for(50us);
        }
    }

    TrackPlayer& player_;
    std::vector<float> recorded_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> allocations_{0};
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class TrackPlayerSwapTest : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir_;
};

// The old file fades out audibly (a raised cosine over 4410 frames, no jump)
// while the audio thread keeps rendering it; the new file then sits idle.
TEST_P(TrackPlayerSwapTest, PlayingFileFadesOutWhenReplacedOrRemoved) {
    const bool replace = GetParam();
    const std::string first = dir_.file("ones.wav");
    const std::string second = dir_.file("second.wav");
    writeFloatWav(first, 44100, 2, 2'000'000, constantOne);
    writeFloatWav(second, 44100, 2, 44100);
    TrackPlayer player;
    loadCached(player, first);
    player.play();  // the audio thread is not running yet: a command from the "closure"
    RenderThread audio(player);
    ASSERT_TRUE(waitFor([&] { return audio.lastLeft() == 1.0f; }));
    const auto start = std::chrono::steady_clock::now();
    if (replace)
        player.load(second);
    else
        player.unload();
    const auto took = std::chrono::steady_clock::now() - start;
    audio.stop();
    EXPECT_LT(took, 1s);
    EXPECT_EQ(player.path(), replace ? second : "");
    EXPECT_FALSE(player.isPlaying());

    const std::vector<float> left = audio.left();
    std::size_t lastOne = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] == 1.0f)
            lastOne = i;
    float maxStep = 0.0f;
    std::size_t fadeEnd = lastOne;
    for (std::size_t i = lastOne + 1; i < left.size(); ++i) {
        ASSERT_LE(left[i], left[i - 1]) << "sample " << i;
        maxStep = std::max(maxStep, left[i - 1] - left[i]);
        if (left[i] == 0.0f) {
            fadeEnd = i;
            break;
        }
    }
    ASSERT_GT(fadeEnd, lastOne) << "the output never reached silence";
    EXPECT_GE(fadeEnd - lastOne, 4410u - 16u);
    EXPECT_LE(fadeEnd - lastOne, 4410u + 1u);
    EXPECT_LT(maxStep, 1e-3f);  // a raised cosine over 4410 frames moves at most pi / 8820 per frame
    for (std::size_t i = fadeEnd; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << "sample " << i;
    EXPECT_EQ(audio.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(ReplaceOrRemove, TrackPlayerSwapTest, ::testing::Values(true, false));

}  // namespace

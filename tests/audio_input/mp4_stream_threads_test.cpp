// The MP4 reader as the player runs it: opened on the loading thread, decoded
// by a filling thread into the block cache while another thread reads the
// blocks to float. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Mp4Fixtures.h"
#include "audio_input/AudioFileFactory.h"
#include "audio_input/Mp4FileSource.h"
#include "audio_input/ThreadRole.h"

using namespace morvane::test;

TEST(Mp4StreamThreads, FillingThreadDecodesWhileTheReaderPlaysThroughASeek) {
    TempDir dir;
    constexpr std::uint64_t frameCount = 60000;
    const Pcm pcm = makeSignal(frameCount, 16);
    encode(dir, pcm, "-c:a alac", dir.file("a.m4a"));
    std::unique_ptr<CachedAudioInputStream> cache = openMp4Stream(dir.file("a.m4a"), 0, Mp4Codec::Alac);
    ASSERT_EQ(cache->numFrames, frameCount);

    // The reader publishes where it reads; the filler keeps a window ahead of
    // it, the way the track player's prefetch thread does.
    std::atomic<std::uint64_t> playFrame{0};
    std::atomic<bool> stop{false};
    cache->request(0, 8192, 1, ReadDirection::Forward);
    std::thread filler([&] {
        while (!stop.load()) {
            const std::uint64_t at = playFrame.load();
            cache->clearRequests();
            cache->request(at, at + 8192, 1, ReadDirection::Forward);
            if (!cache->fetchNextBlock())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    auto expected = [&](std::uint64_t sample) {
        const std::uint8_t* p = pcm.bytes.data() + sample * 2;
        return float(std::int16_t(p[0] | p[1] << 8)) / 32768.0f;
    };
    // Read the first 20000 frames, jump to 40000 and read to the end; a block
    // that is not loaded yet is simply retried. This thread plays the audio
    // thread's part.
    bool exact = true;
    kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
    for (const auto& [from, to] : {std::pair<std::uint64_t, std::uint64_t>{0, 20000}, {40000, frameCount}}) {
        playFrame.store(from);
        cache->seek(from);
        std::uint64_t frame = from;
        std::vector<float> block(512);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (frame < to && std::chrono::steady_clock::now() < deadline) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(256, to - frame)) * 2;
            float* end = cache->read(block.data(), block.data() + want);
            const std::size_t got = std::size_t(end - block.data());
            for (std::size_t i = 0; i < got; ++i)
                exact = exact && block[i] == expected(frame * 2 + i);
            frame += got / 2;
            playFrame.store(frame);
            if (got == 0)
                std::this_thread::yield();
        }
        EXPECT_EQ(frame, to);
    }
    stop.store(true);
    filler.join();
    EXPECT_TRUE(exact);
}

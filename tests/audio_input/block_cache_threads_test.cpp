// A filling thread that clears, requests and fetches against a reading thread
// that seeks and reads, as the track player's prefetch and audio threads do.
// Run under TSan and ASan by the test command.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "MemorySource.h"
#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/ThreadRole.h"

namespace {

using namespace morvane::test;

constexpr std::uint64_t framesPerBlock = 256;
constexpr std::uint64_t blockCount = 512;
constexpr std::uint64_t aheadBlocks = 8;
constexpr std::uint64_t seekBlocks = 2;
constexpr std::uint64_t none = ~0ull;

TEST(CachedAudioInputStreamThreads, FillingAndReadingConcurrentlyServesTheRightSamplesInBoundedMemory) {
    const std::uint64_t frames = blockCount * framesPerBlock;
    CachedAudioInputStream cache(MemorySource(mono16(frames), rampBytes(frames)), framesPerBlock);
    cache.request(0, aheadBlocks * framesPerBlock, 1, ReadDirection::Forward);

    std::atomic<std::uint64_t> playFrame{0};
    std::atomic<std::uint64_t> seekTarget{none};
    std::atomic<bool> stop{false};
    std::uint64_t maxResident = 0;
    std::uint64_t fetched = 0;

    std::thread filler([&] {
        while (!stop.load()) {
            cache.clearRequests();
            const std::uint64_t play = playFrame.load();
            cache.request(play, play + aheadBlocks * framesPerBlock, 1, ReadDirection::Forward);
            const std::uint64_t target = seekTarget.load();
            if (target != none)
                cache.request(target, target + seekBlocks * framesPerBlock, 2, ReadDirection::Forward);
            if (cache.fetchNextBlock())
                ++fetched;
            else
                std::this_thread::yield();
            maxResident = std::max(maxResident, cache.residentBlocks());
        }
    });

    std::uint64_t mismatches = 0, samplesRead = 0, seeks = 0;
    std::thread reader([&] {
        kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
        std::mt19937_64 random(7);
        std::vector<float> out(300);
        std::uint64_t position = 0;
        std::uint64_t pendingTarget = none;
        for (int i = 0; i < 40000; ++i) {
            if (pendingTarget == none && random() % 64 == 0) {
                pendingTarget = random() % frames;
                seekTarget.store(pendingTarget);
            }
            if (pendingTarget != none && random() % 4 == 0) {  // the target is taken a little later
                position = pendingTarget;
                cache.seek(position);
                ++seeks;
                pendingTarget = none;
                seekTarget.store(none);
            }
            cache.setDirection(ReadDirection::Forward);
            const float* end = cache.read(out.data(), out.data() + out.size());
            const auto n = std::uint64_t(end - out.data());
            for (std::uint64_t k = 0; k < n; ++k)
                mismatches += out[k] != rampSample(position + k);
            position += n;
            samplesRead += n;
            if (position >= frames) {
                position = 0;
                cache.seek(0);
            }
            playFrame.store(position);
            if (n == 0)
                std::this_thread::yield();
        }
        stop.store(true);
    });
    reader.join();
    filler.join();

    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(samplesRead, 0u);
    EXPECT_GT(seeks, 0u);
    EXPECT_GT(fetched, 0u);
    // The two windows cover at most aheadBlocks + 1 and seekBlocks + 1
    // blocks; a block the reader held during an eviction may linger until
    // the next rebuild.
    EXPECT_LE(maxResident, (aheadBlocks + 1) + (seekBlocks + 1) + 2);
    cache.clearRequests();
    EXPECT_FALSE(cache.fetchNextBlock());
    EXPECT_EQ(cache.residentBlocks(), 0u) << "no block survives the end of every request";
}

// The filling thread moves a window between the two ends of a long table
// while another thread counts the blocks: the count is one at a single
// instant, never the old window seen before its eviction plus the new one
// seen after its load.
TEST(CachedAudioInputStreamThreads, ResidentCountNeverAddsAnEvictedWindowToItsSuccessor) {
    constexpr std::uint64_t longBlocks = 1 << 18;
    constexpr std::uint64_t windowBlocks = 64;
    CachedAudioInputStream cache(MemorySource(mono16(longBlocks), rampBytes(longBlocks)), 1);

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> moves{0};
    std::thread filler([&] {
        while (!stop.load()) {
            const std::uint64_t first = moves.load() % 2 == 0 ? 0 : longBlocks - windowBlocks;
            cache.clearRequests();
            cache.request(first, first + windowBlocks - 1, 1, ReadDirection::Forward);
            while (cache.fetchNextBlock()) {
            }
            ++moves;
        }
    });
    // Counts while the window keeps moving: at least 1000 moves and enough
    // samples, however the two threads happen to be scheduled, and on until
    // a count has caught the window in place (the moves can leave it there
    // only briefly), for ten seconds at most.
    std::uint64_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (std::uint64_t samples = 0; (moves.load() < 1000 || samples < 200000 || most == 0) &&
                                    std::chrono::steady_clock::now() < deadline;
         ++samples)
        most = std::max(most, cache.residentBlocks());
    stop.store(true);
    filler.join();

    EXPECT_GT(most, 0u);
    EXPECT_LE(most, windowBlocks);
    EXPECT_EQ(cache.residentBlocks(), windowBlocks);
}

// The filling thread evicts and reloads the block the reading thread keeps
// reading, so that evictions find its slot empty and loads land while the
// reader holds the earlier array. Every array must come back: whenever the
// reader pauses between two reads, emptying the requests frees them all,
// with none left in the slot until the destructor (or lost, which the leak
// checker of the ASan build reports as well).
TEST(CachedAudioInputStreamThreads, BlockEvictedAndReloadedWhileTheReaderHoldsItLeavesNoArrayBehind) {
    constexpr std::uint64_t blockFrames = 4096;
    constexpr int rounds = 3000, movesPerRound = 8;
    CachedAudioInputStream cache(MemorySource(mono16(2 * blockFrames), rampBytes(2 * blockFrames)),
                                 blockFrames);

    enum Phase { Running, PauseAsked, Paused, Stopped };
    std::atomic<int> phase{Running};
    std::uint64_t mostResident = 0, roundsLeavingArrays = 0;
    // The rounds go on until the reader has read something (the block is
    // resident only briefly), for ten seconds at most.
    std::atomic<bool> anyRead{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::thread filler([&] {
        for (int round = 0;; ++round) {
            for (int i = 0; i < movesPerRound; ++i) {
                cache.clearRequests();
                cache.request(0, blockFrames - 1, 1, ReadDirection::Forward);
                cache.fetchNextBlock();  // loads block 0 again
                mostResident = std::max(mostResident, cache.residentBlocks());
                cache.clearRequests();
                cache.fetchNextBlock();  // evicts it
            }
            // The reader puts back what it holds and pauses; one more
            // rebuild frees what the last eviction could not take.
            phase.store(PauseAsked);
            while (phase.load() != Paused)
                std::this_thread::yield();
            cache.clearRequests();
            cache.fetchNextBlock();
            roundsLeavingArrays += cache.residentBlocks() != 0;
            const bool more =
                round + 1 < rounds || (!anyRead.load() && std::chrono::steady_clock::now() < deadline);
            phase.store(more ? Running : Stopped);
            if (!more)
                break;
        }
    });
    std::uint64_t mismatches = 0, samplesRead = 0;
    std::thread reader([&] {
        kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
        std::vector<float> out(blockFrames);
        for (int p; (p = phase.load()) != Stopped;) {
            if (p == PauseAsked) {
                phase.store(Paused);
                while (phase.load() == Paused)
                    std::this_thread::yield();
                continue;
            }
            cache.seek(0);
            const float* end = cache.read(out.data(), out.data() + out.size());
            const auto n = std::uint64_t(end - out.data());
            for (std::uint64_t k = 0; k < n; ++k)
                mismatches += out[k] != rampSample(k);
            samplesRead += n;
            if (n > 0)
                anyRead.store(true);
        }
    });
    filler.join();
    reader.join();

    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(samplesRead, 0u);
    // The recorded array and, for a moment, an earlier one in the reader's
    // hands.
    EXPECT_LE(mostResident, 2u);
    EXPECT_EQ(roundsLeavingArrays, 0u) << "an array of the block outlived every request";
}

}  // namespace

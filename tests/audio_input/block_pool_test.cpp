/*
 * Tests a process-wide store of byte arrays kept on shelves by exact size. Arrays go in through
 * give or giveSome and come out through take or takeSome, the most recently given one first.
 * heldBytes tracks the total held, and capacityBytes caps it, with any surplus freed at once. The
 * last test checks that a destroyed cache's block arrays land in the store and are reused by the
 * next cache with the new file's contents.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AudioThreadReads.h"
#include "MemorySource.h"
#include "audio_input/BlockPool.h"
#include "audio_input/CachedAudioInputStream.h"

namespace {

using namespace morvane::test;

// Each test uses block sizes of its own, since the store is shared by the process.
TEST(BlockPool, ServesTheLastArrayGivenOfTheSameSizeOnly) {
    BlockPool& pool = BlockPool::instance();
    // Each test compares against the held count it starts with, since earlier tests and caches
    // share the same store.
    const std::uint64_t held = pool.heldBytes();
    auto* a = new std::uint8_t[1001];
    auto* b = new std::uint8_t[1003];
    pool.give(a, 1001);
    pool.give(b, 1003);
    // A null array is not shelved, so the count grows by 1001 + 1003 = 2004 only.
    pool.give(nullptr, 1001);
    EXPECT_EQ(pool.heldBytes(), held + 2004);
    std::uint8_t* other = pool.take(1002);  // no shelf of this size: a new array
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    delete[] other;
    EXPECT_EQ(pool.take(1001), a);
    EXPECT_EQ(pool.take(1003), b);
    EXPECT_EQ(pool.heldBytes(), held);
    delete[] a;
    delete[] b;
}

TEST(BlockPool, BatchesMoveOnlyArraysOfTheirSizeAndAtMostTheCountAsked) {
    BlockPool& pool = BlockPool::instance();
    const std::uint64_t held = pool.heldBytes();
    std::uint8_t* given[4] = {new std::uint8_t[1011], nullptr, new std::uint8_t[1011],
                              new std::uint8_t[1011]};
    // The null entry is skipped, so this batch adds 3 * 1011 bytes.
    pool.giveSome(given, 4, 1011);
    pool.give(new std::uint8_t[1013], 1013);
    EXPECT_EQ(pool.heldBytes(), held + 3 * 1011 + 1013);
    std::uint8_t* taken[5] = {};
    // With no shelf of 1012 bytes nothing is moved and the count returned is 0.
    EXPECT_EQ(pool.takeSome(1012, taken, 5), 0u);
    ASSERT_EQ(pool.takeSome(1011, taken, 2), 2u);
    EXPECT_EQ(taken[0], given[3]);  // the last given first
    EXPECT_EQ(taken[1], given[2]);
    // Asking for 5 when only one array of 1011 bytes remains yields just that one, given[0], the
    // first given.
    ASSERT_EQ(pool.takeSome(1011, taken + 2, 5), 1u);
    EXPECT_EQ(taken[2], given[0]);
    EXPECT_EQ(pool.heldBytes(), held + 1013);
    delete[] pool.take(1013);
    for (int i = 0; i < 3; ++i)
        delete[] taken[i];
    EXPECT_EQ(pool.heldBytes(), held);
}

TEST(BlockPool, ABatchBeyondTheCapacityKeepsWhatFitsAndFreesTheRest) {
    BlockPool& pool = BlockPool::instance();
    constexpr std::uint64_t blockBytes = (1u << 20) + 1;
    const std::uint64_t held = pool.heldBytes();
    // The number of whole blocks that still fit below the capacity; giving two more than this
    // shows the store keeping exactly that many.
    const std::uint64_t room = (BlockPool::capacityBytes - held) / blockBytes;
    std::vector<std::uint8_t*> batch;
    for (std::uint64_t i = 0; i < room + 2; ++i)
        batch.push_back(new std::uint8_t[blockBytes]);
    pool.giveSome(batch.data(), batch.size(), blockBytes);  // ASan sees a leak if the rest is dropped
    EXPECT_EQ(pool.heldBytes(), held + room * blockBytes);
    for (std::uint64_t i = 0; i < room; ++i)
        delete[] pool.take(blockBytes);
    EXPECT_EQ(pool.heldBytes(), held);
}

TEST(BlockPool, HoldsAtMostItsCapacity) {
    BlockPool& pool = BlockPool::instance();
    constexpr std::uint64_t blockBytes = 1u << 20;
    const std::uint64_t held = pool.heldBytes();
    const std::uint64_t room = (BlockPool::capacityBytes - held) / blockBytes;
    for (std::uint64_t i = 0; i < room + 3; ++i)
        pool.give(new std::uint8_t[blockBytes], blockBytes);  // the last ones are freed at once
    EXPECT_EQ(pool.heldBytes(), held + room * blockBytes);
    for (std::uint64_t i = 0; i < room; ++i)
        delete[] pool.take(blockBytes);
}

TEST(BlockPool, ArraysOfADestroyedCacheServeTheNextOneWithItsOwnContents) {
    BlockPool& pool = BlockPool::instance();
    constexpr std::uint64_t framesPerBlock = 999;  // 1998-byte blocks, used by no other test
    constexpr std::uint64_t blockCount = 40;
    const std::uint64_t before = pool.heldBytes();
    {
        CachedAudioInputStream cache(
            MemorySource(mono16(blockCount * framesPerBlock),
                         std::vector<std::uint8_t>(blockCount * framesPerBlock * 2, 0xEE)),
            framesPerBlock);
        cache.request(0, blockCount * framesPerBlock, 1, ReadDirection::Forward);
        while (cache.fetchNextBlock()) {
        }
    }
    // Destroying the cache handed all 40 arrays of 1998 bytes back, 79920 bytes in all.
    ASSERT_EQ(pool.heldBytes(), before + blockCount * framesPerBlock * 2);
    // A file shorter than its header: the reused arrays still read as the
    // file's bytes and zero past its end, never as the old cache's bytes.
    const std::uint64_t frames = blockCount * framesPerBlock;
    // The data is 1500 frames shorter than the header says, so the last 1500 frames must read as
    // zero.
    CachedAudioInputStream cache(MemorySource(mono16(frames), rampBytes(frames - 1500)), framesPerBlock);
    cache.request(0, frames, 1, ReadDirection::Forward);
    while (cache.fetchNextBlock()) {
    }
    // Loading all 40 blocks took back every array the first cache left, restoring the starting
    // count.
    EXPECT_EQ(pool.heldBytes(), before);
    std::vector<float> out(frames);
    ASSERT_EQ(readAsAudioThread(cache, out.data(), out.data() + out.size()) - out.data(),
              std::ptrdiff_t(frames));
    for (std::uint64_t i = 0; i < frames; ++i)
        ASSERT_EQ(out[i], i < frames - 1500 ? rampSample(i) : 0.0f) << i;
}

}  // namespace

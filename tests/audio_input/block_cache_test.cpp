/*
 * Exercises CachedAudioInputStream over an in-memory MemorySource whose samples form a known ramp,
 * so any frame read back can be checked against rampSample. The loading side states requests and
 * calls fetchNextBlock, which loads one block per call in schedule order and releases blocks no
 * longer requested. The audio side reads, seeks and sets the direction through helpers that take
 * the audio thread role. Tests cover block layout and decoding, how requests combine and order
 * loads, recovery from failed or short reads, reuse of freed arrays, positions after partial
 * reads, allocation on the audio side and the role checks of both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioThreadReads.h"
#include "MemorySource.h"
#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/ThreadRole.h"
#include "support/AllocationGuard.h"

namespace {

using namespace morvane::test;
namespace icl = boost::icl;

// Default frames per block; with mono 16-bit samples a block is 2048 bytes.
constexpr std::uint64_t frameCount = 1024;

// A cache over a mono 16-bit ramp of the given length, in blocks of framesPerBlock frames.
std::unique_ptr<CachedAudioInputStream> rampCache(std::uint64_t frames,
                                                  std::uint64_t framesPerBlock = frameCount) {
    return std::make_unique<CachedAudioInputStream>(MemorySource(mono16(frames), rampBytes(frames)),
                                                    framesPerBlock);
}

// Fetches until nothing is due and returns the blocks in the order loaded.
std::vector<std::uint64_t> loadOrder(CachedAudioInputStream& cache) {
    std::vector<std::uint64_t> order;
    for (;;) {
        const auto before = cache.recordedBlocks();
        if (!cache.fetchNextBlock())
            return order;
        auto added = cache.recordedBlocks();
        added -= before;
        // A fetch counts as a load only when it added one interval of one block; anything else
        // pushes ~0ull so that the order comparison fails visibly.
        if (added.iterative_size() == 1 && icl::length(*added.begin()) == 1)
            order.push_back(icl::first(*added.begin()));
        else
            order.push_back(~0ull);  // a fetch that recorded nothing new
    }
}

struct Segment {
    std::uint64_t first, last;
    std::uint32_t priority;
    bool backward, forward;
};

// Flattens the cache's request map into one record per stored segment, for readable comparisons.
std::vector<Segment> segments(const CachedAudioInputStream& cache) {
    std::vector<Segment> out;
    for (const auto& s : cache.requests())
        out.push_back({icl::first(s.first), icl::last(s.first), s.second.priority,
                       s.second.directions.test(std::size_t(ReadDirection::Backward)),
                       s.second.directions.test(std::size_t(ReadDirection::Forward))});
    return out;
}

bool operator==(const Segment& a, const Segment& b) {
    return a.first == b.first && a.last == b.last && a.priority == b.priority && a.backward == b.backward &&
           a.forward == b.forward;
}
std::ostream& operator<<(std::ostream& os, const Segment& s) {
    return os << "[" << s.first << "," << s.last << "] p" << s.priority << (s.backward ? " B" : "")
              << (s.forward ? " F" : "");
}

// With zero frames there are no blocks, so even a huge request stores nothing, nothing is due and
// a read returns its start pointer unchanged.
TEST(CachedAudioInputStream, EmptyStreamHasNoBlocksAndServesNothing) {
    auto cache = rampCache(0);
    EXPECT_EQ(cache->blockCount(), 0u);
    cache->request(0, 0x80000, 1, ReadDirection::Forward);
    EXPECT_TRUE(cache->requests().empty());
    EXPECT_FALSE(cache->fetchNextBlock());
    float out[4];
    EXPECT_EQ(readAsAudioThread(*cache, out, out + 4), out);
}

// The frame size must follow from the stream description. Zero channels, or a bit depth that
// disagrees with the format id, is refused at construction.
TEST(CachedAudioInputStream, RejectsSourcesWithoutAFrameSize) {
    AudioStreamInfo noChannels = mono16(10);
    noChannels.numChannels = 0;
    EXPECT_THROW(CachedAudioInputStream(MemorySource(noChannels, {}), frameCount), std::invalid_argument);
    AudioStreamInfo mismatched = mono16(10);
    mismatched.format.bitsPerSample = 8;  // id says two bytes
    EXPECT_THROW(CachedAudioInputStream(MemorySource(mismatched, {}), frameCount), std::invalid_argument);
}

// 1025 frames in 1024-frame blocks make two blocks, the second holding a single frame. The read
// stops after frame 1024, leaving the sentinel −9 at index 1025, and a further read at the end
// returns nothing.
TEST(CachedAudioInputStream, LastPartialBlockServesExactlyItsFrame) {
    auto cache = rampCache(1025);
    ASSERT_EQ(cache->blockCount(), 2u);
    EXPECT_EQ(cache->blockSizeBytes(), 2048u);
    cache->request(0, 1024, 1, ReadDirection::Forward);
    EXPECT_EQ(loadOrder(*cache), (std::vector<std::uint64_t>{0, 1}));
    std::vector<float> out(2000, -9.0f);
    float* end = readAsAudioThread(*cache, out.data(), out.data() + out.size());
    ASSERT_EQ(end - out.data(), 1025);
    for (std::uint64_t i = 0; i < 1025; ++i)
        ASSERT_EQ(out[i], rampSample(i)) << i;
    EXPECT_EQ(out[1025], -9.0f);
    EXPECT_EQ(readAsAudioThread(*cache, out.data(), out.data() + 4), out.data());
}

TEST(CachedAudioInputStream, DecodesEveryEncodingAsItsTableDecoderDoes) {
    for (std::size_t id = 0; id < sampleFormatCount; ++id) {
        SCOPED_TRACE(id);
        // Bytes per sample by format id: ids 0–1 take one byte, 2–5 two, 6–9 three, 10–15 four and
        // the rest eight.
        const std::uint64_t width = id < 2 ? 1 : id < 6 ? 2 : id < 10 ? 3 : id < 16 ? 4 : 8;
        AudioStreamInfo info;
        info.sampleRate = 44100;
        info.numChannels = 3;
        info.numFrames = 700;
        info.format = SampleFormat{SampleFormatId(id), SampleKind::Signed, 1, std::int32_t(width * 8)};
        // Deterministic pseudo-random bytes cover many bit patterns, some of which may decode to
        // NaN in the float formats.
        std::vector<std::uint8_t> bytes(info.numBytes());
        std::uint32_t state = 12345;
        for (auto& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = std::uint8_t(state >> 24);
        }
        // 700 frames in 256-frame blocks make three blocks, the last with 188 frames, each holding
        // three interleaved channels per frame.
        CachedAudioInputStream cache(MemorySource(info, bytes), 256);
        cache.request(0, info.numFrames, 1, ReadDirection::Forward);
        while (cache.fetchNextBlock()) {
        }
        std::vector<float> out(info.numFrames * info.numChannels);
        ASSERT_EQ(readAsAudioThread(cache, out.data(), out.data() + out.size()), out.data() + out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float expected = sampleDecoders[id](bytes.data() + i * width);
            // NaN never equals itself, so a NaN expected value is checked only for being NaN.
            if (std::isnan(expected))
                ASSERT_TRUE(std::isnan(out[i])) << i;
            else
                ASSERT_EQ(out[i], expected) << i;
        }
    }
}

// All 1000 frames fit in block 0, so a request up to frame 0x80000 is clamped to that one block.
TEST(CachedAudioInputStream, RequestsAreClampedToTheLastFrame) {
    auto cache = rampCache(1000);
    cache->request(0, 0x80000, 1, ReadDirection::Forward);
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 0, 1, false, true}}));
}

TEST(CachedAudioInputStream, OverlappingRequestsCombineByPriorityAndDirection) {
    auto cache = rampCache(100 * frameCount);
    // frames(b) is the first frame of block b, so a request ending at frames(10) includes block
    // 10.
    auto frames = [](std::uint64_t b) { return b * frameCount; };
    cache->request(frames(0), frames(10), 1, ReadDirection::Forward);
    // Priority 2 takes over blocks 5–10 from priority 1 and adds blocks 11–20.
    cache->request(frames(5), frames(20), 2, ReadDirection::Backward);
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 4, 1, false, true}, {5, 20, 2, true, false}}));
    cache->request(frames(5), frames(20), 2, ReadDirection::Forward);
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 4, 1, false, true}, {5, 20, 2, true, true}}));
    // A lower priority only adds its direction where it equals the stored priority: blocks 0–4
    // gain backward, while blocks 5–20 keep their priority-2 value unchanged.
    cache->request(frames(0), frames(20), 1, ReadDirection::Backward);
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 4, 1, true, true}, {5, 20, 2, true, true}}));
    // Touching segments with equal values join.
    cache->request(frames(21), frames(30), 2, ReadDirection::Forward);
    cache->request(frames(21), frames(30), 2, ReadDirection::Backward);
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 4, 1, true, true}, {5, 30, 2, true, true}}));
}

TEST(CachedAudioInputStream, DefaultValuedRequestIsNotStoredButBackwardAtZeroIs) {
    auto cache = rampCache(10 * frameCount);
    // Priority 0 forward equals the default request value, so it is not stored and nothing becomes
    // due.
    cache->request(0, 3 * frameCount, 0, ReadDirection::Forward);
    EXPECT_TRUE(cache->requests().empty());
    EXPECT_FALSE(cache->fetchNextBlock());
    cache->request(0, 3 * frameCount, 0, ReadDirection::Backward);
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 3, 0, true, false}}));
}

TEST(CachedAudioInputStream, DefaultValuedRequestStillMarksTheScheduleDirty) {
    auto cache = rampCache(10 * frameCount);
    cache->request(0, 3 * frameCount, 1, ReadDirection::Forward);
    cache->request(0, 3 * frameCount, 1, ReadDirection::Backward);
    ASSERT_TRUE(cache->fetchNextBlock());  // mode Forward: block 0
    // setDirection alone does not rebuild the schedule: after the switch to backward the old
    // forward schedule still gives block 1.
    setDirectionAsAudioThread(*cache, ReadDirection::Backward);
    ASSERT_TRUE(cache->fetchNextBlock());  // old schedule still in force: block 1
    EXPECT_EQ(cache->recordedBlocks(),
              CachedAudioInputStream::BlockSet(icl::discrete_interval<std::uint64_t>::closed(0, 1)));
    // Any request, even one that stores nothing, marks the schedule dirty, so the rebuild loads
    // the rest from the far end: 3, then 2.
    cache->request(0, 0, 0, ReadDirection::Forward);  // changes nothing, but rebuilds
    EXPECT_EQ(loadOrder(*cache), (std::vector<std::uint64_t>{3, 2}));
}

TEST(CachedAudioInputStream, InvalidDirectionThrowsAndChangesNothing) {
    auto cache = rampCache(10 * frameCount);
    cache->request(0, frameCount, 1, ReadDirection::Forward);
    try {
        // Direction 2 fails the direction bitset's position check and throws before the request
        // map changes. The earlier request from frame 0 to frameCount still covers blocks 0 and 1.
        cache->request(0, 5 * frameCount, 3, static_cast<ReadDirection>(2));
        ADD_FAILURE() << "accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid bitset<N> position");
    }
    EXPECT_EQ(segments(*cache), (std::vector<Segment>{{0, 1, 1, false, true}}));
}

struct ScheduleCase {
    const char* name;
    ReadDirection mode;
    struct Req {
        std::uint64_t first, last;
        std::uint32_t priority;
        ReadDirection direction;
    };
    std::vector<Req> requests;
    std::vector<std::uint64_t> order;
};

TEST(CachedAudioInputStream, LoadsMostUrgentFirstInTheModeOrder) {
    const auto F = ReadDirection::Forward, B = ReadDirection::Backward;
    // Priority decides first. Within a priority, segments holding the mode direction load first,
    // forward by ascending start or backward by descending end. Segments only in the other
    // direction come after, consumed from their own end; in forward mode the backward-only segment
    // 4–6 loads as 6, 5, 4.
    const ScheduleCase cases[] = {
        {"forward mode, higher priority first", F, {{3, 5, 1, F}, {0, 1, 2, F}}, {0, 1, 3, 4, 5}},
        {"backward mode, from the far ends", B, {{3, 5, 1, B}, {0, 1, 2, B}}, {1, 0, 5, 4, 3}},
        {"backward-only segment consumed from its end after forward ones",
         F,
         {{4, 6, 1, B}, {0, 1, 1, F}},
         {0, 1, 6, 5, 4}},
        {"forward entries of equal priority by ascending start",
         F,
         {{8, 9, 1, F}, {2, 3, 1, F}},
         {2, 3, 8, 9}},
        {"backward entries of equal priority by descending end",
         B,
         {{2, 3, 1, B}, {8, 9, 1, B}},
         {9, 8, 3, 2}},
        {"forward-only segment in backward mode after backward ones",
         B,
         {{0, 1, 1, F}, {5, 6, 1, B}},
         {6, 5, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = rampCache(20 * frameCount);
        setDirectionAsAudioThread(*cache, c.mode);
        for (const auto& r : c.requests)
            cache->request(r.first * frameCount, r.last * frameCount, r.priority, r.direction);
        EXPECT_EQ(loadOrder(*cache), c.order);
    }
}

// Clearing and restating the same requests before every fetch must load in the same order as
// stating them once. In forward mode that is the priority-2 run, then the priority-1 forward run,
// then the backward-only run from its end.
TEST(CachedAudioInputStream, RequestsRestatedBeforeEveryFetchLoadInTheScheduleOrder) {
    const auto F = ReadDirection::Forward, B = ReadDirection::Backward;
    struct Case {
        const char* name;
        ReadDirection mode;
        std::vector<ScheduleCase::Req> requests;
        std::vector<std::uint64_t> order;
    };
    const Case cases[] = {
        {"forward", F, {{3, 5, 1, F}, {0, 1, 2, F}, {8, 9, 1, B}}, {0, 1, 3, 4, 5, 9, 8}},
        {"backward", B, {{3, 5, 1, B}, {0, 1, 2, B}, {8, 9, 1, F}}, {1, 0, 5, 4, 3, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = rampCache(20 * frameCount);
        setDirectionAsAudioThread(*cache, c.mode);
        std::vector<std::uint64_t> order;
        for (;;) {
            cache->clearRequests();
            for (const auto& r : c.requests)
                cache->request(r.first * frameCount, r.last * frameCount, r.priority, r.direction);
            const auto before = cache->recordedBlocks();
            if (!cache->fetchNextBlock())
                break;
            auto added = cache->recordedBlocks();
            added -= before;
            ASSERT_EQ(icl::cardinality(added), 1u);
            order.push_back(icl::first(added));
        }
        EXPECT_EQ(order, c.order);
    }
}

TEST(CachedAudioInputStream, BlockWhoseLoadThrewIsLoadedAtTheNextFetch) {
    // 4096-byte blocks: each load is its own read of the source.
    constexpr std::uint64_t blockFrames = 2 * frameCount;
    MemorySource source(mono16(4 * blockFrames), rampBytes(4 * blockFrames));
    CachedAudioInputStream cache(source, blockFrames);
    auto restate = [&] {
        cache.clearRequests();
        cache.request(0, 4 * blockFrames, 1, ReadDirection::Forward);
    };
    restate();
    // Block 0 loads. With reads failing, the fetch of block 1 throws, and once reads work again
    // block 1 is the first to load, so a failed load records nothing.
    ASSERT_TRUE(cache.fetchNextBlock());
    source.state().failReads = true;
    restate();
    EXPECT_THROW(cache.fetchNextBlock(), std::runtime_error);
    source.state().failReads = false;
    restate();
    EXPECT_EQ(loadOrder(cache), (std::vector<std::uint64_t>{1, 2, 3}));
    // Reading block 1 shows that its contents came from the retried read, with the ramp intact at
    // both ends.
    seekAsAudioThread(cache, blockFrames);
    std::vector<float> out(blockFrames);
    ASSERT_EQ(readAsAudioThread(cache, out.data(), out.data() + out.size()) - out.data(),
              std::ptrdiff_t(blockFrames));
    EXPECT_EQ(out[0], rampSample(blockFrames));
    EXPECT_EQ(out[blockFrames - 1], rampSample(2 * blockFrames - 1));
}

TEST(CachedAudioInputStream, ClearingRequestsFreesEveryBlockAtTheNextFetch) {
    auto cache = rampCache(8 * frameCount);
    cache->request(0, 8 * frameCount, 1, ReadDirection::Forward);
    EXPECT_EQ(loadOrder(*cache).size(), 8u);
    EXPECT_EQ(cache->residentBlocks(), 8u);
    cache->clearRequests();
    EXPECT_EQ(cache->residentBlocks(), 8u) << "clearing alone frees nothing";
    // This fetch evicts all eight blocks and then finds nothing due, so it returns false.
    EXPECT_FALSE(cache->fetchNextBlock());
    EXPECT_EQ(cache->residentBlocks(), 0u);
    EXPECT_TRUE(cache->recordedBlocks().empty());
    // Freed arrays kept for reuse stay within their limit.
    EXPECT_EQ(cache->spareBlockCount(), std::min<std::uint64_t>(8, cache->spareBlockLimit()));
}

// After all 4096 blocks are evicted, only spareBlockLimit freed arrays are kept. Requesting block
// 100 alone takes one of them, and its ramp contents show the reused array was refilled rather
// than still holding an earlier block's samples.
TEST(CachedAudioInputStream, SpareArraysAreBoundedAndReusedWithFreshContents) {
    auto cache = rampCache(4096 * frameCount);  // 8 MiB of samples, more than the spare limit
    cache->request(0, 4096 * frameCount, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    cache->clearRequests();
    cache->fetchNextBlock();
    EXPECT_EQ(cache->residentBlocks(), 0u);
    EXPECT_EQ(cache->spareBlockCount(), cache->spareBlockLimit());
    EXPECT_LT(cache->spareBlockLimit(), 4096u);
    // Frames 100·1024 to 101·1024 − 1 lie in block 100 only.
    cache->request(100 * frameCount, 101 * frameCount - 1, 1, ReadDirection::Forward);
    ASSERT_TRUE(cache->fetchNextBlock());
    EXPECT_EQ(cache->spareBlockCount(), cache->spareBlockLimit() - 1);
    seekAsAudioThread(*cache, 100 * frameCount);
    std::vector<float> out(frameCount);
    ASSERT_EQ(readAsAudioThread(*cache, out.data(), out.data() + out.size()) - out.data(),
              std::ptrdiff_t(frameCount));
    for (std::uint64_t i = 0; i < frameCount; ++i)
        ASSERT_EQ(out[i], rampSample(100 * frameCount + i)) << i;
}

// Each window spans four blocks and moves by three, so it overlaps the last window by one block.
// After fetching, exactly those four blocks stay resident, which means the other three were
// released.
TEST(CachedAudioInputStream, MovingWindowKeepsMemoryBoundedByTheRequests) {
    auto cache = rampCache(64 * frameCount);
    for (std::uint64_t start = 0; start < 60; start += 3) {
        cache->clearRequests();
        cache->request(start * frameCount, (start + 4) * frameCount - 1, 1, ReadDirection::Forward);
        while (cache->fetchNextBlock()) {
        }
        EXPECT_EQ(cache->residentBlocks(), 4u);
        EXPECT_EQ(cache->recordedBlocks(),
                  CachedAudioInputStream::BlockSet(
                      icl::discrete_interval<std::uint64_t>::closed(start, start + 3)));
    }
}

// Blocks 3, 4 and 8 load first, and the wider request 0–10 then loads only the holes around them.
// The third set keeps blocks 2–3, 6 and 9–10, loads only 11 and 12, and evicts 0, 1, 4, 5, 7 and
// 8, leaving seven resident.
TEST(CachedAudioInputStream, ScheduleAndEvictionSkipRecordedRunsInsideRequests) {
    auto cache = rampCache(20 * frameCount);
    auto want = [&](std::uint64_t first, std::uint64_t last, std::uint32_t priority) {
        cache->request(first * frameCount, last * frameCount, priority, ReadDirection::Forward);
    };
    auto runs = [](std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> list) {
        CachedAudioInputStream::BlockSet set;
        for (const auto& r : list)
            set.add(icl::discrete_interval<std::uint64_t>::closed(r.first, r.second));
        return set;
    };
    want(3, 4, 1);
    want(8, 8, 1);
    EXPECT_EQ(loadOrder(*cache), (std::vector<std::uint64_t>{3, 4, 8}));
    cache->clearRequests();
    want(0, 10, 1);  // holes around the recorded blocks are all that is loaded
    EXPECT_EQ(loadOrder(*cache), (std::vector<std::uint64_t>{0, 1, 2, 5, 6, 7, 9, 10}));
    EXPECT_EQ(cache->residentBlocks(), 11u);
    cache->clearRequests();
    want(2, 3, 1);
    want(6, 6, 2);
    want(9, 12, 1);
    EXPECT_EQ(loadOrder(*cache), (std::vector<std::uint64_t>{11, 12}));
    EXPECT_EQ(cache->recordedBlocks(), runs({{2, 3}, {6, 6}, {9, 12}}));
    EXPECT_EQ(cache->residentBlocks(), 7u);
    std::vector<float> out(frameCount);
    // Every kept or newly loaded block must still hold its own frames.
    for (std::uint64_t b : {2u, 3u, 6u, 9u, 10u, 11u, 12u}) {
        SCOPED_TRACE(b);
        seekAsAudioThread(*cache, b * frameCount);
        ASSERT_EQ(readAsAudioThread(*cache, out.data(), out.data() + out.size()) - out.data(),
                  std::ptrdiff_t(frameCount));
        EXPECT_EQ(out[5], rampSample(b * frameCount + 5));
    }
}

// Only block 0 is loaded, so a read of three blocks delivers 1024 frames and leaves the position
// at byte 2048, the start of block 1. Once block 1 loads, the next read continues from frame 1024.
TEST(CachedAudioInputStream, ReadStopsAtABlockThatIsNotLoaded) {
    auto cache = rampCache(4 * frameCount);
    cache->request(0, frameCount - 1, 1, ReadDirection::Forward);
    ASSERT_TRUE(cache->fetchNextBlock());
    std::vector<float> out(3 * frameCount);
    float* end = readAsAudioThread(*cache, out.data(), out.data() + out.size());
    EXPECT_EQ(end - out.data(), std::ptrdiff_t(frameCount));
    EXPECT_EQ(cache->readPositionBytes(), 2 * frameCount) << "the position stays at the missing block";
    cache->request(frameCount, 2 * frameCount - 1, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    end = readAsAudioThread(*cache, out.data(), out.data() + 10);
    ASSERT_EQ(end - out.data(), 10);
    EXPECT_EQ(out[0], rampSample(frameCount));
}

// Frame 1000 is 24 frames before block 1: the first read takes frames 1000–1009, and the second
// takes 14 frames from block 0 and 16 from block 1.
TEST(CachedAudioInputStream, ReadEndingInsideABlockContinuesThere) {
    auto cache = rampCache(2 * frameCount);
    cache->request(0, 2 * frameCount, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    seekAsAudioThread(*cache, 1000);
    float out[40];
    ASSERT_EQ(readAsAudioThread(*cache, out, out + 10) - out, 10);
    ASSERT_EQ(readAsAudioThread(*cache, out + 10, out + 40) - out, 40);  // crosses into block 1
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(out[i], rampSample(1000 + std::uint64_t(i))) << i;
}

// The 100 frames fit in one block. Seeking to frame 5000 clamps to byte 200, the end, where reads
// deliver nothing; from frame 99 only one sample remains.
TEST(CachedAudioInputStream, SeekPastTheEndStopsAtTheEnd) {
    auto cache = rampCache(100);
    cache->request(0, 100, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    seekAsAudioThread(*cache, 5000);
    EXPECT_EQ(cache->readPositionBytes(), 200u);
    float out[4];
    EXPECT_EQ(readAsAudioThread(*cache, out, out + 4), out);
    seekAsAudioThread(*cache, 99);
    EXPECT_EQ(readAsAudioThread(*cache, out, out + 4), out + 1);
    EXPECT_EQ(out[0], rampSample(99));
}

// Reads count samples, not frames. Three samples of a stereo stream end halfway through frame 1,
// and the next read returns sample 3, that frame's second channel.
TEST(CachedAudioInputStream, OddLengthReadLeavesTheNextReadMidFrame) {
    AudioStreamInfo stereo = mono16(frameCount);
    stereo.numChannels = 2;
    auto cache =
        std::make_unique<CachedAudioInputStream>(MemorySource(stereo, rampBytes(2 * frameCount)), frameCount);
    cache->request(0, frameCount, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    float out[3];
    ASSERT_EQ(readAsAudioThread(*cache, out, out + 3) - out, 3);
    ASSERT_EQ(readAsAudioThread(*cache, out, out + 1) - out, 1);
    EXPECT_EQ(out[0], rampSample(3));
}

// Heap memory recently freed after holding `fill`, so that an uncleared new
// block would show it.
void dirtyTheHeap(std::size_t size, std::uint8_t fill) {
    for (int i = 0; i < 8; ++i) {
        std::unique_ptr<std::uint8_t[]> junk(new std::uint8_t[size]);
        std::memset(junk.get(), fill, size);
        // The volatile read makes the filled memory count as used, so the allocation and the
        // memset are kept.
        volatile std::uint8_t sink = junk[size - 1];
        (void)sink;
    }
}

TEST(CachedAudioInputStream, UndeliveredBytesOfAShortFileAreZero) {
    // Header promises 2 blocks of frames; the source holds 1.5 blocks.
    MemorySource source(mono16(2 * frameCount), rampBytes(frameCount + frameCount / 2));
    CachedAudioInputStream cache(source, frameCount);
    cache.request(0, 2 * frameCount, 1, ReadDirection::Forward);
    ASSERT_TRUE(cache.fetchNextBlock());
    // Dirtying between the two fetches leaves freed memory of block size full of 0x5A. The second
    // block's undelivered half must still read back as zeros.
    dirtyTheHeap(cache.blockSizeBytes(), 0x5A);
    ASSERT_TRUE(cache.fetchNextBlock());
    std::vector<float> out(2 * frameCount, -9.0f);
    ASSERT_EQ(readAsAudioThread(cache, out.data(), out.data() + out.size()) - out.data(),
              std::ptrdiff_t(2 * frameCount));
    for (std::uint64_t i = 0; i < frameCount + frameCount / 2; ++i)
        ASSERT_EQ(out[i], rampSample(i)) << i;
    for (std::uint64_t i = frameCount + frameCount / 2; i < 2 * frameCount; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

// With seeks refused, the cache cannot position the source for block 1. It still records the
// block, as silence, and serves all of its frames.
TEST(CachedAudioInputStream, BlockBehindARefusedSeekIsZero) {
    MemorySource source(mono16(2 * frameCount), rampBytes(2 * frameCount));
    CachedAudioInputStream cache(source, frameCount);
    source.state().refuseSeeks = true;
    cache.request(frameCount, 2 * frameCount, 1, ReadDirection::Forward);
    dirtyTheHeap(cache.blockSizeBytes(), 0x5A);
    ASSERT_TRUE(cache.fetchNextBlock());
    seekAsAudioThread(cache, frameCount);
    std::vector<float> out(frameCount, -9.0f);
    ASSERT_EQ(readAsAudioThread(cache, out.data(), out.data() + out.size()) - out.data(),
              std::ptrdiff_t(frameCount));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
}

// Eight consecutive blocks loaded in order need only the initial positioning seek, counted by the
// source. The ramp read back shows no frame was skipped or repeated.
TEST(CachedAudioInputStream, SequentialFetchesDoNotReseek) {
    MemorySource source(mono16(8 * frameCount), rampBytes(8 * frameCount));
    CachedAudioInputStream cache(source, frameCount);
    cache.request(0, 8 * frameCount, 1, ReadDirection::Forward);
    const int before = source.state().seeks;
    while (cache.fetchNextBlock()) {
    }
    // One positioning seek, then position queries of the stream buffer only.
    std::vector<float> out(8 * frameCount);
    ASSERT_EQ(readAsAudioThread(cache, out.data(), out.data() + out.size()) - out.data(),
              std::ptrdiff_t(8 * frameCount));
    for (std::uint64_t i = 0; i < 8 * frameCount; ++i)
        ASSERT_EQ(out[i], rampSample(i)) << i;
    EXPECT_EQ(source.state().seeks - before, 1);
}

// The counters count only allocations and frees made inside the ScopedRealTimeThread scope.
// Setting the direction, seeking, and six 512-sample reads from frame 100 all stay inside loaded
// data and must do neither.
TEST(CachedAudioInputStream, AudioThreadCallsDoNotAllocate) {
    auto cache = rampCache(4 * frameCount);
    cache->request(0, 4 * frameCount, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    std::vector<float> out(512);
    morvane::test::resetRealTimeCounters();
    {
        morvane::test::ScopedRealTimeThread realTime;
        setDirectionAsAudioThread(*cache, ReadDirection::Forward);
        seekAsAudioThread(*cache, 100);
        for (int i = 0; i < 6; ++i)
            readAsAudioThread(*cache, out.data(), out.data() + out.size());
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
}

// The debug checks of the two sides: the reading side runs in the audio role,
// the filling side never does; a debug build stops on a call from the wrong
// one, a release build (NDEBUG) runs it through.
struct CacheRoleCase {
    const char* name;
    kelv::audio::ThreadRole allowed;
    std::function<void(CachedAudioInputStream&)> call;
};

class CacheThreadRole : public ::testing::TestWithParam<CacheRoleCase> {
protected:
    // Death tests in the threadsafe style run the dying statement in a freshly started process.
    void SetUp() override { ::testing::GTEST_FLAG(death_test_style) = "threadsafe"; }
};

TEST_P(CacheThreadRole, RunsInItsOwnRoleAndStopsADebugBuildInTheOther) {
    using kelv::audio::ThreadRole;
    const CacheRoleCase& c = GetParam();
    // The other role is the one the call must not run in; its diagnostic text depends on which
    // side the call belongs to.
    const ThreadRole other = c.allowed == ThreadRole::audio ? ThreadRole::other : ThreadRole::audio;
    const char* diagnostic = c.allowed == ThreadRole::audio
                                 ? "audio-thread-only function called elsewhere"
                                 : "function that may block called on the audio thread";
    {
        auto cache = rampCache(4 * frameCount);
        kelv::audio::ScopedThreadRole role(c.allowed);
        c.call(*cache);  // must not stop the program
    }
    // A fresh cache, because the call in the allowed role may have changed the first one.
    auto cache = rampCache(4 * frameCount);
    EXPECT_DEBUG_DEATH(
        {
            kelv::audio::ScopedThreadRole role(other);
            c.call(*cache);
        },
        diagnostic);
}

// Three calls belong to the audio side and three to the loading side; each case's name becomes its
// test name.
INSTANTIATE_TEST_SUITE_P(
    Sides, CacheThreadRole,
    ::testing::Values(CacheRoleCase{"read", kelv::audio::ThreadRole::audio,
                                    [](CachedAudioInputStream& cache) {
                                        float out[8];
                                        cache.read(out, out + 8);
                                    }},
                      CacheRoleCase{"seek", kelv::audio::ThreadRole::audio,
                                    [](CachedAudioInputStream& cache) { cache.seek(frameCount); }},
                      CacheRoleCase{
                          "setDirection", kelv::audio::ThreadRole::audio,
                          [](CachedAudioInputStream& cache) { cache.setDirection(ReadDirection::Backward); }},
                      CacheRoleCase{"request", kelv::audio::ThreadRole::other,
                                    [](CachedAudioInputStream& cache) {
                                        cache.request(0, frameCount, 1, ReadDirection::Forward);
                                    }},
                      CacheRoleCase{"clearRequests", kelv::audio::ThreadRole::other,
                                    [](CachedAudioInputStream& cache) { cache.clearRequests(); }},
                      CacheRoleCase{"fetchNextBlock", kelv::audio::ThreadRole::other,
                                    [](CachedAudioInputStream& cache) {
                                        // A block is requested first so that the fetch has work to
                                        // do in the role under test.
                                        cache.request(0, frameCount, 1, ReadDirection::Forward);
                                        cache.fetchNextBlock();
                                    }}),
    [](const ::testing::TestParamInfo<CacheRoleCase>& param) { return std::string(param.param.name); });

}  // namespace

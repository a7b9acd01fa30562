// The block cache's bookkeeping against a plain model of it: one request value
// and one record flag per block, the eviction and the schedule recomputed in
// full at every rebuild, no shortcuts. The cache keeps its request map and
// schedule across restated requests and edits its containers in place; every
// such shortcut must leave exactly what the full computation gives: the same
// requests, the same block loaded by every fetch, the same blocks evicted.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "AudioThreadReads.h"
#include "MemorySource.h"
#include "audio_input/CachedAudioInputStream.h"

namespace {

using namespace morvane::test;
namespace icl = boost::icl;

// Every stream has this many blocks, the last one short.
constexpr std::uint64_t blockCount = 40;
// Frame count for a block size: 40 blocks with the last short by a third of a block. For example,
// 16 frames per block gives 640 − 5 = 635 frames, leaving 11 in block 39, and 12 gives 480 − 4 =
// 476, leaving 8.
std::uint64_t framesFor(std::uint64_t framesPerBlock) {
    return framesPerBlock * blockCount - framesPerBlock / 3;
}
// Marks "no block" in fetch results. Twin uses nothing − 1 for a cache fetch that recorded other
// than one block, a value the model never returns.
constexpr std::uint64_t nothing = ~0ull;

// Per block, the model holds the combined wanted value and a recorded flag. Requests and clears
// only set dirty_; the next fetch or mayComeFirst evicts and rebuilds the whole schedule.
class CacheModel {
public:
    explicit CacheModel(std::uint64_t blockFrames)
        : framesPerBlock_(blockFrames), frames_(framesFor(blockFrames)) {}

    void clearRequests() {
        wanted_.assign(blockCount, std::nullopt);
        dirty_ = true;
    }

    // Both ends are clamped to the last frame and mapped to blocks, so a call past the end still
    // covers the last block, and a call whose lastFrame is below firstFrame covers nothing. Per
    // block, a higher priority replaces the stored value, an equal one adds its direction and a
    // lower one is ignored.
    void request(std::uint64_t firstFrame, std::uint64_t lastFrame, std::uint32_t priority,
                 ReadDirection direction) {
        // Set before the early return, so a call that stores nothing still forces a rebuild, as it
        // does in the cache.
        dirty_ = true;
        const std::uint64_t first = std::min(firstFrame, frames_ - 1) / framesPerBlock_;
        const std::uint64_t last = std::min(lastFrame, frames_ - 1) / framesPerBlock_;
        BlockRequest value;
        value.priority = priority;
        value.directions.reset();
        value.directions.set(std::size_t(direction));
        // A value equal to a default-constructed BlockRequest is not stored, matching the cache,
        // which keeps no entry for it.
        if (value == BlockRequest{})
            return;
        for (std::uint64_t b = first; b <= last && first <= last; ++b) {
            auto& slot = wanted_[b];
            if (!slot || slot->priority < priority)
                slot = value;
            else if (slot->priority == priority)
                slot->directions |= value.directions;
        }
    }

    void setDirection(ReadDirection direction) { mode_ = direction; }

    // The block the next fetch loads, nothing when none is due.
    std::uint64_t fetch() {
        if (dirty_)
            rebuild();
        if (schedule_.empty())
            return nothing;
        ScheduleEntry& front = schedule_.front();
        std::uint64_t block;
        // A one-block entry is used up and removed. A longer entry gives up its first block when
        // consumed forward or its last when backward, shrinking in place.
        if (front.firstBlock == front.lastBlock) {
            block = front.firstBlock;
            schedule_.erase(schedule_.begin());
        } else if (front.direction == ReadDirection::Forward) {
            block = front.firstBlock++;
        } else {
            block = front.lastBlock--;
        }
        // Marking the block is all loading means to the model; a later rebuild evicts it if it is
        // no longer wanted.
        recorded_[block] = true;
        return block;
    }

    // Entries of equal priority consumed against the mode have no defined
    // order among themselves: when the cache took one of those, the model
    // takes the same one.
    bool mayComeFirst(std::uint64_t block) {
        if (dirty_)
            rebuild();
        if (schedule_.empty())
            return false;
        const ScheduleEntry front = schedule_.front();
        // Entries in the mode direction have a defined order, so there is nothing to reconcile.
        if (front.direction == mode_)
            return false;
        // Only the run of entries straight after the front with the same priority and direction is
        // tied with it. The block compared is the one an entry would give next: its first block
        // when forward, its last when backward.
        for (std::size_t i = 1; i < schedule_.size(); ++i) {
            const ScheduleEntry& e = schedule_[i];
            if (e.priority != front.priority || e.direction != front.direction)
                break;
            if ((e.direction == ReadDirection::Forward ? e.firstBlock : e.lastBlock) == block) {
                std::swap(schedule_[0], schedule_[i]);
                return true;
            }
        }
        return false;
    }

    // Adds each wanted block as its own one-block interval. The interval map joins neighbours of
    // equal value, so the result compares equal to the cache's map however the cache split its
    // segments.
    CachedAudioInputStream::RequestMap requests() const {
        CachedAudioInputStream::RequestMap map;
        for (std::uint64_t b = 0; b < blockCount; ++b)
            if (wanted_[b])
                map.add(std::make_pair(icl::discrete_interval<std::uint64_t>::closed(b, b), *wanted_[b]));
        return map;
    }

    CachedAudioInputStream::BlockSet recordedBlocks() const {
        CachedAudioInputStream::BlockSet set;
        for (std::uint64_t b = 0; b < blockCount; ++b)
            if (recorded_[b])
                set.add(b);
        return set;
    }

    std::vector<std::uint64_t> evicted;  // every block evicted, in order

private:
    // First evicts, in ascending block order, every recorded block no longer wanted, which fixes
    // their order in evicted. Then it recomputes the schedule from the wanted blocks that are not
    // recorded.
    void rebuild() {
        dirty_ = false;
        for (std::uint64_t b = 0; b < blockCount; ++b) {
            if (recorded_[b] && !wanted_[b]) {
                recorded_[b] = false;
                evicted.push_back(b);
            }
        }
        const ReadDirection other =
            mode_ == ReadDirection::Forward ? ReadDirection::Backward : ReadDirection::Forward;
        schedule_.clear();
        for (std::uint64_t b = 0; b < blockCount; ++b) {
            if (!wanted_[b] || recorded_[b])
                continue;
            // A pending run: requested, not recorded, one value throughout.
            std::uint64_t last = b;
            // A run ends at a block with another value, an unwanted block or a recorded one, so
            // recorded blocks inside a request split it into separate entries.
            while (last + 1 < blockCount && wanted_[last + 1] && *wanted_[last + 1] == *wanted_[b] &&
                   !recorded_[last + 1])
                ++last;
            ScheduleEntry entry;
            entry.firstBlock = b;
            entry.lastBlock = last;
            entry.priority = wanted_[b]->priority;
            // An entry runs in the mode direction when its value includes that direction, and
            // otherwise in the other direction, which it must then hold.
            entry.direction = wanted_[b]->directions.test(std::size_t(mode_)) ? mode_ : other;
            schedule_.push_back(entry);
            b = last;
        }
        const ReadDirection m = mode_;
        // Higher priority comes first; within a priority, mode-direction entries come before the
        // rest, forward by ascending start or backward by descending end. Entries against the mode
        // compare equal, so stable_sort leaves them in ascending block order and mayComeFirst
        // aligns them with the cache.
        std::stable_sort(
            schedule_.begin(), schedule_.end(), [m](const ScheduleEntry& a, const ScheduleEntry& b) {
                if (a.priority != b.priority)
                    return a.priority > b.priority;
                if (a.direction != b.direction)
                    return a.direction == m;
                if (a.direction != m)
                    return false;  // no defined order
                return m == ReadDirection::Forward ? a.firstBlock < b.firstBlock : a.lastBlock > b.lastBlock;
            });
    }

    std::uint64_t framesPerBlock_, frames_;
    // Per block, the combined request value, empty when the block is not requested.
    std::vector<std::optional<BlockRequest>> wanted_ = std::vector<std::optional<BlockRequest>>(blockCount);
    // Per block, whether a fetch loaded it with no rebuild evicting it since.
    std::vector<bool> recorded_ = std::vector<bool>(blockCount, false);
    // Pending runs in load order; fetch consumes the front entry.
    std::vector<ScheduleEntry> schedule_;
    ReadDirection mode_ = ReadDirection::Forward;
    // True when a request or clear has happened since the last rebuild.
    bool dirty_ = false;
};

struct Call {
    std::uint64_t first, last;
    std::uint32_t priority;
    ReadDirection direction;
};

// Prints each segment as [first,last] p<priority> followed by B and/or F, for failure messages.
std::string describe(const CachedAudioInputStream::RequestMap& map) {
    std::ostringstream os;
    for (const auto& s : map)
        os << "[" << icl::first(s.first) << "," << icl::last(s.first) << "] p" << s.second.priority
           << (s.second.directions.test(std::size_t(ReadDirection::Backward)) ? "B" : "")
           << (s.second.directions.test(std::size_t(ReadDirection::Forward)) ? "F" : "") << " ";
    return os.str();
}

// Drives a cache and the model with the same calls and compares what they
// hold after every fetch.
class Twin {
public:
    // The cache reads a mono 16-bit ramp with the same frame count as the model, so their blocks
    // line up one to one.
    explicit Twin(std::uint64_t framesPerBlock)
        : cache(MemorySource(mono16(framesFor(framesPerBlock)), rampBytes(framesFor(framesPerBlock))),
                framesPerBlock),
          model(framesPerBlock) {}

    void clearRequests() {
        cache.clearRequests();
        model.clearRequests();
    }
    void request(const Call& c) {
        cache.request(c.first, c.last, c.priority, c.direction);
        model.request(c.first, c.last, c.priority, c.direction);
    }
    void setDirection(ReadDirection d) {
        setDirectionAsAudioThread(cache, d);
        model.setDirection(d);
    }
    void expectSameRequests() {
        const auto expected = model.requests();
        EXPECT_TRUE(cache.requests() == expected)
            << "cache: " << describe(cache.requests()) << "\nmodel: " << describe(expected);
    }
    // Returns whether a block was loaded.
    bool fetch() {
        // The loaded block is found as the difference between the recorded sets before and after
        // the fetch.
        const auto before = cache.recordedBlocks();
        const bool fetched = cache.fetchNextBlock();
        auto added = cache.recordedBlocks();
        added -= before;
        std::uint64_t loaded = nothing;
        if (fetched) {
            EXPECT_EQ(icl::cardinality(added), 1u) << "a fetch records exactly one block";
            // Any count other than one gives nothing − 1, which the model never returns, so the
            // comparison below fails as well.
            loaded = icl::cardinality(added) == 1 ? icl::first(added) : nothing - 1;
            // When several entries against the mode are tied, this lets the model take the same
            // block the cache took before it makes its own fetch.
            model.mayComeFirst(loaded);
        }
        // When the cache fetched nothing, loaded stays nothing and the model must have nothing due
        // either.
        EXPECT_EQ(loaded, model.fetch());
        EXPECT_EQ(cache.recordedBlocks(), model.recordedBlocks());
        EXPECT_EQ(cache.residentBlocks(), icl::cardinality(model.recordedBlocks()))
            << "evicted blocks are freed, loaded ones are in their slots";
        expectSameRequests();
        return fetched;
    }

    CachedAudioInputStream cache;
    CacheModel model;
};

// How a pass changes the calls it re-states after clearing, in percent.
struct Scenario {
    const char* name;
    unsigned seed;
    std::uint64_t framesPerBlock;  // a power of two or not
    ReadDirection mode;            // at the start
    // Percent chances for each kind of pass, tested in this order against one draw of 0 to 99. The
    // shown scenarios each sum to 100.
    std::uint32_t same, prefix, extend, change, shiftWindow, accumulate, turn;
    bool noOpCalls;     // calls that add nothing, between the restated ones
    bool peekRequests;  // look at the requests before the fetch settles them
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
    *os << scenario.name;
}

class CachedAudioInputStreamModel : public ::testing::TestWithParam<Scenario> {};

TEST_P(CachedAudioInputStreamModel, LoadsRecordsAndEvictsAsTheFullComputation) {
    const Scenario& sc = GetParam();
    const std::uint64_t framesPerBlock = sc.framesPerBlock;
    const std::uint64_t frames = framesFor(framesPerBlock);
    std::mt19937 random(sc.seed);
    auto below = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
    auto randomCall = [&] {
        Call c;
        c.first = below(std::uint32_t(frames + 60));  // some past the end: clamped
        // One call in eight has lastFrame below firstFrame and requests nothing, except that a
        // first of 0 leaves the single frame 0. The other calls reach up to 12 blocks past first.
        c.last = below(8) == 0 ? c.first - std::min<std::uint64_t>(c.first, 1 + below(40))  // empty
                               : c.first + below(std::uint32_t(12 * framesPerBlock));
        c.priority = below(4);
        c.direction = below(2) ? ReadDirection::Forward : ReadDirection::Backward;
        return c;
    };
    // Calls that change no request: either a priority-0 forward call, which equals the default
    // value and is not stored, or a call whose end lies before its start. Both still mark the
    // schedule for rebuilding.
    auto noOp = [&] {
        return below(2) ? Call{below(std::uint32_t(frames)), below(std::uint32_t(frames)), 0,
                               ReadDirection::Forward}
                        : Call{40, 10, 3, ReadDirection::Backward};
    };

    Twin twin(framesPerBlock);
    twin.setDirection(sc.mode);
    // Starts with blocks 0 to 8 at priority 1, forward.
    std::vector<Call> calls = {{0, 8 * framesPerBlock, 1, ReadDirection::Forward}};
    for (const Call& c : calls)
        twin.request(c);  // the loading thread's first request
    // Stops at the first failing pass so that one divergence does not flood the log with follow-on
    // failures.
    for (int pass = 0; pass < 1500 && !HasFailure(); ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        std::uint32_t pick = below(100);
        bool clear = true;
        // Each branch subtracts the earlier percentages from pick, so a draw falls into exactly
        // one band; "same" restates the calls unchanged.
        if (pick < sc.same) {
        } else if ((pick -= sc.same) < sc.prefix) {
            if (!calls.empty())
                calls.pop_back();
        } else if ((pick -= sc.prefix) < sc.extend) {
            calls.push_back(randomCall());
        } else if ((pick -= sc.extend) < sc.change) {
            if (!calls.empty())
                calls[below(std::uint32_t(calls.size()))] = randomCall();
        } else if ((pick -= sc.change) < sc.shiftWindow) {
            // Moves every call one block on. Once the first call starts past the last frame, or no
            // call is left, the window starts again at block 0.
            for (Call& c : calls) {
                c.first += framesPerBlock;
                c.last += framesPerBlock;
            }
            if (calls.empty() || calls.front().first >= frames)
                calls = {{0, 8 * framesPerBlock, 1, ReadDirection::Forward}};
        } else if ((pick -= sc.shiftWindow) < sc.accumulate) {
            clear = false;  // added on top of what is there
            const Call c = randomCall();
            calls.push_back(c);
            twin.request(c);
        } else if ((pick -= sc.accumulate) < sc.turn) {
            // A direction change only; the calls are still cleared and restated below.
            twin.setDirection(below(2) ? ReadDirection::Forward : ReadDirection::Backward);
        }
        if (calls.size() > 100)
            calls.erase(calls.begin() + 1 + below(3), calls.end());  // start over small
        // Clearing and restating everything is the pattern the cache's kept map and schedule must
        // survive. No-op calls are slipped in before a restated call with one chance in three.
        if (clear) {
            twin.clearRequests();
            for (const Call& c : calls) {
                if (sc.noOpCalls && below(3) == 0)
                    twin.request(noOp());
                twin.request(c);
            }
        }
        // Looks at the requests while the rebuild is still pending, so the cache's map must
        // already be right before any fetch settles it.
        if (sc.peekRequests && below(4) == 0)
            twin.expectSameRequests();
        // One to three fetches per pass, stopping early once nothing is due.
        const int fetches = 1 + int(below(3));
        for (int f = 0; f < fetches && twin.fetch(); ++f) {
        }
    }
    EXPECT_FALSE(twin.model.evicted.empty()) << "the scenario never evicted: it tests too little";
}

const auto forward = ReadDirection::Forward;
const auto backward = ReadDirection::Backward;
const Scenario scenarios[] = {
    // name, seed, frames per block, mode,
    //   same, prefix, extend, change, shiftWindow, accumulate, turn, noOps, peek
    {"MovingWindowRestatedBeforeEveryFetch", 1, 16, forward, 60, 0, 0, 0, 40, 0, 0, false, false},
    {"RestatedSameFewerMoreOrChanged", 2, 16, forward, 40, 15, 15, 15, 10, 0, 5, false, false},
    {"NoOpCallsBetweenRestatedOnes", 3, 16, forward, 40, 15, 15, 15, 10, 0, 5, true, false},
    {"RequestsLookedAtBeforeTheFetch", 4, 16, forward, 40, 15, 15, 15, 10, 0, 5, true, true},
    {"AddedWithoutClearingPastTheLog", 5, 16, forward, 10, 2, 2, 2, 4, 75, 5, false, true},
    {"BackwardModeRestated", 6, 16, backward, 50, 10, 10, 10, 15, 0, 5, true, false},
    {"BlocksOfTwelveFrames", 7, 12, forward, 40, 10, 15, 15, 10, 5, 5, true, true},
};

INSTANTIATE_TEST_SUITE_P(Sequences, CachedAudioInputStreamModel, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

}  // namespace

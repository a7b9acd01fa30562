#include "audio_input/CachedAudioInputStream.h"

#include <algorithm>
#include <cstring>

#include "audio_input/BlockPool.h"
#include "audio_input/SampleCodecs.h"

namespace {

namespace icl = boost::icl;

// Memory kept for reuse after eviction, per cache.
constexpr std::uint64_t spareBytes = 2u << 20;

// Arrays moved between the spare list and the process-wide pool per lock.
constexpr std::size_t poolBatch = 32;

// Adds logged between two clears at most; beyond that the map is cleared and
// built the plain way.
constexpr std::size_t requestLogLimit = 64;

std::uint64_t widthOf(SampleFormatId id) {
    switch (id) {
        case SampleFormatId::Int8:
        case SampleFormatId::UInt8:
            return 1;
        case SampleFormatId::Int16BE:
        case SampleFormatId::Int16LE:
        case SampleFormatId::UInt16BE:
        case SampleFormatId::UInt16LE:
            return 2;
        case SampleFormatId::Int24BE:
        case SampleFormatId::Int24LE:
        case SampleFormatId::UInt24BE:
        case SampleFormatId::UInt24LE:
            return 3;
        case SampleFormatId::Float64BE:
        case SampleFormatId::Float64LE:
            return 8;
        case SampleFormatId::None:
            return 0;
        default:
            return 4;
    }
}

// The decode loop, instantiated per encoding so the per-sample decoder is
// inlined; it computes exactly what sampleDecoders[id] computes.
template <SampleFormatId Id>
void decodeRun(const std::uint8_t* in, std::uint64_t step, float* out, std::uint64_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (Id == SampleFormatId::Float32LE) {
        // Same bits as the decoder returns, without the per-sample assembly.
        if (step == sizeof(float)) {
            std::memcpy(out, in, count * sizeof(float));
            return;
        }
    }
#endif
    for (std::uint64_t i = 0; i < count; ++i, in += step)
        out[i] = sample_codecs::decode<Id>(in);
}

template <std::size_t... I>
constexpr auto makeRuns(std::index_sequence<I...>) {
    using Run = void (*)(const std::uint8_t*, std::uint64_t, float*, std::uint64_t);
    return std::array<Run, sampleFormatCount>{{&decodeRun<static_cast<SampleFormatId>(I)>...}};
}
constexpr auto decodeRuns = makeRuns(std::make_index_sequence<sampleFormatCount>{});

}  // namespace

void CachedAudioInputStream::init(std::uint64_t framesPerBlock) {
    const AudioStreamInfo& info = *this;
    bytesPerSample_ = info.format.bytesPerSample();
    if (info.bytesPerFrame() == 0 || framesPerBlock == 0)
        throw std::invalid_argument("The stream has no frames of a known size to cache.");
    if (widthOf(info.format.id) != bytesPerSample_)
        throw std::invalid_argument("The sample format does not match its bit depth.");
    streamBytes_ = info.numBytes();
    blockSize = info.bytesPerFrame() * framesPerBlock;
    framesPerBlockCount_ = framesPerBlock;
    if ((framesPerBlock & (framesPerBlock - 1)) == 0)
        while ((std::uint64_t(1) << framesPerBlockShift_) < framesPerBlock)
            ++framesPerBlockShift_;
    else
        framesPerBlockShift_ = noShift;
    blockTable = std::vector<std::atomic<std::uint8_t*>>((streamBytes_ + blockSize - 1) / blockSize);
    for (auto& slot : blockTable)
        slot.store(nullptr, std::memory_order_relaxed);
    contestedSlots_.assign(blockTable.size(), false);
    readPosition.store(0);
    spareLimit_ =
        std::min<std::uint64_t>(blockTable.size(), std::max<std::uint64_t>(1, spareBytes / blockSize));
    spareBlocks_.reserve(spareLimit_);
    requestLog_.reserve(requestLogLimit);
    requestSegments_.reserve(requestLogLimit);
}

std::uint8_t* CachedAudioInputStream::takeBlock() {
    if (spareBlocks_.empty()) {
        // Several at once, so that filling a new cache takes the pool's lock
        // once per batch instead of once per block.
        std::uint8_t* batch[poolBatch];
        const std::size_t n = BlockPool::instance().takeSome(
            blockSize, batch, std::size_t(std::min<std::uint64_t>(poolBatch, spareLimit_)));
        if (n == 0)
            return new std::uint8_t[blockSize];
        spareBlocks_.insert(spareBlocks_.end(), batch, batch + n);  // within the reserved capacity
    }
    std::uint8_t* block = spareBlocks_.back();
    spareBlocks_.pop_back();
    return block;
}

void CachedAudioInputStream::releaseBlock(std::uint8_t* block) {
    if (block == nullptr)
        return;
    if (spareBlocks_.size() < spareLimit_)
        spareBlocks_.push_back(block);  // within the reserved capacity: no allocation
    else
        BlockPool::instance().give(block, blockSize);
}

CachedAudioInputStream::~CachedAudioInputStream() {
    loadSchedule.clear();
    loadedBlocks.clear();
    strandedBlocks_.clear();
    requestMap.clear();
    // To the pool in batches, one lock each.
    BlockPool& pool = BlockPool::instance();
    std::uint8_t* batch[poolBatch];
    std::size_t n = 0;
    auto give = [&](std::uint8_t* block) {
        if (block == nullptr)
            return;
        batch[n++] = block;
        if (n == poolBatch) {
            pool.giveSome(batch, n, blockSize);
            n = 0;
        }
    };
    for (auto& slot : blockTable)
        give(slot.exchange(nullptr));
    for (std::uint8_t* block : spareBlocks_)
        give(block);
    pool.giveSome(batch, n, blockSize);
    // Destroying the stream buffer closes its copy of the source.
    streamBuffer.reset();
}

void CachedAudioInputStream::request(std::uint64_t firstFrame, std::uint64_t lastFrame,
                                     std::uint32_t priority, ReadDirection direction) {
    kelv::audio::assertNotAudioThread();
    const auto bit = static_cast<std::int32_t>(direction);
    if (bit != static_cast<std::int32_t>(ReadDirection::Backward) &&
        bit != static_cast<std::int32_t>(ReadDirection::Forward))
        throw std::out_of_range("invalid bitset<N> position");
    scheduleDirty = true;
    if (numFrames == 0)
        return;
    const std::uint64_t first = frameToBlock(std::min(firstFrame, numFrames - 1));
    const std::uint64_t last = frameToBlock(std::min(lastFrame, numFrames - 1));
    if (first > last)
        return;
    LoggedRequest added;
    added.first = first;
    added.last = last;
    added.value.priority = priority;
    added.value.directions.reset();
    added.value.directions.set(std::size_t(bit));
    // The absorbing map ignores a value equal to the default request.
    if (added.value == BlockRequest{})
        return;
    if (restating_) {
        if (restated_ < requestLog_.size() && requestLog_[restated_] == added) {
            ++restated_;  // the requests already hold this add
            return;
        }
        restating_ = false;
        if (restated_ < requestLog_.size())
            dropLoggedAfter(restated_);  // else this adds to the requests as they stand
    }
    ++requestsVersion_;
    if (!requestLogComplete_) {
        addToMap(added);
    } else if (requestLog_.size() < requestLogLimit) {
        LoggedRequest& logged = requestLog_.emplace_back();  // within the reserved capacity
        logged.first = added.first;
        logged.last = added.last;
        logged.value = added.value;
        requestMapStale_ = true;
    } else {
        // A caller that keeps adding without clearing: from here on the map
        // is kept up to date itself, and the next clearRequests() empties it.
        buildRequestMap();
        requestMapStale_ = true;  // until the add is complete: the log still holds
        addToMap(added);
        requestMapStale_ = false;
        requestLogComplete_ = false;
        requestLog_.clear();
    }
}

void CachedAudioInputStream::clearRequests() {
    kelv::audio::assertNotAudioThread();
    scheduleDirty = true;
    if (!requestLogComplete_) {
        requestMap.clear();
        requestLogComplete_ = true;
        requestMapStale_ = false;
        restating_ = false;
        ++requestsVersion_;
        return;
    }
    restating_ = true;
    restated_ = 0;
}

void CachedAudioInputStream::settleRequests() const {
    if (!restating_)
        return;
    restating_ = false;
    if (restated_ < requestLog_.size())
        dropLoggedAfter(restated_);  // fewer calls than before: the rest goes
}

void CachedAudioInputStream::dropLoggedAfter(std::size_t count) const {
    requestLog_.resize(count);
    requestMapStale_ = true;
    ++requestsVersion_;
}

void CachedAudioInputStream::buildRequestMap() const {
    if (!requestMapStale_)
        return;
    // Stays stale until complete, so that a throwing add is retried whole.
    requestMap.clear();
    for (const LoggedRequest& r : requestLog_)
        addToMap(r);
    requestMapStale_ = false;
}

void CachedAudioInputStream::addToMap(const LoggedRequest& r) const {
    requestMap.add(std::make_pair(icl::discrete_interval<std::uint64_t>::closed(r.first, r.last), r.value));
}

void CachedAudioInputStream::collectRequestSegments() {
    requestSegments_.clear();
    if (requestLogComplete_ && requestLog_.size() <= 1) {
        // One add to an empty map makes one segment of exactly that range and
        // value (it is never the default value), and none makes none.
        requestSegments_.assign(requestLog_.begin(), requestLog_.end());
        return;
    }
    buildRequestMap();
    for (const auto& segment : requestMap) {
        LoggedRequest& r = requestSegments_.emplace_back();
        r.first = icl::first(segment.first);
        r.last = icl::last(segment.first);
        r.value = segment.second;
    }
}

bool CachedAudioInputStream::isRequested(std::uint64_t block) const {
    const auto after = std::upper_bound(requestSegments_.begin(), requestSegments_.end(), block,
                                        [](std::uint64_t b, const LoggedRequest& r) { return b < r.first; });
    return after != requestSegments_.begin() && std::prev(after)->last >= block;
}

void CachedAudioInputStream::evictUnrequested() {
    // Blocks that the audio thread held at an earlier eviction and has put
    // back since: free those that are neither recorded nor wanted again.
    // Without this, every such race would keep a block until destruction.
    BlockSet retry;
    if (!strandedBlocks_.empty())
        retry.swap(strandedBlocks_);
    for (const auto& interval : retry) {
        for (std::uint64_t b = icl::first(interval); b <= icl::last(interval); ++b) {
            if (icl::contains(loadedBlocks, b))
                continue;  // recorded again: the normal eviction owns it
            if (isRequested(b)) {
                strandedBlocks_.add(b);  // a fetch will find and record it
                continue;
            }
            std::uint8_t* block = blockTable[b].exchange(nullptr);
            if (block == nullptr)
                strandedBlocks_.add(b);  // still in the audio thread's hands
            else
                subtractFilled(1);
            releaseBlock(block);
        }
    }

    // The recorded blocks outside every request, ascending; collected first
    // because freeing them changes loadedBlocks.
    evictRuns_.clear();
    auto appendRun = [this](std::uint64_t first, std::uint64_t last) {
        auto& run = evictRuns_.emplace_back();  // in place, as in schedulePendingRequests
        run.first = first;
        run.second = last;
    };
    auto segment = requestSegments_.begin();
    const auto segmentsEnd = requestSegments_.end();
    for (const auto& loaded : loadedBlocks) {
        std::uint64_t next = icl::first(loaded);
        const std::uint64_t last = icl::last(loaded);
        while (segment != segmentsEnd && segment->last < next)
            ++segment;
        bool covered = false;
        for (; segment != segmentsEnd && segment->first <= last; ++segment) {
            if (segment->first > next)
                appendRun(next, segment->first - 1);
            if (segment->last >= last) {
                covered = true;
                break;
            }
            next = segment->last + 1;
        }
        if (!covered)
            appendRun(next, last);
    }
    for (const auto& run : evictRuns_) {
        forgetLoaded(run.first, run.second);
        std::uint64_t freed = 0;
        for (std::uint64_t b = run.first; b <= run.second; ++b) {
            std::uint8_t* block = blockTable[b].exchange(nullptr);
            // Usually empty: only a load racing the audio thread adds to it.
            const bool reloadedTaken = !reloadedWhileHeld_.empty() && tookReloadedArray(b, block);
            if (block == nullptr) {
                strandedBlocks_.add(b);  // the audio thread holds it and will put it back
                contestedSlots_[b] = true;
            } else {
                ++freed;
                if (reloadedTaken)
                    strandedBlocks_.add(b);  // the earlier array is still out
            }
            releaseBlock(block);
        }
        subtractFilled(freed);
    }
}

bool CachedAudioInputStream::tookReloadedArray(std::uint64_t block, const std::uint8_t* taken) {
    const auto it = std::find_if(reloadedWhileHeld_.begin(), reloadedWhileHeld_.end(),
                                 [block](const auto& entry) { return entry.first == block; });
    if (it == reloadedWhileHeld_.end())
        return false;
    // An address compared only: the array may be freed by now, but then the
    // slot held the earlier one, which was alive alongside it.
    const bool same = it->second == reinterpret_cast<std::uintptr_t>(taken);
    reloadedWhileHeld_.erase(it);
    return same;
}

void CachedAudioInputStream::schedulePendingRequests(ReadDirection mode, ReadDirection other) {
    // Each requested segment minus the recorded blocks, ascending. The pieces
    // of one segment keep its value; pieces of different segments never
    // touch with equal values, since touching segments of the map differ.
    auto loaded = loadedBlocks.begin();
    for (const LoggedRequest& segment : requestSegments_) {
        std::uint64_t next = segment.first;
        const std::uint64_t last = segment.last;
        const std::uint32_t priority = segment.value.priority;
        const ReadDirection direction = segment.value.directions.test(std::size_t(mode)) ? mode : other;
        // Written field by field in place: a whole entry built on the stack
        // and copied in stalls on the store it was just built by.
        auto append = [&](std::uint64_t first, std::uint64_t lastBlock) {
            ScheduleEntry& entry = loadSchedule.emplace_back();
            entry.firstBlock = first;
            entry.lastBlock = lastBlock;
            entry.priority = priority;
            entry.direction = direction;
        };
        while (loaded != loadedBlocks.end() && icl::last(*loaded) < next)
            ++loaded;
        bool covered = false;
        for (; loaded != loadedBlocks.end() && icl::first(*loaded) <= last; ++loaded) {
            if (icl::first(*loaded) > next)
                append(next, icl::first(*loaded) - 1);
            if (icl::last(*loaded) >= last) {
                covered = true;
                break;
            }
            next = icl::last(*loaded) + 1;
        }
        if (!covered)
            append(next, last);
    }
}

void CachedAudioInputStream::rebuildSchedule() {
    if (!scheduleDirty)
        return;
    scheduleDirty = false;
    settleRequests();
    const auto mode = static_cast<ReadDirection>(directionMode.load(std::memory_order_relaxed));
    // The filling thread re-states the same requests before most fetches.
    // Then a rebuild would change nothing: every recorded block was requested
    // at the last rebuild or loaded from its schedule since, so nothing is
    // evicted, and the pending blocks are what is left of the schedule, in
    // the order a new sort would give (its front entry only shrank at the end
    // it is consumed from). Blocks stranded in the audio thread's hands still
    // need the full pass.
    if (scheduleValid_ && mode == scheduledMode_ && strandedBlocks_.empty() &&
        requestsVersion_ == scheduledVersion_)
        return;
    collectRequestSegments();
    evictUnrequested();
    scheduledVersion_ = requestsVersion_;
    scheduledMode_ = mode;
    scheduleValid_ = true;

    const ReadDirection other =
        mode == ReadDirection::Forward ? ReadDirection::Backward : ReadDirection::Forward;
    loadSchedule.clear();
    schedulePendingRequests(mode, other);
    if (mode == ReadDirection::Forward) {
        std::sort(loadSchedule.begin(), loadSchedule.end(),
                  [](const ScheduleEntry& a, const ScheduleEntry& b) {
                      if (a.priority != b.priority)
                          return a.priority > b.priority;
                      if (a.direction != b.direction)
                          return a.direction == ReadDirection::Forward;
                      return a.direction == ReadDirection::Forward && a.firstBlock < b.firstBlock;
                  });
    } else {
        std::sort(loadSchedule.begin(), loadSchedule.end(),
                  [](const ScheduleEntry& a, const ScheduleEntry& b) {
                      if (a.priority != b.priority)
                          return a.priority > b.priority;
                      if (a.direction != b.direction)
                          return a.direction == ReadDirection::Backward;
                      return a.direction == ReadDirection::Backward && a.lastBlock > b.lastBlock;
                  });
    }
}

bool CachedAudioInputStream::fetchNextBlock() {
    kelv::audio::assertNotAudioThread();
    rebuildSchedule();
    if (loadSchedule.empty())
        return false;
    ScheduleEntry& entry = loadSchedule.front();
    std::uint64_t block;
    if (entry.firstBlock == entry.lastBlock) {
        block = entry.firstBlock;
        loadSchedule.erase(loadSchedule.begin());
    } else if (entry.direction == ReadDirection::Forward) {
        block = entry.firstBlock++;
    } else {
        block = entry.lastBlock--;
    }
    if (blockTable[block].load() == nullptr) {
        // A block that fails to load has left the schedule without being
        // recorded: only a full rebuild schedules it again.
        const bool valid = scheduleValid_;
        scheduleValid_ = false;
        std::uint8_t* data = takeBlock();
        try {
            loadBlock(block, data);
        } catch (...) {
            releaseBlock(data);
            throw;
        }
        // Counted before it is published: the audio thread, holding an
        // earlier copy, may free this one as soon as it is in the slot, and
        // its count of freed copies must never pass ours.
        addFilled(1);
        if (!contestedSlots_[block]) {
            // No array of this block is out, so the audio thread cannot put
            // one back into the slot: publishing is a plain store.
            blockTable[block].store(data, std::memory_order_release);
        } else {
            // The audio thread may have put back a copy meanwhile: free it.
            std::uint8_t* const replaced = blockTable[block].exchange(data);
            if (replaced != nullptr)
                subtractFilled(1);
            else if (icl::contains(strandedBlocks_, block))
                reloadedWhileHeld_.emplace_back(block, reinterpret_cast<std::uintptr_t>(data));
            releaseBlock(replaced);
        }
        scheduleValid_ = valid;
    }
    recordLoaded(block);
    return true;
}

// Interval sets keep their intervals disjoint and apart, so an interval may
// grow or shrink in place as long as it neither reaches nor passes a
// neighbour; the tree order stays valid. This is how the set joins touching
// intervals itself, and it spares a node's allocation and free per block.
namespace {
using BlockInterval = icl::discrete_interval<std::uint64_t>;
void resizeInPlace(const BlockInterval& interval, std::uint64_t first, std::uint64_t last) {
    const_cast<BlockInterval&>(interval) = BlockInterval::closed(first, last);
}
}  // namespace

void CachedAudioInputStream::recordLoaded(std::uint64_t block) {
    // The first interval that does not end before the block.
    const auto next = loadedBlocks.lower_bound(BlockInterval::closed(block, block));
    if (next != loadedBlocks.end() && icl::first(*next) <= block)
        return;  // recorded already
    const bool joinsNext = next != loadedBlocks.end() && icl::first(*next) == block + 1;
    const bool joinsPrevious = next != loadedBlocks.begin() && icl::last(*std::prev(next)) + 1 == block;
    if (joinsPrevious && !joinsNext)
        resizeInPlace(*std::prev(next), icl::first(*std::prev(next)), block);
    else if (joinsNext && !joinsPrevious)
        resizeInPlace(*next, block, icl::last(*next));
    else
        loadedBlocks.add(block);  // a new run, or one that bridges two runs
}

void CachedAudioInputStream::forgetLoaded(std::uint64_t first, std::uint64_t last) {
    const auto run = BlockInterval::closed(first, last);
    const auto it = loadedBlocks.lower_bound(BlockInterval::closed(first, first));
    if (it == loadedBlocks.end() || !icl::contains(*it, run)) {
        loadedBlocks.erase(run);
        return;
    }
    const std::uint64_t low = icl::first(*it), high = icl::last(*it);
    if (low == first && high == last)
        loadedBlocks.erase(it);
    else if (low == first)
        resizeInPlace(*it, last + 1, high);
    else if (high == last)
        resizeInPlace(*it, low, first - 1);
    else
        loadedBlocks.erase(run);  // splits the interval in two
}

void CachedAudioInputStream::loadBlock(std::uint64_t block, std::uint8_t* data) {
    const std::uint64_t offset = blockToByte(block);
    std::streamsize got = 0;
    bool positioned = offset == streamBufferOffset_;
    streamBufferOffset_ = unknownOffset;  // until this read is known to be complete
    if (!positioned) {
        const auto reached =
            streamBuffer->pubseekpos(std::streampos(std::streamoff(offset)), std::ios_base::in);
        positioned = reached != std::streampos(-1) && std::uint64_t(std::streamoff(reached)) == offset;
    }
    if (positioned)
        got = std::max<std::streamsize>(
            0, streamBuffer->sgetn(reinterpret_cast<char*>(data), std::streamsize(blockSize)));
    // Bytes the source did not deliver must not reach the decoders as garbage.
    if (std::uint64_t(got) < blockSize)
        std::memset(data + got, 0, blockSize - std::uint64_t(got));
    else
        streamBufferOffset_ = offset + blockSize;
}

std::uint64_t CachedAudioInputStream::residentBlocks() const {
    // A copy is counted as filled before the audio thread can see it, so its
    // count of freed copies, read first, never exceeds the filled count read
    // after it. Read again until it held still, so that the difference is
    // taken against one value of it.
    for (;;) {
        const std::uint64_t freed = copiesFreedCount_.load(std::memory_order_acquire);
        const std::uint64_t filled = filledCount_.load(std::memory_order_acquire);
        if (copiesFreedCount_.load(std::memory_order_acquire) == freed)
            return filled - freed;
    }
}

void CachedAudioInputStream::seek(std::uint64_t frame) {
    kelv::audio::assertAudioThread();
    readPosition.store(std::min(frame, numFrames) * AudioStreamInfo::bytesPerFrame());
}

float* CachedAudioInputStream::read(float* begin, float* end) {
    kelv::audio::assertAudioThread();
    const auto run = decodeRuns[std::size_t(format.id)];
    float* out = begin;
    while (out < end) {
        const std::uint64_t position = readPosition.load();
        if (position >= streamBytes_)
            break;
        const std::uint64_t block = byteToBlock(position);
        std::uint8_t* data = blockTable[block].exchange(nullptr);
        if (data == nullptr)
            break;
        const std::uint64_t offset = position - blockToByte(block);
        const std::uint64_t bytes = std::min(blockSize - offset, streamBytes_ - position);
        const std::uint64_t count =
            std::min<std::uint64_t>(bytes / bytesPerSample_, std::uint64_t(end - out));
        run(data + offset, bytesPerSample_, out, count);
        out += count;
        // Normally null comes back; a fresh copy loaded meanwhile is ours to free.
        // AUDIO-THREAD-HEAP: such a copy exists only when the filling thread
        // evicted this block and loaded it again while this thread held it
        // (requests that dropped the block and wanted it back during this
        // very read); the free is rare and never happens in steady playback.
        if (std::uint8_t* const copy = blockTable[block].exchange(data)) {
            copiesFreedCount_.store(copiesFreedCount_.load(std::memory_order_relaxed) + 1,
                                    std::memory_order_release);
            delete[] copy;
        }
        readPosition.store(position + count * bytesPerSample_);
        if (count == 0)
            break;
    }
    return out;
}

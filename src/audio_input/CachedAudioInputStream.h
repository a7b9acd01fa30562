#pragma once
// Block cache over one opened audio file. The sample data is cut into blocks
// of `framesPerBlock` frames of raw file bytes. A filling thread states which
// frame ranges it wants (with a priority and a direction) and loads one block
// per fetchNextBlock(); blocks no request covers any more are freed at the
// next schedule rebuild. The audio thread positions the stream and decodes
// loaded blocks to interleaved float.
//
// Threads:
//  - loading thread: construction, an optional first request(), destruction
//    (after the filling thread has been joined);
//  - filling thread: request, clearRequests, fetchNextBlock; it alone touches
//    the file;
//  - audio thread: setDirection, seek, read. These never lock, never do I/O
//    and normally never allocate or free.
// Debug builds check the last two roles (ThreadRole.h): the audio thread's
// functions run in the audio role, the filling thread's never do.
// The only memory both threads change are the block slots (the counts of
// residentBlocks() have one writer each). The audio thread takes a block out
// of its slot and puts it back by atomic exchange, and so does the filling
// thread wherever the audio thread may take or put back at the same time: a
// block has exactly one owner at any time, either its slot or the thread that
// took it out. Only into a slot that no array of its block can come back to
// does the filling thread publish a loaded block by a plain release store.
#include <atomic>
#include <bitset>
#include <boost/icl/interval_map.hpp>
#include <boost/icl/interval_set.hpp>
#include <boost/iostreams/stream_buffer.hpp>
#include <boost/noncopyable.hpp>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <utility>
#include <vector>

#include "audio_input/AudioStreamInfo.h"
#include "audio_input/ReadDirection.h"
#include "audio_input/SourceStreamBuffer.h"
#include "audio_input/ThreadRole.h"

// What is wanted of a range of blocks. Higher priority is more urgent.
struct BlockRequest {
    std::uint32_t priority = 0;
    std::bitset<2> directions{1u << static_cast<int>(ReadDirection::Forward)};

    bool operator==(const BlockRequest& o) const {
        return priority == o.priority && directions == o.directions;
    }
    bool operator!=(const BlockRequest& o) const { return !(*this == o); }
};

// How a new request combines with an existing one where they overlap: the
// higher priority wins with its directions; equal priorities join their
// direction sets.
template <class Request>
struct CombineBlockRequests : boost::icl::identity_based_inplace_combine<Request> {
    void operator()(Request& existing, const Request& added) const {
        if (existing.priority < added.priority)
            existing = added;
        else if (existing.priority == added.priority)
            existing.directions |= added.directions;
    }
};

// A range of requested blocks still to load, consumed from the end that
// `direction` names.
struct ScheduleEntry {
    std::uint64_t firstBlock = 0;
    std::uint64_t lastBlock = 0;
    std::uint32_t priority = 0;
    ReadDirection direction = ReadDirection::Forward;
};

class CachedAudioInputStream : private AudioStreamInfo, private boost::noncopyable {
public:
    using RequestMap = boost::icl::interval_map<std::uint64_t, BlockRequest, boost::icl::partial_absorber,
                                                std::less, CombineBlockRequests>;
    using BlockSet = boost::icl::interval_set<std::uint64_t>;

    // Loading thread. Takes its own copy of `source` (which shares the open
    // file with the original) inside a seekable input stream buffer. The
    // source must describe a stream with a frame size above 0 and a format
    // whose byte width matches its id (std::invalid_argument otherwise).
    template <class Source>
    CachedAudioInputStream(const Source& source, std::uint64_t framesPerBlock);
    // Loading thread, after the filling thread has ended: frees every block
    // and closes the cache's copy of the source.
    virtual ~CachedAudioInputStream();

    using AudioStreamInfo::numChannels;
    using AudioStreamInfo::numFrames;
    using AudioStreamInfo::sampleRate;
    const AudioStreamInfo& streamInfo() const { return *this; }

    // --- filling thread (or the loading thread before the filling thread starts)
    // Wants frames [firstFrame, lastFrame] cached. Throws std::out_of_range
    // ("invalid bitset<N> position") for a direction that is neither
    // Backward nor Forward, changing nothing.
    void request(std::uint64_t firstFrame, std::uint64_t lastFrame, std::uint32_t priority,
                 ReadDirection direction);
    // Forgets every request; the blocks go at the next schedule rebuild.
    void clearRequests();
    // Loads at most one block, most urgent first; false when nothing is due.
    // Exceptions from the source and std::bad_alloc pass through.
    bool fetchNextBlock();

    // --- audio thread
    // Orders the schedule from the next rebuild on.
    void setDirection(ReadDirection direction) {
        kelv::audio::assertAudioThread();
        directionMode.store(static_cast<std::int32_t>(direction), std::memory_order_relaxed);
    }
    // Moves the read position to `frame`, at most to the end of the stream.
    void seek(std::uint64_t frame);
    // Decodes successive samples into [begin, end) and returns the pointer past
    // the last one written; stops early at the end of the stream or at a block
    // that is not loaded (the caller fills the rest).
    float* read(float* begin, float* end);

    // --- inspection for the filling thread and tests
    std::uint64_t blockSizeBytes() const { return blockSize; }
    std::uint64_t blockCount() const { return blockTable.size(); }
    const RequestMap& requests() const {
        settleRequests();
        buildRequestMap();
        return requestMap;
    }
    const BlockSet& recordedBlocks() const { return loadedBlocks; }
    // Block arrays the cache holds now, in their slots or for a moment in the
    // audio thread's hands; spare arrays kept for reuse are not counted. Any
    // thread: counts kept as the blocks are loaded and freed, not a scan of
    // the slots, so that a window moving while it is read is not counted
    // twice.
    std::uint64_t residentBlocks() const;
    std::uint64_t readPositionBytes() const { return readPosition.load(); }
    // Evicted block arrays kept for reuse, at most spareBlockLimit().
    std::uint64_t spareBlockCount() const { return spareBlocks_.size(); }
    std::uint64_t spareBlockLimit() const { return spareLimit_; }

private:
    // One add to requestMap, in blocks, as request() makes it; also one
    // segment of the map (a closed block range and its value).
    struct LoggedRequest {
        std::uint64_t first = 0, last = 0;
        BlockRequest value;
        bool operator==(const LoggedRequest& o) const {
            return first == o.first && last == o.last && value == o.value;
        }
    };

    void init(std::uint64_t framesPerBlock);
    // Filling thread, the request state (see requestLog_). Const so that
    // requests() can settle it; they change only its mutable members.
    // Ends a restatement: the calls since clearRequests() are the requests.
    void settleRequests() const;
    // Keeps the first `count` logged adds only.
    void dropLoggedAfter(std::size_t count) const;
    // Makes requestMap hold the logged adds, when it does not yet.
    void buildRequestMap() const;
    void addToMap(const LoggedRequest& r) const;
    // Fills requestSegments_ with the segments of the requests, ascending.
    void collectRequestSegments();
    // Whether requestSegments_ cover `block`.
    bool isRequested(std::uint64_t block) const;
    void rebuildSchedule();
    void evictUnrequested();
    // Filling thread: whether `taken`, just evicted from the slot of
    // `block`, is the array loaded while the audio thread held an earlier
    // one (see reloadedWhileHeld_); forgets the block's entry.
    bool tookReloadedArray(std::uint64_t block, const std::uint8_t* taken);
    // Appends to loadSchedule one entry per run of requested blocks that are
    // not recorded as loaded (the pending requests), in ascending order, each
    // consumed in `mode` when its directions hold it, else in `other`.
    void schedulePendingRequests(ReadDirection mode, ReadDirection other);
    // Filling thread: loadedBlocks.add(block) and loadedBlocks.erase([first,
    // last]) for a run inside one recorded interval, changing the interval's
    // node in place where the set's shape allows.
    void recordLoaded(std::uint64_t block);
    void forgetLoaded(std::uint64_t first, std::uint64_t last);
    std::uint64_t blockToByte(std::uint64_t block) const { return block * blockSize; }
    std::uint64_t byteToBlock(std::uint64_t byte) const { return byte / blockSize; }
    // The block of a frame: the same as byteToBlock of the frame's first byte
    // (a block holds whole frames), by a shift for the usual power of two.
    std::uint64_t frameToBlock(std::uint64_t frame) const {
        return framesPerBlockShift_ != noShift ? frame >> framesPerBlockShift_ : frame / framesPerBlockCount_;
    }
    // Filling thread: reads block `block` into `data`; what the source does not
    // deliver (short file, refused seek) is zero.
    void loadBlock(std::uint64_t block, std::uint8_t* data);
    // Filling thread: block arrays come from and go back to a small spare
    // list, so that the steady turnover of a moving window neither calls the
    // allocator for every block nor makes it hand pages back and forth with
    // the system; what the list cannot hold goes to the process-wide
    // BlockPool, which also receives every array when the cache is destroyed.
    // Never on the audio thread.
    std::uint8_t* takeBlock();
    void releaseBlock(std::uint8_t* block);

    std::unique_ptr<std::streambuf> streamBuffer;
    std::uint64_t blockSize = 0;
    std::uint64_t framesPerBlockCount_ = 1;
    static constexpr unsigned noShift = ~0u;
    unsigned framesPerBlockShift_ = 0;  // log2 of framesPerBlockCount_, or noShift
    std::vector<std::atomic<std::uint8_t*>> blockTable;
    // Arrays in the slots or held by the audio thread (see residentBlocks):
    // filledCount_ - copiesFreedCount_. Each count has one writer, which
    // advances it by a plain load and store, so that neither thread pays a
    // locked instruction per block for it. filledCount_: filling thread, up
    // before a loaded array is published, down once an evicted one is taken
    // back. copiesFreedCount_: audio thread, up for every copy it frees that a
    // load put in place of the array it held.
    std::atomic<std::uint64_t> filledCount_{0};
    std::atomic<std::uint64_t> copiesFreedCount_{0};
    // Filling thread.
    void addFilled(std::uint64_t n) {
        filledCount_.store(filledCount_.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }
    void subtractFilled(std::uint64_t n) {
        filledCount_.store(filledCount_.load(std::memory_order_relaxed) - n, std::memory_order_release);
    }
    std::atomic<std::uint64_t> readPosition{0};
    std::atomic<std::int32_t> directionMode{static_cast<std::int32_t>(ReadDirection::Forward)};
    bool scheduleDirty = false;
    // The requests are kept as a log of the adds made since they were last
    // empty (filling thread only); requestMap is built from it when it is
    // looked at, or when the adds must be combined. The prefetch thread
    // clears and re-states the same requests before nearly every fetch:
    // clearRequests() only starts comparing the calls that follow with the
    // log. While they match, the requests stand; at the first call that
    // differs, or when fewer calls came (settleRequests), the log keeps the
    // calls made since the clear. The same adds in the same order make the
    // same map, so every observer sees what clearing and adding would have
    // made. A single add, the usual window, is one segment and needs no map.
    mutable RequestMap requestMap;  // valid unless requestMapStale_
    mutable bool requestMapStale_ = false;
    mutable std::vector<LoggedRequest> requestLog_;  // adds that change nothing are left out
    // False once a long series of adds without a clear overflowed the log;
    // requestMap alone holds the requests until the next clear.
    mutable bool requestLogComplete_ = true;
    mutable bool restating_ = false;    // a clearRequests() is not settled yet
    mutable std::size_t restated_ = 0;  // calls since then that matched the log
    // Counts the changes of the requests, so that a rebuild knows whether
    // they differ from those the schedule was built from.
    mutable std::uint64_t requestsVersion_ = 0;
    // The segments of the requests at the last full rebuild, as a flat list
    // for the eviction and schedule walks; capacity kept.
    std::vector<LoggedRequest> requestSegments_;
    BlockSet loadedBlocks;
    std::vector<ScheduleEntry> loadSchedule;
    // The requests (by version) and the mode loadSchedule was last built from.
    std::uint64_t scheduledVersion_ = 0;
    ReadDirection scheduledMode_ = ReadDirection::Forward;
    bool scheduleValid_ = false;
    // Evicted blocks whose slot was empty because the audio thread held them;
    // freed at a later rebuild once back in their slot (filling thread).
    BlockSet strandedBlocks_;
    // Filling thread: per block, whether the audio thread may hold, or put
    // back into the slot, an array the filling thread does not account for;
    // set for good when an eviction found the slot empty. For any other block
    // that is not recorded, no array is out at all: the slot is empty and
    // stays so until the filling thread fills it, which then needs no
    // exchange.
    std::vector<bool> contestedSlots_;
    // Filling thread: stranded blocks loaded again while the audio thread
    // still held their earlier array, each with the address of the array
    // loaded. The audio thread frees whichever array it finds in the slot
    // when it puts its own back, so an eviction that takes the loaded array
    // from the slot leaves the earlier one out, and the block stays stranded.
    std::vector<std::pair<std::uint64_t, std::uintptr_t>> reloadedWhileHeld_;
    // Scratch list of the closed block runs an eviction frees; its capacity
    // is kept so that rebuilding does not allocate once warmed up.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> evictRuns_;
    std::vector<std::uint8_t*> spareBlocks_;  // capacity reserved up front
    std::uint64_t spareLimit_ = 0;

    std::uint64_t streamBytes_ = 0;
    std::uint64_t bytesPerSample_ = 0;
    // Byte offset at which the stream buffer stands after the last full block
    // read, so that sequential fetches skip a seek that would drop its buffer.
    static constexpr std::uint64_t unknownOffset = ~std::uint64_t(0);
    std::uint64_t streamBufferOffset_ = unknownOffset;
};

template <class Source>
CachedAudioInputStream::CachedAudioInputStream(const Source& source, std::uint64_t framesPerBlock)
    : AudioStreamInfo(source.streamInfo()) {
    init(framesPerBlock);
    streamBuffer = std::make_unique<SourceStreamBuffer<Source>>(source);
}

#pragma once
// The engine node that plays one audio file: a source with no input and one
// output port, into which process() writes one block of interleaved stereo
// float per call.
//
// Everything that belongs to the opened file (its block cache, the prefetch
// thread that keeps the cache filled, the play head, the playing flags and the
// 100 ms fade) lives in a TrackPlayer::Impl. Loading builds a new Impl and puts
// it in place of the old one; unloading removes it. A WaitFreeReadGuard keeps
// the audio thread from ever waiting for that replacement: the audio thread
// only tries to enter and renders silence (or drops the command) when a swap
// is under way. The swap itself is a pointer exchange; building the new Impl,
// the old one's fade-out and its destruction all happen outside the guard, so
// a playing file fades out audibly instead of being cut.
//
// Positions count frames at the file's own rate; times crossing the interface
// are seconds in single-precision float. Files of any channel count play as
// stereo: mono on both channels, more than two channels by their first two.
//
// Threads (see each operation):
//  - GUI thread: construction, load, unload, path, isLoaded, duration,
//    sampleRate, waitUntilPrefetched, cachedBlocks, destruction;
//  - audio thread: process, and play/stop/seek from the transport's closures;
//  - either: position, isPlaying (they only try the guard).
// One prefetch thread per Impl with a stream reads the file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/AudioNode.h"
#include "engine/WaitFreeReadGuard.h"

namespace kelv::audio {

class TrackPlayer : public AudioNode {
public:
    class Impl;

    // Frames kept cached ahead of the play head, and at a pending seek target.
    static constexpr std::int64_t aheadWindowFrames = 0x80000;
    static constexpr std::int64_t seekWindowFrames = 0x10000;
    // Priorities of the two windows: the seek target's is served first.
    static constexpr std::uint32_t aheadPriority = 1;
    static constexpr std::uint32_t seekPriority = 2;
    // Pause of the prefetch thread when nothing requested is missing.
    static constexpr std::chrono::milliseconds prefetchIdleSleep{10};
    // Length of the fades (converted to frames at the file's rate).
    static constexpr float fadeSeconds = 0.1f;
    // Longest wait for a playing file's fade-out when it is replaced or removed.
    static constexpr std::chrono::milliseconds fadeOutWait{100};

    // GUI thread: a node with 0 inputs and 1 output, nothing loaded.
    TrackPlayer();
    // GUI thread, once no graph renders the player any more.
    ~TrackPlayer() override;

    // GUI thread. Opens `path` (UTF-8; the reader is chosen by extension) and
    // puts it in place of the current file, idle at position 0. A playing file
    // first fades out while the audio thread keeps rendering it (at most
    // fadeOutWait). Throws what opening throws (std::runtime_error from the
    // readers, std::system_error when the prefetch thread cannot start,
    // std::bad_alloc); then nothing has changed and the old file plays on.
    // A path whose extension no reader knows loads as a file of rate 0 and
    // 0 frames that renders silence.
    void load(const std::string& path);
    // GUI thread. Removes the file (fading it out first when it plays) and
    // empties the path.
    void unload();

    // GUI thread: the path last loaded, byte for byte; empty when unloaded.
    std::string path() const { return filePath; }
    // GUI thread: a file is loaded.
    bool isLoaded() const { return impl != nullptr; }
    // GUI thread: length in seconds; 0 when unloaded or when the rate is 0.
    float duration() const;
    // GUI thread: the file's rate in Hz; 0 when unloaded.
    std::uint64_t sampleRate() const;

    // Any thread: play head in seconds; 0 when unloaded, when the rate is 0 or
    // while a swap holds the guard.
    float position() const;
    // Any thread: the file is rendering (fading in, playing or fading out);
    // false when unloaded or while a swap holds the guard.
    bool isPlaying() const;

    // Audio thread (transport closures). Dropped while a swap holds the guard.
    // play: starts with a 100 ms fade-in unless already playing or fading out.
    void play();
    // stop: fades out over 100 ms, after which the player stops.
    void stop();
    // seek: asks for playback at `seconds`; the play head jumps there on the
    // first block the cache can deliver whole. Not a number is ignored; times
    // beyond the 32-bit frame range saturate.
    void seek(float seconds);

    // Audio thread: fills output port 0 with the next `frames` frames. Never
    // allocates, waits or touches the file.
    void process(std::size_t frames) override;

    // GUI thread, for tests and measurements: waits until the prefetch thread
    // has completed a pass that started after this call and found every
    // requested block loaded. True at once without a stream; false on timeout.
    bool waitUntilPrefetched(std::chrono::milliseconds timeout) const;
    // GUI thread: blocks of the file held in memory now (0 without a stream).
    std::uint64_t cachedBlocks() const;
    // GUI thread: bytes per cache block (0 without a stream).
    std::uint64_t cacheBlockBytes() const;

private:
    // Exchanges the current Impl for `next` (possibly null) after fading the
    // current one out; returns the old one for destruction outside the guard.
    std::unique_ptr<Impl> swapImpl(std::unique_ptr<Impl> next);

    std::string filePath;              // GUI thread only
    mutable WaitFreeReadGuard guard_;  // writer: GUI swap; readers: audio thread and queries
    std::unique_ptr<Impl> impl;        // replaced only by the GUI thread, under `guard_`
};

}  // namespace kelv::audio

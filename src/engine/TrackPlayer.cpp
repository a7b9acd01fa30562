#include "engine/TrackPlayer.h"
#include "audio_input/ThreadRole.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "audio_input/AudioFileFactory.h"
#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/Mp4Codec.h"
#include "engine/CosineRamp.h"

namespace kelv::audio {

namespace {

std::unique_ptr<CachedAudioInputStream> openStream(AudioFileType type, const std::string& path) {
    switch (type) {
        case AudioFileType::Aiff:
            return openAiffStream(path);
        case AudioFileType::Wav:
            return openWavStream(path);
        case AudioFileType::Mp4:
            return openMp4Stream(path, 0, Mp4Codec::Alac);
    }
    return nullptr;
}

// `pos` + `frames`, held within the signed 32-bit play-head range.
std::int32_t advanced(std::int32_t pos, std::size_t frames) {
    const std::int64_t sum =
        static_cast<std::int64_t>(pos) + static_cast<std::int64_t>(std::min<std::size_t>(frames, 0x7FFFFFFF));
    return static_cast<std::int32_t>(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Playback state of one opened file. Built and destroyed on the GUI thread;
// rendered, started, stopped and seeked on the audio thread; its cache filled
// by its own prefetch thread.
class TrackPlayer::Impl {
public:
    explicit Impl(const std::string& path);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // GUI thread: fades the file out for good; play() no longer restarts it.
    void retire() { retiring.store(true); }
    // GUI thread: waits while the audio thread still renders the file, at most
    // `limit`. Returns at once when it does not play.
    void waitWhilePlaying(std::chrono::milliseconds limit) const;
    bool waitUntilPrefetched(std::chrono::milliseconds timeout) const;

    // Audio thread.
    void play();
    void stop();
    void seek(float seconds);
    void process(std::size_t frames, float* block);

    float position() const {
        const std::uint64_t rate = sampleRate.load();
        return rate == 0 ? 0.0f : static_cast<float>(readPos.load()) / static_cast<float>(rate);
    }
    float duration() const {
        const std::uint64_t rate = sampleRate.load();
        return rate == 0 ? 0.0f : static_cast<float>(numFrames.load()) / static_cast<float>(rate);
    }

    std::atomic<bool> playing{false};           // renders the file
    std::atomic<bool> stopping{false};          // a fade-out toward silence was asked for
    std::atomic<bool> running{false};           // the prefetch loop goes on
    std::atomic<bool> retiring{false};          // being replaced or removed: fade out, ignore play
    std::atomic<std::int32_t> readPos{0};       // play head: file frame of the next block
    std::atomic<std::int32_t> requestedPos{0};  // where playback is asked to be
    std::atomic<std::uint64_t> numFrames{0};
    std::atomic<std::uint64_t> sampleRate{0};
    std::atomic<float> fadeTarget{0.0f};             // 1 after play, 0 after stop
    std::atomic<std::uint64_t> idlePasses{0};        // prefetch passes that found nothing missing
    std::unique_ptr<CachedAudioInputStream> stream;  // null for an unknown file type
    std::thread prefetchThread;

private:
    void run();
    void requestWindow(std::int64_t first, std::int64_t frames, std::uint32_t priority);
    bool read(std::int64_t frame, std::size_t frames, float* block);
    void applyFade(std::size_t frames, float* block);

    // Set by the constructor, read-only afterwards.
    std::uint64_t channels_ = 0;
    // Audio thread only: the fade, and room to pick two channels out of wider frames.
    CosineRamp fade;
    std::vector<float> wideFrames_;
    static constexpr std::size_t wideChunkFrames = 1024;
};

TrackPlayer::Impl::Impl(const std::string& path) {
    fade.setLength(1);
    const std::optional<AudioFileType> type = fileTypeFromPath(path);
    if (!type)
        return;  // unknown type: loaded, rate 0, no stream, no prefetch thread
    stream = openStream(*type, path);
    numFrames.store(stream->numFrames);
    sampleRate.store(stream->sampleRate);
    channels_ = stream->numChannels;
    if (channels_ > 2)
        wideFrames_.assign(channels_ * wideChunkFrames, 0.0f);
    const float fadeFrames = fadeSeconds * static_cast<float>(stream->sampleRate);
    fade.setLength(static_cast<std::uint64_t>(std::lround(fadeFrames)));
    stream->request(0, aheadWindowFrames, aheadPriority, ReadDirection::Forward);
    running.store(true);
    prefetchThread = std::thread([this] { run(); });
}

TrackPlayer::Impl::~Impl() {
    retire();
    waitWhilePlaying(fadeOutWait);
    playing.store(false);
    running.store(false);
    if (prefetchThread.joinable())
        prefetchThread.join();
    stream.reset();
}

void TrackPlayer::Impl::waitWhilePlaying(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (playing.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool TrackPlayer::Impl::waitUntilPrefetched(std::chrono::milliseconds timeout) const {
    if (!stream)
        return true;
    // A pass that ends idle after two more idle ends started after this call.
    const std::uint64_t goal = idlePasses.load() + 2;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (idlePasses.load() < goal) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Prefetch thread: renew the two windows, load one block, rest when idle.
void TrackPlayer::Impl::run() {
    while (running.load()) {
        bool fetched = false;
        try {
            stream->clearRequests();
            const std::int64_t head = readPos.load();
            const std::int64_t target = requestedPos.load();
            if (head != target)
                requestWindow(target, seekWindowFrames, seekPriority);
            requestWindow(head, aheadWindowFrames, aheadPriority);
            fetched = stream->fetchNextBlock();
        } catch (const std::exception&) {
            // Out of memory or a failing file: the play head meets silence;
            // try again after the pause rather than ending the program.
            fetched = false;
        }
        if (!fetched) {
            idlePasses.fetch_add(1);
            std::this_thread::sleep_for(prefetchIdleSleep);
        }
    }
}

void TrackPlayer::Impl::requestWindow(std::int64_t first, std::int64_t frames, std::uint32_t priority) {
    const std::int64_t last = first + frames;
    if (last < 0)
        return;  // the whole window lies before the file
    stream->request(static_cast<std::uint64_t>(std::max<std::int64_t>(first, 0)),
                    static_cast<std::uint64_t>(last), priority, ReadDirection::Forward);
}

void TrackPlayer::Impl::play() {
    if (playing.load() || retiring.load())
        return;
    fadeTarget.store(1.0f);
    stopping.store(false);
    playing.store(true);
}

void TrackPlayer::Impl::stop() {
    if (!playing.load() || stopping.load())
        return;
    fadeTarget.store(0.0f);
    stopping.store(true);
}

void TrackPlayer::Impl::seek(float seconds) {
    const float frames = static_cast<float>(sampleRate.load()) * seconds;
    if (std::isnan(frames))
        return;
    std::int32_t pos;
    if (!(frames < 2147483648.0f))
        pos = std::numeric_limits<std::int32_t>::max();
    else if (!(frames >= -2147483648.0f))
        pos = std::numeric_limits<std::int32_t>::min();
    else
        pos = static_cast<std::int32_t>(std::lround(frames));
    requestedPos.store(pos);
}

void TrackPlayer::Impl::process(std::size_t frames, float* block) {
    if (!playing.load()) {
        std::fill(block, block + 2 * frames, 0.0f);
        return;
    }
    const std::int64_t target = requestedPos.load();
    if (target >= 0 && static_cast<std::uint64_t>(target) < numFrames.load()) {
        if (read(target, frames, block)) {
            readPos.store(static_cast<std::int32_t>(target));  // a pending seek is taken over
        } else {
            // The target is not cached yet: play on from the old place.
            const std::int64_t head = readPos.load();
            if (head != target)
                read(head, frames, block);
        }
    } else {
        std::fill(block, block + 2 * frames, 0.0f);
        readPos.store(static_cast<std::int32_t>(target));
    }
    // Time advances by the block whether or not data were there.
    readPos.store(advanced(readPos.load(), frames));
    requestedPos.store(advanced(requestedPos.load(), frames));
    applyFade(frames, block);
    if ((stopping.load() || retiring.load()) && fade.value == 0.0f)
        playing.store(false);
}

// Reads `frames` frames from `frame` on as stereo into `block` (2 x frames
// floats); what the cache cannot deliver is silence. True when the whole block
// came from the file.
bool TrackPlayer::Impl::read(std::int64_t frame, std::size_t frames, float* block) {
    float* const end = block + 2 * frames;
    if (!stream || channels_ == 0 || frame < 0 || static_cast<std::uint64_t>(frame) >= numFrames.load()) {
        std::fill(block, end, 0.0f);
        return false;
    }
    stream->seek(static_cast<std::uint64_t>(frame));
    stream->setDirection(ReadDirection::Forward);
    std::size_t got = 0;  // whole frames delivered
    if (channels_ == 2) {
        got = static_cast<std::size_t>(stream->read(block, end) - block) / 2;
    } else if (channels_ == 1) {
        got = static_cast<std::size_t>(stream->read(block, block + frames) - block);
        // Spread in place from the back: frame k moves to 2k and 2k + 1, both >= k.
        for (std::size_t k = got; k-- > 0;) {
            const float s = block[k];
            block[2 * k] = s;
            block[2 * k + 1] = s;
        }
    } else {
        float* const wide = wideFrames_.data();
        while (got < frames) {
            const std::size_t want = std::min(frames - got, wideChunkFrames);
            const std::size_t samples =
                static_cast<std::size_t>(stream->read(wide, wide + want * channels_) - wide);
            const std::size_t whole = samples / channels_;
            for (std::size_t k = 0; k < whole; ++k) {
                block[2 * (got + k)] = wide[k * channels_];
                block[2 * (got + k) + 1] = wide[k * channels_ + 1];
            }
            got += whole;
            if (whole < want)
                break;
        }
    }
    std::fill(block + 2 * got, end, 0.0f);
    return got == frames;
}

void TrackPlayer::Impl::applyFade(std::size_t frames, float* block) {
    const float wanted = retiring.load() ? 0.0f : fadeTarget.load();
    if (wanted != fade.target)
        fade.setTarget(wanted);
    for (std::size_t k = 0; k < frames; ++k) {
        fade.tick();
        block[2 * k] *= fade.value;
        block[2 * k + 1] *= fade.value;
    }
}

// --- TrackPlayer

TrackPlayer::TrackPlayer() {
    configure(0, 1);
}

TrackPlayer::~TrackPlayer() {
    impl.reset();
}

std::unique_ptr<TrackPlayer::Impl> TrackPlayer::swapImpl(std::unique_ptr<Impl> next) {
    if (impl) {
        // The audio thread keeps rendering the old file while it fades out.
        impl->retire();
        impl->waitWhilePlaying(fadeOutWait);
    }
    std::unique_lock<WaitFreeReadGuard> lock(guard_);
    std::swap(impl, next);
    return next;
}

void TrackPlayer::load(const std::string& path) {
    assertNotAudioThread();
    auto fresh = std::make_unique<Impl>(path);  // may throw: nothing has changed
    std::string newPath = path;
    std::unique_ptr<Impl> old = swapImpl(std::move(fresh));
    filePath.swap(newPath);
    old.reset();  // joins its prefetch thread and closes the file, outside the guard
}

void TrackPlayer::unload() {
    assertNotAudioThread();
    std::unique_ptr<Impl> old = swapImpl(nullptr);
    filePath.clear();
    old.reset();
}

float TrackPlayer::duration() const {
    return impl ? impl->duration() : 0.0f;
}

std::uint64_t TrackPlayer::sampleRate() const {
    return impl ? impl->sampleRate.load() : 0;
}

float TrackPlayer::position() const {
    std::shared_lock<WaitFreeReadGuard> lock(guard_, std::try_to_lock);
    if (!lock.owns_lock() || !impl)
        return 0.0f;
    return impl->position();
}

bool TrackPlayer::isPlaying() const {
    std::shared_lock<WaitFreeReadGuard> lock(guard_, std::try_to_lock);
    return lock.owns_lock() && impl && impl->playing.load();
}

void TrackPlayer::play() {
    std::shared_lock<WaitFreeReadGuard> lock(guard_, std::try_to_lock);
    if (lock.owns_lock() && impl)
        impl->play();
}

void TrackPlayer::stop() {
    std::shared_lock<WaitFreeReadGuard> lock(guard_, std::try_to_lock);
    if (lock.owns_lock() && impl)
        impl->stop();
}

void TrackPlayer::seek(float seconds) {
    std::shared_lock<WaitFreeReadGuard> lock(guard_, std::try_to_lock);
    if (lock.owns_lock() && impl)
        impl->seek(seconds);
}

void TrackPlayer::process(std::size_t frames) {
    assertAudioThread();
    AudioBuffer* out = port(0);
    const std::size_t n = std::min(frames, out->size() / 2);
    std::shared_lock<WaitFreeReadGuard> lock(guard_, std::try_to_lock);
    if (lock.owns_lock() && impl)
        impl->process(n, out->data());
    else
        std::fill(out->begin(), out->end(), 0.0f);
}

bool TrackPlayer::waitUntilPrefetched(std::chrono::milliseconds timeout) const {
    return impl ? impl->waitUntilPrefetched(timeout) : true;
}

std::uint64_t TrackPlayer::cachedBlocks() const {
    return impl && impl->stream ? impl->stream->residentBlocks() : 0;
}

std::uint64_t TrackPlayer::cacheBlockBytes() const {
    return impl && impl->stream ? impl->stream->blockSizeBytes() : 0;
}

}  // namespace kelv::audio

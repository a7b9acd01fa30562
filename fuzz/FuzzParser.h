#pragma once
// Shared body of the parser fuzz targets: the input bytes become a file, the
// reader parses it, and what it accepts is read through a block cache the way
// the player reads it. Parser rejections (std::runtime_error) are expected;
// anything else - a crash, a sanitizer report, a hang - is a finding.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_input/AudioFileFactory.h"
#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/ThreadRole.h"

namespace fuzz {

// An in-memory file reachable by path, rewritten for every input.
inline const std::string& inputPath(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("morvane-fuzz-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            abort();
        done += std::size_t(n);
    }
    return path;
}

// Blocks above this size (more than 128 channels of 64-bit samples) are legal
// but would only make the fuzzer slow; their parsing is still exercised.
constexpr std::uint64_t maxFuzzBlockBytes = 1u << 20;

template <class Source>
void readThroughCache(const Source& source) {
    const AudioStreamInfo& info = source.streamInfo();
    if (info.bytesPerFrame() * framesPerCacheBlock > maxFuzzBlockBytes)
        return;
    CachedAudioInputStream cache(source, framesPerCacheBlock);
    const std::uint64_t frames = cache.numFrames;
    // The first blocks forward, the last one backward, then a clear.
    cache.request(0, 4 * framesPerCacheBlock, 1, ReadDirection::Forward);
    if (frames > 0)
        cache.request(frames - 1, frames - 1, 2, ReadDirection::Backward);
    for (int i = 0; i < 8 && cache.fetchNextBlock(); ++i) {
    }
    std::vector<float> out(4096);
    {
        // The reads are the audio thread's part.
        kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
        cache.read(out.data(), out.data() + out.size());
        cache.seek(frames > 0 ? frames - 1 : 0);
        cache.read(out.data(), out.data() + out.size());
        cache.seek(frames / 2);
        cache.read(out.data(), out.data() + 3);
    }
    cache.clearRequests();
    cache.fetchNextBlock();
}

template <class Source>
int parse(const std::uint8_t* data, std::size_t size) {
    try {
        const Source source(inputPath(data, size));
        readThroughCache(source);
    } catch (const std::runtime_error&) {
        // A rejected file: the expected outcome for most inputs.
    }
    return 0;
}

}  // namespace fuzz

// Decoding and cache-filling speed of the audio input.
//  - BM_CacheRead/<format>: CachedAudioInputStream::read of a fully cached
//    stereo WAV in 512-frame calls, as the audio thread reads it.
//  - BM_SndfileRead/<format>: libsndfile's sf_readf_float on the same file
//    (loaded at run time from libsndfile.so.1; skipped when absent).
//  - BM_CacheFillFresh / BM_CacheFillWindowed: filling a cache block by block
//    from a WAV file in the page cache (a new cache each time, or the
//    prefetch thread's moving window), against BM_PlainRead: read(2) of the
//    same bytes into one small buffer, and BM_PlainReadIntoArray: read(2)
//    into memory of the file's size that is kept, as the cache keeps it.
//  - BM_CacheBookkeeping/<pattern>: the fills' own work without the file: the
//    one-schedule and the moving-window fill of BM_CacheFill and
//    BM_CacheFillWindowed over a source that delivers every byte without
//    copying it, i.e. requests, schedule, eviction, slots and stream buffer.
// Items are frames (read) or bytes (fill). Run by hand:
//   build/bench/audio_input_read_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio_input/AudioFileFactory.h"
#include "audio_input/AudioFileSource.h"
#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/SampleFormat.h"
#include "audio_input/ThreadRole.h"

namespace {

constexpr std::uint64_t frameCount = 44100 * 20;  // 20 s stereo
constexpr std::int64_t chunkFrames = 512;

struct Format {
    const char* name;
    std::uint16_t formatTag, bits;
    SampleFormat format;
};
const Format formats[] = {
    {"int16", 1, 16, SampleFormats::Int16LE},
    {"int24", 1, 24, SampleFormats::Int24LE},
    {"float32", 3, 32, SampleFormats::Float32LE},
};

void le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(v >> (8 * i)));
}

// A stereo WAV file of a quiet two-tone signal, made once per format.
std::string benchFile(const Format& f, std::uint64_t frames = frameCount) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("morvane-bench-" + std::string(f.name) + "-" + std::to_string(frames) + ".wav");
    if (std::filesystem::exists(path))
        return path.string();
    const std::uint32_t width = f.bits / 8, dataBytes = std::uint32_t(frames * 2 * width);
    std::string bytes = "RIFF";
    le(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    le(bytes, 16, 4);
    le(bytes, f.formatTag, 2);
    le(bytes, 2, 2);
    le(bytes, 44100, 4);
    le(bytes, 44100 * 2 * width, 4);
    le(bytes, 2 * width, 2);
    le(bytes, f.bits, 2);
    bytes += "data";
    le(bytes, dataBytes, 4);
    const std::size_t header = bytes.size();
    bytes.resize(header + dataBytes);
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data() + header);
    for (std::uint64_t i = 0; i < frames * 2; ++i, p += width)
        sampleEncoders[std::size_t(f.format.id)](p, 0.25f * float((i * 37) % 1000) / 1000.0f - 0.1f);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
}

void BM_CacheRead(benchmark::State& state) {
    const Format& f = formats[state.range(0)];
    state.SetLabel(f.name);
    auto cache = openWavStream(benchFile(f));
    cache->request(0, cache->numFrames, 1, ReadDirection::Forward);
    while (cache->fetchNextBlock()) {
    }
    std::vector<float> out(chunkFrames * 2);
    std::int64_t frames = 0;
    // Reading is the audio thread's part.
    kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
    for (auto _ : state) {
        float* end = cache->read(out.data(), out.data() + out.size());
        if (end != out.data() + out.size())
            cache->seek(0);
        frames += (end - out.data()) / 2;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_CacheRead)->DenseRange(0, 2);

// The few libsndfile entry points the comparison needs.
struct SfInfo {
    std::int64_t frames;
    int samplerate, channels, format, sections, seekable;
};
struct Sndfile {
    void* lib = dlopen("libsndfile.so.1", RTLD_NOW);
    void* (*open)(const char*, int, SfInfo*) = nullptr;
    std::int64_t (*readf)(void*, float*, std::int64_t) = nullptr;
    std::int64_t (*seek)(void*, std::int64_t, int) = nullptr;
    int (*close)(void*) = nullptr;
    Sndfile() {
        if (!lib)
            return;
        open = reinterpret_cast<decltype(open)>(dlsym(lib, "sf_open"));
        readf = reinterpret_cast<decltype(readf)>(dlsym(lib, "sf_readf_float"));
        seek = reinterpret_cast<decltype(seek)>(dlsym(lib, "sf_seek"));
        close = reinterpret_cast<decltype(close)>(dlsym(lib, "sf_close"));
    }
    bool ok() const { return open && readf && seek && close; }
};

void BM_SndfileRead(benchmark::State& state) {
    static Sndfile sf;
    const Format& f = formats[state.range(0)];
    state.SetLabel(f.name);
    if (!sf.ok()) {
        state.SkipWithError("libsndfile.so.1 not available");
        return;
    }
    SfInfo info{};
    void* file = sf.open(benchFile(f).c_str(), 0x10 /* SFM_READ */, &info);
    if (!file) {
        state.SkipWithError("sf_open failed");
        return;
    }
    std::vector<float> out(chunkFrames * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        const std::int64_t n = sf.readf(file, out.data(), chunkFrames);
        if (n < chunkFrames)
            sf.seek(file, 0, SEEK_SET);
        frames += n;
        benchmark::DoNotOptimize(out.data());
    }
    sf.close(file);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_SndfileRead)->DenseRange(0, 2);

// A fresh cache per iteration: opening, parsing and filling. After the first
// iteration the block arrays are the ones the previous cache handed to the
// process-wide BlockPool, as when a track replaces another.
void BM_CacheFillFresh(benchmark::State& state) {
    const std::string path = benchFile(formats[0]);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto cache = openWavStream(path);
        cache->request(0, cache->numFrames, 1, ReadDirection::Forward);
        while (cache->fetchNextBlock()) {
        }
        bytes += std::int64_t(cache->numFrames * 4);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CacheFillFresh)->Unit(benchmark::kMillisecond);

// One cache refilled from a single schedule: every block of the file is
// requested once and fetched block by block; the previous pass's blocks are
// evicted first (outside the timing).
void BM_CacheFill(benchmark::State& state) {
    auto cache = openWavStream(benchFile(formats[0]));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache->clearRequests();
        cache->fetchNextBlock();
        cache->request(0, cache->numFrames, 1, ReadDirection::Forward);
        state.ResumeTiming();
        while (cache->fetchNextBlock()) {
        }
        bytes += std::int64_t(cache->numFrames * 4);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CacheFill)->Unit(benchmark::kMillisecond);

// The prefetch thread's steady state: before every fetch it clears and
// requests 0x80000 frames ahead of a play position that moves on by one block
// whenever the window is loaded. Every block of the file is loaded once per
// iteration; each evicted block makes room for the next.
void BM_CacheFillWindowed(benchmark::State& state) {
    const std::string path = benchFile(formats[0]);
    auto cache = openWavStream(path);
    constexpr std::uint64_t windowFrames = 0x80000;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        std::uint64_t play = 0;
        while (play < cache->numFrames) {
            cache->clearRequests();
            cache->request(play, play + windowFrames, 1, ReadDirection::Forward);
            if (!cache->fetchNextBlock())
                play += framesPerCacheBlock;
        }
        bytes += std::int64_t(cache->numFrames * 4);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CacheFillWindowed)->Unit(benchmark::kMillisecond);

// A 16-bit stereo stream of frameCount frames whose reads deliver every byte
// asked for without writing it: a fill over it costs the cache's own work.
class UncopiedSource : public AudioFileSource {
public:
    UncopiedSource() {
        info.sampleRate = 44100;
        info.numChannels = 2;
        info.numFrames = frameCount;
        info.format = SampleFormats::Int16LE;
    }
    std::streamsize read(char*, std::streamsize n) {
        const auto left = std::int64_t(info.numBytes()) - position_;
        const std::streamsize count = std::min<std::streamsize>(n, left);
        position_ += count;
        return count > 0 ? count : -1;
    }
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
        position_ = way == std::ios_base::beg ? off : position_ + off;
        return std::streampos(position_);
    }

private:
    std::int64_t position_ = 0;
};

// range(0): 0 one schedule, as BM_CacheFill; 1 the moving window, as
// BM_CacheFillWindowed.
void BM_CacheBookkeeping(benchmark::State& state) {
    const bool windowed = state.range(0) == 1;
    state.SetLabel(windowed ? "windowed" : "one schedule");
    CachedAudioInputStream cache(UncopiedSource(), framesPerCacheBlock);
    constexpr std::uint64_t windowFrames = 0x80000;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (windowed) {
            std::uint64_t play = 0;
            while (play < cache.numFrames) {
                cache.clearRequests();
                cache.request(play, play + windowFrames, 1, ReadDirection::Forward);
                if (!cache.fetchNextBlock())
                    play += framesPerCacheBlock;
            }
        } else {
            state.PauseTiming();
            cache.clearRequests();
            cache.fetchNextBlock();
            cache.request(0, cache.numFrames, 1, ReadDirection::Forward);
            state.ResumeTiming();
            while (cache.fetchNextBlock()) {
            }
        }
        bytes += std::int64_t(cache.numFrames * 4);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CacheBookkeeping)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// read(2) of the same sample bytes in chunks of range(0) bytes (4096 is the
// cache's block size for 16-bit stereo).
void BM_PlainRead(benchmark::State& state) {
    const std::string path = benchFile(formats[0]);
    std::vector<char> buffer(std::size_t(state.range(0)));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::lseek(fd, 44, SEEK_SET);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            bytes += n;
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// read(2) of the same bytes, each 4096-byte chunk into a new heap array kept
// until the whole file is read: the plain read with the cache's memory use.
void BM_PlainReadIntoBlocks(benchmark::State& state) {
    const std::string path = benchFile(formats[0]);
    std::vector<std::unique_ptr<char[]>> blocks;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        blocks.clear();
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::lseek(fd, 44, SEEK_SET);
        for (;;) {
            blocks.emplace_back(new char[4096]);
            const ssize_t n = ::read(fd, blocks.back().get(), 4096);
            if (n <= 0)
                break;
            bytes += n;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainReadIntoBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// read(2) of the same bytes in 4096-byte chunks into one array of the sample
// data's size, kept across iterations: the plain read with the cache's
// memory traffic (every byte lands in memory that is kept), without its
// bookkeeping.
void BM_PlainReadIntoArray(benchmark::State& state) {
    const std::string path = benchFile(formats[0]);
    const std::size_t size = std::size_t(std::filesystem::file_size(path));
    std::unique_ptr<char[]> array(new char[size]);
    std::fill_n(array.get(), size, 0);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::lseek(fd, 44, SEEK_SET);
        char* at = array.get();
        ssize_t n;
        while ((n = ::read(fd, at, 4096)) > 0) {
            at += n;
            bytes += n;
        }
        ::close(fd);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainReadIntoArray)->Unit(benchmark::kMillisecond);
}  // namespace

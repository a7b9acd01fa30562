// MP4 reader throughput: sequential decoding of a 5-minute stereo ALAC file
// (16- and 24-bit) through the block cache, beside FFmpeg's own
// single-threaded decoding of the same file to interleaved PCM; and the time
// from openMp4Stream to the first block loaded.
//
// The files are made once with the ffmpeg command-line tool in the system's
// temporary folder and kept there for later runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_input/AudioFileFactory.h"
#include "audio_input/Mp4FileSource.h"
#include "audio_input/ThreadRole.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int seconds = 300;

const std::string& alacFile(int bits) {
    static std::string paths[2];
    std::string& path = paths[bits == 24];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() /
                ("morvane-bench-alac" + std::to_string(bits) + "-300s.m4a"))
                   .string();
        if (!std::filesystem::exists(path)) {
            // A tone with a little noise in each channel, so that the
            // encoder has real work to do.
            const std::string cmd =
                "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                "'aevalsrc=0.6*sin(2*PI*440*t)+0.05*(random(0)-0.5)|0.6*sin(2*PI*660*t)+0.05*(random(1)-0.5)"
                ":s=44100:d=" +
                std::to_string(seconds) + "' -c:a alac -sample_fmt " + (bits == 24 ? "s32p" : "s16p") + " '" +
                path + ".part.m4a' && mv '" + path + ".part.m4a' '" + path + "'";
            if (std::system(cmd.c_str()) != 0)
                throw std::runtime_error("could not make " + path);
        }
    }
    return path;
}

// The reader as the track player drives it: the prefetch side requests a
// window ahead and loads it block by block, the reading side decodes the
// loaded blocks to float.
void BM_Mp4ReaderThroughBlockCache(benchmark::State& state) {
    const std::string& path = alacFile(int(state.range(0)));
    constexpr std::uint64_t windowFrames = 64 * framesPerCacheBlock;
    std::vector<float> out(windowFrames * 2);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        std::unique_ptr<CachedAudioInputStream> cache = openMp4Stream(path, 0, Mp4Codec::Alac);
        const std::uint64_t total = cache->numFrames;
        for (std::uint64_t pos = 0; pos < total; pos += windowFrames) {
            cache->clearRequests();
            cache->request(pos, pos + windowFrames - 1, 1, ReadDirection::Forward);
            while (cache->fetchNextBlock()) {
            }
            kelv::audio::ScopedThreadRole role(kelv::audio::ThreadRole::audio);
            float* end = cache->read(out.data(), out.data() + out.size());
            benchmark::DoNotOptimize(end);
        }
        frames += total;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp4ReaderThroughBlockCache)->Arg(16)->Arg(24)->Iterations(3)->Unit(benchmark::kMillisecond);

template <class Sample>
void interleave(const AVFrame* frame, std::uint8_t* out) {
    const int channels = frame->ch_layout.nb_channels;
    auto* o = reinterpret_cast<Sample*>(out);
    for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c)
            *o++ = reinterpret_cast<const Sample*>(frame->extended_data[c])[i];
}

// FFmpeg alone: demux, decode with one thread, interleave to PCM of the
// decoder's sample width.
void BM_FfmpegSingleThreadedDecode(benchmark::State& state) {
    const std::string& path = alacFile(int(state.range(0)));
    std::vector<std::uint8_t> pcm;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext* fmt = nullptr;
        if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
            throw std::runtime_error("open");
        avformat_find_stream_info(fmt, nullptr);
        const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[si]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[si]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const int ch = frame->ch_layout.nb_channels;
                const int bps = av_get_bytes_per_sample(AVSampleFormat(frame->format));
                const std::size_t n = std::size_t(frame->nb_samples);
                pcm.resize(n * std::size_t(ch) * std::size_t(bps));
                if (av_sample_fmt_is_planar(AVSampleFormat(frame->format))) {
                    if (bps == 2)
                        interleave<std::int16_t>(frame, pcm.data());
                    else if (bps == 4)
                        interleave<std::int32_t>(frame, pcm.data());
                    else
                        throw std::runtime_error("unexpected sample width");
                } else {
                    std::memcpy(pcm.data(), frame->extended_data[0], pcm.size());
                }
                benchmark::DoNotOptimize(pcm.data());
                frames += n;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == si && avcodec_send_packet(ctx, pkt) >= 0)
                drain();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(ctx, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegSingleThreadedDecode)->Arg(16)->Arg(24)->Iterations(3)->Unit(benchmark::kMillisecond);

// What loading a track costs before the first block can play: open, the
// player's first request, one block loaded.
void BM_OpenToFirstBlock(benchmark::State& state) {
    const std::string& path = alacFile(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<CachedAudioInputStream> cache = openMp4Stream(path, 0, Mp4Codec::Alac);
        cache->request(0, 0x80000, 1, ReadDirection::Forward);
        benchmark::DoNotOptimize(cache->fetchNextBlock());
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstBlock)->Arg(16)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

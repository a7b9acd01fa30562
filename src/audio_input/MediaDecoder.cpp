#include "audio_input/MediaDecoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr AVRational hundredNanoseconds{1, 10000000};

AVSampleFormat packedFormatFor(std::uint32_t bits) {
    switch (bits) {
        case 8:
            return AV_SAMPLE_FMT_U8;
        case 16:
            return AV_SAMPLE_FMT_S16;
        case 24:  // decoded as 32-bit, then the top three bytes are kept
        case 32:
            return AV_SAMPLE_FMT_S32;
        default:
            return AV_SAMPLE_FMT_NONE;
    }
}

// a + b, held at the int64 limits: timestamps come from the file and may be
// anything.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

bool isLossy(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_LOSSY);
}

}  // namespace

MediaStartup::MediaStartup() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Leave a level that the application chose alone.
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_FATAL);
    });
}

MediaStartup::~MediaStartup() = default;

MediaDecoder::MediaDecoder() = default;

MediaDecoder::~MediaDecoder() {
    swr_free(&converter_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

std::unique_ptr<MediaDecoder> MediaDecoder::open(const std::string& utf8Path) {
    std::unique_ptr<MediaDecoder> d(new MediaDecoder);
    // The "file:" prefix and the protocol list keep a name such as
    // "http://..." or "concat:a|b" from being taken as anything but a local
    // file; forcing the QuickTime demuxer keeps other formats out.
    const std::string url = "file:" + utf8Path;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "ignore_editlist", "1", 0);  // the caller skips encoder delay itself
    av_dict_set(&options, "enable_drefs", "0", 0);     // never follow references to other files
    const int ret = avformat_open_input(&d->format_, url.c_str(), av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (ret < 0)
        return nullptr;
    // Fills in what the header leaves to the decoder (ALAC's bit depth among
    // it). A failure leaves the header's values, which may still do.
    avformat_find_stream_info(d->format_, nullptr);
    d->packet_ = av_packet_alloc();
    d->frame_ = av_frame_alloc();
    if (!d->packet_ || !d->frame_)
        return nullptr;
    return d;
}

std::optional<MediaMajorType> MediaDecoder::majorType(std::uint32_t index) const {
    if (index >= format_->nb_streams)
        return std::nullopt;
    switch (format_->streams[index]->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            return MediaMajorType::Audio;
        case AVMEDIA_TYPE_VIDEO:
            return MediaMajorType::Video;
        case AVMEDIA_TYPE_SUBTITLE:
            return MediaMajorType::Subtitle;
        case AVMEDIA_TYPE_DATA:
            return MediaMajorType::Data;
        default:
            return MediaMajorType::Other;
    }
}

bool MediaDecoder::selectStream(std::uint32_t index) {
    if (index >= format_->nb_streams)
        return false;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = i == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (stream_ != int(index)) {
        swr_free(&converter_);
        avcodec_free_context(&codec_);
        outputBits_ = 0;
    }
    stream_ = int(index);
    return true;
}

std::optional<NativeAudioType> MediaDecoder::nativeAudioType(std::uint32_t index) const {
    if (index >= format_->nb_streams)
        return std::nullopt;
    const AVCodecParameters* par = format_->streams[index]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO)
        return std::nullopt;
    NativeAudioType t;
    t.subtype = par->codec_id == AV_CODEC_ID_AAC    ? AudioSubtype::Aac
                : par->codec_id == AV_CODEC_ID_ALAC ? AudioSubtype::Alac
                                                    : AudioSubtype::Other;
    t.channels = std::uint32_t(std::max(par->ch_layout.nb_channels, 0));
    t.sampleRate = std::uint32_t(std::max(par->sample_rate, 0));
    if (!isLossy(par->codec_id)) {
        if (par->bits_per_raw_sample > 0)
            t.bitsPerSample = std::uint32_t(par->bits_per_raw_sample);
        else if (par->bits_per_coded_sample > 0)
            t.bitsPerSample = std::uint32_t(par->bits_per_coded_sample);
    }
    return t;
}

std::optional<std::int64_t> MediaDecoder::duration() const {
    if (stream_ < 0)
        return std::nullopt;
    const AVStream* st = format_->streams[stream_];
    if (st->duration != AV_NOPTS_VALUE)
        return av_rescale_q(st->duration, st->time_base, hundredNanoseconds);
    if (format_->duration != AV_NOPTS_VALUE)
        return av_rescale_q(format_->duration, AV_TIME_BASE_Q, hundredNanoseconds);
    return std::nullopt;
}

bool MediaDecoder::setPcmOutput(std::uint32_t bitsPerSample) {
    if (stream_ < 0 || packedFormatFor(bitsPerSample) == AV_SAMPLE_FMT_NONE)
        return false;
    const AVStream* st = format_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    swr_free(&converter_);
    avcodec_free_context(&codec_);
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0)
        return false;
    codec_->pkt_timebase = st->time_base;
    codec_->thread_count = 1;  // the caller's prefetch thread is the only decoding thread
    // Hand over every decoded frame: no skipping of encoder delay or padding.
    codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    if (avcodec_open2(codec_, codec, nullptr) < 0) {
        avcodec_free_context(&codec_);
        return false;
    }
    outputChannels_ = st->codecpar->ch_layout.nb_channels;
    outputRate_ = st->codecpar->sample_rate;
    if (outputChannels_ <= 0 || outputRate_ <= 0) {
        avcodec_free_context(&codec_);
        return false;
    }
    outputBits_ = bitsPerSample;
    // Lossy transform codecs rebuild a frame from its own data and the
    // previous frame's: seek far enough back to have that one decoded too.
    preRollFrames_ = 0;
    if (isLossy(st->codecpar->codec_id)) {
        const int frameSize = st->codecpar->frame_size > 0 ? st->codecpar->frame_size : 1024;
        preRollFrames_ = std::max(2 * frameSize, st->codecpar->seek_preroll);
    }
    draining_ = false;
    nextTime_ = AV_NOPTS_VALUE;
    return true;
}

bool MediaDecoder::setPosition(std::int64_t time) {
    if (stream_ < 0)
        return false;
    const AVStream* st = format_->streams[stream_];
    std::int64_t ts = av_rescale_q_rnd(time, hundredNanoseconds, st->time_base,
                                       AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
    if (preRollFrames_ > 0 && outputRate_ > 0) {
        const std::int64_t preRoll = av_rescale_q(preRollFrames_, AVRational{1, outputRate_}, st->time_base);
        if (preRoll > 0)
            ts = saturatingAdd(ts, -preRoll);
    }
    // At or before `ts`: the demuxer picks the last sample that starts there
    // or earlier.
    if (avformat_seek_file(format_, stream_, INT64_MIN, ts, ts, 0) < 0)
        return false;
    if (codec_)
        avcodec_flush_buffers(codec_);
    draining_ = false;
    nextTime_ = AV_NOPTS_VALUE;
    return true;
}

MediaReadResult MediaDecoder::readSample() {
    if (!codec_)
        return {MediaReadStatus::Error, nullptr};
    for (;;) {
        int ret = avcodec_receive_frame(codec_, frame_);
        if (ret == 0)
            return convertFrame();
        if (ret == AVERROR_EOF)
            return {MediaReadStatus::EndOfStream, nullptr};
        if (draining_)
            return {ret == AVERROR(EAGAIN) ? MediaReadStatus::EndOfStream : MediaReadStatus::Error, nullptr};
        // EAGAIN, or a packet the decoder could not use: feed the next one.
        for (;;) {
            ret = av_read_frame(format_, packet_);
            if (ret < 0) {
                // The end of the file, or of what a damaged file lets us read:
                // collect what the decoder still holds.
                avcodec_send_packet(codec_, nullptr);
                draining_ = true;
                break;
            }
            if (packet_->stream_index == stream_)
                break;
            av_packet_unref(packet_);
        }
        if (!draining_) {
            // A packet that does not decode is passed over; its frames become
            // a hole in the timeline.
            avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
    }
}

bool MediaDecoder::outputMatchesFrame() const {
    return frame_->ch_layout.nb_channels == outputChannels_ && frame_->sample_rate == outputRate_ &&
           frame_->nb_samples >= 0;
}

MediaReadResult MediaDecoder::convertFrame() {
    struct Unref {
        AVFrame* f;
        ~Unref() { av_frame_unref(f); }
    } unref{frame_};
    if (!outputMatchesFrame())
        return {MediaReadStatus::TypeChanged, nullptr};

    const AVStream* st = format_->streams[stream_];
    std::int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = nextTime_ != AV_NOPTS_VALUE ? nextTime_ : 0;
    const int frames = frame_->nb_samples;
    nextTime_ = saturatingAdd(pts, av_rescale_q(frames, AVRational{1, outputRate_}, st->time_base));

    const AVSampleFormat inFormat = AVSampleFormat(frame_->format);
    const AVSampleFormat outFormat = packedFormatFor(outputBits_);
    // One converter per input format; it only reorders and requantises
    // (same layout and rate on both sides).
    if (!converter_ || int(inFormat) != converterInput_) {
        swr_free(&converter_);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, outputChannels_);
        if (swr_alloc_set_opts2(&converter_, &layout, outFormat, outputRate_, &layout, inFormat, outputRate_,
                                0, nullptr) < 0 ||
            swr_init(converter_) < 0) {
            swr_free(&converter_);
            return {MediaReadStatus::Error, nullptr};
        }
        converterInput_ = int(inFormat);
    }

    const std::size_t samples = std::size_t(frames) * std::size_t(outputChannels_);
    const std::size_t outBytes = outputBits_ / 8;
    std::vector<std::uint8_t> bytes(samples * outBytes);
    std::uint8_t* target = bytes.data();
    if (outputBits_ == 24) {
        scratch_.resize(samples * 4);
        target = scratch_.data();
    }
    if (frames > 0) {
        const int got = swr_convert(converter_, &target, frames,
                                    const_cast<const std::uint8_t**>(frame_->extended_data), frames);
        if (got != frames)
            return {MediaReadStatus::Error, nullptr};
    }
    if (outputBits_ == 24) {
        // Little-endian 32-bit samples: bytes 1..3 are the 24 significant bits.
        const std::uint8_t* in = scratch_.data();
        std::uint8_t* out = bytes.data();
        for (std::size_t i = 0; i < samples; ++i, in += 4, out += 3) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
        }
    }
    const std::int64_t time = av_rescale_q(pts, st->time_base, hundredNanoseconds);
    const std::int64_t duration = av_rescale(frames, 10000000, outputRate_);
    return {MediaReadStatus::Sample, std::make_unique<MediaSample>(time, duration, std::move(bytes))};
}

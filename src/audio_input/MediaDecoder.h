#pragma once
// Demultiplexes an MP4/M4A file and decodes one of its audio streams to
// interleaved little-endian PCM, on FFmpeg (libavformat, libavcodec,
// libswresample). This is the whole of what the MP4 reader needs of a media
// framework:
//   - the file's streams with their major type, and the selection of one;
//   - the selected stream's native type (codec, channels, sample rate and,
//     for lossless codecs only, the bit depth);
//   - the duration of the decoder's whole output, in 100-ns units;
//   - a PCM output type, a position to decode from (100-ns units), and the
//     decoded samples with their time and duration (100-ns units) in one
//     contiguous buffer each.
//
// The decoder's output is delivered from its very first frame: neither edit
// lists nor encoder-delay or padding side data trim anything here (the caller
// decides what to skip). A seek lands at or before the asked time; for lossy
// codecs it lands at least one codec frame earlier, so that the frame holding
// the asked time is decoded with the overlap of the frame before it.
//
// Threads: not thread-safe. One thread at a time may use a decoder; the MP4
// reader opens it on the loading thread and then reads on the prefetch thread.
// Never used on the audio thread (it allocates and does file I/O).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Process-wide set-up that a reader holds around its decoder. FFmpeg needs no
// initialisation of its own; the first start-up quiets its logging, whose
// per-packet complaints about damaged files would otherwise go to stderr.
class MediaStartup {
public:
    MediaStartup();
    ~MediaStartup();
    MediaStartup(const MediaStartup&) = delete;
    MediaStartup& operator=(const MediaStartup&) = delete;
};

enum class MediaMajorType { Audio, Video, Subtitle, Data, Other };

// The audio codecs the MP4 reader tells apart.
enum class AudioSubtype { Aac, Alac, Other };

// The selected stream as the file describes it. 0 stands for a value the
// file does not give.
struct NativeAudioType {
    AudioSubtype subtype = AudioSubtype::Other;
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;
    // Only lossless codecs and plain PCM have a bit depth; absent for lossy
    // codecs such as AAC.
    std::optional<std::uint32_t> bitsPerSample;
};

// One decoded piece of the stream: interleaved little-endian PCM of the
// output type, with its presentation time and duration in 100-ns units.
class MediaSample {
public:
    MediaSample(std::int64_t time, std::int64_t duration, std::vector<std::uint8_t> bytes)
        : time_(time), duration_(duration), bytes_(std::move(bytes)) {}

    std::int64_t time() const { return time_; }
    std::int64_t duration() const { return duration_; }
    // The sample's bytes as one contiguous buffer; valid while the sample lives.
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t length() const { return bytes_.size(); }

private:
    std::int64_t time_;
    std::int64_t duration_;
    std::vector<std::uint8_t> bytes_;
};

enum class MediaReadStatus {
    Sample,       // `sample` holds the next decoded sample
    EndOfStream,  // the decoder has delivered everything
    TypeChanged,  // the decoder's output no longer matches the output type
    Error,        // reading or decoding failed
};

struct MediaReadResult {
    MediaReadStatus status = MediaReadStatus::Error;
    std::unique_ptr<MediaSample> sample;
};

class MediaDecoder {
public:
    // Opens `utf8Path` as an MP4/M4A (QuickTime family) file; only local files
    // are opened, whatever the name looks like. Null when the file cannot be
    // opened or is no such file.
    static std::unique_ptr<MediaDecoder> open(const std::string& utf8Path);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // Major type of stream `index`; empty past the last stream.
    std::optional<MediaMajorType> majorType(std::uint32_t index) const;
    // Makes `index` the only stream that delivers data. False for a stream
    // that does not exist.
    bool selectStream(std::uint32_t index);
    // The native type of audio stream `index`; empty for a stream that does
    // not exist or is not audio.
    std::optional<NativeAudioType> nativeAudioType(std::uint32_t index) const;
    // Length of the selected stream's decoded output in 100-ns units; empty
    // when the file does not tell it or no stream is selected.
    std::optional<std::int64_t> duration() const;
    // Opens the selected stream's decoder with interleaved little-endian PCM
    // output of `bitsPerSample` (8 unsigned, 16, 24 or 32 signed) and the
    // stream's own channel count and rate. False when that is impossible.
    bool setPcmOutput(std::uint32_t bitsPerSample);
    // Decoding continues from the stream's sample at or before `time`
    // (100-ns units). False, with nothing changed, when the file refuses.
    bool setPosition(std::int64_t time);
    // The next decoded sample of the selected stream (after setPcmOutput).
    MediaReadResult readSample();

private:
    MediaDecoder();
    MediaReadResult convertFrame();
    bool outputMatchesFrame() const;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwrContext* converter_ = nullptr;
    int stream_ = -1;
    std::uint32_t outputBits_ = 0;
    int outputChannels_ = 0;
    int outputRate_ = 0;
    int converterInput_ = -1;  // AVSampleFormat the converter was made for
    int preRollFrames_ = 0;    // how far before the asked time a seek lands
    bool draining_ = false;
    std::int64_t nextTime_ = 0;  // expected time of the next sample, stream time base
    std::vector<std::uint8_t> scratch_;
};

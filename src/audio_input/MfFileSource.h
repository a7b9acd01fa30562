#pragma once
// The MP4/M4A decoding object behind Mp4FileSource: drives a MediaDecoder over
// one audio stream of the file and turns its timestamped decoded samples into
// a random-access byte sequence of little-endian PCM frames.
//
// Frames are counted two ways: `position` from the first frame served, and
// `decoderPosition` from the decoder's first output frame; they differ by
// `startOffset`, the encoder delay skipped at the start (AAC streams only).
//
// Random access costs a decoder seek, made only when a request does not
// continue where decoding stands. For a target at least 1024 frames past the
// start offset the decoder restarts 1024 frames early and the first sample it
// delivers is thrown away, so that lossy frames are rebuilt from a settled
// decoder.
//
// Threads: constructed and destroyed on the loading thread; read and seek
// only on the track's prefetch thread (one thread at a time). Never on the
// audio thread: decoding allocates and reads the file.
#include <boost/icl/interval_set.hpp>
#include <boost/iostreams/positioning.hpp>
#include <cstdint>
#include <ios>
#include <memory>
#include <optional>
#include <string>

#include "audio_input/AudioStreamInfo.h"
#include "audio_input/MediaDecoder.h"
#include "audio_input/Mp4Codec.h"

// One media sample as the decoder delivers it: frames [first, end) of the
// decoder's output.
struct DecodedSample {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::unique_ptr<MediaSample> sample;
};

// The sample data is copied from: a decoded sample with its bytes held.
struct LockedSample {
    explicit LockedSample(DecodedSample&& decoded);

    std::unique_ptr<MediaSample> buffer;
    bool locked = false;
    std::int64_t first = 0;
    std::int64_t end = 0;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;  // bytes really held, whatever [first, end) claims

    // End of the frames whose bytes are in the buffer: `end`, or earlier when
    // the buffer is shorter than the time range says.
    std::int64_t heldEnd(std::uint64_t bytesPerFrame) const;
};

using FrameIntervals = boost::icl::interval_set<std::int64_t>;

// Copies the frames of `wanted` that `sample` holds into `dest`, whose frame 0
// is decoder frame `destFirst`, and removes them from `wanted`. Never reads
// past the sample's buffer.
void copySampleFrames(const LockedSample& sample, std::uint64_t bytesPerFrame, std::int64_t destFirst,
                      std::uint8_t* dest, FrameIntervals& wanted);

class MfFileSource {
public:
    // Frames before the first frame served in every AAC stream (encoder delay).
    static constexpr std::int64_t aacStartOffsetFrames = 2112;
    // Frames of pre-roll before a seek target, and the target distance from
    // the start offset from which pre-roll is used.
    static constexpr std::int64_t preRollFrames = 1024;
    // A decoder that lands past its target is sent back by this many more
    // frames each time, at most maxBackOffSteps times.
    static constexpr std::int64_t backOffFrames = 2048;
    static constexpr int maxBackOffSteps = 64;

    // Opens audio stream `streamIndex` of the file at `utf8Path`, counted from
    // the last audio stream (0 is the last). `aacStartOffset` frames are
    // skipped when the stream is AAC; other codecs start at their first frame.
    // `codec` is the codec the stream must have (Any: no check). Throws
    // std::runtime_error with the reason (std::range_error "bad conversion"
    // for a path that is not UTF-8); nothing stays open then.
    MfFileSource(const std::string& utf8Path, std::uint64_t streamIndex, std::int64_t aacStartOffset,
                 Mp4Codec codec);
    ~MfFileSource();
    MfFileSource(const MfFileSource&) = delete;
    MfFileSource& operator=(const MfFileSource&) = delete;

    const AudioStreamInfo& streamInfo() const { return info; }
    std::int64_t startOffsetFrames() const { return startOffset; }

    // Prefetch thread. Serves whole frames from the current position: the
    // bytes written (frames x bytes per frame), 0 when no frame is left.
    // Frames the decoder cannot deliver are zeros. Never fails, never -1.
    std::streamsize read(char* s, std::streamsize n);
    // Prefetch thread. Moves to the frame holding byte `off` (from the start,
    // the current position or the end), limited to the stream; returns the
    // byte position reached. When the decoder refuses, the position stays.
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way);

    // The stream description for a native type and duration (100-ns units),
    // with the checks of the open sequence in its order; throws
    // std::runtime_error with the open sequence's texts.
    static AudioStreamInfo describeStream(std::uint32_t channels, std::uint32_t sampleRate,
                                          std::optional<std::int64_t> duration,
                                          std::optional<std::uint32_t> bitsPerSample,
                                          std::int64_t startOffset);

    // The decoder time of decoder frame `frame` at `sampleRate`, in 100-ns
    // units, truncated (frames before 0 count as 0).
    static std::int64_t frameTime(std::int64_t frame, std::uint64_t sampleRate);

private:
    std::int64_t toFrames(std::int64_t time) const;
    bool platformSeek(std::int64_t decoderFrame);
    bool decoderSeek(std::int64_t decoderFrame);
    std::optional<DecodedSample> readDecodedSample();
    std::optional<DecodedSample> readAfterPendingDrop();
    void makeCurrent(DecodedSample&& sample);
    std::optional<DecodedSample> searchForward(std::int64_t t);
    std::optional<DecodedSample> locate(std::int64_t t);

    // Declared in this order so that destruction releases the decoder, then
    // the current sample, then the start-up.
    std::unique_ptr<MediaStartup> startup;
    std::unique_ptr<LockedSample> currentSample;
    std::unique_ptr<MediaDecoder> reader;
    AudioStreamInfo info;
    std::uint32_t streamIndex = 0;
    std::int64_t startOffset = 0;
    std::int64_t position = 0;
    std::int64_t decoderPosition = 0;
    bool dropNextSample = false;
};

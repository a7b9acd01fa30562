#include "audio_input/MfFileSource.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t maxFrames = 0xFFFFFFFFu;
// Frame numbers and times from a damaged file are limited to this, so that
// sums of two of them cannot overflow.
constexpr double frameLimit = double(std::int64_t(1) << 62);

// Rounds half away from zero to a 64-bit integer, limited to +-2^62.
std::int64_t roundToFrames(double x) {
    if (!(x == x))
        return 0;
    return std::llround(std::clamp(x, -frameLimit, frameLimit));
}

// Throws std::range_error("bad conversion") unless `s` is well-formed UTF-8
// (no overlong forms, surrogates or code points past U+10FFFF), the same
// verdict as a UTF-8 to UTF-16 conversion.
void checkUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int more = 0;
        std::uint32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07, min = 0x10000;
        } else {
            throw std::range_error("bad conversion");
        }
        if (end - p < more)
            throw std::range_error("bad conversion");
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                throw std::range_error("bad conversion");
            cp = cp << 6 | (*p & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            throw std::range_error("bad conversion");
    }
}

SampleFormat formatForBits(std::uint32_t bits) {
    switch (bits) {
        case 8:
            return SampleFormats::UInt8;
        case 16:
            return SampleFormats::Int16LE;
        case 24:
            return SampleFormats::Int24LE;
        default:
            return SampleFormats::Int32LE;
    }
}

}  // namespace

LockedSample::LockedSample(DecodedSample&& decoded)
    : buffer(std::move(decoded.sample)), first(decoded.first), end(decoded.end) {
    if (buffer) {
        data = buffer->data();
        length = buffer->length();
        locked = true;
    }
}

std::int64_t LockedSample::heldEnd(std::uint64_t bytesPerFrame) const {
    if (!locked || bytesPerFrame == 0 || end <= first)
        return first;
    const std::uint64_t frames = length / bytesPerFrame;
    return std::uint64_t(end - first) <= frames ? end : first + std::int64_t(frames);
}

void copySampleFrames(const LockedSample& sample, std::uint64_t bytesPerFrame, std::int64_t destFirst,
                      std::uint8_t* dest, FrameIntervals& wanted) {
    const std::int64_t lo = sample.first;
    const std::int64_t hi = sample.heldEnd(bytesPerFrame);
    if (lo >= hi)
        return;
    const auto held = boost::icl::interval<std::int64_t>::right_open(lo, hi);
    const auto parts = wanted.equal_range(held);
    for (auto it = parts.first; it != parts.second; ++it) {
        const std::int64_t a = std::max(boost::icl::first(*it), lo);
        const std::int64_t b = std::min(boost::icl::last(*it) + 1, hi);
        if (a >= b)
            continue;
        std::memcpy(dest + std::uint64_t(a - destFirst) * bytesPerFrame,
                    sample.data + std::uint64_t(a - sample.first) * bytesPerFrame,
                    std::uint64_t(b - a) * bytesPerFrame);
    }
    wanted -= held;
}

AudioStreamInfo MfFileSource::describeStream(std::uint32_t channels, std::uint32_t sampleRate,
                                             std::optional<std::int64_t> duration,
                                             std::optional<std::uint32_t> bitsPerSample,
                                             std::int64_t startOffset) {
    // A frame size of 0 or a rate of 0 would divide by zero in every
    // position computation here and in the block cache.
    if (channels == 0)
        throw std::runtime_error("The audio stream has no channels.");
    if (sampleRate == 0)
        throw std::runtime_error("The audio stream has a sample rate of 0.");
    if (!duration)
        throw std::runtime_error("Could not read the track length.");
    const double decoded = std::round(double(*duration) * double(sampleRate) * 1e-7);
    if (decoded >= 0x1p63)
        throw std::runtime_error("The track is too long.");
    const std::int64_t decodedFrames = std::int64_t(decoded);
    AudioStreamInfo info;
    info.numChannels = channels;
    info.sampleRate = sampleRate;
    info.numFrames = decodedFrames > startOffset ? std::uint64_t(decodedFrames - startOffset) : 0;
    // The container's duration is only a claim: no longer than the longest
    // WAV or AIFF stream (2^32 - 1 frames, 27 hours at 44.1 kHz), so that a
    // damaged file cannot make the block cache size its table for terabytes.
    if (info.numFrames > maxFrames)
        throw std::runtime_error("The track is too long.");

    // Lossy codecs have no bit depth of their own; they decode to 16 bits.
    const std::uint32_t bits = bitsPerSample.value_or(16);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw std::runtime_error(
            (boost::format("%u bit depth found. Only 8, 16, 24 and 32-bit are supported.") % bits).str());
    info.format = formatForBits(bits);
    // Byte positions are signed 64-bit stream offsets.
    if (info.numFrames > std::uint64_t(int64Max) / info.bytesPerFrame())
        throw std::runtime_error("The track is too long.");
    return info;
}

MfFileSource::MfFileSource(const std::string& utf8Path, std::uint64_t streamIndexFromLast,
                           std::int64_t aacStartOffset, Mp4Codec codec)
    : startup(std::make_unique<MediaStartup>()),
      startOffset(aacStartOffset),
      decoderPosition(aacStartOffset) {
    checkUtf8(utf8Path);

    reader = MediaDecoder::open(utf8Path);
    if (!reader)
        throw std::runtime_error("Could not open the audio file.");

    std::vector<std::uint32_t> audioStreams;
    for (std::uint32_t i = 0;; ++i) {
        const std::optional<MediaMajorType> major = reader->majorType(i);
        if (!major)
            break;
        if (*major == MediaMajorType::Audio)
            audioStreams.push_back(i);
    }
    const std::uint64_t count = audioStreams.size();
    if (streamIndexFromLast >= count)
        throw std::runtime_error((boost::format("Could not open stream %u. Only %u streams found in file.") %
                                  streamIndexFromLast % count)
                                     .str());
    streamIndex = audioStreams[count - 1 - streamIndexFromLast];

    if (!reader->selectStream(streamIndex))
        throw std::runtime_error("Could not select the audio stream.");
    const std::optional<NativeAudioType> native = reader->nativeAudioType(streamIndex);
    if (!native)
        throw std::runtime_error("Could not get native media type.");

    if (codec != Mp4Codec::Any) {
        Mp4Codec found;
        if (native->subtype == AudioSubtype::Alac)
            found = Mp4Codec::Alac;
        else if (native->subtype == AudioSubtype::Aac)
            found = Mp4Codec::Aac;
        else
            throw std::runtime_error("The codec contained in this file is not supported.");
        if (found != codec)
            throw std::runtime_error(
                "The selected audio stream is encoded with a different codec than the one specified.");
    }
    // Only AAC carries the encoder delay; a lossless stream starts with its
    // first sample, in step with WAV and AIFF stems.
    if (native->subtype != AudioSubtype::Aac)
        startOffset = 0;
    decoderPosition = startOffset;

    info = describeStream(native->channels, native->sampleRate, reader->duration(), native->bitsPerSample,
                          startOffset);

    if (!reader->setPcmOutput(std::uint32_t(info.format.bitsPerSample)))
        throw std::runtime_error("Could not load uncompressed pcm decoder.");
    if (!platformSeek(startOffset))
        throw std::runtime_error("Could not reposition in media buffer.");
}

MfFileSource::~MfFileSource() = default;

std::int64_t MfFileSource::toFrames(std::int64_t time) const {
    return roundToFrames(double(info.sampleRate) * double(time) * 1e-7);
}

std::int64_t MfFileSource::frameTime(std::int64_t frame, std::uint64_t sampleRate) {
    const unsigned __int128 time =
        static_cast<unsigned __int128>(std::max<std::int64_t>(frame, 0)) * 10000000u / sampleRate;
    return std::int64_t(std::min<unsigned __int128>(time, int64Max));
}

bool MfFileSource::platformSeek(std::int64_t decoderFrame) {
    return reader->setPosition(frameTime(decoderFrame, info.sampleRate));
}

bool MfFileSource::decoderSeek(std::int64_t t) {
    const std::int64_t threshold = startOffset + preRollFrames;
    if (!platformSeek(t < threshold ? startOffset : t - preRollFrames))
        return false;
    dropNextSample = t >= threshold;
    return true;
}

std::optional<DecodedSample> MfFileSource::readDecodedSample() {
    MediaReadResult r = reader->readSample();
    if (r.status != MediaReadStatus::Sample || !r.sample)
        return std::nullopt;
    DecodedSample s;
    s.first = toFrames(r.sample->time());
    s.end = s.first + toFrames(r.sample->duration());
    s.sample = std::move(r.sample);
    return s;
}

std::optional<DecodedSample> MfFileSource::readAfterPendingDrop() {
    if (!dropNextSample)
        return readDecodedSample();
    std::optional<DecodedSample> dropped = readDecodedSample();
    if (!dropped)
        return std::nullopt;
    dropNextSample = false;
    std::optional<DecodedSample> next = readDecodedSample();
    // The pre-roll landed in the stream's last sample: nothing follows the
    // dropped one, which is then the sample to serve from.
    return next ? std::move(next) : std::move(dropped);
}

void MfFileSource::makeCurrent(DecodedSample&& sample) {
    currentSample = std::make_unique<LockedSample>(std::move(sample));
}

// Reads on until a sample holds t. A sample that starts past t means t lies
// in a hole of the timeline: that sample is given instead, so that the rest
// of the request still gets its data, and decoding does not run on to the
// end of the stream looking for a frame that never comes.
std::optional<DecodedSample> MfFileSource::searchForward(std::int64_t t) {
    for (;;) {
        std::optional<DecodedSample> s = readDecodedSample();
        if (!s || t < s->end)
            return s;
    }
}

std::optional<DecodedSample> MfFileSource::locate(std::int64_t t) {
    std::optional<DecodedSample> s = readAfterPendingDrop();
    if (!s)
        return std::nullopt;
    if (s->first <= t && t < s->end)
        return s;
    if (t >= s->end)
        return searchForward(t);
    // The decoder stands past t: step back until a landing reaches it. The
    // steps are bounded, so that a file whose timestamps contradict its index
    // cannot keep the prefetch thread seeking.
    for (int step = 1;; ++step) {
        const std::int64_t backOff = std::int64_t(step - 1) * backOffFrames;
        const std::int64_t target = t >= startOffset + backOff ? t - backOff : startOffset;
        if (!decoderSeek(target))
            return std::nullopt;
        s = readAfterPendingDrop();
        if (!s)
            return std::nullopt;
        if (s->first <= t && t < s->end)
            return s;
        if (t >= s->end)
            return searchForward(t);
        // Still past t at the start offset: t lies before the earliest sample
        // the decoder delivers (or in a hole); what follows is still served.
        if (target <= startOffset || step == maxBackOffSteps)
            return s;
    }
}

std::streamsize MfFileSource::read(char* s, std::streamsize n) {
    const std::uint64_t bytesPerFrame = info.bytesPerFrame();
    if (n <= 0 || bytesPerFrame == 0)
        return 0;
    const std::uint64_t wanted = std::uint64_t(n) / bytesPerFrame;
    const std::uint64_t left =
        std::uint64_t(position) < info.numFrames ? info.numFrames - std::uint64_t(position) : 0;
    const std::int64_t count = std::int64_t(std::min(wanted, left));
    if (count <= 0)
        return 0;

    auto* dest = reinterpret_cast<std::uint8_t*>(s);
    const std::int64_t first = decoderPosition;
    const std::int64_t last = decoderPosition + count;  // exclusive
    FrameIntervals uncovered;
    uncovered += boost::icl::interval<std::int64_t>::right_open(first, last);
    if (currentSample)
        copySampleFrames(*currentSample, bytesPerFrame, first, dest, uncovered);

    const FrameIntervals gaps = uncovered;
    for (const auto& gap : gaps) {
        const std::int64_t g = boost::icl::first(gap);
        const std::int64_t h = boost::icl::last(gap) + 1;
        std::optional<DecodedSample> located = locate(g);
        if (!located)
            continue;
        makeCurrent(std::move(*located));
        for (;;) {
            copySampleFrames(*currentSample, bytesPerFrame, first, dest, uncovered);
            // Done once the current sample reaches the gap's end (it holds its
            // last frame, or lies past it after a hole).
            if (currentSample->end >= h)
                break;
            std::optional<DecodedSample> next = readDecodedSample();
            if (!next)
                break;
            makeCurrent(std::move(*next));
        }
    }
    for (const auto& hole : uncovered) {
        const std::int64_t a = boost::icl::first(hole);
        const std::int64_t b = boost::icl::last(hole) + 1;
        std::memset(dest + std::uint64_t(a - first) * bytesPerFrame, 0, std::uint64_t(b - a) * bytesPerFrame);
    }
    position += count;
    decoderPosition += count;
    return std::streamsize(std::uint64_t(count) * bytesPerFrame);
}

std::streampos MfFileSource::seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
    const std::int64_t bytesPerFrame = std::int64_t(info.bytesPerFrame());
    if (bytesPerFrame == 0)
        return std::streampos(0);
    // Relative and end seeks take the offset as signed; the block cache only
    // ever seeks from the beginning.
    __int128 f = off / bytesPerFrame;
    if (way == std::ios_base::cur)
        f += position;
    else if (way == std::ios_base::end)
        f += __int128(info.numFrames);
    // Asking for the current frame touches nothing, also at the end of the
    // stream: a position query must not move the source back.
    if (f == position)
        return std::streampos(std::streamoff(position * bytesPerFrame));
    // The last frame at most, and never before frame 0 (also with 0 frames).
    const __int128 lastFrame = info.numFrames > 0 ? __int128(info.numFrames) - 1 : 0;
    f = std::clamp<__int128>(f, 0, lastFrame);
    const std::int64_t frame = std::int64_t(f);
    if (frame != position && decoderSeek(frame + startOffset)) {
        position = frame;
        decoderPosition = frame + startOffset;
    }
    return std::streampos(std::streamoff(position * bytesPerFrame));
}

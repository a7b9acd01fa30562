#pragma once
// Reader of one audio stream of an MP4/M4A file (AAC or ALAC recognised). A
// copyable file-source handle: every copy shares one MfFileSource decoder and
// its position; the decoder goes with the last handle. Serves the decoded
// stream as little-endian PCM bytes through the byte-device interface of
// AudioFileSource, which the block cache reads through a stream buffer.
//
// Threads: constructed on the loading thread; afterwards one thread at a time
// (the track's prefetch thread) reads, seeks and closes. Fails only in the
// constructor, with std::runtime_error.
#include <boost/iostreams/positioning.hpp>
#include <cstdint>
#include <ios>
#include <memory>
#include <string>

#include "audio_input/AudioFileSource.h"
#include "audio_input/Mp4Codec.h"

class MfFileSource;

class Mp4FileSource : public AudioFileSource {
public:
    // Opens audio stream `streamIndex` of `path` (UTF-8), counted from the last
    // audio stream (0 is the last), which must be encoded with `codec`. AAC
    // streams skip their first MfFileSource::aacStartOffsetFrames frames.
    Mp4FileSource(const std::string& path, std::uint64_t streamIndex, Mp4Codec codec);
    Mp4FileSource(const Mp4FileSource&) = default;
    Mp4FileSource& operator=(const Mp4FileSource&) = default;
    ~Mp4FileSource() override;

    // Byte device. After close(): read gives 0 and seek position 0.
    std::streamsize read(char* s, std::streamsize n);
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way);
    // Releases this handle's share of the decoder and empties the description.
    void close();

private:
    std::shared_ptr<MfFileSource> decoder_;
};

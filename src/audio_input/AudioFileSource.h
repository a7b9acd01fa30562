#pragma once
// Base of the file readers (WAV, AIFF, MP4). A reader is a cheap, copyable
// handle on one open file: every copy shares the file and its position. It is
// a Boost.Iostreams seekable input device whose byte sequence starts at the
// first sample byte; the block cache reads it through a
// boost::iostreams::stream_buffer of the concrete reader class.
//
// Threads: a reader is constructed on the loading thread; afterwards only one
// thread at a time (the track's prefetch thread, through the stream buffer)
// may read, seek or close any copy, because all copies share one position.
// Readers fail only in their constructors, with std::runtime_error.
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <cstdint>
#include <ios>
#include <string>

#include "audio_input/AudioStreamInfo.h"
#include "audio_input/SharedFile.h"

class AudioFileSource {
public:
    using char_type = char;
    // Input-only seekable device; the stream buffer calls close() when it is
    // closed or destroyed.
    struct category : boost::iostreams::input_seekable,
                      boost::iostreams::device_tag,
                      boost::iostreams::closable_tag {};

    // A handle on no file (the empty path, never opened) and an empty stream
    // description.
    AudioFileSource();
    AudioFileSource(const AudioFileSource&) = default;
    AudioFileSource& operator=(const AudioFileSource&) = default;
    // Drops this copy's share of the file; the last copy closes it.
    virtual ~AudioFileSource();

    // Closes the shared file (for every copy) and resets the description to
    // rate 0, 0 channels, 0 frames, format {-1, 0, 0, 0}.
    void close();

    const AudioStreamInfo& streamInfo() const { return info; }

protected:
    // Opens `path` (UTF-8) for binary reading; check isOpen() afterwards.
    explicit AudioFileSource(const std::string& path);

    bool isOpen() const { return file_.isOpen(); }
    // Raw access to the shared file, for the parsers and the device
    // operations of the readers. Positions are absolute file offsets.
    std::streamsize fileRead(char* s, std::streamsize n);
    std::streampos fileSeek(boost::iostreams::stream_offset off, std::ios_base::seekdir way);
    // The shared file's position (never asks the operating system).
    std::streampos filePosition() const { return file_.position(); }
    // Reads exactly n bytes; false when the file ends first.
    bool fileReadExact(void* s, std::streamsize n);

    // Shared byte-device helpers: `dataStart` is the file offset of the first
    // sample byte. read() serves at most the sample data that `info`
    // describes: the count read, 0 at its end, -1 when the file ends first.
    std::streamsize readSampleData(std::int64_t dataStart, char* s, std::streamsize n);
    // beg: to dataStart + off; cur: by off; end: to the end of the sample
    // data + off. Returns the new position relative to dataStart, or -1 when
    // the file refuses the move.
    std::streampos seekSampleData(std::int64_t dataStart, boost::iostreams::stream_offset off,
                                  std::ios_base::seekdir way);

    AudioStreamInfo info;

private:
    // The open file and its position, shared by all copies.
    SharedFile file_;
};

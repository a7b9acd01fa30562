/*
 * Implements the readers' access to their shared file: raw reads and seeks, and device read and
 * seek. The device operations confine the byte sequence to the sample region [dataStart, dataStart
 * + numBytes). Positions handed back to the stream buffer are relative to dataStart.
 */
#include "audio_input/AudioFileSource.h"

#include <algorithm>

AudioFileSource::AudioFileSource() = default;

AudioFileSource::AudioFileSource(const std::string& path) : file_(path) {}

AudioFileSource::~AudioFileSource() = default;

void AudioFileSource::close() {
    file_.close();
    info = AudioStreamInfo{};
    // Sets the id to None explicitly, so a closed reader's description looks like one that was
    // never parsed.
    info.format = SampleFormat{SampleFormatId::None, SampleKind::Signed, 0, 0};
}

std::streamsize AudioFileSource::fileRead(char* s, std::streamsize n) {
    return file_.read(s, n);
}

std::streampos AudioFileSource::fileSeek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
    return file_.seek(off, way);
}

bool AudioFileSource::fileReadExact(void* s, std::streamsize n) {
    // A request for zero or fewer bytes succeeds without touching the file.
    return n <= 0 || fileRead(static_cast<char*>(s), n) == n;
}

std::streamsize AudioFileSource::readSampleData(std::int64_t dataStart, char* s, std::streamsize n) {
    const std::streampos here = filePosition();
    if (here == std::streampos(-1))
        return -1;
    const std::uint64_t total = info.numBytes();
    const std::int64_t done = std::int64_t(here) - dataStart;
    // At or beyond the data's end this reports 0, end of stream. With total 4000, done 4000 gives
    // 0.
    if (done >= 0 && std::uint64_t(done) >= total)
        return 0;
    // A position before the data (only reachable by a negative relative
    // seek) serves nothing rather than header bytes.
    if (done < 0 || n <= 0)
        return done < 0 ? -1 : 0;
    // Clamps the request to what remains. With total 4000, done 3500 and n 1024, it reads 500.
    const std::uint64_t want = std::min<std::uint64_t>(std::uint64_t(n), total - std::uint64_t(done));
    const std::streamsize got = fileRead(s, std::streamsize(want));
    // A zero-byte read inside the region means the file is shorter than the header claims, so it
    // reports -1.
    return got > 0 ? got : -1;
}

std::streampos AudioFileSource::seekSampleData(std::int64_t dataStart, boost::iostreams::stream_offset off,
                                               std::ios_base::seekdir way) {
    std::streampos reached;
    if (way == std::ios_base::beg)
        reached = fileSeek(dataStart + off, std::ios_base::beg);
    else if (way == std::ios_base::cur)
        reached = fileSeek(off, std::ios_base::cur);
    else
        reached = fileSeek(dataStart + std::int64_t(info.numBytes()) + off, std::ios_base::beg);
    if (reached == std::streampos(-1))
        return std::streampos(-1);
    return std::streampos(std::streamoff(reached) - dataStart);
}

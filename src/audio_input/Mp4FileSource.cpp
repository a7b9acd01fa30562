/*
 * Forwards the byte-device calls to the MfFileSource that every copy of this handle shares; the
 * constructor copies its stream description, and after close this handle holds no decoder.
 */
#include "audio_input/Mp4FileSource.h"

#include "audio_input/MfFileSource.h"

Mp4FileSource::Mp4FileSource(const std::string& path, std::uint64_t streamIndex, Mp4Codec codec)
    : decoder_(std::make_shared<MfFileSource>(path, streamIndex, MfFileSource::aacStartOffsetFrames, codec)) {
    info = decoder_->streamInfo();
}

Mp4FileSource::~Mp4FileSource() = default;

std::streamsize Mp4FileSource::read(char* s, std::streamsize n) {
    // A closed handle reports end of stream.
    return decoder_ ? decoder_->read(s, n) : 0;
}

std::streampos Mp4FileSource::seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
    return decoder_ ? decoder_->seek(off, way) : std::streampos(0);
}

void Mp4FileSource::close() {
    decoder_.reset();
    AudioFileSource::close();
}

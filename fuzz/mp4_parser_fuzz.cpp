// libFuzzer target: MP4/M4A opening (demuxing, stream choice, native type)
// and reading what it accepts through the block cache.
#include "FuzzParser.h"
#include "audio_input/Mp4FileSource.h"

namespace {

// The last audio stream with any codec: the widest path through the reader.
struct AnyCodecMp4Source : Mp4FileSource {
    explicit AnyCodecMp4Source(const std::string& path) : Mp4FileSource(path, 0, Mp4Codec::Any) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::parse<AnyCodecMp4Source>(data, size);
}

// libFuzzer target: AIFF/AIFF-C header parsing and reading what it accepts.
#include "FuzzParser.h"
#include "audio_input/AiffFileSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::parse<AiffFileSource>(data, size);
}

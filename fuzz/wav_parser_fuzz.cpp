// libFuzzer target: WAV header parsing and reading what it accepts.
#include "FuzzParser.h"
#include "audio_input/WavFileSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::parse<WavFileSource>(data, size);
}

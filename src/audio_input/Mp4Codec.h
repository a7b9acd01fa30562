#pragma once
#include <cstdint>

// The codec an MP4 stream must have when it is opened; Any skips the check.
enum class Mp4Codec : std::int32_t {
    Aac = 0,
    Alac = 1,
    Any = 2,
};

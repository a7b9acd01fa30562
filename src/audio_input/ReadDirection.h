#pragma once
#include <cstdint>

// Direction of a block-cache request, and the cache's schedule mode. Also the
// bit index of a request's direction set.
enum class ReadDirection : std::int32_t {
    Backward = 0,
    Forward = 1,
};

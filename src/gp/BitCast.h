#pragma once
// The bits of a float or a double and back, without undefined behaviour
// (memcpy, which the compiler turns into a register move). Any thread,
// including the audio thread.
#include <cstdint>
#include <cstring>

namespace KELV::GP {

inline std::uint32_t bitsOf(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
inline float floatOf(std::uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}
inline std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
inline double doubleOf(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

}  // namespace KELV::GP

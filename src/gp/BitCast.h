#pragma once
// The bits of a float or a double and back, without undefined behaviour
// (memcpy, which the compiler turns into a register move). Any thread,
// including the audio thread.
#include <cstdint>
#include <cstring>

namespace KELV::GP {

// The value of type To with the bits of `from` (same size).
template <class To, class From>
inline To bitCast(From from) {
    static_assert(sizeof(To) == sizeof(From), "a bit cast keeps the size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

inline std::uint32_t bitsOf(float x) {
    return bitCast<std::uint32_t>(x);
}
inline float floatOf(std::uint32_t u) {
    return bitCast<float>(u);
}
inline std::uint64_t bitsOf(double x) {
    return bitCast<std::uint64_t>(x);
}
inline double doubleOf(std::uint64_t u) {
    return bitCast<double>(u);
}

}  // namespace KELV::GP

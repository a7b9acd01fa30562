#pragma once
// Puts the calling thread's floating-point unit into flush-to-zero and
// denormals-are-zero mode for the lifetime of the object and restores the
// previous mode afterwards. The render callback opens one per block, so the
// filters' decaying tails never fall into slow denormal arithmetic, whatever
// mode the audio library's thread was started in.
//
// Threads: the constructing thread only (the mode is per thread). Real-time
// safe: two register reads and writes.
//
// x86-64 only, like the DSP's vector paths: the mode lives in MXCSR.
#include <xmmintrin.h>

namespace kelv::audio {

class ScopedFlushDenormals {
public:
    // MXCSR bit 15: flush to zero; bit 6: denormals are zero.
    static constexpr unsigned flags = 0x8040;
    ScopedFlushDenormals() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | flags); }
    ~ScopedFlushDenormals() { _mm_setcsr(saved_); }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

    static bool active() noexcept { return (_mm_getcsr() & flags) == flags; }

private:
    unsigned saved_;
};

}  // namespace kelv::audio

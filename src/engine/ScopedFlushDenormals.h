#pragma once
// Puts the calling thread's floating-point unit into flush-to-zero and
// denormals-are-zero mode for the lifetime of the object and restores the
// previous mode afterwards. The render callback opens one per block, so the
// filters' decaying tails never fall into slow denormal arithmetic, whatever
// mode the audio library's thread was started in.
//
// Threads: the constructing thread only (the mode is per thread). Real-time
// safe: two register reads and writes.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace kelv::audio {

class ScopedFlushDenormals {
public:
#if defined(__SSE__) || defined(__x86_64__)
    // MXCSR bit 15: flush to zero; bit 6: denormals are zero.
    static constexpr unsigned flags = 0x8040;
    ScopedFlushDenormals() noexcept : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | flags);
    }
    ~ScopedFlushDenormals() {
        _mm_setcsr(saved_);
    }
    static bool active() noexcept {
        return (_mm_getcsr() & flags) == flags;
    }

private:
    unsigned saved_;
#elif defined(__aarch64__)
    // FPCR bit 24: flush to zero (inputs and results).
    static constexpr unsigned long flags = 1ul << 24;
    ScopedFlushDenormals() noexcept : saved_(read()) {
        write(saved_ | flags);
    }
    ~ScopedFlushDenormals() {
        write(saved_);
    }
    static bool active() noexcept {
        return (read() & flags) == flags;
    }

private:
    static unsigned long read() noexcept {
        unsigned long v;
        asm volatile("mrs %0, fpcr" : "=r"(v));
        return v;
    }
    static void write(unsigned long v) noexcept {
        asm volatile("msr fpcr, %0" : : "r"(v));
    }
    unsigned long saved_;
#else
    ScopedFlushDenormals() noexcept = default;
    static bool active() noexcept {
        return false;
    }
#endif

public:
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

}  // namespace kelv::audio

#pragma once
// KELV::GP::SIMD::Aligner: an empty base class that gives every class deriving
// from it class-level operator new/delete returning 16-byte aligned memory, so
// that SIMD loads and stores on its members may assume that alignment.
//
// Any thread may create or destroy objects of derived classes (in this program
// the GUI thread does, when it builds or drops a mastering processor). Never
// called from the audio thread: allocation may block.
#include <cstddef>
#include <new>

namespace KELV::GP::SIMD {

// What an aligned allocation throws when no memory is left. Keeps the
// "bad allocation" text that callers may show or log.
class AlignedAllocationFailure : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

class Aligner {
public:
    // Alignment, in bytes, of every object allocated through this class.
    static constexpr std::size_t alignment = 16;

    static void* operator new(std::size_t size) { return allocate(size, alignment); }
    static void* operator new[](std::size_t size) { return allocate(size, alignment); }
    static void operator delete(void* block) noexcept { release(block, alignment); }
    static void operator delete[](void* block) noexcept { release(block, alignment); }

    // A derived class with over-aligned members (alignas(32) and up) gets the
    // stricter alignment; without these forms it would silently get only 16.
    static void* operator new(std::size_t size, std::align_val_t al) { return allocate(size, stricter(al)); }
    static void* operator new[](std::size_t size, std::align_val_t al) {
        return allocate(size, stricter(al));
    }
    static void operator delete(void* block, std::align_val_t al) noexcept { release(block, stricter(al)); }
    static void operator delete[](void* block, std::align_val_t al) noexcept { release(block, stricter(al)); }

    // A class-level operator new hides the global placement forms; keep them
    // usable for derived classes (in-place construction into caller storage).
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void* operator new[](std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}

private:
    static std::size_t stricter(std::align_val_t al) {
        return static_cast<std::size_t>(al) > alignment ? static_cast<std::size_t>(al) : alignment;
    }
    static void* allocate(std::size_t size, std::size_t align) {
        void* block = ::operator new (size, std::align_val_t{align}, std::nothrow);
        if (!block)
            throw AlignedAllocationFailure();
        return block;
    }
    static void release(void* block, std::size_t align) noexcept {
        ::operator delete (block, std::align_val_t{align});
    }
};

}  // namespace KELV::GP::SIMD

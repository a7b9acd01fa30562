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

    static void* operator new(std::size_t size) { return allocate(size); }
    static void* operator new[](std::size_t size) { return allocate(size); }
    static void operator delete(void* block) noexcept { release(block); }
    static void operator delete[](void* block) noexcept { release(block); }

    // A class-level operator new hides the global placement forms; keep them
    // usable for derived classes (in-place construction into caller storage).
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void* operator new[](std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}

private:
    static void* allocate(std::size_t size) {
        void* block = ::operator new (size, std::align_val_t{alignment}, std::nothrow);
        if (!block)
            throw AlignedAllocationFailure();
        return block;
    }
    static void release(void* block) noexcept { ::operator delete (block, std::align_val_t{alignment}); }
};

}  // namespace KELV::GP::SIMD

/*
 * Replaces every form of the global operator new and delete with versions that count the calls
 * made on threads in the audio role. Apart from the counting, these versions behave as plain
 * malloc and free. The counting happens in allocate and release. The counters are read and cleared
 * through the functions in the test namespace, and ScopedRealTimeThread sets the role that decides
 * whether a call counts.
 */
#include "support/AllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
bool onAudioThread() noexcept {
    return kelv::audio::currentThreadRole() == kelv::audio::ThreadRole::audio;
}
std::atomic<std::size_t> gAllocations{0};
std::atomic<std::size_t> gFrees{0};

// The count is taken before allocating, so a failed request on the audio thread is still recorded.
// Size zero becomes one so each call returns a distinct pointer.
void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (onAudioThread())
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // Only over-aligned requests need posix_memalign. Its memory is released with free like all
    // the rest, which release relies on.
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size) != 0)
            p = nullptr;
    } else {
        p = std::malloc(size);
    }
    return p;
}

void release(void* p) noexcept {
    // Deleting a null pointer is not counted as a free.
    if (p && onAudioThread())
        gFrees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

namespace morvane::test {
ScopedRealTimeThread::ScopedRealTimeThread() : role_(kelv::audio::ThreadRole::audio) {}
ScopedRealTimeThread::~ScopedRealTimeThread() = default;
std::size_t realTimeAllocations() {
    return gAllocations.load();
}
std::size_t realTimeFrees() {
    return gFrees.load();
}
// Both counts start from zero again; allocations made before a reset no longer appear.
void resetRealTimeCounters() {
    gAllocations.store(0);
    gFrees.store(0);
}
}  // namespace morvane::test

void* operator new(std::size_t size) {
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // The array forms forward to the scalar ones, so each array allocation counts once.
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t al) {
    if (void* p = allocate(size, static_cast<std::size_t>(al)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t al) {
    return ::operator new(size, al);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(al));
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}

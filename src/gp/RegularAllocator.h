#pragma once
// The library's regular allocator family: plain heap byte arrays behind a
// virtual interface, each allocator carrying a resource tracker.
//
//   DETAIL::RegularAllocatorBase      the interface (alloc, free)
//   DETAIL::TURegularAllocatorWT      adds nothing
//   DETAIL::TURegularAllocator        heap arrays, owns a TUResourceTracker
//   DA::RegularAllocator              the same, serialised by a CriticalSection
//
// An allocator owns no memory itself: constructing and destroying one
// allocates and frees nothing. Never use from the audio thread.
#include <cstdint>

#include "gp/CriticalSection.h"
#include "gp/ResourceTracker.h"

namespace KELV::GP::DETAIL {

class RegularAllocatorBase {
public:
    RegularAllocatorBase() = default;
    virtual ~RegularAllocatorBase();
    RegularAllocatorBase(const RegularAllocatorBase&) = delete;
    RegularAllocatorBase& operator=(const RegularAllocatorBase&) = delete;

    // A new heap array of `bytes` bytes; std::bad_alloc when there is no memory.
    virtual void* alloc(std::uint64_t bytes) = 0;
    // Releases an array from alloc() of the same allocator; null does nothing.
    virtual void free(void* block) = 0;
};

class TURegularAllocatorWT : public RegularAllocatorBase {};

class TURegularAllocator : public TURegularAllocatorWT {
public:
    TURegularAllocator() = default;
    ~TURegularAllocator() override;

    void* alloc(std::uint64_t bytes) override;
    void free(void* block) override;

    const TUResourceTracker& tracker() const { return tracker_; }

private:
    TUResourceTracker tracker_;
};

}  // namespace KELV::GP::DETAIL

namespace KELV::GP::DA {

class RegularAllocator : public DETAIL::TURegularAllocator {
public:
    RegularAllocator() = default;
    ~RegularAllocator() override;

    // Thread-safe forms of the base operations.
    void* alloc(std::uint64_t bytes) override;
    void free(void* block) override;

private:
    CriticalSection lock_;
};

}  // namespace KELV::GP::DA

#include "gp/RegularAllocator.h"

#include <limits>
#include <mutex>
#include <new>

namespace KELV::GP::DETAIL {

RegularAllocatorBase::~RegularAllocatorBase() = default;

TURegularAllocator::~TURegularAllocator() = default;

void* TURegularAllocator::alloc(std::uint64_t bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max())
        throw std::bad_alloc();
    // The nothrow form turns exhaustion into a null pointer on every heap
    // (sanitiser heaps included), which is then reported the standard way.
    unsigned char* block = new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)];
    if (!block)
        throw std::bad_alloc();
    return block;
}

void TURegularAllocator::free(void* block) {
    delete[] static_cast<unsigned char*>(block);
}

}  // namespace KELV::GP::DETAIL

namespace KELV::GP::DA {

RegularAllocator::~RegularAllocator() = default;

void* RegularAllocator::alloc(std::uint64_t bytes) {
    std::lock_guard<CriticalSection> guard(lock_);
    return TURegularAllocator::alloc(bytes);
}

void RegularAllocator::free(void* block) {
    std::lock_guard<CriticalSection> guard(lock_);
    TURegularAllocator::free(block);
}

}  // namespace KELV::GP::DA

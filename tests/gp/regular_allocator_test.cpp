/*
 * Checks RegularAllocator's class chain and its alloc and free interface, counting heap traffic
 * with the AllocationGuard support. The counters cover only threads marked real-time. Each
 * counting test therefore opens a CountHeap after any setup it does not want counted.
 */
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "support/AllocationGuard.h"

// Let an impossible request come back as a null pointer under AddressSanitizer
// too, so the exhaustion path can be exercised.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer reads this hook at start-up. Without it an impossible request would stop
    // the process instead of failing.
    return "allocator_may_return_null=1";
}

namespace {

using KELV::GP::DA::RegularAllocator;
using KELV::GP::DETAIL::RegularAllocatorBase;
using KELV::GP::DETAIL::TURegularAllocator;
using KELV::GP::DETAIL::TURegularAllocatorWT;

// Pins down the class chain, and that deleting through the base runs the derived destructor.
static_assert(std::is_base_of_v<TURegularAllocatorWT, TURegularAllocator>);
static_assert(std::is_base_of_v<TURegularAllocator, RegularAllocator>);
static_assert(std::has_virtual_destructor_v<RegularAllocatorBase>);

// Counts this thread's heap traffic while alive.
struct CountHeap {
    CountHeap() { morvane::test::resetRealTimeCounters(); }
    // Members are built before the constructor body runs, so the counters are cleared after the
    // thread is marked.
    morvane::test::ScopedRealTimeThread marked;
};

TEST(RegularAllocator, ConstructionAndDestructionTouchNoHeap) {
    CountHeap heap;
    {
        RegularAllocator allocator;
        EXPECT_STREQ(allocator.tracker().name(), L"?");
    }
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
}

TEST(RegularAllocator, AllocGivesWritableBlockThatFreeReleases) {
    RegularAllocator allocator;
    RegularAllocatorBase& base = allocator;  // used through the interface, as callers do
    // Made after the allocator so its construction is not counted. One alloc and one free must
    // each reach the heap exactly once.
    CountHeap heap;
    auto* block = static_cast<unsigned char*>(base.alloc(4096));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, 4096);
    EXPECT_EQ(block[4095], 0xA5);
    base.free(block);
    EXPECT_EQ(morvane::test::realTimeAllocations(), 1u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 1u);
}

TEST(RegularAllocator, FreeOfNullDoesNothing) {
    RegularAllocator allocator;
    CountHeap heap;
    allocator.free(nullptr);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
}

TEST(RegularAllocator, ZeroBytesGiveDistinctFreeableBlocks) {
    RegularAllocator allocator;
    // Zero-byte requests must still give distinct non-null blocks that free accepts.
    void* a = allocator.alloc(0);
    void* b = allocator.alloc(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    allocator.free(a);
    allocator.free(b);
}

TEST(RegularAllocator, ExhaustionThrowsBadAlloc) {
    RegularAllocator allocator;
    // Both sizes are beyond what the heap can give, and the allocator must throw bad_alloc rather
    // than hand back null.
    EXPECT_THROW(allocator.alloc(std::numeric_limits<std::uint64_t>::max()), std::bad_alloc);
    EXPECT_THROW(allocator.alloc(std::numeric_limits<std::uint64_t>::max() / 2), std::bad_alloc);
}

TEST(RegularAllocator, DeletingThroughTheInterfaceRunsEveryDestructor) {
    // No leak is reported by the sanitiser build when the whole chain runs.
    std::unique_ptr<RegularAllocatorBase> allocator = std::make_unique<RegularAllocator>();
    allocator->free(allocator->alloc(16));
}

}  // namespace

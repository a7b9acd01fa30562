#pragma once
// Process-wide store of freed block-cache arrays, by size. Arrays that a cache
// evicts beyond its own spare list, and every array of a cache that is
// destroyed, come here, and any cache that needs an array of the same size
// takes one back before asking the allocator. Reused arrays have their pages
// mapped already, so a new or refilled cache does not fault in fresh memory
// (a page fault costs about as much as reading the block). The store holds
// at most capacityBytes; arrays beyond that are freed.
//
// Threads: the filling and loading threads of any cache, under a mutex.
// Never the audio thread.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class BlockPool {
public:
    static constexpr std::uint64_t capacityBytes = 8u << 20;

    // The one store of the process; never destroyed, so that a cache may be
    // destroyed at any time, even during static destruction.
    static BlockPool& instance();

    // A used array of `size` bytes (contents undefined), or a new one.
    std::uint8_t* take(std::uint64_t size);
    // Keeps `block` (new[] of `size` bytes) for reuse, or frees it when the
    // store is full. Null is ignored.
    void give(std::uint8_t* block, std::uint64_t size);
    // The same for many arrays and under one lock: moves up to `count` used
    // arrays of `size` bytes into `out` and returns how many (none are made),
    // or gives the `count` arrays of `blocks` (nulls ignored).
    std::size_t takeSome(std::uint64_t size, std::uint8_t** out, std::size_t count);
    void giveSome(std::uint8_t* const* blocks, std::size_t count, std::uint64_t size);

    std::uint64_t heldBytes() const;

private:
    BlockPool() = default;
    // Caller holds the mutex. Keeps `block` when there is room, else false.
    bool keep(std::uint8_t* block, std::uint64_t size);

    struct Shelf {
        std::uint64_t size;
        std::vector<std::uint8_t*> blocks;
    };
    mutable std::mutex mutex_;
    std::vector<Shelf> shelves_;  // few sizes: one per distinct frame layout in use
    std::uint64_t held_ = 0;
};

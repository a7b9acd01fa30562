/*
 * Provides a process-wide recycler of raw byte blocks, kept on shelves by exact size. take pops a
 * matching block or allocates a new one. give and giveSome shelve returned blocks while the total
 * stays within capacityBytes and delete the rest; takeSome pulls several at once. One mutex guards
 * the shelves and held_, and keep expects its caller to hold it.
 */
#include "audio_input/BlockPool.h"

#include <algorithm>

BlockPool& BlockPool::instance() {
    // Deliberately never deleted (see the header); what it holds stays
    // reachable through this pointer.
    static BlockPool* const pool = new BlockPool();
    return *pool;
}

std::uint8_t* BlockPool::take(std::uint64_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Shelf& shelf : shelves_) {
            // Only an exact size match is reused; a larger block is never split.
            if (shelf.size != size || shelf.blocks.empty())
                continue;
            std::uint8_t* block = shelf.blocks.back();
            shelf.blocks.pop_back();
            held_ -= size;
            return block;
        }
    }
    // Allocates outside the lock when no shelf can supply the block.
    return new std::uint8_t[size];
}

bool BlockPool::keep(std::uint8_t* block, std::uint64_t size) {
    // Keeps a block only if held_ + size <= capacityBytes afterwards.
    if (held_ + size > capacityBytes)
        return false;
    Shelf* shelf = nullptr;
    for (Shelf& s : shelves_)
        if (s.size == size)
            shelf = &s;
    // A shelf is created for each new size and is never removed.
    if (shelf == nullptr)
        shelf = &shelves_.emplace_back(Shelf{size, {}});
    shelf->blocks.push_back(block);
    held_ += size;
    return true;
}

void BlockPool::give(std::uint8_t* block, std::uint64_t size) {
    giveSome(&block, 1, size);
}

std::size_t BlockPool::takeSome(std::uint64_t size, std::uint8_t** out, std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Shelf& shelf : shelves_) {
        if (shelf.size != size)
            continue;
        const std::size_t n = std::min(count, shelf.blocks.size());
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = shelf.blocks.back();
            shelf.blocks.pop_back();
        }
        // n is 0 when the matching shelf is empty.
        held_ -= n * size;
        return n;
    }
    return 0;
}

void BlockPool::giveSome(std::uint8_t* const* blocks, std::size_t count, std::uint64_t size) {
    std::size_t kept = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (; kept < count; ++kept)
            if (blocks[kept] != nullptr && !keep(blocks[kept], size))
                break;
    }
    // Beyond the capacity: freed outside the lock.
    for (std::size_t i = kept; i < count; ++i)
        delete[] blocks[i];
}

std::uint64_t BlockPool::heldBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

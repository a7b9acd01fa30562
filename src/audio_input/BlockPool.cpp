#include "audio_input/BlockPool.h"

BlockPool& BlockPool::instance() {
    // Deliberately never deleted (see the header); what it holds stays
    // reachable through this pointer.
    static BlockPool* const pool = new BlockPool();
    return *pool;
}

std::uint8_t* BlockPool::take(std::uint64_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Shelf& shelf : shelves) {
            if (shelf.size != size || shelf.blocks.empty())
                continue;
            std::uint8_t* block = shelf.blocks.back();
            shelf.blocks.pop_back();
            held -= size;
            return block;
        }
    }
    return new std::uint8_t[size];
}

void BlockPool::give(std::uint8_t* block, std::uint64_t size) {
    if (block == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (held + size <= kCapacityBytes) {
            Shelf* shelf = nullptr;
            for (Shelf& s : shelves)
                if (s.size == size)
                    shelf = &s;
            if (shelf == nullptr)
                shelf = &shelves.emplace_back(Shelf{size, {}});
            shelf->blocks.push_back(block);
            held += size;
            return;
        }
    }
    delete[] block;
}

std::uint64_t BlockPool::heldBytes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return held;
}

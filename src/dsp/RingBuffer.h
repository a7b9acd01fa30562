#pragma once
// RingBuffer<T>: a ring of n values, n a power of two, addressed by positions
// that may run below zero or past n: position p is element (p AND (n - 1)).
// Sized (allocated) on the thread that prepares its owner; reading, writing
// and advancing never allocate and run on the audio thread.
#include <cstdint>
#include <memory>

namespace KELV::DSP {

// Smallest power of two not below n (1 for n <= 1).
inline std::uint32_t nextPowerOfTwo(std::uint32_t n) {
    std::uint32_t p = 1;
    while (p < n && p < (1u << 31))
        p <<= 1;
    return p;
}

template <typename T>
class RingBuffer {
public:
    // A ring of at least `length` zeros (rounded up to a power of two so that
    // masking addresses it), write index 0.
    explicit RingBuffer(std::uint32_t length = 1)
        : size_(nextPowerOfTwo(length)), mask_(size_ - 1), data_(new T[size_]()) {}

    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;
    RingBuffer(RingBuffer&&) noexcept = default;
    RingBuffer& operator=(RingBuffer&&) noexcept = default;

    std::uint32_t size() const { return size_; }
    std::uint32_t mask() const { return mask_; }
    std::uint32_t writeIndex() const { return write_; }

    // The value at the write position, and the one `age` positions before it.
    T& current() { return data_[write_]; }
    T& ago(std::uint32_t age) { return data_[(write_ - age) & mask_]; }
    const T& ago(std::uint32_t age) const { return data_[(write_ - age) & mask_]; }
    // Any position, masked.
    T& at(std::uint32_t position) { return data_[position & mask_]; }

    void advance() { write_ = (write_ + 1) & mask_; }
    // Moves the write position on by `frames` (a block written through data()).
    void advance(std::uint32_t frames) { write_ = (write_ + frames) & mask_; }
    // The values themselves, for loops that address them with writeIndex() and mask().
    T* data() { return data_.get(); }

    // Zeroes every value; the write index stays.
    void clear() {
        for (std::uint32_t i = 0; i < size_; ++i)
            data_[i] = T();
    }

private:
    std::uint32_t size_;
    std::uint32_t mask_;
    std::uint32_t write_ = 0;
    std::unique_ptr<T[]> data_;
};

}  // namespace KELV::DSP

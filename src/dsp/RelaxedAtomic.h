#pragma once
// RelaxedAtomic<T>: a value published by the audio thread and read by any
// other thread (meter readings). Loads and stores are relaxed: a reader sees
// the old or the new value, never a torn one, and pays no fence on x86.
// Reads and writes look like those of a plain field, so owners keep reading
// `meter.value` directly.
#include <atomic>

namespace KELV::DSP {

template <typename T>
class RelaxedAtomic {
public:
    RelaxedAtomic(T initial = T()) noexcept : value_(initial) {}
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : value_(other.load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
        store(other.load());
        return *this;
    }
    RelaxedAtomic& operator=(T v) noexcept {
        store(v);
        return *this;
    }
    operator T() const noexcept { return load(); }

    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value_.store(v, std::memory_order_relaxed); }

private:
    static_assert(std::atomic<T>::is_always_lock_free, "published values must be lock-free");
    std::atomic<T> value_;
};

}  // namespace KELV::DSP

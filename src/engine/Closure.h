#pragma once
// A callable taking no argument whose capture lives inside the object: building,
// copying, running and destroying a Closure never touches the heap, so the audio
// thread may run and drop one. Captures are limited to `Closure::captureCapacity`
// bytes of trivially copyable, trivially destructible values (pointers, numbers,
// small arrays); anything else is refused at compile time, because its copy or
// its destructor could allocate or free memory on the audio thread.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace kelv::audio {

class Closure {
public:
    static constexpr std::size_t captureCapacity = 48;

    // An empty closure; running it does nothing.
    Closure() noexcept = default;

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Closure>>>
    Closure(F f) noexcept {  // NOLINT(google-explicit-constructor): lambdas convert implicitly
        static_assert(std::is_invocable_v<F&>, "a Closure must be callable without arguments");
        static_assert(sizeof(F) <= captureCapacity,
                      "Closure capture too big: capture at most 48 bytes (pointers and plain values)");
        static_assert(alignof(F) <= alignof(std::max_align_t), "Closure capture is over-aligned");
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "Closure capture must be trivially copyable and destructible (pointers and plain "
                      "values), so that running or dropping it on the audio thread frees nothing");
        ::new (static_cast<void*>(storage_)) F(std::move(f));
        invoke_ = [](unsigned char* storage) { (*std::launder(reinterpret_cast<F*>(storage)))(); };
    }

    // Runs the captured callable; an empty closure does nothing.
    void operator()() {
        if (invoke_)
            invoke_(storage_);
    }

    explicit operator bool() const noexcept { return invoke_ != nullptr; }

private:
    alignas(std::max_align_t) unsigned char storage_[captureCapacity] = {};
    void (*invoke_)(unsigned char*) = nullptr;
};

static_assert(std::is_trivially_copyable_v<Closure> && std::is_trivially_destructible_v<Closure>,
              "a Closure is copied and dropped as plain bytes");

}  // namespace kelv::audio

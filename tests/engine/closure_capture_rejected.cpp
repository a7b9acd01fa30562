// Must not compile: the closure queue refuses captures that could allocate or
// free on the audio thread. Built by the closure_capture_rejected_* tests.
#include <array>
#include <memory>

#include "engine/Closure.h"

int main() {
#if REJECT_CASE == 1
    std::array<char, 64> big{};
    kelv::audio::Closure closure([big] { (void)big; });
#elif REJECT_CASE == 2
    auto owned = std::make_shared<int>(1);
    kelv::audio::Closure closure([owned] { (void)owned; });
#endif
    closure();
}

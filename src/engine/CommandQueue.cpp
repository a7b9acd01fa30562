/*
 * Runs the waiting closures in push order on the consumer thread.
 */
#include "engine/CommandQueue.h"

namespace kelv::audio {

std::size_t CommandQueue::drain() {
    return queue_.consume_all([](Closure& closure) { closure(); });
}

}  // namespace kelv::audio

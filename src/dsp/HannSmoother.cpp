/*
 * Sets up the cosine coefficients and input ring; changing the length or the resync period zeroes
 * both resonators and restarts the count.
 */
#include "dsp/HannSmoother.h"

#include <algorithm>
#include <cmath>

namespace KELV::DSP {

namespace {
constexpr double twoPi = 6.283185307179586;
}

HannSmoother::HannSmoother() : ring_(64) {
    cosine_ = std::cos(invLength_ * twoPi);
    twoCosine_ = 2.0 * cosine_;
}

void HannSmoother::setLength(int n) {
    if (n < 1)
        n = 1;
    length_ = n;
    invLength_ = 1.0 / n;
    cosine_ = std::cos(invLength_ * twoPi);
    twoCosine_ = 2.0 * cosine_;
    // Holds at least N+1 slots, rounded up to a power of two (N=32 gives 64), so the input N
    // frames back survives the write of the new one.
    ring_ = RingBuffer<double>(nextPowerOfTwo(static_cast<std::uint32_t>(std::max(2, n + 1))));
    setResyncPeriod(resyncPeriod_);
}

void HannSmoother::setResyncPeriod(int period) {
    resyncPeriod_ = std::max(period, length_);
    counter_ = 0;
    // The shadow resonator starts here, N frames before each restart.
    resyncStart_ = resyncPeriod_ - length_;
    y_ = y1_ = y2_ = sum_ = 0.0;
    shadowY_ = shadowY1_ = shadowY2_ = shadowSum_ = 0.0;
}

}  // namespace KELV::DSP

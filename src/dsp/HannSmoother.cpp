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

double HannSmoother::process(double x) {
    ring_.current() = x;
    const double d = x - ring_.ago(static_cast<std::uint32_t>(length_));
    sum_ = sum_ + d;
    const double yNew = twoCosine_ * y1_ + d - y2_;
    y2_ = y1_;
    y1_ = yNew;
    y_ = yNew;
    const double result = (sum_ - (yNew - cosine_ * y2_)) * invLength_;
    ring_.advance();
    ++counter_;
    if (counter_ > resyncStart_) {
        shadowSum_ = shadowSum_ + x;
        shadowY_ = twoCosine_ * shadowY1_ + x - shadowY2_;
        shadowY2_ = shadowY1_;
        shadowY1_ = shadowY_;
        if (counter_ >= resyncPeriod_) {
            y_ = shadowY_;
            y1_ = shadowY1_;
            y2_ = shadowY2_;
            sum_ = shadowSum_;
            shadowY_ = shadowY1_ = shadowY2_ = shadowSum_ = 0.0;
            counter_ = 0;
        }
    }
    return result;
}

void HannSmoother::setLength(int n) {
    if (n < 1)
        n = 1;
    length_ = n;
    invLength_ = 1.0 / n;
    cosine_ = std::cos(invLength_ * twoPi);
    twoCosine_ = 2.0 * cosine_;
    ring_ = RingBuffer<double>(nextPowerOfTwo(static_cast<std::uint32_t>(std::max(2, n + 1))));
    setResyncPeriod(resyncPeriod_);
}

void HannSmoother::setResyncPeriod(int period) {
    resyncPeriod_ = std::max(period, length_);
    counter_ = 0;
    resyncStart_ = resyncPeriod_ - length_;
    y_ = y1_ = y2_ = sum_ = 0.0;
    shadowY_ = shadowY1_ = shadowY2_ = shadowSum_ = 0.0;
}

}  // namespace KELV::DSP

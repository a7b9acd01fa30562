#pragma once
// KELV::DSP::HannSmoother: Hann-weighted moving average of the last N inputs
// in O(1) per sample: a running sum minus a cosine resonator fed by the
// difference of the newest and the oldest input. The input of age m (0 the
// newest) weighs (1 - cos(2πm/N)) / N, so a constant passes unchanged. A
// shadow resonator that starts from zero N samples before each restart takes
// over once per resync period and removes the drift of the marginally stable
// recursion. All in double precision.
//
// setLength() allocates (prepare time); process() runs on the audio thread.
#include <cstdint>

#include "dsp/RingBuffer.h"

namespace KELV::DSP {

class HannSmoother {
public:
    HannSmoother();

    // Inline: it runs once per frame inside the limiter's loop.
    double process(double x);
    // Window length N >= 1; replaces the input ring and restarts from zero.
    void setLength(int n);
    // Samples between two exact restarts (at least N); zeroes both resonators.
    void setResyncPeriod(int period);

    int length() const { return length_; }
    int resyncPeriod() const { return resyncPeriod_; }
    std::uint32_t ringSize() const { return ring_.size(); }

private:
    std::int32_t length_ = 32;
    double invLength_ = 0.03125;
    double cosine_;
    double twoCosine_;
    std::int32_t resyncPeriod_ = 44100;
    std::int32_t counter_ = 0;
    std::int32_t resyncStart_ = 44100 - 32;
    RingBuffer<double> ring_;
    double y_ = 0.0, y1_ = 0.0, y2_ = 0.0, sum_ = 0.0;
    double shadowY_ = 0.0, shadowY1_ = 0.0, shadowY2_ = 0.0, shadowSum_ = 0.0;
};

inline double HannSmoother::process(double x) {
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

}  // namespace KELV::DSP

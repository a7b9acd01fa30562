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

    // The running state taken out for a block, so that a loop can keep it
    // in registers (stores elsewhere cannot touch a local copy): run()
    // hands it out, process(x, r) is process(x) on it, finish(r) takes it
    // back. The input ring itself stays where it is. Same thread as
    // process(); no setter between run() and finish().
    struct Run {
        double y1, y2, sum, shadowY1, shadowY2, shadowSum;
        std::int32_t counter;
        std::uint32_t write;
    };
    Run run() const {
        return {y1_, y2_, sum_, shadowY1_, shadowY2_, shadowSum_, counter_, ring_.writeIndex()};
    }
    double process(double x, Run& r);
    void finish(const Run& r);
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
    Run r = run();
    const double result = process(x, r);
    finish(r);
    return result;
}

inline double HannSmoother::process(double x, Run& r) {
    double* const ring = ring_.data();
    const std::uint32_t mask = ring_.mask();
    ring[r.write] = x;
    const double d = x - ring[(r.write - static_cast<std::uint32_t>(length_)) & mask];
    r.sum = r.sum + d;
    const double yNew = twoCosine_ * r.y1 + d - r.y2;
    r.y2 = r.y1;
    r.y1 = yNew;
    const double result = (r.sum - (yNew - cosine_ * r.y2)) * invLength_;
    r.write = (r.write + 1) & mask;
    ++r.counter;
    if (r.counter > resyncStart_) {
        r.shadowSum = r.shadowSum + x;
        const double shadowY = twoCosine_ * r.shadowY1 + x - r.shadowY2;
        r.shadowY2 = r.shadowY1;
        r.shadowY1 = shadowY;
        if (r.counter >= resyncPeriod_) {
            r.y1 = r.shadowY1;
            r.y2 = r.shadowY2;
            r.sum = r.shadowSum;
            r.shadowY1 = r.shadowY2 = r.shadowSum = 0.0;
            r.counter = 0;
        }
    }
    return result;
}

inline void HannSmoother::finish(const Run& r) {
    y1_ = r.y1;
    y_ = r.y1;
    y2_ = r.y2;
    sum_ = r.sum;
    shadowY1_ = r.shadowY1;
    shadowY_ = r.shadowY1;
    shadowY2_ = r.shadowY2;
    shadowSum_ = r.shadowSum;
    counter_ = r.counter;
    ring_.advance((r.write - ring_.writeIndex()) & ring_.mask());
}

}  // namespace KELV::DSP

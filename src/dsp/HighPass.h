#pragma once
// KELV::DSP::STEM::HighPass: the compressor's side-chain filter, a
// second-order Butterworth high-pass in double precision (transposed direct
// form II) with the rate it is designed for.
//
// Designed and run on the thread that processes the compressor; never allocates.
#include <cmath>

namespace KELV::DSP::STEM {

class HighPass {
public:
    class Biquad {
    public:
        virtual ~Biquad() = default;

        double process(double x) {
            const double y = b0 * x + s1;
            s1 = b1 * x + s2 - a1 * y;
            s2 = b2 * x - a2 * y;
            return y;
        }

        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    // Designs for a cutoff in Hz and clears the state. The cutoff is kept at
    // or below 0.45 × the rate (a design near Nyquist would be unstable) and
    // above 0 Hz.
    void design(double cutoff) {
        const double highest = 0.45 * sampleRate;
        if (!(cutoff <= highest))
            cutoff = highest;
        if (!(cutoff >= 1.0e-3))
            cutoff = 1.0e-3;
        const double pi = 3.14159265358979323846;
        const double sqrt2 = 1.4142135623730951;
        const double k = 1.0 / std::tan(pi * cutoff / sampleRate);
        const double norm = 1.0 / (1.0 + sqrt2 * k + k * k);
        biquad.b0 = k * k * norm;
        biquad.b1 = -2.0 * biquad.b0;
        biquad.b2 = biquad.b0;
        biquad.a1 = 2.0 * (1.0 - k * k) * norm;
        biquad.a2 = (1.0 - sqrt2 * k + k * k) * norm;
        biquad.s1 = biquad.s2 = 0.0;
    }

    float process(float x) { return static_cast<float>(biquad.process(x)); }

    double sampleRate = 44100.0;
    Biquad biquad;
};

}  // namespace KELV::DSP::STEM

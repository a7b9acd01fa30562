#pragma once
// RMSMeter<T, Channels>: windowed RMS of one channel with a running sum of
// squares, smoothed by an attack/release follower and read in dB (a full-scale
// sine reads 0 dB) or normalised to 0..1 over a settable range. The running
// sum is re-summed exactly now and then to shed its rounding drift.
//
// Threads: configuration (setSampleRate reallocates the window ring) on the
// thread that prepares the owner; process() and reset() on the processing
// thread, without allocating; `level` and the readings from any thread.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/EnvelopeFollower.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/RingBuffer.h"

namespace KELV::DSP::METER {

template <typename T, int Channels>
class RMSMeter {
    static_assert(Channels == 1, "an owner metering stereo holds one meter per channel");

public:
    RMSMeter() : ring(ringLengthFor(T(44100))) {
        floor = static_cast<T>(std::pow(10.0, (static_cast<double>(minDb) - sineOffsetDb) / 20.0));
        follower.attackTime = attackTime;
        follower.releaseTime = releaseTime;
        follower.setSampleRate(sampleRate);
    }
    virtual ~RMSMeter() = default;

    void process(T x) {
        const double s = static_cast<double>(x * x);
        ring.current() = s;
        sum = sum - pending + s;
        const T rms = static_cast<T>(std::sqrt(std::max(sum, 1e-18) / windowLength));
        level = follower.process(std::fabs(rms));
        if (++resumCounter > resumPeriod) {
            double exact = 0.0;
            for (std::int32_t j = 0; j < windowLength; ++j)
                exact += ring.ago(static_cast<std::uint32_t>(j));
            sum = exact;
            resumCounter = 0;
        }
        pending = ring.ago(static_cast<std::uint32_t>(windowLength - 1));
        ring.advance();
    }

    // Reallocates the window ring for 3 s of the rate and resets.
    void setSampleRate(T rate) {
        sampleRate = rate;
        ring = RingBuffer<double>(ringLengthFor(rate));
        windowLength = lengthOf(windowTime);
        updateResumPeriod();
        reset();
        follower.setSampleRate(rate);
    }
    // The window, in seconds; at most what the ring holds (3 s), at least one sample.
    void setWindow(T seconds) {
        windowTime = seconds;
        windowLength = lengthOf(seconds);
        updateResumPeriod();
        reset();
    }
    void setAttack(T seconds) {
        attackTime = seconds;
        follower.setAttack(seconds);
    }
    void setRelease(T seconds) {
        releaseTime = seconds;
        follower.setRelease(seconds);
    }
    void setRange(T lowDb, T highDb) {
        minDb = lowDb <= T(-140) ? T(-140) : lowDb;
        maxDb = highDb >= T(100) ? T(100) : highDb;
        rangeDb = maxDb - minDb;
        floor = static_cast<T>(std::pow(10.0, (static_cast<double>(minDb) - sineOffsetDb) / 20.0));
        updateResumPeriod();
    }
    // Clears the window, the running sum and the smoothing; the published level,
    // the write index and the re-summation count stay. Only the values that
    // the window can still read are zeroed, which keeps a reset on the audio
    // thread short (the rest of the ring is overwritten before it is read).
    void reset() {
        for (std::int32_t j = 0; j < windowLength; ++j)
            ring.ago(static_cast<std::uint32_t>(j)) = 0.0;
        sum = 0.0;
        pending = 0.0;
        follower.state = T(0);
    }

    T levelDb() const { return T(20) * std::log10(std::max(T(level), floor)) + sineOffsetDb; }
    T normalizedLevel() const {
        const T n = (T(20) * std::log10(std::max(T(level), floor)) + sineOffsetDb - minDb) / rangeDb;
        if (!(n >= T(0)))
            return T(0);
        return n > T(1) ? T(1) : n;
    }

    // Ring length for 3 s at a rate: 2^ceil(log2(max(2, 3 × rate))).
    static std::uint32_t ringLengthFor(T rate) {
        T x = T(3) * rate;
        if (!(x >= T(2)))
            x = T(2);
        if (x > T(1 << 30))  // no rate this system meets; keeps the size representable
            x = T(1 << 30);
        const T e = std::ceil(std::log2(x));
        return static_cast<std::uint32_t>(std::exp2(e));
    }

    T sampleRate = T(44100);
    T windowTime = T(0.5);
    std::int32_t windowLength = 132300;
    T attackTime = T(0.001);
    T releaseTime = T(0.1);
    T minDb = T(-60);
    T maxDb = T(0);
    T floor = T(0);
    T rangeDb = T(60);
    T sineOffsetDb = T(3.0103);
    double pending = 0.0;
    double sum = 0.0;
    RingBuffer<double> ring;
    T resumInterval = T(300);
    T resumBase = T(150);
    std::int32_t resumPeriod = 13230000;
    std::int32_t resumCounter = 0;
    RelaxedAtomic<T> level{T(0)};
    STEM::EnvelopeFollower<T, 1> follower;

private:
    // Window length in samples at the stored rate, limited to 1 .. the ring's size.
    std::int32_t lengthOf(T seconds) const {
        const T samples = sampleRate * seconds;
        if (!(samples >= T(1)))
            return 1;
        if (samples >= static_cast<T>(ring.size()))
            return static_cast<std::int32_t>(ring.size());
        return static_cast<std::int32_t>(samples);
    }
    void updateResumPeriod() {
        const T m = std::min(minDb, T(-40));
        resumInterval = ((T(-40) / m) * ((T(44100) / sampleRate) * resumBase)) * windowTime;
        const T updates = resumInterval * sampleRate;
        if (!(updates >= T(0)))
            resumPeriod = 0;
        else if (updates >= T(2147483520))
            resumPeriod = 2147483520;
        else
            resumPeriod = static_cast<std::int32_t>(updates);
    }
};

}  // namespace KELV::DSP::METER

#pragma once
// PeakMeter<T, Channels>: peak envelope of one channel, held linear and read in
// dB or normalised to 0..1 over a settable dB range.
//
// Threads: configuration and process() on the thread that processes the owner
// (the audio thread once running); `value` and the readings may be read from
// any thread at any time (a relaxed atomic: the old or the new value).
#include <algorithm>
#include <cmath>

#include "dsp/EnvelopeFollower.h"
#include "dsp/RelaxedAtomic.h"

namespace KELV::DSP::METER {

template <typename T, int Channels>
class PeakMeter {
    static_assert(Channels == 1, "an owner metering stereo holds one meter per channel");

public:
    PeakMeter() {
        follower.attackTime = attackTime;
        follower.releaseTime = releaseTime;
        follower.setSampleRate(sampleRate);
    }
    virtual ~PeakMeter() = default;

    void process(T x) { value = follower.process(std::fabs(x)); }

    // The envelope is kept; only the coefficients follow the rate.
    void setSampleRate(T rate) {
        sampleRate = rate;
        follower.setSampleRate(rate);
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
        maxDb = highDb >= T(140) ? T(140) : highDb;
        rangeDb = maxDb - minDb;
        floor = static_cast<T>(std::pow(10.0, static_cast<double>(minDb) / 20.0));
    }
    // Clears the measuring history; the published value stays until the next process().
    void reset() { follower.state = T(0); }

    T levelDb() const { return std::min(T(20) * std::log10(std::max(T(value), floor)), maxDb); }
    T normalizedLevel() const { return (levelDb() - minDb) / rangeDb; }

    T sampleRate = T(44100);
    RelaxedAtomic<T> value{T(0)};
    STEM::EnvelopeFollower<T, 1> follower;
    T attackTime = T(0.001);
    T releaseTime = T(0.5);
    T minDb = T(-60);
    T maxDb = T(0);
    T floor = T(0.001);
    T rangeDb = T(60);
};

}  // namespace KELV::DSP::METER

#pragma once
// GRMeter<T, Channels>: gain-reduction meter. Fed the linear gain a processor
// applies (at most 1), it reports how far that gain lies below unity, in
// positive dB or normalised to 0..1 over a settable range. Its follower's
// attack acts when the gain rises (the reduction shrinks), its release when the
// gain falls (the reduction grows).
//
// It starts and resets at unity gain, follower included, so a fresh or
// switched-on stage reads no reduction rather than the full range.
//
// Threads: as PeakMeter: configuration and process() on the processing
// thread, `value` and the readings from any thread.
#include <algorithm>
#include <cmath>

#include "dsp/EnvelopeFollower.h"
#include "dsp/RelaxedAtomic.h"

namespace KELV::DSP::METER {

template <typename T, int Channels>
class GRMeter {
    static_assert(Channels == 1, "an owner metering stereo holds one meter per channel");

public:
    GRMeter() {
        follower.attackTime = attackTime;
        follower.releaseTime = releaseTime;
        follower.setSampleRate(sampleRate);
        follower.state = T(1);
    }
    virtual ~GRMeter() = default;

    void process(T gain) { value = follower.process(std::fabs(gain)); }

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
        // The gain at the deepest reduction shown.
        floor = static_cast<T>(std::pow(10.0, -static_cast<double>(maxDb) / 20.0));
    }
    // Back to unity gain; the published value stays until the next process().
    void reset() { follower.state = T(1); }

    T levelDb() const { return std::max(T(-20) * std::log10(std::max(T(value), floor)), minDb); }
    T normalizedLevel() const { return (levelDb() - minDb) / rangeDb; }

    T sampleRate = T(44100);
    RelaxedAtomic<T> value{T(1)};
    STEM::EnvelopeFollower<T, 1> follower;
    T attackTime = T(0.001);
    T releaseTime = T(0.5);
    T minDb = T(-60);
    T maxDb = T(0);
    T floor = T(0.001);
    T rangeDb = T(60);
};

}  // namespace KELV::DSP::METER

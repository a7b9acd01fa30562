#pragma once
// EnvelopeFollower<T, Channels>: one-pole attack/release smoother. A rising
// input is followed with the attack coefficient, a falling or equal one with
// the release coefficient. Used only for one float channel in this system.
//
// Configured on the thread that prepares its owner; process() runs on the
// audio thread and never allocates.
#include <cmath>

namespace KELV::DSP::STEM {

template <typename T, int Channels>
class EnvelopeFollower {
    static_assert(Channels == 1, "the meters hold one follower per channel");

public:
    virtual ~EnvelopeFollower() = default;

    // Stores the rate and recomputes both coefficients from the stored times.
    void setSampleRate(T rate) {
        sampleRate = rate;
        attackCoeff = coefficient(attackTime);
        releaseCoeff = coefficient(releaseTime);
    }
    // Seconds; each recomputes its own coefficient at the stored rate.
    void setAttack(T seconds) {
        attackTime = seconds;
        attackCoeff = coefficient(seconds);
    }
    void setRelease(T seconds) {
        releaseTime = seconds;
        releaseCoeff = coefficient(seconds);
    }
    // Natural logarithm of the share of a step still left after the attack or
    // release time. Takes effect with the next coefficient computation.
    void setLogTarget(T target) { logTarget = target; }

    T process(T x) {
        if (x > state)
            state = state + (x - state) * attackCoeff;
        else
            state = state + (x - state) * releaseCoeff;
        return state;
    }

    // Coefficient of a time in seconds at the stored rate: 1 follows at once.
    T coefficient(T seconds) const {
        if (!(seconds > T(0)))
            return T(1);
        return T(1) - std::exp(logTarget / (seconds * sampleRate));
    }

    T sampleRate = T(44100);
    T state = T(0);
    T attackTime = T(0.1);
    T releaseTime = T(0.1);
    T attackCoeff = T(1);
    T releaseCoeff = T(1);
    T logTarget = T(-4.6051702);  // ln 0.01: 99 % of a step within the time
};

}  // namespace KELV::DSP::STEM

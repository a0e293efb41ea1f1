#pragma once
/*
 * Envelope: an attack-decay-sustain-release generator advanced in whole
 * blocks of host frames. The attack is a 1.84 power curve over a linear ramp;
 * decay and release take five time constants and aim 0.005 past their goal so
 * they arrive in finite time. Changing times never moves the level or stage.
 * Audio thread.
 */

#include <cstdint>

namespace mpoly {

struct Envelope {
    enum Stage : std::int32_t { Idle = 0, Attack, Decay, Sustain, Release };

    double rate = 0;          // host rate the coefficients were made for
    float attack = -1.f;      // last accepted times (s) and sustain level
    float decay = -1.f;
    float sustain = -1.f;
    float release = -1.f;
    float attackStep = 0.f;   // 1 / (attack x rate)
    float decayCoef = 0.f;    // -5 / (decay x rate)
    float releaseCoef = 0.f;  // -5 / (release x rate)
    float level = 0.f;        // output 0..1
    float base = 0.f;         // the attack's linear progress
    std::int32_t stage = Idle;

    void setTimes(float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds, double hostRate);
    /** Moves n host frames on; returns the level. */
    float advance(double frames);
    /** Restarts the attack from the present level. */
    void retrigger();
    void startRelease();
};

} // namespace mpoly

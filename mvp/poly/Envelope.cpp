/*
 * Computes the level of an envelope after any number of frames in closed form, without stepping
 * through them. setTimes turns seconds into per-frame coefficients and has to run before advance;
 * retrigger and startRelease only switch the stage, and the next advance carries on from the
 * present level.
 */
#include "mvp/poly/Envelope.h"

#include <algorithm>
#include <cmath>

namespace mpoly {

namespace {
constexpr float kAttackCurve = 1.84f;
constexpr float kOvershoot = 0.005f;
} // namespace

void Envelope::setTimes(float a, float d, float s, float r, double hostRate)
{
    a = std::max(a, 0.0005f);
    d = std::max(d, 0.001f);
    r = std::max(r, 0.001f);
    s = std::clamp(s, 0.f, 1.f);
    // The members start at -1, which no clamped time can equal, so the first call always gets
    // through.
    if (a == attack && d == decay && s == sustain && r == release && hostRate == rate)
        return;
    attack = a;
    decay = d;
    sustain = s;
    release = r;
    rate = hostRate;
    attackStep = float(1.0 / (double(a) * hostRate));
    decayCoef = float(-5.0 / (double(d) * hostRate));
    releaseCoef = float(-5.0 / (double(r) * hostRate));
}

float Envelope::advance(double n)
{
    for (;;) {
        switch (stage) {
        case Idle:
            level = 0.f;
            return level;
        case Attack: {
            // Frames left in the attack. With 480 left and n = 500, the other 20 go round the loop
            // into the decay.
            const double t = double(1.f - base) / double(attackStep);
            if (n < t) {
                base += float(double(attackStep) * n);
                level = std::pow(base, kAttackCurve);
                return level;
            }
            n -= t;
            stage = Decay;
            base = 1.f;
            level = 1.f;
            break;
        }
        case Decay: {
            // Aiming below the sustain level makes the curve cross it; aimed at it exactly, it
            // would only creep closer.
            const float target = sustain - kOvershoot;
            level = target + (level - target) * float(std::exp(n * double(decayCoef)));
            if (level <= sustain) {
                level = sustain;
                stage = sustain > 1e-5f ? Sustain : Idle;
            }
            return level;
        }
        case Sustain:
            level = sustain;
            return level;
        case Release:
            level = (level + kOvershoot) * float(std::exp(n * double(releaseCoef))) - kOvershoot;
            if (level <= 0.f) {
                level = 0.f;
                stage = Idle;
            }
            return level;
        default:
            stage = Idle;
            break;
        }
    }
}

void Envelope::retrigger()
{
    // Undoes the power curve so the level does not jump: level 0.5 gives base 0.686, and 0.686 to
    // the power 1.84 is 0.5 again.
    base = level > 0.f ? std::pow(level, 1.f / kAttackCurve) : 0.f;
    stage = Attack;
}

void Envelope::startRelease()
{
    if (stage != Idle)
        stage = Release;
}

} // namespace mpoly

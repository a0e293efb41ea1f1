/*
 * Computes the coefficients of the envelope and the two filters, and runs the ladder sample by
 * sample. Each setter clamps its input and stores the setting; where the derived value is
 * unchanged, it skips the recomputation, so setters can be called often at little cost. The
 * prepare methods set the sample rate on which the coefficients depend, but leave the filters'
 * signal memory alone; clear() resets that.
 */
#include "tools/synth/Filters.h"

#include <algorithm>
#include <numbers>

namespace mvsynth {

namespace {

// The tangent corrects the frequency warping of the bilinear transform and grows without bound
// towards half the sample rate, hence the upper limit: 21600 Hz at a rate of 48000.
float cutoffG(double rate, float hz)
{
    const double fc = std::clamp(double(hz), 20.0, 0.45 * rate);
    return float(std::tan(std::numbers::pi * fc / rate));
}

} // namespace

void Envelope::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    recompute();
}

double Envelope::samplesFor(float ms) const { return std::max(1.0, double(ms) * 0.001 * sampleRate); }

void Envelope::setTimes(float attack, float decay, float sustainLevel, float release)
{
    attack = std::max(attack, 0.05f);
    decay = std::max(decay, 0.05f);
    release = std::max(release, 0.05f);
    sustainLevel = std::clamp(sustainLevel, 0.0f, 1.0f);
    // A zero attackCoef means nothing has been computed yet, so equal settings must not return
    // early then.
    if (attack == attackMs && decay == decayMs && sustainLevel == sustain && release == releaseMs && attackCoef != 0.0f)
        return;
    attackMs = attack;
    decayMs = decay;
    sustain = sustainLevel;
    releaseMs = release;
    recompute();
}

void Envelope::recompute()
{
    // Each factor shrinks the distance to the target so that the level arrives on time. Attack
    // covers 1.3 down to 0.3, a ratio of 0.2308, and ends at 1; a release from 1 covers 1.001 down
    // to 0.001 and ends at 0.
    attackCoef = float(std::pow(0.23076923, 1.0 / samplesFor(attackMs)));
    decayCoef = float(std::pow(0.000999001, 1.0 / samplesFor(decayMs)));
    releaseCoef = float(std::pow(0.000999001, 1.0 / samplesFor(releaseMs)));
    attackTarget = 1.3f;
    releaseTarget = -0.001f;
    decayTarget = sustain - 0.001f * std::max(1.0f - sustain, 1e-6f);
}

void Svf::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    cutoffHz = -1.0f;
    resonance = -1.0f;
    setCutoff(1000.0f);
    setResonance(0.0f);
}

void Svf::setCutoff(float hz)
{
    const float ng = cutoffG(sampleRate, hz);
    cutoffHz = hz;
    if (ng == g && a1 != 0.0f)
        return;
    g = ng;
    recompute();
}

void Svf::setResonance(float r)
{
    r = std::clamp(r, 0.0f, 1.0f);
    // Damping falls as resonance rises: r = 0 gives 2, r = 0.5 about 0.15 and r = 1 gives 0.04.
    const float nk = std::max(0.02f, 1.0f / (0.5f + 24.5f * r * r));
    resonance = r;
    if (nk == k && a1 != 0.0f)
        return;
    k = nk;
    recompute();
}

void Svf::recompute()
{
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void Ladder::prepare(double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    g = 0.0f;
    setCutoff(1000.0f);
    setResonance(0.0f);
}

void Ladder::setCutoff(float hz)
{
    const float ng = cutoffG(sampleRate, hz);
    cutoffHz = hz;
    if (ng == g && G != 0.0f)
        return;
    g = ng;
    recompute();
}

void Ladder::setResonance(float r)
{
    r = std::clamp(r, 0.0f, 1.0f);
    res = r;
    k = 4.0f * r * r;
    // Makes up for the level that feedback takes from the passband: r = 1 with inputScale 0.5
    // gives a gain of 3.
    inputGain = 1.0f + inputScale * k;
}

void Ladder::recompute()
{
    G = g / (1.0f + g);
    G2 = G * G;
    G3 = G2 * G;
    G4 = G3 * G;
    oneMinusG = 1.0f - G;
}

float Ladder::process(float x)
{
    // Using the previous output for the tanh keeps this sample's equation linear, so it can be
    // solved directly. Near zero the ratio tends to 1, and the test avoids 0 / 0.
    const float K = std::fabs(lastOutput) <= 1e-4f ? k : k * std::tanh(lastOutput) / lastOutput;
    x *= inputGain;
    float S, Gn;
    if (poles == 1) {
        S = oneMinusG * (G2 * s1 + G * s2 + s3);
        Gn = G3;
    } else {
        S = oneMinusG * (G3 * s1 + G2 * s2 + G * s3 + s4);
        Gn = G4;
    }
    // Solves the feedback loop without a delay: Gn is the gain of all stages together and S what
    // their memories add to the output.
    const float y = (Gn * x + S) / (1.0f + K * Gn);
    const float u = x - K * y;
    auto stage = [this](float in, float& s) {
        const float v = (in - s) * G;
        const float out = s + v;
        s = flushTiny(out + v);
        return out;
    };
    float out = stage(u, s1);
    out = stage(out, s2);
    out = stage(out, s3);
    if (poles != 1)
        out = stage(out, s4);
    lastOutput = flushTiny(out);
    return lastOutput;
}

} // namespace mvsynth

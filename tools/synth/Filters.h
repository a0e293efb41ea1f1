/*
 * Holds the per-sample building blocks of a voice together with their settings. The envelope
 * stores only times and coefficients and works on a level and stage passed in by the caller, so
 * one envelope can serve several notes. The filters carry their own signal memory, so each
 * separate signal needs its own filter. Call prepare first, since the default coefficients are
 * zero, then the setters, then step or process once per sample.
 */
#pragma once
// The voice's envelope, state-variable filter and zero-delay-feedback ladder.
// Coefficients are recomputed only when a setting changes.

#include <cmath>
#include <cstdint>

namespace mvsynth {

// Decaying feedback would otherwise drift into subnormal floats, which many processors handle
// slowly.
inline float flushTiny(float v) { return std::fabs(v) < 1e-25f ? 0.0f : v; }

/** Exponential attack-decay-sustain-release; level and stage live beside it. */
struct Envelope {
    enum Stage : std::int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

    double sampleRate = 48000.0;
    float attackMs = 5.0f;
    float decayMs = 200.0f;
    float sustain = 0.8f;
    float releaseMs = 200.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float attackTarget = 1.3f;
    float decayTarget = 0.0f;
    float releaseTarget = -0.001f;

    void prepare(double rate);
    void setTimes(float attack, float decay, float sustainLevel, float release);
    /** Attack length in samples for a time in ms (at least 1). */
    double samplesFor(float ms) const;

    /** One sample of the envelope. */
    void step(float& level, std::int32_t& stage) const
    {
        // Moves on from Attack, Decay and Release by itself, but never enters Attack or Release;
        // the caller sets those stages.
        switch (stage) {
        case Idle:
            level = 0.0f;
            break;
        case Attack:
            // Aiming at 1.3 makes the curve cross 1 in finite time, where an exponential aimed at
            // 1 would only creep towards it.
            level = attackTarget + (level - attackTarget) * attackCoef;
            if (level >= 1.0f) {
                level = 1.0f;
                stage = Decay;
            }
            break;
        case Decay:
            level = decayTarget + (level - decayTarget) * decayCoef;
            if (level <= sustain) {
                level = sustain;
                // With practically no sustain the envelope ends here, without waiting for a
                // release.
                stage = sustain <= 1e-5f ? Idle : Sustain;
            }
            break;
        case Sustain:
            level = sustain;
            break;
        case Release:
            // Starts from whatever level was reached, so a release from a lower level ends sooner
            // than releaseMs.
            level = releaseTarget + (level - releaseTarget) * releaseCoef;
            if (level <= 0.0f) {
                level = 0.0f;
                stage = Idle;
            }
            break;
        default:
            break;
        }
    }

private:
    void recompute();
};

/** Trapezoidal state-variable filter, 12 dB per octave. */
struct Svf {
    enum Mode : std::int32_t { LowPass = 0, BandPass = 1, HighPass = 2 };

    double sampleRate = 48000.0;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float g = 0.0f;
    float k = 2.0f;
    float ic1eq = 0.0f, ic2eq = 0.0f;
    std::int32_t mode = LowPass;
    // Holds the cutoff as requested, before the clamp that applies to g.
    float cutoffHz = -1.0f;
    float resonance = -1.0f;

    void prepare(double rate);
    void setCutoff(float hz);
    void setResonance(float res);
    void clear() { ic1eq = ic2eq = 0.0f; }

    // Both memories are updated the same way in every mode, so the mode can change between samples
    // without a reset.
    float process(float x)
    {
        const float t = x - ic2eq;
        const float band = a1 * ic1eq + a2 * t;
        const float low = ic2eq + a2 * ic1eq + a3 * t;
        ic1eq = flushTiny(2.0f * band - ic1eq);
        ic2eq = flushTiny(2.0f * low - ic2eq);
        switch (mode) {
        case BandPass:
            return band;
        case HighPass:
            // High-pass is what remains of the input after the damped band and the low part are
            // taken away.
            return x - k * band - low;
        default:
            return low;
        }
    }

private:
    void recompute();
};

/** Ladder low-pass of three or four one-pole stages, feedback softened by tanh. */
struct Ladder {
    double sampleRate = 48000.0;
    float g = 0.0f;
    float G = 0.0f, G2 = 0.0f, G3 = 0.0f, G4 = 0.0f;
    float oneMinusG = 1.0f;
    float k = 0.0f;
    float res = 0.0f;
    // Takes effect at the next setResonance call, which works out inputGain from it.
    float inputScale = 0.5f;
    float inputGain = 1.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    // Feeds the tanh softening of the next sample, so clear() resets it along with the stages.
    float lastOutput = 0.0f;
    std::int32_t poles = 2; // 1 three stages, 2 four stages
    float cutoffHz = -1.0f;

    void prepare(double rate);
    void setCutoff(float hz);
    void setResonance(float r);
    // Every value other than 1 selects four stages.
    void setPoles(std::int32_t mode) { poles = mode == 1 ? 1 : 2; }
    void clear() { s1 = s2 = s3 = s4 = lastOutput = 0.0f; }
    float process(float x);

private:
    void recompute();
};

} // namespace mvsynth

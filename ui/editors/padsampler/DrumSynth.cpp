/*
 * Turns drum pad settings into audio one sample at a time and mixes the sounding voices to stereo.
 * A note-on fades clashing voices, picks a slot and has the voice convert its settings into
 * per-sample multipliers and filter coefficients. Rendering then generates or resamples the raw
 * sound, shapes it with saturation, drive and the pad filter, and adds it to the outputs with
 * level and pan. Envelopes, phases and filter memories live in the voice and carry over between
 * blocks, so a voice must be started before it is rendered, and its samples produced in order.
 */
#include "ui/editors/padsampler/DrumSynth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The row index is the sound number, which start() also uses in its switch. Reordering rows alone
// would give a sound the decay range, loudness and saturation of another.
const DrumSoundInfo kSounds[16] = {
    { "Kick", 120, 2000, 0.386f, 0 },     { "808", 300, 5000, 0.327f, 0 },     { "Snare", 80, 700, 0.534f, 2.2f },
    { "Clap", 120, 1500, 0.438f, 2.2f },  { "Rim", 15, 160, 0.702f, 0 },       { "Closed Hat", 15, 260, 0.541f, 0 },
    { "Open Hat", 120, 1800, 0.588f, 0 }, { "Crash", 500, 5000, 0.26f, 0 },    { "Ride", 600, 6000, 0.486f, 0 },
    { "Tom", 80, 1400, 0.434f, 0 },       { "Conga", 50, 600, 0.567f, 0 },     { "Cowbell", 60, 1000, 0.669f, 0 },
    { "Clave", 12, 180, 0.743f, 0 },      { "Shaker", 30, 450, 0.612f, 0 },    { "Perc", 40, 900, 0.545f, 0 },
    { "Sample", 30, 4000, 1.0f, 0 },
};

// Per-sample multiplier that brings an envelope down to 1/e after ms: 1 ms at 48 kHz gives
// exp(-1/48), about 0.979. A zero or negative time returns 0, so the envelope is gone after one
// sample.
float onePole(float ms, double rate)
{
    if (!(ms > 0.0f) || !(rate > 0.0))
        return 0.0f;
    return float(std::exp(-1.0 / (double(ms) * 0.001 * rate)));
}

// Like onePole(), but ms is the time to fall by 60 dB: 6.907755 is ln(1000), so the level reaches
// one thousandth after that time.
float t60(float ms, double rate)
{
    if (!(ms > 0.0f) || !(rate > 0.0))
        return 0.0f;
    return float(std::exp(-6.907755279 / (double(ms) * 0.001 * rate)));
}

struct SvfOut {
    float band, low, high;
};

// One step of a trapezoidal state-variable filter. s1 and s2 are its memory, so two filters
// running at once need separate pairs. The band output is not scaled by k and peaks at 1/k, which
// means a higher q also makes it louder.
inline SvfOut svf(const Svf& c, float& s1, float& s2, float x)
{
    const float u = x - s2;
    const float b = c.a1 * s1 + c.a2 * u;
    const float l = s2 + c.a2 * s1 + c.a3 * u;
    s1 = 2.0f * b - s1;
    s2 = 2.0f * l - s2;
    return { b, l, x - c.k * b - l };
}

// Polynomial correction that rounds a jump at phase 0 over one sample on either side, reducing
// aliasing. At t = 0 it returns -1, which pulls the +1 of square() to 0, and at t = d it has faded
// to 0. d is the phase increment; it must be above zero, and below 0.5 so the two regions do not
// overlap.
inline float blep(float t, float d)
{
    if (t < d) {
        const float u = t / d;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - d) {
        const float u = (t - 1.0f) / d;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// High for the first half cycle, low for the second. q is the phase moved by half a cycle, so the
// falling edge at 0.5 gets the same correction with opposite sign.
inline float square(float p, float d)
{
    float q = p + 0.5f;
    q -= std::floor(q);
    return (p < 0.5f ? 1.0f : -1.0f) + blep(p, d) - blep(q, d);
}

// Phases count cycles, not radians. Wrapping to the fractional part keeps float precision constant
// however long the voice sounds.
inline void advance(float& phase, float inc)
{
    phase += inc;
    phase -= std::floor(phase);
}

} // namespace

const DrumSoundInfo& drumSoundTable(int sound) { return kSounds[std::clamp(sound, 0, 15)]; }

// Rational approximation of tanh. At x = 3 it gives 3 * 36 / 108 = 1 exactly, so the hard limits
// join the curve without a step.
float softClip(float x)
{
    if (x > 3.0f)
        return 1.0f;
    if (x < -3.0f)
        return -1.0f;
    return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f);
}

Svf svfCoefficients(float cutoff, float q, double rate)
{
    // tan() grows without bound as the cutoff nears half the sample rate, so it is held to 0.45 of
    // the rate, 21600 Hz at 48 kHz.
    cutoff = std::clamp(cutoff, 10.0f, float(0.45 * rate));
    Svf c;
    const float g = float(std::tan(M_PI * double(cutoff) / rate));
    c.k = 1.0f / std::max(q, 0.05f);
    c.a1 = 1.0f / (1.0f + g * (g + c.k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// Xorshift generator scaled to roughly -1 to 1. A state of zero would stay zero forever, which is
// why start() replaces a zero seed.
float DrumVoice::noiseSample()
{
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return float(std::int32_t(noise)) * (1.0f / 2147483648.0f);
}

// Resets the whole voice first, so filter memory, counters or a fade from the previous note cannot
// leak into this one. What follows runs once per note; generate() and render() then only multiply
// and add with the values set here.
void DrumVoice::start(int padIndex, const DrumPadSound& s, float g, double r, std::uint32_t seed, std::uint32_t o,
                      const DrumSample* smp)
{
    *this = DrumVoice {};
    active = true;
    pad = padIndex;
    choke = s.choke;
    kind = std::clamp(s.sound, 0, 15);
    order = o;
    rate = r > 0.0 ? r : 48000.0;
    inv = 1.0 / rate;
    gain = g;
    noise = seed ? seed : 0x9E3779B9u;
    // Tune is in semitones: +12 doubles the frequency, and the range is limited to two octaves
    // either way.
    const float e = float(std::pow(2.0, double(std::clamp(s.tune, -24.0f, 24.0f)) / 12.0));
    const float d = std::clamp(s.decay, 0.0f, 1.0f);
    const float h = std::clamp(s.tone, 0.0f, 1.0f);
    const float sn = std::clamp(s.snap, 0.0f, 1.0f);
    const DrumSoundInfo& info = drumSoundTable(kind);
    // Geometric interpolation, so equal steps of decay scale the time by equal ratios. A Kick at
    // 0.5 gets 120 * sqrt(2000 / 120), about 490 ms, rather than the arithmetic middle of 1060 ms.
    const float T = info.shortestMs * std::pow(info.longestMs / info.shortestMs, d);
    A = 1.0f;
    Ac = t60(T, rate);
    // Upper bound on the voice's life in samples, in case the envelopes do not end it sooner. A
    // Kick at decay 0 gets 2 * 120 + 400 = 640 ms.
    limit = std::int64_t((2.0 * T + 400.0) * 0.001 * rate);
    const float rf = float(rate);
    switch (kind) {
    case Kick:
        P = 1.0f;
        f1 = 48.0f * e;
        // The pitch starts at (1 + depth) * f1 and settles on f1 as P decays. With tone 0.5, depth
        // is 3.25, so an untuned kick sweeps from 204 Hz down to 48 Hz.
        depth = 5.5f * h + 0.5f;
        Pc = onePole(14.0f - 7.0f * h, rate);
        E3 = 0.9f * sn;
        E3c = onePole(1.2f, rate);
        F1 = svfCoefficients(2500, 0.7f, rate);
        break;
    case Eight08:
        f1 = 43.654f * e;
        P = 1.0f;
        // Tone sets the start of the sweep in octaves: 0 gives no sweep, 1 starts an octave above
        // f1.
        depth = std::pow(2.0f, h) - 1.0f;
        Pc = onePole(30, rate);
        E3 = 0.5f * sn;
        E3c = onePole(1, rate);
        F1 = svfCoefficients(2500, 0.7f, rate);
        break;
    case Snare:
        f1 = 185.0f * e;
        f2 = 330.0f * e;
        depth = 0.25f;
        P = 1.0f;
        Pc = onePole(10, rate);
        // The drum body dies away faster than the noise tail in E2, but takes at least 50 ms: a T
        // of 80 ms would otherwise leave it only 36 ms.
        Ac = t60(std::max(0.45f * T, 50.0f), rate);
        E2 = 1.0f;
        E2c = t60(T, rate);
        E3 = 1.4f * sn;
        E3c = onePole(4, rate);
        M1 = 1.0f - 0.45f * h;
        M2 = 0.75f * h + 0.35f;
        F1 = svfCoefficients(1000, 0.7f, rate);
        F2 = svfCoefficients(9000.0f * h + 5000.0f, 0.7f, rate);
        break;
    case Clap:
        F1 = svfCoefficients(1600.0f * h + 900.0f, 1.6f, rate);
        F2 = svfCoefficients(400, 0.7f, rate);
        bursts = 0;
        E3 = 1.0f;
        E3c = onePole(2.5f, rate);
        // Gap between the hand claps, 11 ms at snap 0 down to 6 ms at snap 1. It is at least one
        // sample, so the burst times keep moving forward.
        burstSpacing = nextBurst = std::max<std::int64_t>(1, std::int64_t((11.0 - 5.0 * sn) * 0.001 * rate));
        // The clap is shaped by E2 and E3 alone; A is zeroed so it does not hold up the level test
        // that ends the voice.
        A = 0.0f;
        E2c = t60(T, rate);
        break;
    case Rim:
        f1 = 480.0f * e;
        f2 = 1720.0f * e;
        Ac = t60(0.7f * T, rate);
        E2 = 1.0f;
        E2c = t60(T, rate);
        E3 = 0.8f * sn;
        E3c = onePole(1, rate);
        M1 = 0.7f - 0.4f * h;
        M2 = 0.5f * h + 0.5f;
        F1 = svfCoefficients(2500, 0.7f, rate);
        F2 = svfCoefficients(250, 0.7f, rate);
        break;
    case ClosedHat:
    case OpenHat:
    case Crash:
    case Ride: {
        const float K = kind == Ride ? 1.12f : 1.0f;
        const float base[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };
        for (int j = 0; j < 6; ++j) {
            incs[std::size_t(j)] = std::clamp(base[j] * e * K / rf, 0.0f, 0.45f);
            // Random start phases, drawn from the seeded noise, make repeated hits differ slightly
            // in how the six squares line up.
            phases[std::size_t(j)] = (noiseSample() + 1.0f) / 2.0f;
        }
        const float cap = 0.42f * rf;
        if (kind == ClosedHat) {
            F1 = svfCoefficients(std::min(4000.0f * h + 7000.0f, cap), 1.2f, rate);
            F2 = svfCoefficients(6000, 0.7f, rate);
            M1 = 0.75f;
            M2 = 0.35f;
        } else if (kind == OpenHat) {
            F1 = svfCoefficients(std::min(4000.0f * h + 6500.0f, cap), 1.0f, rate);
            F2 = svfCoefficients(5500, 0.7f, rate);
            M1 = 0.7f;
            M2 = 0.35f;
        } else if (kind == Crash) {
            F1 = svfCoefficients(2500.0f * h + 3200.0f, 0.9f, rate);
            F3 = svfCoefficients(std::min(3000.0f * h + 8000.0f, cap), 0.8f, rate);
            F2 = svfCoefficients(2500, 0.7f, rate);
            M1 = 0.6f;
            M2 = 0.55f;
            M3 = 0.6f;
        } else {
            F1 = svfCoefficients(3000.0f * h + 4500.0f, 2.2f, rate);
            F2 = svfCoefficients(3000, 0.7f, rate);
            M1 = 0.8f;
            M2 = 0.15f;
            M3 = 0.3f * sn + 0.18f;
            f1 = 1290.0f * e;
            f2 = 1830.0f * e;
            E2 = 1.0f;
            E2c = t60(0.6f * T, rate);
        }
        if (kind != Ride) {
            E3 = sn;
            E3c = onePole(3, rate);
        }
        break;
    }
    case Tom:
    case Conga:
    case Perc:
        P = 1.0f;
        if (kind == Tom) {
            f1 = 110.0f * e;
            depth = 0.9f * h + 0.35f;
            Pc = onePole(22, rate);
            E3 = 0.5f * sn;
            E3c = onePole(3, rate);
            F1 = svfCoefficients(1500, 0.7f, rate);
        } else if (kind == Conga) {
            f1 = 240.0f * e;
            depth = 0.4f * h + 0.08f;
            Pc = onePole(6, rate);
            E3 = 0.7f * sn;
            E3c = onePole(5, rate);
            F1 = svfCoefficients(2200, 1.5f, rate);
            bandAttack = true;
        } else {
            f1 = 180.0f * e;
            depth = 15.0f * h + 1.0f;
            Pc = onePole(10, rate);
            E3 = 0.5f * sn;
            E3c = onePole(1, rate);
            F1 = svfCoefficients(2500, 0.7f, rate);
        }
        break;
    case Cowbell:
        incs[0] = std::clamp(540.0f * e / rf, 0.0f, 0.45f);
        incs[1] = std::clamp(800.0f * e / rf, 0.0f, 0.45f);
        F1 = svfCoefficients(1500.0f * h + 1100.0f, 1.4f, rate);
        F2 = svfCoefficients(400, 0.7f, rate);
        E3 = 0.5f * sn + 0.3f;
        E3c = onePole(6, rate);
        A = 0.45f;
        break;
    case Clave:
        depth = 0.04f;
        P = 1.0f;
        Pc = onePole(1.5f, rate);
        f1 = 2450.0f * e;
        // With a q of 12 this band-pass rings at the pitch of the sine, so the noise it passes
        // sounds as part of the same tone.
        F1 = svfCoefficients(2450.0f * e, 12, rate);
        M2 = 0.6f * h;
        E3 = 0.4f * sn;
        E3c = onePole(0.5f, rate);
        F2 = svfCoefficients(3000, 0.7f, rate);
        break;
    case Shaker:
        F1 = svfCoefficients(5000.0f * h + 3500.0f, 0.7f, rate);
        F2 = svfCoefficients(std::min(14000.0f, 0.42f * rf), 0.7f, rate);
        ramp = 0.0f;
        // Snap shortens the fade-in from 12 ms at 0 to 1 ms at 1. The floor of one sample avoids
        // dividing by zero.
        rampStep = 1.0f / std::max(float(((1.0f - sn) * 11.0f + 1.0f) * 0.001 * rate), 1.0f);
        break;
    case Sample:
        // A missing or very short recording leaves the voice inactive, so the note is silent and
        // the slot stays free.
        if (!smp || smp->samples.size() <= 4 || !(smp->sampleRate > 0.0)) {
            active = false;
            return;
        }
        sample = smp;
        readPos = 0.0;
        // Source frames read per output sample. A 44.1 kHz recording played at 48 kHz and tuned up
        // an octave advances 0.91875 * 2 = 1.8375 frames.
        step = smp->sampleRate / rate * double(e);
        // The recording is scaled to a peak of 1 so drive acts equally on quiet and loud files;
        // render() multiplies the peak back in at the end. The floor protects the division for a
        // silent file.
        outFactor = std::max(smp->peak, 1e-6f);
        normaliser = 1.0f / outFactor;
        // Near the top of the decay range the recording plays without any fade, to its own end.
        if (s.decay >= 0.98f)
            Ac = 1.0f;
        toneValue = (h - 0.5f) * 2.0f;
        // Tone 0.5 is neutral. Below it this is a low-pass falling from 20 kHz to 500 Hz at tone
        // 0; above it the fixed 2 kHz cutoff splits off the highs that render() boosts.
        F1 = svfCoefficients(toneValue < -0.01f ? 20000.0f * std::pow(0.025f, -toneValue) : 2000.0f, 0.6f, rate);
        // Snap 0.3 is neutral for recordings. Above it the attack is boosted, up to 2.5 times at
        // snap 1; below it the start is faded in, over up to 12 ms at snap 0.
        if (sn > 0.3f) {
            E3 = (sn - 0.3f) / 0.7f * 1.5f;
            E3c = onePole(4, rate);
        }
        if (sn < 0.3f) {
            ramp = 0.0f;
            rampStep = 1.0f / std::max(float((0.3f - sn) / 0.3f * 12.0f * 0.001 * rate), 1.0f);
        }
        // Replaces the decay-based limit with the recording's length at this speed plus half a
        // second, at most 60 seconds.
        limit = std::int64_t(std::min(60.0 * rate, double(smp->samples.size()) / step + 0.5 * rate));
        break;
    }
}

// Produces one sample of a synthesised sound, then steps the envelopes, so the first sample hears
// them at full value. Calls must be consecutive because phases and filters advance each time; at
// is the sample index since the start and matters only to the clap's timing.
float DrumVoice::generate(std::int64_t at)
{
    const float fr = float(inv);
    float y = 0.0f;
    switch (kind) {
    case Kick:
    case Eight08: {
        advance(ph1, (P * depth + 1.0f) * f1 * fr);
        const float x = noiseSample();
        y = std::sin(kTwoPi * ph1) * A + svf(F1, s1[0], s2[0], x).high * E3;
        break;
    }
    case Snare: {
        advance(ph1, (P * 0.25f + 1.0f) * f1 * fr);
        advance(ph2, (P * 0.25f + 1.0f) * f2 * fr);
        const float x = noiseSample();
        const float z = svf(F2, s1[1], s2[1], svf(F1, s1[0], s2[0], x).high).low;
        y = (0.6f * std::sin(kTwoPi * ph1) + 0.4f * std::sin(kTwoPi * ph2)) * A * M1 + (E2 * M2 + E3) * z;
        break;
    }
    case Clap: {
        // Restarts the noise burst three times after the initial one, at about 11, 22 and 33 ms
        // for snap 0. The third also starts the tail in E2 and sets bursts to 4, the value
        // render() looks for before it may end a clap.
        while (bursts < 3 && at >= nextBurst) {
            ++bursts;
            E3 = 1.0f;
            nextBurst += burstSpacing;
            if (bursts == 3) {
                E2 = 0.75f;
                bursts = 4;
            }
        }
        const float x = noiseSample();
        y = svf(F2, s1[1], s2[1], svf(F1, s1[0], s2[0], x).band).high * (E2 + E3) * 2.0f;
        break;
    }
    case Rim: {
        advance(ph1, f1 * fr);
        advance(ph2, f2 * fr);
        const float x = noiseSample();
        const float v = std::sin(kTwoPi * ph1) * A * M1 + std::sin(kTwoPi * ph2) * E2 * M2
            + svf(F1, s1[0], s2[0], x).high * E3;
        y = svf(F2, s1[1], s2[1], v).high;
        break;
    }
    case ClosedHat:
    case OpenHat:
    case Crash:
    case Ride: {
        float q = 0.0f;
        for (std::size_t j = 0; j < 6; ++j) {
            q += square(phases[j], std::max(incs[j], 1e-9f));
            advance(phases[j], incs[j]);
        }
        q = q / 6.0f * M1;
        const float x = noiseSample();
        const float v = (E3 + M2) * x + q;
        float r = svf(F1, s1[0], s2[0], v).band;
        if (kind == Crash)
            r += svf(F3, s1[2], s2[2], v).band * M3;
        y = svf(F2, s1[1], s2[1], r).high * A * 3.0f;
        if (kind == Ride) {
            advance(ph1, f1 * fr);
            advance(ph2, f2 * fr);
            y += (0.7f * std::sin(kTwoPi * ph2) + std::sin(kTwoPi * ph1)) * E2 * M3;
        }
        break;
    }
    case Tom:
    case Conga:
    case Perc: {
        advance(ph1, (P * depth + 1.0f) * f1 * fr);
        const float x = noiseSample();
        const SvfOut o = svf(F1, s1[0], s2[0], x);
        y = std::sin(kTwoPi * ph1) * A + (bandAttack ? o.band * 2.0f : o.high) * E3;
        break;
    }
    case Cowbell: {
        const float q = (square(phases[0], std::max(incs[0], 1e-9f)) + square(phases[1], std::max(incs[1], 1e-9f))) * 0.5f;
        advance(phases[0], incs[0]);
        advance(phases[1], incs[1]);
        y = svf(F2, s1[1], s2[1], svf(F1, s1[0], s2[0], q).band).high * (A + E3) * 1.6f;
        break;
    }
    case Clave: {
        const float x = noiseSample();
        const float b = svf(F1, s1[0], s2[0], x).band;
        const float z = svf(F2, s1[1], s2[1], x).high;
        advance(ph1, (P * 0.04f + 1.0f) * f1 * fr);
        // Multiplying by F1.k cancels the band output's peak gain of 1/k, so the resonant noise
        // level does not depend on the filter's q.
        y = (std::sin(kTwoPi * ph1) + b * F1.k * M2 * 4.0f) * A + E3 * z;
        break;
    }
    case Shaker: {
        const float x = noiseSample();
        float env;
        // The early return skips the shared envelope step at the end, which is why the other
        // envelopes are stepped here by hand.
        if (ramp < 1.0f) {
            ramp = std::min(1.0f, ramp + rampStep);
            env = ramp;
            y = svf(F2, s1[1], s2[1], svf(F1, s1[0], s2[0], x).high).low * env * 1.5f;
            P *= Pc;
            E2 *= E2c;
            E3 *= E3c;
            return y; // A holds while the ramp rises
        }
        env = A;
        y = svf(F2, s1[1], s2[1], svf(F1, s1[0], s2[0], x).high).low * env * 1.5f;
        break;
    }
    default: // Sample, handled by the caller
        break;
    }
    A *= Ac;
    E2 *= E2c;
    E3 *= E3c;
    P *= Pc;
    return y;
}

// Writes n samples, overwriting out. The end-of-voice test runs only when count lands on a
// multiple of 64, so the caller must cut its pieces there; a voice whose pieces kept missing those
// marks would not be released.
void DrumVoice::render(float* out, int n, bool drive, float driveGain, int filterMode, const Svf& padFilter)
{
    if (kind == Sample) {
        const std::vector<float>& f = sample->samples;
        const std::int64_t frames = std::int64_t(f.size());
        for (int j = 0; j < n; ++j) {
            const std::int64_t i = std::int64_t(readPos);
            // Interpolation needs the next frame too. At the end the rest is silence, and clearing
            // A and E3 lets the level test below see that nothing is left to play.
            if (i + 1 >= frames) {
                std::fill(out + j, out + n, 0.0f);
                A = E3 = 0.0f;
                break;
            }
            const float x0 = f[std::size_t(i)], x1 = f[std::size_t(i + 1)];
            // Neighbours beyond the recording: the first frame is repeated before the start, and
            // silence stands in after the end.
            const float xm = i == 0 ? f[0] : f[std::size_t(i - 1)];
            const float x2 = i + 2 < frames ? f[std::size_t(i + 2)] : 0.0f;
            const float u = float(readPos - double(i));
            // Cubic through four frames that passes exactly through x0 at u = 0 and x1 at u = 1.
            // Halfway between, it gives (9 * (x0 + x1) - xm - x2) / 16.
            float y = normaliser
                * (((((x2 - xm) * 0.5f + (x0 - x1) * 1.5f) * u + (xm - 2.5f * x0 + 2.0f * x1 - 0.5f * x2)) * u
                    + (x1 - xm) * 0.5f)
                       * u
                   + x0);
            readPos += step;
            if (toneValue < -0.01f) {
                y = svf(F1, s1[0], s2[0], y).low;
            } else if (toneValue > 0.01f) {
                const float l = svf(F1, s1[0], s2[0], y).low;
                // y - l is what the low-pass removed, so adding it back brightens the sound, by up
                // to 1.5 times the highs at full tone.
                y = y + 1.5f * toneValue * (y - l);
            }
            float a = A;
            A *= Ac;
            if (ramp < 1.0f) {
                ramp = std::min(1.0f, ramp + rampStep);
                a *= ramp;
            }
            out[j] = (E3 + 1.0f) * a * y;
            E3 *= E3c;
        }
    } else {
        for (int j = 0; j < n; ++j)
            out[j] = generate(count + j);
    }
    const float sat = drumSoundTable(kind).saturation;
    if (sat > 0.0f) {
        // Dividing by the curve's value at sat keeps an input of 1 at 1 while lifting quieter
        // parts: with sat 2.2, 0.5 comes out as about 0.82. Drive below is levelled the same way.
        const float norm = softClip(sat);
        for (int j = 0; j < n; ++j)
            out[j] = softClip(sat * out[j]) / norm;
    }
    if (drive) {
        const float inv1 = 1.0f / softClip(driveGain);
        for (int j = 0; j < n; ++j)
            out[j] = softClip(driveGain * out[j]) * inv1;
    }
    if (filterMode != 0)
        for (int j = 0; j < n; ++j) {
            // Memory slot 3 is reserved for the pad filter; the sounds themselves use slots 0 to
            // 2.
            const SvfOut o = svf(padFilter, s1[3], s2[3], out[j]);
            out[j] = filterMode < 0 ? o.low : o.high;
        }
    const float w = outFactor * gain;
    for (int j = 0; j < n; ++j) {
        if (fading) {
            out[j] = fade * w * out[j];
            fade = std::max(0.0f, fade - fadeStep);
        } else {
            out[j] *= w;
        }
    }
    count += n;
    if (count % 64 == 0) {
        // Keeps a clap alive until its last burst has started, however far the level drops in the
        // gaps.
        const float hold = kind == Clap && bursts < 4 ? 1.0f : 0.0f;
        // A voice ends when its fade is done, when its envelopes sum to less than 1e-5 (-100 dB),
        // or when it passes its limit. The level test skips the first 64 samples.
        if ((fading && fade <= 0.0f) || (count > 64 && A + E2 + E3 + hold < 1e-5f) || count > limit) {
            active = false;
            fading = false;
        }
        // Decaying values would otherwise shrink into denormal floats, which many processors
        // handle slowly.
        auto flush = [](float& v) {
            if (std::fabs(v) < 1e-25f)
                v = 0.0f;
        };
        for (int k = 0; k < 4; ++k) {
            flush(s1[k]);
            flush(s2[k]);
        }
        flush(A);
        flush(E2);
        flush(E3);
        flush(P);
    }
}

DrumKitRenderer::DrumKitRenderer()
{
    for (auto& p : pads) {
        p = DrumPadSound {};
        // 0.3 is the neutral snap for recordings: neither the attack boost nor the fade-in
        // applies.
        p.snap = 0.3f;
    }
}

// Starts a pad on a free voice, or takes one over. Pad numbers outside 0 to 15 are ignored.
void DrumKitRenderer::noteOn(int pad)
{
    if (pad < 0 || pad >= 16)
        return;
    const int g = pads[std::size_t(pad)].choke;
    for (DrumVoice& v : voices) {
        // A new hit silences the same pad and any voice in the same choke group, as a closed hat
        // cuts an open one; group 0 chokes nothing else. They fade over 3 ms, 144 samples at 48
        // kHz, to avoid a click, and keep their slots meanwhile.
        if (v.active && !v.fading && (v.pad == pad || (g > 0 && v.choke == g))) {
            v.fading = true;
            v.fade = 1.0f;
            v.fadeStep = 1.0f / std::max(float(0.003 * sampleRate), 1.0f);
        }
    }
    DrumVoice* use = nullptr;
    for (DrumVoice& v : voices)
        if (!v.active) {
            use = &v;
            break;
        }
    // With no free slot, the oldest fading voice is taken since it is nearly silent, and failing
    // that the oldest of all. start() overwrites it at once, without a fade.
    if (!use) {
        for (DrumVoice& v : voices)
            if (v.fading && (!use || v.order < use->order))
                use = &v;
    }
    if (!use) {
        for (DrumVoice& v : voices)
            if (!use || v.order < use->order)
                use = &v;
    }
    // Linear congruential step that gives each hit its own noise seed. The same notes from the
    // same starting value repeat the same seeds.
    random = random * 1664525u + 1013904223u;
    ++noteCounter;
    const float gain = velocitySensitivity * 1.0f + (1.0f - velocitySensitivity);
    // The voice keeps a raw pointer to the pad's recording, so that recording must stay alive and
    // unchanged until the voice has ended.
    use->start(pad, pads[std::size_t(pad)], gain, sampleRate, random ^ 0xA5A5A5A5u, noteCounter,
               samples[std::size_t(pad)].get());
}

bool DrumKitRenderer::anyActive() const
{
    // Voices that are fading out still count, so this stays true until the last tail has been
    // released.
    return std::any_of(voices.begin(), voices.end(), [](const DrumVoice& v) { return v.active; });
}

// Overwrites the outputs with the mix of all active voices; either channel may be null. The voices
// advance even if both are, and notes take effect between calls.
void DrumKitRenderer::renderKit(float* left, float* right, int frames)
{
    struct Mix {
        bool ready = false, drive = false;
        float driveGain = 1.0f;
        int mode = 0;
        Svf filter;
        float gl = 0, gr = 0;
    };
    // Pad settings are converted once per call, when the pad's first active voice is met. Changes
    // to level, pan, drive or filter are therefore heard from the next call on.
    std::array<Mix, 16> mix {};
    float scratch[128];
    for (int done = 0; done < frames;) {
        const int n = std::min(128, frames - done);
        if (left)
            std::fill(left + done, left + done + n, 0.0f);
        if (right)
            std::fill(right + done, right + done + n, 0.0f);
        for (DrumVoice& v : voices) {
            if (!v.active)
                continue;
            Mix& m = mix[std::size_t(std::clamp(v.pad, 0, 15))];
            if (!m.ready) {
                const DrumPadSound& p = pads[std::size_t(std::clamp(v.pad, 0, 15))];
                m.ready = true;
                m.drive = p.drive > 0.0005f;
                // Squaring gives finer control at low settings: drive 0.5 yields a gain of 4.75,
                // drive 1 yields 16.
                m.driveGain = 1.0f + 15.0f * p.drive * p.drive;
                const float f = std::clamp(p.filter, -1.0f, 1.0f);
                if (f < -0.001f) {
                    m.mode = -1;
                    // Negative values close a low-pass from 20 kHz to 120 Hz, passing about 1.55
                    // kHz at -0.5. Positive values below open a high-pass from 20 Hz to 4 kHz,
                    // about 283 Hz at 0.5.
                    m.filter = svfCoefficients(20000.0f * std::pow(0.006f, -f), 0.8f, sampleRate);
                } else if (f > 0.001f) {
                    m.mode = 1;
                    m.filter = svfCoefficients(20.0f * std::pow(200.0f, f), 0.8f, sampleRate);
                }
                const float L = float(std::pow(10.0, double(std::clamp(p.level, -96.0f, 24.0f)) / 20.0))
                    * drumSoundTable(p.sound).loudness;
                // Equal-power panning: the centre is 45 degrees, where the factor sqrt(2) makes
                // both gains exactly the pad level. Hard left gives 1.414 on the left and nothing
                // on the right.
                const float theta = (std::clamp(p.pan, -1.0f, 1.0f) * 0.5f + 0.5f) * float(M_PI / 2);
                m.gl = std::cos(theta) * L * float(M_SQRT2);
                m.gr = std::sin(theta) * L * float(M_SQRT2);
            }
            int at = 0;
            while (at < n && v.active) {
                // Cuts the block where the voice's own count reaches a multiple of 64, as render()
                // requires. A voice at count 40 fills 128 samples in pieces of 24, 64 and 40.
                const int toBoundary = int(64 - v.count % 64);
                const int piece = std::min(n - at, toBoundary);
                v.render(scratch + at, piece, m.drive, m.driveGain, m.mode, m.filter);
                at += piece;
            }
            // A voice that ended partway leaves old scratch data behind it, which must be cleared
            // before mixing.
            std::fill(scratch + at, scratch + n, 0.0f);
            for (int j = 0; j < n; ++j) {
                if (left)
                    left[done + j] += scratch[j] * m.gl;
                if (right)
                    right[done + j] += scratch[j] * m.gr;
            }
        }
        done += n;
    }
}

/*
 * Synthesises one note in blocks of kBlock samples from a bank of decaying sine partials, filtered
 * noise and a separate synth layer. noteOn must come first: it derives the partial table, the
 * noise filter and the levels at time zero. renderBlock then adopts waiting settings, drops parts
 * that have faded out, computes the levels for the end of the block and ramps to them from the
 * previous end levels, so that levels join without steps. The partials share one phase counter,
 * fundamentalCycles, and envelope decays advance by one multiplication per block, which is why the
 * envelope methods must run once per block and in order.
 */
#include "tools/matching/SoundModelVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace a2ie {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// sin(2πφ) and cos(2πφ) by quadrant reduction and Taylor polynomials up to the ninth power.
inline void sinCosCycles(double phi, double& sine, double& cosine)
{
    // Leaves the fraction of a cycle, so whole turns and negative phases need no special case.
    phi -= std::floor(phi);
    const double x = phi * 4.0;
    // A tiny negative phi can round up to exactly 1 above, which would give quadrant 4; the limit
    // keeps it in the last one.
    const int q = std::min(static_cast<int>(x), 3);
    const double a = (x - q) * (kPi / 2.0);
    const double a2 = a * a;
    const double s = a * (1.0 + a2 * (-1.0 / 6 + a2 * (1.0 / 120 + a2 * (-1.0 / 5040 + a2 * (1.0 / 362880)))));
    const double c = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24 + a2 * (-1.0 / 720 + a2 * (1.0 / 40320))));
    // Quadrant q turns (s, c) by q quarter turns.
    const double rs = (q & 1) ? c : s;
    const double rc = (q & 1) ? -s : c;
    sine = (q & 2) ? -rs : rs;
    cosine = (q & 2) ? -rc : rc;
}

// Gain that falls along half a cosine from 1 at start to 0 at end, with 0.5 midway, so a partial
// gliding upwards fades out before it can alias.
double rolloff(double f, double start, double end)
{
    if (f <= start)
        return 1.0;
    if (f >= end)
        return 0.0;
    return 0.5 * (1.0 + std::cos(kPi * (f - start) / (end - start)));
}

// Linear gain of a bell around the formant frequency, measured in octaves. At half of formantWidth
// to either side x is 1, w is 0.707 and w * w is 0.5, so half of the extra gain is left: 12 dB is
// a factor of 3.98 at the centre and 2.49 there.
double formantBoost(const VoiceSettings& s, double f)
{
    if (s.formantGain == 0.0)
        return 1.0;
    const double x = 2.0 * std::log2(f / s.formant) / s.formantWidth;
    const double w = std::max(0.0, 1.0 - 0.2928932 * x * x);
    return (std::pow(10.0, s.formantGain / 20.0) - 1.0) * w * w + 1.0;
}

// Rises quickly and arrives at 1 with zero slope; halfway through the attack it is already 0.75.
double attackShape(double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return (2.0 - x) * x;
}

struct SvfCoefficients {
    double a1, a2, a3;
};

// Coefficients of a state variable filter with trapezoidal integration, where k is the damping (1
// / Q). The tangent grows without bound towards half the sample rate, so the callers in this voice
// limit the cutoff to 0.45 of the rate.
SvfCoefficients svf(double cutoff, double rate, double k)
{
    const double g = std::tan(kPi * cutoff / rate);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    return {a1, g * a1, g * g * a1};
}

} // namespace

// Computes the output power of the filter for white noise of power 1, without running it. The
// filter is written as a linear system with two states, whose steady covariance gives the output
// variance. setUpNoise uses this to hold the loudness when the shape or resonance changes.
double noiseFilterPowerGain(double cutoff, double rate, double k, double low, double band, double high)
{
    const auto [a1, a2, a3] = svf(cutoff, rate, k);
    // Expresses the low, band and high mix in terms of input, band and low, since high = input - k
    // * band - low. The band part carries a factor k, which holds its peak at unity gain.
    const double m0 = high, m1 = k * (band - high), m2 = low - high;
    // State s = (ic1, ic2): s' = A s + B x, y = C s + D x.
    const double A11 = 2.0 * a1 - 1.0, A12 = -2.0 * a2, A21 = 2.0 * a2, A22 = 1.0 - 2.0 * a3;
    const double B1 = 2.0 * a2, B2 = 2.0 * a3;
    const double C1 = m1 * a1 + m2 * a2, C2 = -m1 * a2 + m2 * (1.0 - a3);
    const double D = m0 + m1 * a2 + m2 * a3;
    // Stationary covariance P = A P Aᵀ + B Bᵀ in the unknowns p11, p12, p22.
    double m[3][4] = {
        {1.0 - A11 * A11, -2.0 * A11 * A12, -A12 * A12, B1 * B1},
        {-A11 * A21, 1.0 - (A11 * A22 + A12 * A21), -A12 * A22, B1 * B2},
        {-A21 * A21, -2.0 * A21 * A22, 1.0 - A22 * A22, B2 * B2},
    };
    // Gaussian elimination, taking the largest pivot in the column to limit rounding errors. A
    // singular system falls back to a gain of 1.
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (std::abs(m[pivot][c]) < 1e-300)
            return 1.0;
        if (pivot != c)
            for (int j = 0; j < 4; ++j)
                std::swap(m[c][j], m[pivot][j]);
        for (int r = c + 1; r < 3; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int j = c; j < 4; ++j)
                m[r][j] -= f * m[c][j];
        }
    }
    double p[3];
    for (int r = 2; r >= 0; --r) {
        double v = m[r][3];
        for (int j = r + 1; j < 3; ++j)
            v -= m[r][j] * p[j];
        p[r] = v / m[r][r];
    }
    // The terms add up without a cross term between D and the states, because the states depend on
    // earlier samples alone and white noise samples are uncorrelated.
    return D * D + C1 * C1 * p[0] + 2.0 * C1 * C2 * p[1] + C2 * C2 * p[2];
}

// Brings the LFO in linearly over lfoFade seconds; zero means full depth from the start.
double SoundModelVoice::fade(double t) const
{
    return settings.lfoFade > 0.0 ? std::min(1.0, t / settings.lfoFade) : 1.0;
}

// pitchDrop is in semitones and fades exponentially, vibrato is in cents. A drop of 12 starts an
// octave above the note and is still 4.4 semitones above it after pitchTime seconds.
double SoundModelVoice::pitchAt(double t) const
{
    double offset = 0.0;
    if (settings.pitchDrop != 0.0)
        offset += settings.pitchDrop * std::exp(-t / settings.pitchTime);
    if (settings.vibrato != 0.0)
        offset += 0.01 * settings.vibrato * std::sin(lfoOmega * t) * fade(t);
    return fundamentalHz * std::exp2(offset / 12.0);
}

// Moves between 1 and 1 - tremolo, so it lowers the level and does not raise it.
double SoundModelVoice::tremoloAt(double t) const
{
    if (settings.tremolo == 0.0)
        return 1.0;
    return 1.0 - (1.0 + std::sin(lfoOmega * t)) * 0.5 * settings.tremolo * fade(t);
}

// An exponential fall with settings.release as its time constant: 0.37 of the level is left after
// that time. It depends on t alone, so both ends of a block can be asked for.
double SoundModelVoice::releaseGain(double t) const
{
    if (released && t >= releaseTime)
        return std::exp(-(t - releaseTime) / settings.release);
    return 1.0;
}

VoiceSnapshot SoundModelVoice::snapshotAt(double t) const
{
    return {t, pitchAt(t), releaseGain(t), tremoloAt(t), std::sin(lfoOmega * t) * fade(t)};
}

synth::PitchModulation SoundModelVoice::pitchModulation() const
{
    return {settings.pitchDrop, settings.pitchTime, settings.vibrato};
}

// Builds the table of partials in two passes: the first finds their ratios and relative levels,
// the second scales them to toneLevel and fills in the envelopes. It needs fundamentalHz and the
// rolloff limits set, and it discards the old table, so callers must save amplitudes they want to
// carry over.
void SoundModelVoice::setUpTone()
{
    partialCount = 0;
    allPastAttack = false;
    const VoiceSettings& s = settings;
    if (!(s.toneLevel > 0.0))
        return;
    // The lowest and highest pitch factors that the drop and the vibrato can reach. A drop of -12
    // gives a lowest factor of about 0.5, so partials that start below the limit and glide up past
    // it are still included.
    const double lowest = std::exp2(std::min(s.pitchDrop, 0.0) / 12.0 - s.vibrato / 1200.0);
    const double highest = std::exp2(s.vibrato / 1200.0 + std::max(s.pitchDrop, 0.0) / 12.0);
    double ratio[kMaxPartials + 1], amp[kMaxPartials + 1];
    int count = 0;
    double energy = 0.0;
    for (int n = 1; n <= kMaxPartials; ++n) {
        // Stretches the upper partials as in a stiff string: with stretch 0.001, partial 10 sits
        // at 10.49 times the fundamental.
        const double r = n * std::sqrt(1.0 + s.stretch * n * n);
        const double f = fundamentalHz * r;
        if (f * lowest >= rolloffEnd)
            break;
        // tilt is in dB per octave, so a tilt of 6 puts partial 4 at -12 dB.
        double db = -s.tilt * std::log2(static_cast<double>(n));
        if (n % 2 == 0)
            db += s.even;
        if (n == 1)
            db += s.fundamental;
        ratio[n] = r;
        amp[n] = std::pow(10.0, db / 20.0);
        // The formant and the rolloff count towards the energy but are left out of amp, because
        // spectralGains applies them again whenever the pitch moves.
        const double w = formantBoost(s, f) * rolloff(f, rolloffStart, rolloffEnd) * amp[n];
        energy += w * w;
        count = n;
    }
    if (!(energy > 0.0))
        return;
    // Makes the root of the summed squares equal toneLevel at the nominal pitch, whatever the
    // number of partials.
    const double g = s.toneLevel / std::sqrt(energy);
    double loudest = 0.0;
    for (int n = 1; n <= count; ++n)
        loudest = std::max(loudest, g * amp[n]);
    // 100 dB below the loudest partial.
    cullThreshold = 1e-5 * loudest;
    sustainRate = std::isinf(s.sustainDecay) ? 0.0 : 1.0 / s.sustainDecay;
    sustainStep = std::exp(-blockSeconds * sustainRate);
    sustain = std::clamp(s.sustain, 0.0, 1.0);
    // The largest gain that the formant can add. As the rolloff does not exceed 1, maxAmp is a
    // true upper limit and a partial can be dropped by it without checking its current pitch.
    const double formantMax = std::max(std::pow(10.0, s.formantGain / 20.0), 1.0);
    for (int n = 1; n <= count; ++n) {
        const double base = g * amp[n];
        const double maxAmp = base * formantMax;
        if (maxAmp < cullThreshold)
            continue;
        Partial& p = partials[partialCount++];
        p = Partial{};
        p.n = n;
        p.ratio = ratio[n];
        p.ratioF = static_cast<float>(ratio[n]);
        p.log2Ratio = static_cast<float>(std::log2(ratio[n]));
        p.baseAmp = base;
        p.maxAmp = maxAmp;
        // A positive swell slows the attack of the higher partials: with swell 1, partial 4 takes
        // 4^1.5 = 8 times as long.
        p.attackTime = s.attack * std::pow(static_cast<double>(n), 1.5 * s.swell);
        // Partials near ringFreq last longer. With ring 1 the decay time is 8 times as long at
        // ringFreq itself and 4.5 times a third of an octave away, where d is 1.
        const double d = 3.0 * std::log2(ratio[n] * fundamentalHz / s.ringFreq);
        const double T = s.decay * std::pow(static_cast<double>(n), -s.damping) * (1.0 + 7.0 * s.ring * std::exp2(-d * d));
        p.decayRate = 1.0 / T;
        p.decayStep = std::exp(-blockSeconds / T);
        // Partials that stay below rolloffStart even at the highest pitch can skip the rolloff
        // calculation.
        p.needsRolloff = fundamentalHz * ratio[n] * highest > rolloffStart;
    }
}

// Derives the noise mix, the resonance and the loudness scale. keepStates retains the filter's
// memory when noise is already sounding; clearing it in mid-note would click.
void SoundModelVoice::setUpNoise(bool keepStates)
{
    const VoiceSettings& s = settings;
    noise.active = s.noiseLevel > 0.0;
    if (!noise.active)
        return;
    // Blends from low-pass at 0 through band-pass at 0.5 to high-pass at 1; a shape of 0.25 is
    // half low and half band.
    const double b = std::clamp(s.noiseShape, 0.0, 1.0);
    if (b <= 0.5) {
        noise.low = 1.0 - 2.0 * b;
        noise.band = 2.0 * b;
        noise.high = 0.0;
    } else {
        noise.low = 0.0;
        noise.band = 2.0 - 2.0 * b;
        noise.high = 2.0 * b - 1.0;
    }
    noise.k = 2.0 * (1.0 - std::clamp(s.noiseQ, 0.0, 0.95));
    const double cutoff = std::clamp(s.noiseFreq, 20.0, 0.45 * sampleRate);
    const double G = noiseFilterPowerGain(cutoff, sampleRate, noise.k, noise.low, noise.band, noise.high);
    // The generator is uniform between -1 and 1 and so has a power of 1/3. The scale brings the
    // filtered power to 0.5 at noiseLevel 1, the same as partials at toneLevel 1.
    noise.scale = s.noiseLevel * std::sqrt(0.5 / (G / 3.0));
    if (!keepStates)
        noise.ic1eq = noise.ic2eq = 0.0f;
    noise.decayLevel = 1.0;
    noise.decayStarted = false;
    noise.decayStep = std::exp(-blockSeconds / s.noiseDecay);
    noise.sustain = std::clamp(s.noiseSustain, 0.0, 1.0);
    // No real cutoff matches -1, so the next renderBlock has to compute the filter coefficients.
    noise.cutoffHz = -1.0;
}

// Advances the noise envelope to time t. The first call after the attack computes the decay
// exactly, since the attack may end inside a block; later calls multiply by one block's step, so t
// must move on by one block per call.
void SoundModelVoice::noiseEnvelope(double t)
{
    double e;
    if (t < settings.noiseAttack) {
        e = attackShape(t / settings.noiseAttack);
    } else {
        if (!noise.decayStarted) {
            noise.decayStarted = true;
            noise.decayLevel = std::exp(-(t - settings.noiseAttack) / settings.noiseDecay);
        } else {
            noise.decayLevel *= noise.decayStep;
        }
        e = (1.0 - noise.sustain) * noise.decayLevel + noise.sustain;
    }
    // envLevel leaves out the tremolo, so a deep tremolo trough does not make renderBlock take the
    // noise for finished.
    noise.envLevel = releaseGain(t) * e;
    noise.level = tremoloAt(t) * noise.envLevel * noise.scale;
    if (noise.level < 1e-20)
        noise.level = 0.0;
}

// Refreshes the formant and rolloff gains when the pitch has changed. Code that rebuilds the
// partials must reset gainsForHz, or an unchanged pitch would leave the new ones without gains.
void SoundModelVoice::spectralGains(double pitch)
{
    if (pitch == gainsForHz)
        return;
    gainsForHz = pitch;
    for (int i = 0; i < partialCount; ++i) {
        Partial& p = partials[i];
        const double f = pitch * p.ratio;
        double g = formantBoost(settings, f);
        if (p.needsRolloff)
            g *= rolloff(f, rolloffStart, rolloffEnd);
        p.spectralGain = static_cast<float>(g);
    }
}

// Computes the amplitude of the partials at the end of the block, t1. Like noiseEnvelope it steps
// the decays, so one call per block is required.
void SoundModelVoice::partialAmplitudes(double t1, double pitch)
{
    spectralGains(pitch);
    const double rel = releaseGain(t1);
    const double trem = tremoloAt(t1);
    bool anyInAttack = false;
    for (int i = 0; i < partialCount; ++i) {
        Partial& p = partials[i];
        double e;
        if (!allPastAttack && t1 < p.attackTime) {
            e = attackShape(t1 / p.attackTime);
            anyInAttack = true;
        } else {
            if (!p.started) {
                p.started = true;
                // Starts both decays at the exact distance from the end of the attack. After new
                // settings this also places the partial where those settings would have it by now.
                p.decayLevel = std::exp(-p.decayRate * (t1 - p.attackTime));
                p.sustainLevel = std::exp(-sustainRate * (t1 - p.attackTime));
            } else {
                p.decayLevel *= p.decayStep;
                p.sustainLevel *= sustainStep;
            }
            // Mixes a decaying share with a held or slowly falling one: sustain 0.25, decayLevel
            // 0.5 and sustainLevel 1 give 0.375 + 0.25 = 0.625.
            e = (1.0 - sustain) * p.decayLevel + sustain * p.sustainLevel;
        }
        // An upper limit without tremolo or the current spectral gain, since both can rise again
        // after a partial would have been dropped.
        p.bound = e * rel * p.maxAmp;
        float a = static_cast<float>(p.spectralGain * p.baseAmp * e * rel * trem);
        if (a < 1e-20f)
            a = 0.0f;
        p.endAmp = a;
    }
    if (!anyInAttack)
        allPastAttack = true;
}

// Adds the partials to the block at one fixed pitch, the pitch at the start of the block, while
// their amplitudes ramp linearly.
void SoundModelVoice::renderPartials(double pitch)
{
    if (pitch != ratesForHz) {
        ratesForHz = pitch;
        for (int i = 0; i < partialCount; ++i) {
            Partial& p = partials[i];
            double h, c;
            sinCosCycles(0.5 * pitch * p.ratio / sampleRate, h, c);
            // k1 is 2 - 2cos(w) and k2 is sin(w) for the phase step w. Taking them from the half
            // angle avoids subtracting nearly equal numbers, which would ruin low frequencies in
            // float.
            p.k1 = static_cast<float>(4.0 * h * h);
            p.k2 = static_cast<float>(2.0 * h * c);
        }
    }
    // Groups of four partials run side by side in vectors; two groups at once hide the
    // latency of each group's recurrence.
    using Lanes = float __attribute__((vector_size(16)));
    Lanes acc[kBlock] = {};
    for (int first = 0; first < partialCount; first += 8) {
        // Lanes without a partial stay zero and add silence, so the last group needs no separate
        // loop.
        alignas(16) float s[8] = {}, v[8] = {}, amp[8] = {}, step[8] = {}, k1[8] = {};
        const int lanes = std::min(8, partialCount - first);
        for (int j = 0; j < lanes; ++j) {
            const Partial& p = partials[first + j];
            // Sets the phase afresh from the shared counter in each block, so rounding errors of
            // the float recurrence cannot build up over the note.
            const double phi = fundamentalCycles * p.ratio;
            double sine, cosine;
            sinCosCycles(phi, sine, cosine);
            s[j] = static_cast<float>(sine);
            // v is the difference between the sine at this sample and at the one before, which the
            // recurrence below needs as its start.
            v[j] = static_cast<float>(p.k2 * cosine) + 0.5f * p.k1 * s[j];
            amp[j] = p.startAmp;
            step[j] = (p.endAmp - p.startAmp) / kBlock;
            k1[j] = p.k1;
        }
        const auto load = [](const float* x) {
            Lanes r;
            std::memcpy(&r, x, sizeof r);
            return r;
        };
        Lanes s0 = load(s), s1 = load(s + 4), v0 = load(v), v1 = load(v + 4);
        Lanes a0 = load(amp), a1 = load(amp + 4);
        const Lanes d0 = load(step), d1 = load(step + 4), k0 = load(k1), kk1 = load(k1 + 4);
        for (int n = 0; n < kBlock; ++n) {
            acc[n] += a0 * s0 + a1 * s1;
            a0 += d0;
            a1 += d1;
            v0 -= k0 * s0;
            v1 -= kk1 * s1;
            s0 += v0;
            s1 += v1;
        }
    }
    for (int n = 0; n < kBlock; ++n)
        block[n] += (acc[n][0] + acc[n][1]) + (acc[n][2] + acc[n][3]);
}

// Adds filtered noise with a level that moves linearly between the two given values. The noise is
// a hash of the seed and the sample number, so the same seed repeats the same sequence without a
// stored generator state.
void SoundModelVoice::renderNoise(double from, double to)
{
    const double step = (to - from) / kBlock;
    float ic1 = noise.ic1eq, ic2 = noise.ic2eq;
    const auto base = static_cast<std::uint32_t>(static_cast<std::uint64_t>(blockIndex) * kBlock);
    for (int i = 0; i < kBlock; ++i) {
        const std::uint32_t m = base + static_cast<std::uint32_t>(i);
        std::uint32_t x = noiseSeed - m * 0x61C8864Fu;
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        x *= 0xC2B2AE35u;
        x ^= x >> 16;
        const float in = static_cast<float>(static_cast<std::int32_t>(x)) * (1.0f / 2147483648.0f);
        // band and low both need the old states, so the states may be updated only after both are
        // computed.
        const float band = noise.a1 * ic1 + noise.a2 * (in - ic2);
        const float low = ic2 + noise.a2 * ic1 + noise.a3 * (in - ic2);
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        const float out = noise.m0 * in + noise.m1 * band + noise.m2 * low;
        block[i] += static_cast<float>(from + step * i) * out;
    }
    noise.ic1eq = ic1;
    noise.ic2eq = ic2;
}

// Resets the voice for a new note. The pitch, the rate and the rolloff limits come before
// setUpTone and setUpNoise, which read them.
void SoundModelVoice::noteOn(int note, const VoiceSettings& s, double rate, std::uint32_t seed)
{
    settings = s;
    settingsChanged = false;
    sampleRate = rate > 0.0 ? rate : 48000.0;
    blockSeconds = kBlock / sampleRate;
    fundamentalHz = 440.0 * std::exp2((note - 69) / 12.0);
    noiseSeed = seed;
    blockIndex = 0;
    samplesServed = 0;
    fundamentalCycles = 0.0;
    blockPosition = kBlock;
    released = false;
    releaseTime = 0.0;
    // At 48 kHz the partials fade between 14000 and 18000 Hz; at 32 kHz between 11200 and 14400
    // Hz.
    rolloffEnd = std::min(0.45 * sampleRate, 18000.0);
    rolloffStart = rolloffEnd * 7.0 / 9.0;
    lfoOmega = kTwoPi * settings.lfoRate;
    setUpTone();
    noise = Noise{};
    setUpNoise(false);
    // A synth layer switched on later by new settings then finds its storage ready.
    synthLayer.prepare(sampleRate);
    const VoiceSnapshot at0{0.0, pitchAt(0.0), releaseGain(0.0), tremoloAt(0.0), 0.0};
    synthLayer.start(fundamentalHz, synth::settingsOf(settings), pitchModulation(), sampleRate, at0);
    pitchHz = pitchAt(0.0);
    // These levels at time zero become the start of the first block's ramp. With an attack of 0
    // the note therefore begins at full level on its first sample.
    if (partialCount > 0) {
        gainsForHz = -1.0;
        partialAmplitudes(0.0, pitchHz);
    }
    if (noise.active)
        noiseEnvelope(0.0);
    ratesForHz = -1.0;
}

// Switches to new settings in the middle of a note without a jump in level: the old end amplitudes
// become the start of the next ramp. renderBlock calls it between blocks.
void SoundModelVoice::applyPendingSettings()
{
    settingsChanged = false;
    // Stored by partial number, since dropped partials leave the array out of order.
    float remembered[kMaxPartials + 1] = {};
    for (int i = 0; i < partialCount; ++i)
        remembered[partials[i].n] = partials[i].endAmp;
    const bool noiseWasActive = noise.active;
    const double noiseLevel = noise.level;
    const double oldFreq = settings.noiseFreq, oldShape = settings.noiseShape, oldQ = settings.noiseQ;

    const bool hadPartials = partialCount > 0;
    settings = pendingSettings;
    lfoOmega = kTwoPi * settings.lfoRate;
    // setUpTone would return no partials at level 0 and cut the tone off; a tiny level keeps them
    // for one ramp down to near silence.
    if (!(settings.toneLevel > 0.0) && hadPartials)
        settings.toneLevel = 1e-9;
    setUpTone();
    gainsForHz = ratesForHz = -1.0;
    for (int i = 0; i < partialCount; ++i) {
        Partial& p = partials[i];
        p.endAmp = remembered[p.n];
        // A rebuilt partial has no bound yet, and renderBlock would drop it at once if it is past
        // its attack.
        p.bound = p.maxAmp;
    }
    if (settings.noiseLevel > 0.0 || !noiseWasActive) {
        setUpNoise(noiseWasActive);
    } else {
        // Noise being switched off keeps its old filter while a scale of 0 lets it ramp down over
        // the next block.
        settings.noiseFreq = oldFreq;
        settings.noiseShape = oldShape;
        settings.noiseQ = oldQ;
        noise.scale = 0.0;
        noise.decayStarted = false;
    }
    if (noise.active) {
        noise.level = noiseLevel;
        // Keeps the cutoff test in renderBlock from ending the noise before its new envelope has
        // been computed.
        noise.envLevel = 1.0;
    }
    synthLayer.update(fundamentalHz, synth::settingsOf(settings), pitchModulation(), fundamentalCycles);
}

void SoundModelVoice::renderBlock()
{
    if (settingsChanged)
        applyPendingSettings();
    std::fill(std::begin(block), std::end(block), 0.0f);
    // Multiplying the block count avoids the drift that adding up block lengths would cause.
    const double t0 = static_cast<double>(blockIndex) * blockSeconds;
    const double rel0 = releaseGain(t0);
    const double t1 = t0 + blockSeconds;

    if (partialCount == 0) {
        pitchHz = pitchAt(t1);
    } else {
        const double p0 = pitchHz;
        for (int i = 0; i < partialCount;) {
            Partial& p = partials[i];
            p.startAmp = p.endAmp;
            // A partial is dropped once its limit is below the threshold after its attack, or once
            // the release has taken even its maximum below it. During the attack a small limit is
            // still growing, so the first test waits.
            if ((t0 >= p.attackTime && p.bound < cullThreshold) || rel0 * p.maxAmp < cullThreshold) {
                // Moves the last partial into the gap and tests the same index again, because the
                // moved one has not been checked or given its startAmp.
                p = partials[--partialCount];
                continue;
            }
            ++i;
        }
        pitchHz = pitchAt(t1);
        if (partialCount > 0) {
            partialAmplitudes(t1, pitchHz);
            renderPartials(p0);
        }
        // Advances by the pitch that renderPartials used. Taking the new pitch instead would leave
        // a phase jump at the block boundary.
        fundamentalCycles += p0 * kBlock / sampleRate;
    }

    if (noise.active) {
        if ((t0 >= settings.noiseAttack && noise.envLevel < 1e-5) || rel0 < 1e-5) {
            noise.active = false;
        } else {
            const double previous = noise.level;
            noiseEnvelope(t1);
            double cutoff = settings.noiseFreq;
            // noiseSweep is in octaves and fades with noiseDecay: a sweep of 2 starts at four
            // times noiseFreq. The result is limited again, since the sweep can leave the usable
            // range.
            if (settings.noiseSweep != 0.0)
                cutoff *= std::exp2(settings.noiseSweep * std::exp(-t0 / settings.noiseDecay));
            cutoff = std::clamp(cutoff, 20.0, 0.45 * sampleRate);
            if (cutoff != noise.cutoffHz) {
                noise.cutoffHz = cutoff;
                const auto c = svf(cutoff, sampleRate, noise.k);
                noise.a1 = static_cast<float>(c.a1);
                noise.a2 = static_cast<float>(c.a2);
                noise.a3 = static_cast<float>(c.a3);
                noise.m0 = static_cast<float>(noise.high);
                noise.m1 = static_cast<float>(noise.k * (noise.band - noise.high));
                noise.m2 = static_cast<float>(noise.low - noise.high);
            }
            renderNoise(previous, noise.level);
        }
    }

    if (synthLayer.active())
        synthLayer.render(snapshotAt(t0), snapshotAt(t1), block);
    // Moves on last, since both the block's start time and the noise sample numbers are taken from
    // blockIndex.
    ++blockIndex;
}

} // namespace a2ie

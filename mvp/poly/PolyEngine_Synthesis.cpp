// PolyEngine's voice sound: LFOs, envelopes and the per-period control ramps,
// then per internal sample the band-limited oscillators, noise, high-pass,
// drive, resonant filter, amplitude and pan.
#include "mvp/poly/PolyEngine.h"

#include "mvp/poly/PolyDsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mpoly {

namespace {

// Renders one voice at a time from straight-line control ramps. updateVoiceControls samples the
// modulation before and after it advances the envelopes, LFO and glide, and stores both ends;
// renderVoice then interpolates them per internal sample. Oscillator jumps and corners are
// smoothed through a four-sample correction buffer, and the sum goes on through noise, high-pass,
// drive, filter and pan. The shared LFO must advance before the voices are updated, and
// pieceConstants holds what stays fixed for all voices during a piece.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kVoiceGain = 0.58181816f;

// A rational curve close to tanh. At u = 3 it gives 3 * 36 / 108 = 1, so it meets the flat ends
// without a jump.
inline float softClip(float u)
{
    if (u > 3.f)
        return 1.f;
    if (u < -3.f)
        return -1.f;
    const float u2 = u * u;
    return u * (u2 + 27.f) / (9.f * u2 + 27.f);
}

// Difference between the integrated cubic B-spline and the unit step.
inline float stepResidual(float x)
{
    // The residual goes from 0.5 just below 0 to -0.5 at 0, which cancels a unit jump in the naive
    // wave. The other joints are continuous, and beyond two samples either way it is 0.
    if (x >= 0.f && x < 1.f)
        return ((x / 8.f - 1.f / 3.f) * x * x + 2.f / 3.f) * x - 0.5f;
    if (x >= 1.f && x < 2.f) {
        const float b = x - 1.f;
        return ((1.f / 6.f - b / 24.f) * b - 0.25f) * b * b + b / 6.f - 1.f / 24.f;
    }
    if (x >= -1.f && x < 0.f) {
        const float b = x + 1.f;
        return ((1.f / 6.f - b / 8.f) * b + 0.25f) * b * b + b / 6.f + 1.f / 24.f;
    }
    if (x >= -2.f && x < -1.f) {
        const float b = x + 2.f;
        return b * b * b * b / 24.f;
    }
    return 0.f;
}

inline float rampKernel(float x)
{
    if (x >= 0.f && x < 1.f) {
        const float a = 1.f - x;
        return a * a * a / 6.f;
    }
    if (x > -1.f && x < 0.f) {
        const float a = x + 1.f;
        return a * a * a / 6.f;
    }
    return 0.f;
}

// h is the jump's height, new minus old, and e the part of a sample that has passed since it.
// blep[2] is the current sample, so e = 0.25 reads the residual at -1.75, -0.75, 0.25 and 1.25.
// Correcting the two earlier samples is possible only because output is taken from blep[0].
inline void addStep(float* blep, float h, float e)
{
    if (h == 0.f)
        return;
    for (int k = 0; k < 4; ++k)
        blep[k] += h * stepResidual(e - 2.f + float(k));
}

// h is the change of slope per sample. The kernel is 0 from one sample away, so only the samples
// on either side of the corner need it.
inline void addRamp(float* blep, float h, float e)
{
    if (h == 0.f)
        return;
    blep[1] += h * rampKernel(e - 1.f);
    blep[2] += h * rampKernel(e);
}

struct Waves {
    bool saw, pulse, tri;
};

inline float naiveValue(const Waves& w, float x, float width)
{
    float y = 0.f;
    if (w.saw)
        y += 2.f * x - 1.f;
    // Subtracting the mean keeps the pulse free of DC at any width: at 0.75 it is 0.5 for three
    // quarters of the cycle and -1.5 for the rest.
    if (w.pulse)
        y += (x < width ? 1.f : -1.f) - (2.f * width - 1.f);
    if (w.tri)
        y += std::fabs(x - 0.5f) * 4.f - 1.f;
    return y;
}

// The result is in cycles per internal sample: note 69 at 96 kHz gives 440 / 96000, about 0.0046.
inline float noteIncrement(float note, double internalRate)
{
    return float(440.0 * std::exp2((double(note) - 69.0) / 12.0) / internalRate);
}

} // namespace

double PolyEngine::highPassHz(float h)
{
    if (!(h > 0.f))
        return 0.0;
    h = std::min(h, 1.f);
    if (h <= 0.1f)
        return double(h) / 0.1 * 199.0;
    static constexpr double kPoints[4][2] = { { 0.1, 199.0 }, { 0.3, 668.0 }, { 0.6, 1699.0 }, { 1.0, 2508.0 } };
    int i = 0;
    // Stopping at 2 keeps the upper point inside the table. Between points the corner moves
    // geometrically: 0.45 lies halfway from 0.3 to 0.6 and gives sqrt(668 * 1699), about 1065 Hz.
    while (i < 2 && double(h) > kPoints[i + 1][0])
        ++i;
    const double hl = kPoints[i][0], fl = kPoints[i][1], hh = kPoints[i + 1][0], fh = kPoints[i + 1][1];
    return fl * std::pow(fh / fl, (double(h) - hl) / (hh - hl));
}

float PolyEngine::cutoffCoefficient(float octaves) const
{
    double f = 20.0 * std::exp2(std::clamp(double(octaves), -2.0, 12.0));
    // The tangent grows without bound towards half the rate; the limit of 0.45 keeps g at or below
    // about 6.31.
    f = std::min(f, 0.45 * internalRate_);
    return float(std::tan(std::numbers::pi * f / internalRate_));
}

float PolyEngine::lfoShape(float phase, float current, float previous) const
{
    switch (steppedValue(p(LfoWave), 0, 6)) {
    case 0: return 1.f - 4.f * std::fabs(phase - 0.5f);
    case 1: return std::sin(2.f * kPi * phase);
    case 2: return phase < 0.5f ? 1.f : -1.f;
    case 3: return 2.f * phase - 1.f;
    case 4: return 1.f - 2.f * phase;
    case 5: return current;
    // Glides along a half cosine from the previous random value to the current one.
    default: return previous + (current - previous) * (0.5f - 0.5f * std::cos(kPi * phase));
    }
}

void PolyEngine::advanceSharedLfo()
{
    lfoStart_ = lfoEnd_;
    lfoPhase_ += float(double(p(LfoRate)) * kPeriod / hostRate_);
    while (lfoPhase_ >= 1.f) {
        lfoPhase_ -= 1.f;
        // The old target becomes the new starting point, so the smooth random wave has no jump
        // where a cycle wraps.
        lfoRandPrevious_ = lfoRandCurrent_;
        lfoRandCurrent_ = xorshiftDraw(lfoRng_);
    }
    lfoEnd_ = lfoShape(lfoPhase_, lfoRandCurrent_, lfoRandPrevious_);
}

PolyEngine::ControlOut PolyEngine::controls(const Voice& v, float lfo, float env) const
{
    ControlOut c {};
    const float d = p(LfoDelay);
    // The LFO stays out for the first half of the delay and fades in over the second: with a delay
    // of 2 and an age of 1.5 the fade is 0.5.
    const float fade = d > 0.f ? std::clamp((v.age - d / 2.f) / (d / 2.f), 0.f, 1.f) : 1.f;
    const float l = fade * lfo;
    const int bendRange = steppedValue(p(BendRange), 1, 24);
    // The sum is in semitones, with the terms scaled by 0.01 counted in hundredths of one.
    float m = v.detune * 0.01f + v.pitch + p(Tune) * 0.01f + float(bendRange) * bend_
        + (modulation_ * 0.6f * p(WheelVibrato) + p(Vibrato) * p(Vibrato) * 3.f) * l;
    const bool character = on(Character);
    if (character)
        m += (p(Age) * 6.f * v.randOsc1 + v.drift) * 0.01f;
    const float r = p(PolyModEnv) * env;
    c.note1 = m + float(steppedValue(p(Osc1Range), 0, 3) - 1) * 12.f;
    if (on(PolyModToPitch))
        c.note1 += r * 24.f;
    c.note2 = m + float(steppedValue(p(Osc2Range), 0, 3) - 1) * 12.f + float(steppedValue(p(Osc2Interval), -12, 24))
        + p(Osc2Fine) * 0.01f;
    if (character)
        c.note2 += p(Age) * 6.f * v.randOsc2 * 0.01f;
    const int source = steppedValue(p(PwmSource), 0, 2);
    const float h = source == 1 ? l * 0.5f + 0.5f : (source == 2 ? env : 0.f);
    const float q = source != 0 ? p(PwmDepth) : 0.f;
    float w1 = q * h + p(Osc1Width);
    if (on(PolyModToWidth))
        w1 += r;
    // Maps 0..1 to 0.5..0.956, so the pulse never closes completely. renderVoice also relies on
    // the lower bound of 0.5 when it looks for width crossings.
    c.width1 = std::clamp(w1, 0.f, 1.f) * 0.456f + 0.5f;
    c.width2 = std::clamp(q * h + p(Osc2Width), 0.f, 1.f) * 0.456f + 0.5f;
    // Counted in octaves above 20 Hz: Cutoff 0.5 alone gives 5 octaves, or 640 Hz. With full key
    // tracking each 12 notes above 36 add one octave, and a velocity of 0.5 leaves the cutoff
    // unchanged.
    c.cutoff = p(FilterEnv) * 8.f * env + p(Cutoff) * 10.f + p(FilterLfo) * 4.f * l + (v.pitch - 36.f) * p(KeyTrack) / 12.f
        + p(VelocityToFilter) * 3.f * (v.velocity - 0.5f) + p(Age) * 0.15f * v.randCutoff;
    if (on(PolyModToFilter))
        c.cutoff += r * 4.f;
    // Tremolo only lowers the level: at full depth the factor is 1 when the LFO is at 1 and 0 when
    // it is at -1.
    c.ampFactor = (1.f - p(Tremolo) * 0.5f * (1.f - l)) * (1.f - (1.f - v.velocity) * p(VelocityToAmp));
    return c;
}

// start and length are host frames within the period, so a voice can have ramps that cover only
// part of one. The order matters: c0 and a0 must be read before the envelopes, age and pitch move,
// and c1 and a1 after, or the ramp would lose its starting point.
void PolyEngine::updateVoiceControls(Voice& v, int start, int length)
{
    v.periodStart = start;
    v.periodLength = length;
    const float a = p(Age) * 0.08f * v.randEnvTime + 1.f;
    v.env1.setTimes(a * p(Env1Attack), a * p(Env1Decay), p(Env1Sustain), a * p(Env1Release), hostRate_);
    v.env2.setTimes(a * p(Env2Attack), a * p(Env2Decay), p(Env2Sustain), a * p(Env2Release), hostRate_);
    v.gateEnv.setTimes(0.0015f, 10.f, 1.f, 0.003f, hostRate_);

    float e0, e1;
    if (on(LfoRetrigger)) {
        e0 = lfoShape(v.lfoPhase, v.lfoCurrent, v.lfoPrevious);
        v.lfoPhase += float(double(p(LfoRate)) * length / hostRate_);
        while (v.lfoPhase >= 1.f) {
            v.lfoPhase -= 1.f;
            v.lfoPrevious = v.lfoCurrent;
            v.lfoCurrent = xorshiftDraw(v.lfoRng);
        }
        e1 = lfoShape(v.lfoPhase, v.lfoCurrent, v.lfoPrevious);
    } else {
        // A ramp that starts late joins the shared LFO part of the way along: start 8 begins a
        // quarter of the way from lfoStart_ to lfoEnd_.
        e0 = lfoStart_ + (lfoEnd_ - lfoStart_) * float(start) / float(kPeriod);
        e1 = lfoEnd_;
    }

    const bool gateAmp = steppedValue(p(AmpMode), 0, 1) == 1;
    const float a0 = (gateAmp ? v.gateEnv : v.env2).level;
    const ControlOut c0 = controls(v, e0, v.env1.level);
    v.env1.advance(length);
    v.env2.advance(length);
    v.gateEnv.advance(length);
    const float a1 = (gateAmp ? v.gateEnv : v.env2).level;

    const float dt = float(double(length) / hostRate_);
    v.age += dt;
    const float g = p(Glide);
    if (g > 0.f) {
        // The time constant grows with the square of Glide: 1 gives 0.4 s and 0.5 gives 0.1 s. The
        // exponential depends on dt, so splitting a period does not alter the glide's path.
        const float tau = std::max(2.f * g * g / 5.f, 0.0001f);
        v.pitch = v.targetPitch + (v.pitch - v.targetPitch) * std::exp(-dt / tau);
    } else {
        v.pitch = v.targetPitch;
    }
    if (on(Character)) {
        const float r = xorshiftDraw(v.driftRng);
        v.drift += (v.driftTarget - v.drift) * dt / 1.5f;
        // The draw is uniform over -1..1, so this holds with probability dt / 3: a new drift
        // target comes about every 3 seconds on average, and drift follows with a 1.5 s time
        // constant.
        if (r > 1.f - 2.f * dt / 3.f)
            v.driftTarget = xorshiftDraw(v.driftRng) * p(Age) * 3.f;
    }
    const ControlOut c1 = controls(v, e1, v.env1.level);

    v.inc1 = { noteIncrement(c0.note1, internalRate_), noteIncrement(c1.note1, internalRate_) };
    v.inc2 = { noteIncrement(c0.note2, internalRate_), noteIncrement(c1.note2, internalRate_) };
    v.width1 = { c0.width1, c1.width1 };
    v.width2 = { c0.width2, c1.width2 };
    v.filterG = { cutoffCoefficient(c0.cutoff), cutoffCoefficient(c1.cutoff) };
    v.amp = { a0 * c0.ampFactor, a1 * c1.ampFactor };
}

PolyEngine::PieceConstants PolyEngine::pieceConstants() const
{
    PieceConstants k {};
    const double hp = highPassHz(p(HighPass));
    k.hpCoef = hp > 0 ? float(std::exp(-2.0 * std::numbers::pi * hp / internalRate_)) : 0.f;
    k.model = steppedValue(p(FilterModel), 0, 2);
    k.slope = steppedValue(p(FilterSlope), 0, 1);
    k.mode = steppedValue(p(FilterMode), 0, 3);
    const float rho = smoothCurrent_[4];
    k.outputGain = 1.f;
    if (k.model == 0) {
        const float r2 = rho * rho, r4 = r2 * r2;
        // Full resonance gives 4.6, above the 4 at which an ideal four-pole ladder starts to
        // oscillate. The output gain makes up for the level that feedback takes from the low end.
        k.feedback = 0.6f * r4 * r4 + 4.f * rho;
        k.outputGain = std::sqrt(1.f + k.feedback);
    } else if (k.model == 1) {
        k.feedback = 5.f * rho;
    } else {
        k.damping = 2.f - 1.96f * rho;
    }
    const float drive = smoothCurrent_[6];
    k.drive = (7.f * drive * drive + 1.f) * 0.55f;
    // The noise corner falls by five octaves over NoiseColour, from 18000 Hz at 0 to 562.5 Hz at
    // 1.
    k.noiseCoef = float(std::exp(-2.0 * std::numbers::pi * 18000.0 * std::exp2(-5.0 * double(p(NoiseColour))) / internalRate_));
    k.saw1 = on(Osc1Saw);
    k.pulse1 = on(Osc1Pulse);
    k.tri1 = on(Osc1Triangle);
    k.saw2 = on(Osc2Saw);
    k.pulse2 = on(Osc2Pulse);
    k.tri2 = on(Osc2Triangle);
    k.sync = on(Sync);
    k.modToPitch = on(PolyModToPitch);
    k.modToFilter = on(PolyModToFilter);
    // The sub square flips after this many cycles of oscillator 1, so 1 puts it one octave below
    // and 2 two octaves below.
    k.subDivide = steppedValue(p(SubOctave), 0, 1) == 1 ? 2 : 1;
    return k;
}

void PolyEngine::renderVoice(Voice& v, const PieceConstants& k, float* left, float* right, int samples)
{
    const float L1 = smoothCurrent_[0], L2 = smoothCurrent_[1], LS = smoothCurrent_[2], LN = smoothCurrent_[3];
    const float X = smoothCurrent_[7], P = smoothCurrent_[8];
    const Waves w1 { k.saw1, k.pulse1, k.tri1 };
    const Waves w2 { k.saw2, k.pulse2, k.tri2 };
    const float panLeft = v.panLeft, panRight = v.panRight;
    const float pitchMod = 2.f * X + (k.modToPitch ? 2.f * P : 0.f);
    // Position along the voice's ramp in internal samples. For a full period b runs from 1/64 to
    // exactly 1, so the next ramp continues without repeating a point.
    const float bOffset = float(2 * (periodPos_ - v.periodStart) + 1);
    const float bScale = 1.f / float(2 * v.periodLength);
    // The states live in locals for the loop: the output buffers could
    // otherwise alias them and force a memory round trip per sample.
    float blep[4] = { v.blep[0], v.blep[1], v.blep[2], v.blep[3] };
    float s[4] = { v.ladder[0], v.ladder[1], v.ladder[2], v.ladder[3] };
    float hpState = v.hpState, svfIc1 = v.svfIc1, svfIc2 = v.svfIc2;

    for (int n = 0; n < samples; ++n) {
        const float b = (bOffset + float(n)) * bScale;
        const float i1 = v.inc1.at(b), i2 = v.inc2.at(b);
        const float pw1 = v.width1.at(b), pw2 = v.width2.at(b);
        float G = v.filterG.at(b);
        const float amp = v.amp.at(b);

        blep[0] = blep[1];
        blep[1] = blep[2];
        blep[2] = blep[3];
        blep[3] = 0.f;

        // Oscillator 1, frequency-modulated by oscillator 2's last value.
        const float m = 1.f + pitchMod * v.osc2Out;
        // Modulation can stop the phase but not reverse it, and the upper limit allows at most one
        // wrap per sample.
        const float J = std::min(std::max(m, 0.f) * i1, 0.45f);
        const double old1 = v.phase1;
        v.phase1 += double(J);
        const bool wrapped = v.phase1 >= 1.0;
        float e = 0.f;
        if (wrapped) {
            v.phase1 -= 1.0;
            // The part of a sample since the wrap: a phase of 0.002 with J = 0.01 gives 0.2. At
            // this point the saw drops by 2, the pulse rises by 2 and the triangle's slope goes
            // from 4 to -4 per cycle.
            e = float(v.phase1) / J;
            if (w1.saw)
                addStep(blep, -2.f * L1, e);
            if (w1.pulse)
                addStep(blep, 2.f * L1, e);
            if (w1.tri)
                addRamp(blep, -8.f * J * L1, e);
            if (++v.subCount >= k.subDivide) {
                v.subState = -v.subState;
                v.subCount = 0;
                addStep(blep, 2.f * v.subState * LS, e);
            }
        }
        const float ph1 = float(v.phase1);
        // When the same sample also wrapped, the width was passed before the wrap, so a whole
        // cycle is added back to measure the time since. A second crossing after the wrap cannot
        // occur, as J is at most 0.45 and the width at least 0.5.
        if (w1.pulse && old1 < double(pw1) && (wrapped || ph1 >= pw1))
            addStep(blep, -2.f * L1, (ph1 + (wrapped ? 1.f : 0.f) - pw1) / J);
        if (w1.tri && old1 < 0.5) {
            if (wrapped)
                addRamp(blep, 8.f * J * L1, (ph1 + 0.5f) / J);
            else if (ph1 >= 0.5f)
                addRamp(blep, 8.f * J * L1, (ph1 - 0.5f) / J);
        }

        // Oscillator 2, restarted by oscillator 1 when synced.
        if (k.sync && wrapped) {
            // q is where oscillator 2 had got to at the instant of the reset, and its new phase is
            // what it covers in the remaining part e. The jump to smooth is its value at phase 0
            // minus its value at q.
            double q = v.phase2 + double((1.f - e) * i2);
            q -= std::floor(q);
            v.phase2 = double(e * i2);
            const float at0 = (w2.saw ? -1.f : 0.f) + (w2.pulse ? (pw2 > 0.f ? 1.f : -1.f) - (2.f * pw2 - 1.f) : 0.f)
                + (w2.tri ? 1.f : 0.f);
            addStep(blep, (at0 - naiveValue(w2, float(q), pw2)) * L2, e);
        } else {
            const double old2 = v.phase2;
            v.phase2 += double(i2);
            const bool wrapped2 = v.phase2 >= 1.0;
            if (wrapped2) {
                v.phase2 -= 1.0;
                const float e2 = float(v.phase2) / i2;
                if (w2.saw)
                    addStep(blep, -2.f * L2, e2);
                if (w2.pulse)
                    addStep(blep, 2.f * L2, e2);
                if (w2.tri)
                    addRamp(blep, -8.f * i2 * L2, e2);
            }
            const float ph2 = float(v.phase2);
            if (w2.pulse && old2 < double(pw2) && (wrapped2 || ph2 >= pw2))
                addStep(blep, -2.f * L2, (ph2 + (wrapped2 ? 1.f : 0.f) - pw2) / i2);
            if (w2.tri && old2 < 0.5) {
                if (wrapped2)
                    addRamp(blep, 8.f * i2 * L2, (ph2 + 0.5f) / i2);
                else if (ph2 >= 0.5f)
                    addRamp(blep, 8.f * i2 * L2, (ph2 - 0.5f) / i2);
            }
        }

        const float y1 = naiveValue(w1, float(v.phase1), pw1);
        const float y2 = naiveValue(w2, float(v.phase2), pw2);
        // Oscillator 1 reads this one sample later, which breaks the loop between modulation one
        // way and sync the other.
        v.osc2Out = y2;
        // The plain waves join the corrections at the current position and leave through blep[0]
        // two samples later.
        blep[2] += y1 * L1 + y2 * L2 + v.subState * LS;
        float x = blep[0];
        if (LN > 0.f) {
            const float wn = xorshiftDraw(v.noiseRng);
            v.noiseState = flushTiny(wn + (v.noiseState - wn) * k.noiseCoef);
            x += v.noiseState * LN;
        }

        // High-pass, drive and the resonant low-pass.
        if (k.hpCoef > 0.f) {
            // Subtracting a one-pole low-pass from the input leaves the high-pass.
            const float lp = flushTiny(x + (hpState - x) * k.hpCoef);
            hpState = lp;
            x -= lp;
        }
        if (k.modToFilter && P > 0.f)
            G = std::min(6.3f, G * std::exp2(3.f * P * y2));
        x *= k.drive;
        float out;
        if (k.model == 2) {
            const float u = softClip(x);
            const float R = k.damping;
            // Solves the state-variable filter's feedback within the sample. b1 is the band-pass
            // and b2 the low-pass; the modes are low-pass, band-pass, high-pass and notch.
            const float a = 1.f / (1.f + G * (G + R));
            const float b1 = a * svfIc1 + a * G * (u - svfIc2);
            const float b2 = svfIc2 + a * G * svfIc1 + a * G * G * (u - svfIc2);
            svfIc1 = flushTiny(2.f * b1 - svfIc1);
            svfIc2 = flushTiny(2.f * b2 - svfIc2);
            switch (k.mode) {
            case 0: out = b2; break;
            case 1: out = R * b1; break;
            case 2: out = u - R * b1 - b2; break;
            default: out = u - R * b1; break;
            }
        } else {
            const float g = G / (1.f + G);
            const float g2 = g * g, g3 = g2 * g, g4 = g2 * g2, h = 1.f - g;
            // What the four stored states alone add to the last stage's output, each scaled by the
            // stages after it. With it the feedback equation is solved directly for u, without a
            // sample of delay; the soft clip is left out of that solution.
            const float sigma = g3 * h * s[0] + g2 * h * s[1] + g * h * s[2] + h * s[3];
            const float kf = k.feedback;
            const float solve = kf / (1.f + kf * g4); // does not wait for the states
            const float u = x - (g4 * x + sigma) * solve;
            // The offset makes the clipping lopsided in model 1. The constant taken off is
            // softClip(0.22), so silence in still gives silence out.
            float in = k.model == 0 ? softClip(u) : softClip(u + 0.22f) - 0.21689513f;
            float y2s = 0.f;
            for (int st = 0; st < 4; ++st) {
                const float t = (in - s[st]) * g;
                const float y = s[st] + t;
                s[st] = flushTiny(y + t);
                in = y;
                if (st == 1)
                    y2s = y;
            }
            // Slope 0 takes all four stages and slope 1 the second, while the feedback is worked
            // out from the fourth in both cases.
            out = (k.slope == 0 ? in : y2s) * k.outputGain;
        }
        const float o = amp * out * kVoiceGain;
        left[n] += o * panLeft;
        right[n] += o * panRight;
    }
    // The local states must go back to the voice here, or the next piece would start from old
    // values and click.
    for (int i = 0; i < 4; ++i) {
        v.blep[i] = blep[i];
        v.ladder[i] = s[i];
    }
    v.hpState = hpState;
    v.svfIc1 = svfIc1;
    v.svfIc2 = svfIc2;
}

} // namespace mpoly

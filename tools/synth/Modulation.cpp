/*
 * Advances two low-frequency oscillators block by block and turns their values, the wheel,
 * aftertouch and an envelope into clamped offsets for pitch, wave, cutoff, amplitude, pan and mix.
 * LfoPair::init seeds the phases and random states, step then moves both LFOs by n samples and
 * leaves the values at the block's two ends, and retrigger restarts those allowed to.
 * applyModulation keeps no state and works from the values it is given.
 */
#include "tools/synth/Modulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mvsynth {

namespace {

struct Division {
    const char* name;
    double beats;
};

constexpr Division kDivisions[18] = {
    { "4 bar", 16 }, { "2 bar", 8 }, { "1/1 D", 6 }, { "1/1", 4 }, { "1/2 D", 3 }, { "1/1 T", 8.0 / 3.0 },
    { "1/2", 2 }, { "1/4 D", 1.5 }, { "1/2 T", 4.0 / 3.0 }, { "1/4", 1 }, { "1/8 D", 0.75 }, { "1/4 T", 2.0 / 3.0 },
    { "1/8", 0.5 }, { "1/16 D", 0.375 }, { "1/8 T", 1.0 / 3.0 }, { "1/16", 0.25 }, { "1/16 T", 1.0 / 6.0 },
    { "1/32", 0.125 },
};

std::uint32_t xorshift(std::uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The top 24 bits of the state give 0..16777215, scaled by 1/2^23 and shifted to [-1, 1); 8388608
// maps to 0.
float nextRandom(std::uint32_t& state)
{
    state = xorshift(state);
    return float(double(state >> 8) * (1.0 / 8388608.0) - 1.0);
}

const LfoSettings& lfoOf(const ModSettings& s, int i) { return i == 0 ? s.lfo1 : s.lfo2; }

} // namespace

const char* divisionName(int index) { return kDivisions[std::clamp(index, 0, 17)].name; }

double divisionBeats(int index) { return kDivisions[std::clamp(index, 0, 17)].beats; }

double lfoRate(const LfoSettings& lfo, double tempo)
{
    double rate = lfo.rate;
    if (lfo.sync) {
        // A tempo outside 1..1000, NaN included, counts as 120. Division 9 lasts one beat, so at
        // 120 it gives 1 / 0.5 s = 2 Hz.
        const double t = (tempo > 1.0 && tempo < 1000.0) ? tempo : 120.0;
        rate = 1.0 / std::max(divisionBeats(lfo.division) * 60.0 / t, 1e-9);
    }
    return std::clamp(rate, 0.01, 30.0);
}

void LfoPair::init(double sampleRate, std::uint32_t seed)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double ph = double(seed) * 0.6180339887498949;
    const float phase = float(ph - std::floor(ph));
    const std::uint32_t seeds[2] = { seed * 0x9E3779B9u + 1u, seed * 0x9E3779B9u - 0x7A143594u };
    for (int i = 0; i < 2; ++i) {
        Lfo& l = lfo[i];
        l.sampleRate = rate;
        l.phase = phase;
        l.increment = 0.0f;
        // xorshift maps 0 to 0 for ever, so a zero seed is replaced.
        l.randomState = seeds[i] == 0 ? 0x9E3779B9u : seeds[i];
        l.previousRandom = nextRandom(l.randomState);
        l.currentRandom = nextRandom(l.randomState);
        startValue[i] = endValue[i] = 0.0f;
    }
    started = false;
}

// Shapes 0 to 3 depend on p alone, in [0, 1); 4 holds the current random value and 5 eases from
// the previous one to it, so both rely on the draws made in step.
float LfoPair::shapeValue(const Lfo& l, std::int32_t shape, float p)
{
    switch (shape) {
    case 0:
        return float(std::sin(2.0 * std::numbers::pi * p));
    case 1:
        return p == 0.0f ? 1.0f : std::fabs(p - 0.5f) * 4.0f - 1.0f;
    case 2:
        return 1.0f - 2.0f * p;
    case 3:
        return p < 0.5f ? 1.0f : -1.0f;
    case 4:
        return l.currentRandom;
    case 5:
        return l.previousRandom + (l.currentRandom - l.previousRandom) * (3.0f - 2.0f * p) * p * p;
    default:
        return 0.0f;
    }
}

void LfoPair::step(const ModSettings& settings, int n)
{
    for (int i = 0; i < 2; ++i) {
        Lfo& l = lfo[i];
        const LfoSettings& s = lfoOf(settings, i);
        l.increment = float(lfoRate(s, settings.tempo) / l.sampleRate);
        // Starting from the last block's end value avoids a jump between blocks, even when the
        // shape setting changes.
        startValue[i] = started ? endValue[i] : shapeValue(l, s.shape, l.phase);
        float phase = l.phase + float(n) * l.increment;
        if (phase >= 1.0f) {
            const float whole = std::floor(phase);
            phase -= whole;
            // One new random value per finished cycle, so 2.3 cycles draw two; the cap bounds the
            // loop for very long blocks.
            const int cycles = std::min(64, int(whole));
            for (int c = 0; c < cycles; ++c) {
                l.previousRandom = l.currentRandom;
                l.currentRandom = nextRandom(l.randomState);
            }
        }
        l.phase = phase;
        endValue[i] = shapeValue(l, s.shape, l.phase);
    }
    started = true;
}

void LfoPair::retrigger(const ModSettings& settings)
{
    for (int i = 0; i < 2; ++i) {
        const LfoSettings& s = lfoOf(settings, i);
        if (s.global || !s.retrigger)
            continue;
        lfo[i].phase = 0.0f;
        startValue[i] = endValue[i] = shapeValue(lfo[i], s.shape, 0.0f);
        started = true;
    }
}

void applyModulation(const ModSettings& s, const ModInputs& in, ModOutputs& out)
{
    float pitch = 0, wave = 0, cutoff = 0, ampCut = 0, pan = 0, mix = 0, lfo1Cut = 0, lfo2Cut = 0;
    // Destinations 4, 7 and 8 are cuts that shrink as the control rises: with dest 7 and depth 1,
    // a wheel at 0 silences LFO 1 and a wheel at 1 lets it through in full. The others add in
    // proportion.
    auto slot = [&](std::int32_t dest, float value, float depth) {
        const float t = std::clamp(value, 0.0f, 1.0f);
        const float up = t * depth;
        const float down = (1.0f - t) * depth;
        switch (dest) {
        case 1: pitch += up; break;
        case 2: wave += up; break;
        case 3: cutoff += up; break;
        case 4: ampCut += down; break;
        case 5: pan += up; break;
        case 6: mix += up; break;
        case 7: lfo1Cut += down; break;
        case 8: lfo2Cut += down; break;
        default: break;
        }
    };
    slot(s.wheelDest, in.wheel, s.wheelDepth);
    slot(s.atDest, in.aftertouch, s.atDepth);
    const float I = in.lfo1 * std::clamp(1.0f - lfo1Cut, 0.0f, 1.0f);
    const float A = in.lfo2 * std::clamp(1.0f - lfo2Cut, 0.0f, 1.0f);
    out.pitch = std::clamp(in.modEnv * s.env2ToPitch + I * s.lfo1ToPitch + pitch, -48.0f, 48.0f);
    out.wave = std::clamp(in.modEnv * s.env2ToWave + I * s.lfo1ToWave + wave, -1.0f, 1.0f);
    out.cutoff = std::clamp(I * s.lfo1ToCutoff + cutoff, -10.0f, 10.0f);
    // A at 1 leaves the level alone and A at -1 takes off the whole lfo2ToAmp, so a setting of 0.5
    // swings between 1 and 0.5.
    out.amp = std::clamp(1.0f - (0.5f * s.lfo2ToAmp * (1.0f - A) + ampCut), 0.0f, 1.0f);
    out.pan = std::clamp(A * s.lfo2ToPan + pan, -1.0f, 1.0f);
    out.mix = std::clamp(A * s.lfo2ToMix + mix, -1.0f, 1.0f);
}

} // namespace mvsynth

// MorvPoly's sound: resonant filters stay stable, silence stays silent, and
// the corrected oscillators alias far less than naive ones.
#include "PolyEngineRig.h"

#include "mvp/poly/HalfbandDecimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace mpoly;
using mpolytest::EngineRig;

namespace {

// Renders notes through EngineRig and judges the sound by measurement: level, peak, and the share
// of energy that lies away from the harmonics. Each test sets its parameters, calls apply() and
// reset(), then starts the notes and renders. Levels are usually taken from the later part of the
// output, so the start of the note doesn't count. The chorus is switched off throughout, because
// its noise would disturb the small limits used here.
double rms(const std::vector<float>& x, std::size_t from)
{
    double s = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(x.size() - from));
}

bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

float peak(const std::vector<float>& x)
{
    float p = 0;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

// Of a periodic signal with fundamental f0 (Hz) at rate, the share of the
// energy below maxHz that lies away from the harmonics: what aliasing folded in.
double inharmonicShare(const std::vector<float>& x, double rate, double f0, double maxHz)
{
    const std::size_t n = x.size();
    std::vector<double> w(n);
    // The Hann window keeps each harmonic's energy within a few bins. Without it, leakage would be
    // counted as aliasing.
    for (std::size_t i = 0; i < n; ++i)
        w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n)));
    const double binHz = rate / double(n);
    double harmonic = 0, other = 0;
    // Starting at 60 Hz leaves out any constant offset. Only the bins below maxHz are computed,
    // one direct transform per bin.
    for (std::size_t k = std::size_t(60 / binHz); k < std::size_t(maxHz / binHz); ++k) {
        // The phase step for one sample is computed once and multiplied up, which saves a sine and
        // cosine per sample.
        std::complex<double> acc = 0, rot = std::polar(1.0, -2 * std::numbers::pi * double(k) / double(n)), z = 1;
        for (std::size_t i = 0; i < n; ++i) {
            acc += w[i] * z;
            z *= rot;
        }
        const double e = std::norm(acc);
        const double f = double(k) * binHz;
        const double h = std::round(f / f0);
        // With 8192 samples at 48 kHz a bin is 5.86 Hz wide, so about 23 Hz either side of a
        // harmonic belongs to it. Requiring h of at least 1 stops 0 Hz from counting as a
        // harmonic.
        if (h >= 1 && std::fabs(f - h * f0) < 4 * binHz)
            harmonic += e;
        else
            other += e;
    }
    return other / (harmonic + other);
}

} // namespace

TEST(PolySound, GlassAtFullResonanceRingsWithoutBlowingUp)
{
    // The oscillator is nearly silent at 0.002 and only excites the filter. At full resonance the
    // filter must keep ringing by itself; at 0.3 little more than the faint input may remain.
    struct Case {
        float resonance;
        bool rings;
    } cases[] = { { 1.f, true }, { 0.3f, false } };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.set(ChorusI, 0.f);
        rig.set(Osc1Level, 0.002f);
        rig.set(Resonance, c.resonance);
        rig.set(Cutoff, 0.5f);
        rig.set(FilterEnv, 0.f);
        rig.set(Env2Sustain, 1.f);
        rig.apply();
        rig.engine->reset();
        rig.engine->noteOn(36, 1.f);
        const auto out = rig.render(48000);
        ASSERT_TRUE(allFinite(out));
        EXPECT_LT(peak(out), 4.f);
        if (c.rings)
            EXPECT_GT(rms(out, 24000), 0.02) << c.resonance;
        else
            EXPECT_LT(rms(out, 24000), 0.002) << c.resonance;
    }
}

TEST(PolySound, SilenceStaysSilentThroughEveryFilter)
{
    for (float model : { 0.f, 1.f, 2.f }) {
        EngineRig rig;
        rig.set(ChorusI, 0.f); // the chorus adds its own faint noise
        // With the oscillator at zero, anything heard would come from the filter. Full resonance
        // and drive would magnify even a tiny offset.
        rig.set(Osc1Level, 0.f);
        rig.set(FilterModel, model);
        rig.set(Resonance, 1.f);
        rig.set(Drive, 1.f);
        rig.apply();
        rig.engine->reset();
        for (int n : { 36, 48, 60 })
            rig.engine->noteOn(n, 1.f);
        const auto out = rig.render(24000);
        EXPECT_LT(peak(out), 1e-6f) << model;
    }
}

TEST(PolySound, CorrectedSawAliasesFarLessThanANaiveOne)
{
    constexpr double kRate = 48000.0;
    const int note = 100;
    const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0); // about 2637 Hz

    EngineRig rig(kRate);
    rig.set(ChorusI, 0.f);
    rig.set(Osc1Level, 1.f);
    // An open filter without envelope or key tracking leaves the upper harmonics in place for the
    // comparison.
    rig.set(Cutoff, 1.f);
    rig.set(FilterEnv, 0.f);
    rig.set(KeyTrack, 0.f);
    rig.set(Resonance, 0.f);
    rig.set(FilterModel, 2.f);
    rig.set(Env2Sustain, 1.f);
    rig.apply();
    rig.engine->reset();
    rig.engine->noteOn(note, 1.f);
    auto out = rig.render(8192 + 4800);
    // Dropping the first 4800 frames removes the onset and leaves exactly 8192 for the spectrum.
    out.erase(out.begin(), out.begin() + 4800);

    // The same pitch as a plain saw at the internal rate, through the same decimator.
    HalfbandDecimator d;
    d.design(41, 96.0);
    // Two internal samples make one output sample, so 96 extra at the input match the 48 extra
    // outputs. Those 48 are erased later, so the decimator's start isn't measured.
    std::vector<float> internal(2 * out.size() + 96), naive(out.size() + 48);
    double phase = 0.3;
    for (float& s : internal) {
        // The level of this saw doesn't matter, since the measure is a ratio of energies.
        s = float(2 * phase - 1) * 0.4f;
        phase += f0 / (2 * kRate);
        phase -= std::floor(phase);
    }
    d.decimate(internal.data(), naive.data(), int(naive.size()));
    naive.erase(naive.begin(), naive.begin() + 48);

    const double corrected = inharmonicShare(out, kRate, f0, 12000.0);
    const double plain = inharmonicShare(naive, kRate, f0, 12000.0);
    EXPECT_LT(corrected, plain * 0.05) << corrected << " vs " << plain;
}

TEST(PolySound, TheHighPassCornerSetsHowMuchBassPasses)
{
    // A 55 Hz triangle (almost a sine) through the one-pole high-pass: its
    // level falls as 55 Hz over the corner.
    struct Case {
        float value;
        // Value 0 must stay first, because its level is the reference for the others. A ratio of
        // 0.1 to 0.2 puts the corner between 275 and 550 Hz; 0.015 to 0.03 puts it at roughly 1.8
        // to 3.7 kHz.
        double lo, hi;
    } cases[] = { { 0.f, 0.99, 1.01 }, { 0.2f, 0.1, 0.2 }, { 1.f, 0.015, 0.03 } };
    double reference = 0;
    for (const Case& c : cases) {
        EngineRig rig;
        rig.set(ChorusI, 0.f);
        rig.set(Osc1Saw, 0.f);
        rig.set(Osc1Triangle, 1.f);
        rig.set(HighPass, c.value);
        rig.set(Env2Sustain, 1.f);
        rig.apply();
        rig.engine->reset();
        rig.engine->noteOn(33, 1.f);
        const double level = rms(rig.render(24000), 12000);
        if (c.value == 0.f)
            reference = level;
        EXPECT_GT(level / reference, c.lo) << c.value;
        EXPECT_LT(level / reference, c.hi) << c.value;
    }
}

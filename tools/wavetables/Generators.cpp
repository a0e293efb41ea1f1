/*
 * Turns a morph position x into the harmonics of one wavetable frame and maps table indexes to
 * rows and names. generatorRow gives the row, whose generator, when not null, fills the
 * HarmonicFrame and returns its harmonic count. Bowed string, brass and choir compute sine
 * amplitudes straight from the harmonic number, while bit steps and chip have a waveform analysed
 * by the shape functions.
 */
#include "tools/wavetables/Generators.h"

#include <algorithm>
#include <cmath>

namespace mvsynth {

namespace gen {

namespace {

// Resonance peak: 1 at the centre and 0.5 at one width to either side, so width is half the
// bandwidth.
double lorentz(double h, double centre, double width)
{
    const double u = (h - centre) / width;
    return 1.0 / (1.0 + u * u);
}

double smoothstep(double f) { return (3.0 - 2.0 * f) * f * f; }

} // namespace

// Spreads the n sets evenly over x, blending frequencies in the log domain (so they must be
// positive) and gains linearly. With three sets, x = 0.25 gives s = 0.5, i = 0 and w = 0.5, so 300
// and 450 meet at about 367, their geometric mean.
FormantSet formantSetAt(const FormantSet* sets, int n, double x)
{
    if (!sets || n <= 0)
        return {};
    if (n == 1)
        return sets[0];
    const double s = (n - 1) * std::clamp(x, 0.0, 1.0);
    // At x = 1 the cap keeps i + 1 inside the array; w is then 1, which selects the last set.
    const int i = std::min(n - 2, int(std::floor(s)));
    const double w = smoothstep(std::clamp(s - i, 0.0, 1.0));
    FormantSet r{};
    for (int j = 0; j < 4; ++j) {
        const double a = std::log(sets[i].f[j]);
        const double b = std::log(sets[i + 1].f[j]);
        r.f[j] = std::exp(a + (b - a) * w);
        r.g[j] = sets[i].g[j] + (sets[i + 1].g[j] - sets[i].g[j]) * w;
    }
    return r;
}

int formantSeries(HarmonicFrame& out, const FormantSet& set, double a, double B, double c, int K)
{
    static constexpr double m[4] = { 1.0, 1.35, 1.7, 2.05 };
    out.clear();
    K = std::clamp(K, 0, 640);
    for (int k = 1; k <= K; ++k) {
        double sum = c;
        for (int j = 0; j < 4; ++j)
            sum += set.g[j] * lorentz(130.8 * k, set.f[j], 0.5 * B * m[j]);
        out.sine[k] = std::pow(double(k), -a) * sum;
    }
    return K;
}

int bitSteps(double x, HarmonicFrame& out)
{
    // The step count p falls exponentially from 32 at x = 0 to about 1.74 at x = 1.
    return shape::bitSteps(out, std::pow(2.0, 5.0 - 4.2 * x), 512);
}

int chip(double x, HarmonicFrame& out)
{
    const double y = 4.0 * x;
    // x = 1 gives y = 4, held at i = 3 with c = 1, so the last frame is wholly wave 4.
    const int i = std::min(int(y), 3);
    const double c = std::clamp(y - i, 0.0, 1.0);
    return shape::chip(out, i, smoothstep(c), 512);
}

int bowedString(double x, HarmonicFrame& out)
{
    out.clear();
    for (int k = 1; k <= 140; ++k) {
        const double h = 196.2 * k;
        // The exponent rises from -1.35 to -0.6 with x, which brightens the tone while the peaks
        // stay put.
        out.sine[k] = std::pow(double(k), 0.75 * x - 1.35)
            * (0.25 + 0.75 * lorentz(h, 290, 45) + 0.75 * lorentz(h, 450, 55) + 0.75 * lorentz(h, 600, 80)
                + 0.75 * lorentz(h, 1050, 175) + 1.1 * lorentz(h, 2300, 450) + 0.75 * lorentz(h, 3100, 550));
    }
    return 140;
}

int brass(double x, HarmonicFrame& out)
{
    out.clear();
    for (int k = 1; k <= 90; ++k) {
        const double h = 196.2 * k;
        // The decay constant grows from 1.2 at x = 0 to 18.2 at x = 1, so harmonic 10 rises from
        // about 0.0006 to 0.61 before the peak is applied.
        out.sine[k] = std::exp(-(k - 1) / (1.2 + 3.0 * x + 14.0 * x * x)) * (0.55 + 0.9 * lorentz(h, 1200, 450));
    }
    return 90;
}

int choir(double x, HarmonicFrame& out)
{
    static constexpr FormantSet sets[3] = {
        { { 300, 870, 2240, 3300 }, { 1, 0.3, 0.06, 0.03 } },
        { { 450, 800, 2830, 3500 }, { 1, 0.45, 0.09, 0.05 } },
        { { 730, 1090, 2440, 3400 }, { 1, 0.6, 0.22, 0.1 } },
    };
    return formantSeries(out, formantSetAt(sets, 3, x), 1.05, 190.0, 0.03, 120);
}

} // namespace gen

namespace {

// Position is identity: row 0 is table 6, so inserting or moving a row renumbers the tables after
// it.
constexpr GeneratorRow kRows[51] = {
    { "Saw to Square", 1, 16, nullptr },
    { "Hard Sync", 1, 48, nullptr },
    { "Soft Sync", 1, 32, nullptr },
    { "Wavefold", 1, 32, nullptr },
    { "Reso Sweep", 1, 32, nullptr },
    { "Saw Stack", 1, 16, nullptr },
    { "Soft to Buzz", 1, 16, nullptr },
    { "Hoover", 1, 24, nullptr },
    { "Twin Pulse", 1, 24, nullptr },
    { "Saw Dip", 1, 32, nullptr },
    { "FM Tine", 2, 16, nullptr },
    { "FM Brass", 2, 24, nullptr },
    { "FM Bell", 2, 24, nullptr },
    { "FM Hollow", 2, 24, nullptr },
    { "FM Grit", 2, 24, nullptr },
    { "Phase Bend", 2, 24, nullptr },
    { "Phase Reso", 2, 32, nullptr },
    { "Bit Steps", 2, 16, &gen::bitSteps },
    { "Chip", 2, 17, &gen::chip },
    { "Digital Steps", 2, 29, nullptr },
    { "Vector", 2, 16, nullptr },
    { "Vowels", 3, 32, nullptr },
    { "Choir", 3, 16, &gen::choir },
    { "Talker", 3, 48, nullptr },
    { "Throat", 3, 32, nullptr },
    { "Robot Voice", 3, 32, nullptr },
    { "Drawbars", 4, 16, nullptr },
    { "Pipes", 4, 16, nullptr },
    { "Tine Bark", 4, 16, nullptr },
    { "Plucked String", 4, 24, nullptr },
    { "Reeds", 4, 16, nullptr },
    { "Brass", 4, 16, &gen::brass },
    { "Bowed String", 4, 16, &gen::bowedString },
    { "Flute", 4, 16, nullptr },
    { "Harpsichord", 4, 16, nullptr },
    { "Growl", 5, 32, nullptr },
    { "Yoi", 5, 32, nullptr },
    { "Scream", 5, 32, nullptr },
    { "Metal", 5, 24, nullptr },
    { "Driven Sine", 5, 16, nullptr },
    { "Tear", 5, 24, nullptr },
    { "Reese", 5, 32, nullptr },
    { "Rubber", 5, 16, nullptr },
    { "Harmonic Walk", 6, 32, nullptr },
    { "Odd to Even", 6, 16, nullptr },
    { "Comb Sweep", 6, 32, nullptr },
    { "Random Drift", 6, 24, nullptr },
    { "Crystal", 6, 24, nullptr },
    { "Octave Rise", 6, 32, nullptr },
    { "Night Fog", 6, 24, nullptr },
    { "Fifth Glass", 6, 16, nullptr },
};

} // namespace

const GeneratorRow* generatorTable() { return kRows; }

const GeneratorRow* generatorRow(int index)
{
    if (index < kFirstGeneratedTable || index >= kTableCount)
        return nullptr;
    return &kRows[index - kFirstGeneratedTable];
}

const char* wavetableName(int index)
{
    static constexpr const char* basic[6] = { "Sine", "Triangle", "Square", "Saw", "PWM", "User" };
    if (index >= 0 && index < kFirstGeneratedTable)
        return basic[index];
    const GeneratorRow* row = generatorRow(index);
    return row ? row->name : "";
}

} // namespace mvsynth

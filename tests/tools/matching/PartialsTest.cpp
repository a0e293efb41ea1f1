// Harmonic partials, their distances, and the pitch-drop fit.
#include "tools/matching/Partials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kRate = 48000.0;

// Partials k = 1..count at frequency(k, t) with amplitude 1/k, phase integrated sample by sample.
std::vector<float> tone(double seconds, int count, const std::function<double(int, double)>& frequency)
{
    // The length is cut to whole samples, so 1.5 s gives 72000.
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    std::vector<double> phase(static_cast<std::size_t>(count + 1), 0.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int k = 1; k <= count; ++k) {
            // The sine is taken before its phase advances, so the partials start together at zero.
            // Summing the phase keeps the waveform continuous when the frequency varies with t.
            v += std::sin(phase[k]) / k;
            phase[k] += 2.0 * std::numbers::pi * frequency(k, t) / kRate;
        }
        // With 12 partials the amplitudes 1/k add up to about 3.10, so the factor 0.3 keeps the
        // sum below 0.94.
        out[i] = static_cast<float>(0.3 * v);
    }
    return out;
}

} // namespace

TEST(Partials, SineHasOnlyItsFundamental)
{
    const auto sine = tone(1.5, 1, [](int, double) { return 220.0; });
    const auto p = a2ie::harmonicPartials(sine, kRate, 220.0, 0.03, 1.2, true);
    EXPECT_EQ(p.count, 1);
    EXPECT_TRUE(p.present[1]);
    EXPECT_NEAR(p.frequency[1], 220.0, 0.05);
    EXPECT_NEAR(p.level[1], 0.0, 0.5);
    EXPECT_EQ(p.inharmonicity, 0.0);
    EXPECT_TRUE(p.hasSpectrum);
    EXPECT_EQ(p.spectrum.levels.size(), 131072u / 2);
    EXPECT_NEAR(a2ie::stretchedModelError(p, 220.0, 0.0), 0.0, 0.5);
}

TEST(Partials, StretchedPartialsGiveTheirInharmonicity)
{
    const auto string = tone(1.5, 12, [](int k, double) { return k * 110.0 * std::sqrt(1.0 + 0.0004 * k * k); });
    const auto p = a2ie::harmonicPartials(string, kRate, 110.0, 0.03, 1.2, false);
    EXPECT_EQ(p.count, 12);
    EXPECT_NEAR(p.inharmonicity, 0.0004, 0.00002);
    // Partial 12 lies at 1320 x sqrt(1.0576), about 1357.5 Hz or 48 cents above its harmonic
    // position, which is why leaving out the stretch costs so much in the last check.
    EXPECT_NEAR(p.frequency[12], 12 * 110.0 * std::sqrt(1.0 + 0.0004 * 144), 0.5);
    EXPECT_LT(a2ie::stretchedModelError(p, p.fundamental, p.inharmonicity), 1.0);
    EXPECT_GT(a2ie::stretchedModelError(p, p.fundamental, 0.0), 10.0);
}

TEST(Partials, ShortInputHasNoPartials)
{
    // Past the first 0.03 s fewer than 1024 samples remain, too few for any partial; the nominal
    // 220 Hz is then handed back as the fundamental.
    const auto shortTone = tone(0.03 + 1023.0 / kRate, 3, [](int k, double) { return k * 220.0; });
    const auto p = a2ie::harmonicPartials(shortTone, kRate, 220.0, 0.03, 1.2, true);
    EXPECT_EQ(p.count, 0);
    EXPECT_EQ(p.inharmonicity, 0.0);
    EXPECT_EQ(p.fundamental, 220.0);
    EXPECT_FALSE(p.hasSpectrum);
    EXPECT_TRUE(a2ie::logSpectrum(shortTone, kRate, 0, 63, 1024).empty());
    EXPECT_TRUE(a2ie::logSpectrum(shortTone, kRate, 100, static_cast<std::int64_t>(shortTone.size()), 4096).empty());
}

TEST(Partials, PeakOnTheBandEdgeIsNotTaken)
{
    a2ie::LogSpectrum s;
    s.binWidth = 10.0;
    s.levels = {0, -10, -20, -30, -40, -50, -60, -70};
    // The levels only fall from 10 to 50 Hz, so the highest bin is the band edge, on the flank of
    // the peak at 0 Hz. Frequency 0 means that no peak was found.
    EXPECT_EQ(a2ie::findPeak(s, 10.0, 50.0).frequency, 0.0);
    s.levels = {0, -10, -5, -1, -5, -10, -60, -70};
    const auto peak = a2ie::findPeak(s, 10.0, 50.0);
    EXPECT_DOUBLE_EQ(peak.frequency, 30.0);
    EXPECT_DOUBLE_EQ(peak.level, -1.0);
}

TEST(Partials, DistancesBetweenPartialSets)
{
    a2ie::HarmonicPartials a, b;
    for (int k : {1, 2, 3}) {
        a.present[k] = b.present[k] = true;
        a.frequency[k] = k * 100.0;
        // Set b is 10, 20 and 30 cents sharp: the plain mean is 20, while a root mean square would
        // be 21.6.
        b.frequency[k] = k * 100.0 * std::pow(2.0, (k * 10.0) / 1200.0);
    }
    int common = -1;
    EXPECT_NEAR(a2ie::partialDistance(b, a, &common), 20.0, 1e-9);
    EXPECT_EQ(common, 3);
    // A partial missing from one set drops out of both the sum and the count: (10 + 20) / 2 = 15.
    a.present[3] = false;
    EXPECT_NEAR(a2ie::partialDistance(b, a, &common), 15.0, 1e-9);
    a2ie::HarmonicPartials none;
    // NaN, not 0, marks sets with nothing in common, so callers have to test for it before they
    // compare distances.
    EXPECT_TRUE(std::isnan(a2ie::partialDistance(none, a, &common)));
    EXPECT_EQ(common, 0);
    EXPECT_TRUE(std::isnan(a2ie::stretchedModelError(none, 100.0, 0.0)));
}

TEST(Partials, SemitoneSharpPeakOffset)
{
    const auto ref = tone(0.5, 3, [](int k, double) { return k * 440.0; });
    const auto sharp = tone(0.5, 3, [](int k, double) { return k * 440.0 * std::pow(2.0, 1.0 / 12); });
    const auto sr = a2ie::logSpectrum(ref, kRate, 0, 16384, 32768);
    const auto sc = a2ie::logSpectrum(sharp, kRate, 0, 16384, 32768);
    // One bin is 48000 / 32768 = 1.46 Hz, nearly 6 cents at 440 Hz, so the 2 cent tolerance needs
    // an estimate finer than the bins.
    EXPECT_NEAR(a2ie::peakOffsetCents(sr, sc), 100.0, 2.0);
    EXPECT_NEAR(a2ie::peakOffsetCents(sr, sr), 0.0, 0.01);
    EXPECT_TRUE(std::isnan(a2ie::peakOffsetCents(sr, {})));
}

TEST(PitchDrop, SharpStartFitsDropAndTime)
{
    // The note starts 2 semitones sharp; after 0.03 s the excess is 2 / e, about 0.74 semitones.
    const auto settle = [](int k, double t) { return k * 220.0 * std::pow(2.0, 2.0 * std::exp(-t / 0.03) / 12.0); };
    const auto note = tone(1.3, 4, settle);
    const auto partials = a2ie::harmonicPartials(note, kRate, 220.0, 0.03, 1.2, true);
    const auto track = a2ie::measurePitchDrop(note, kRate, 220.0, partials);
    ASSERT_GE(track.times.size(), 40u);
    const double window = a2ie::pitchDropWindow(kRate, 220.0) / kRate;
    EXPECT_EQ(a2ie::pitchDropWindow(kRate, 220.0), 1024);
    const auto [drop, time] = track.fit(window);
    EXPECT_NEAR(drop, 2.0, 0.25);
    EXPECT_NEAR(time, 0.03, 0.005);
    EXPECT_LT(track.rmsError(drop, time, window), track.rmsError(0.0, 0.06, window));
}

TEST(PitchDrop, SteadyToneFitsNoDrop)
{
    const auto note = tone(1.3, 4, [](int k, double) { return k * 220.0; });
    const auto partials = a2ie::harmonicPartials(note, kRate, 220.0, 0.03, 1.2, false);
    const auto track = a2ie::measurePitchDrop(note, kRate, 220.0, partials);
    // Without this check the loop below would pass on an empty track.
    ASSERT_FALSE(track.times.empty());
    for (double c : track.cents)
        EXPECT_NEAR(c, 0.0, 2.0);
    EXPECT_EQ(track.fit(1024 / kRate).first, 0.0);

    const a2ie::PitchDropTrack empty;
    EXPECT_TRUE(std::isnan(empty.rmsError(1.0, 0.03, 0.02)));
    EXPECT_EQ(empty.fit(0.02), std::make_pair(0.0, 0.06));
    // 1500 samples hold one 1024-sample window, yet that is still too short for a track.
    const auto tooShort = std::vector<float>(note.begin(), note.begin() + 1500);
    EXPECT_TRUE(a2ie::measurePitchDrop(tooShort, kRate, 220.0, partials).times.empty());
}

TEST(PitchDrop, LongWindowsSkipShortTimeConstants)
{
    // At 20 Hz a period is 2205 samples, so a 1024-sample window would not cover even half of one.
    EXPECT_EQ(a2ie::pitchDropWindow(44100.0, 20.0), 8192);
    const std::vector<double> times = {0.1, 0.2, 0.3, 0.4, 0.5};
    EXPECT_EQ(a2ie::pitchDropModel(times, 0.0, 0.03, 0.1), std::vector<double>(5, 0.0));
    // A drop with a 30 ms constant has gone before the first long window ends; the fit cannot see it.
    a2ie::PitchDropTrack track{times, a2ie::pitchDropModel(times, 2.0, 0.05, 8192 / 44100.0)};
    const auto [drop, time] = track.fit(8192 / 44100.0);
    // The window lasts about 186 ms. The track was built with a 50 ms constant, but the fit skips
    // constants below half a window, so it answers with 93 ms or more.
    EXPECT_GE(time, 8192 / 44100.0 / 2.0);
    EXPECT_GT(drop, 0.0);
}

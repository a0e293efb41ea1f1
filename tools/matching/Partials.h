#pragma once
// Harmonic partials of a note with a fitted inharmonicity, the distances the
// polish compares them by, and the pitch-drop fit of a note's first half second.

#include <cstdint>
#include <utility>
#include <vector>

namespace a2ie {

struct LogSpectrum {
    std::vector<double> levels; // dB, bins 0 .. N/2 - 1
    double binWidth = 0.0;
    double peakLevel = -300.0;
    bool empty() const { return levels.empty(); }
};

struct HarmonicPartials {
    static constexpr int kMaxHarmonic = 12;
    double frequency[kMaxHarmonic + 1] = {};
    double level[kMaxHarmonic + 1] = {};
    bool present[kMaxHarmonic + 1] = {};
    int count = 0;
    double inharmonicity = 0.0;
    double fundamental = 0.0;
    bool hasSpectrum = false;
    LogSpectrum spectrum;
};

struct SpectralPeak {
    double frequency = 0.0;
    double level = -300.0;
};

LogSpectrum logSpectrum(const std::vector<float>& samples, double rate, std::int64_t first, std::int64_t length, int fftSize);
SpectralPeak findPeak(const LogSpectrum& spectrum, double lowHz, double highHz);
HarmonicPartials harmonicPartials(const std::vector<float>& samples, double rate, double expectedHz, double startSeconds,
                                  double endSeconds, bool keepSpectrum);
/** Median absolute cent difference of the partials both sets hold; NaN when none. */
double partialDistance(const HarmonicPartials& candidate, const HarmonicPartials& reference, int* common = nullptr);
/** Level-weighted mean cent error of k·f0·√(1 + B·k²) against the measured partials. */
double stretchedModelError(const HarmonicPartials& partials, double f0, double inharmonicity);
/** Cents the candidate's peak near the reference's strongest peak lies above the reference's own. */
double peakOffsetCents(const LogSpectrum& reference, const LogSpectrum& candidate);

/** The measured pitch relative to the settled pitch over the first half second. */
struct PitchDropTrack {
    std::vector<double> times;
    std::vector<double> cents;

    double rmsError(double drop, double timeConstant, double window) const;
    /** Best drop (semitones) and time constant (seconds). */
    std::pair<double, double> fit(double window) const;
};

/** The analysis window length in samples: 4 periods as a power of two, 1024 .. 8192. */
int pitchDropWindow(double rate, double f0);
PitchDropTrack measurePitchDrop(const std::vector<float>& samples, double rate, double f0, const HarmonicPartials& partials);
std::vector<double> pitchDropModel(const std::vector<double>& times, double drop, double timeConstant, double window);

} // namespace a2ie

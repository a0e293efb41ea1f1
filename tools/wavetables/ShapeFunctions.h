#pragma once
// Single-cycle waveform formulas analysed into their first harmonics, softly
// tapered toward the highest harmonic kept.

namespace mvsynth {

/** Harmonic k's sine and cosine amplitudes; index 0 stays 0. */
struct HarmonicFrame {
    double sine[641] = {};
    double cosine[641] = {};
    void clear();
};

/** Writes out[n] = Σ b_k·sin(2πkn/2048) for k = 1..count (count at most 1023). */
void sineSeriesToFrame(const double* b, int count, float* out);

namespace shape {

int bitSteps(HarmonicFrame& out, double levels, int maxHarmonics);
int drivenSine(HarmonicFrame& out, double drive, double bias, int maxHarmonics);
int fmBell(HarmonicFrame& out, double p, int maxHarmonics);
int fmBrass(HarmonicFrame& out, double p, int maxHarmonics);
int fmGrit(HarmonicFrame& out, double p, int maxHarmonics);
int fmHollow(HarmonicFrame& out, double p, int maxHarmonics);
int fmTine(HarmonicFrame& out, double p, int maxHarmonics);
int growl(HarmonicFrame& out, double p, int maxHarmonics);
int hardSync(HarmonicFrame& out, double ratio, int maxHarmonics);
int hoover(HarmonicFrame& out, double duty, int maxHarmonics);
int phaseBend(HarmonicFrame& out, double knee, int maxHarmonics);
int phaseReso(HarmonicFrame& out, double ratio, int maxHarmonics);
int reese(HarmonicFrame& out, double offset, int maxHarmonics);
int rubber(HarmonicFrame& out, double knee, double amount, int maxHarmonics);
int sawDip(HarmonicFrame& out, double offset, int maxHarmonics);
int scream(HarmonicFrame& out, int maxHarmonics);
int softSync(HarmonicFrame& out, double ratio, int maxHarmonics);
int tear(HarmonicFrame& out, double p, int maxHarmonics);
int tineBark(HarmonicFrame& out, double p, int maxHarmonics);
int twinPulse(HarmonicFrame& out, double w1, double w2, int maxHarmonics);
int wavefold(HarmonicFrame& out, double depth, int maxHarmonics);
int chip(HarmonicFrame& out, int index, double weight, int maxHarmonics);

/** The chip family's waves: pulses of duty 1/2 … 1/16 for 0..3, a 4-bit triangle from 4. */
double chipWave(int index, double t);

} // namespace shape
} // namespace mvsynth

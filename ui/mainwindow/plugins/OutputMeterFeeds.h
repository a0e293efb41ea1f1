#pragma once
// How levels become lit meter segments, and how the mixer's spectrum display
// takes its band values. [[ gui_thread ]]

struct MixerSpectrumDisplay;

/** 0 for a level of 0.001 or less; else (20 log10(level) + 60) / 66 limited to
    0..1, so -60 dB maps to 0 and +6 dB to 1. */
double meterUnit(double level);

/** Lit segments of a bar of n: 0 when meterUnit gives 0, else the unit times n
    rounded, at least 1 and at most n. */
int meterSegments(double level, int n);

/** Copies up to 128 bands of curves A and B (and of both extra curves when both
    are given); without A or B both presence flags are cleared and nothing else
    changes. */
void setSpectrumBands(MixerSpectrumDisplay* display, const float* curveA, const float* curveB, int bandCount,
                      const float* extra1, const float* extra2);

#pragma once

// The animated levels of the meter demonstration that the screenshot tools
// show: every channel swings between -36 dB and -3 dB at its own speed and phase.

/** The 128 left and right levels (linear) at `seconds` into the demonstration. */
void demoMeterLevels(double seconds, float* left, float* right);

#pragma once
/*
 * One second-order section after the Audio EQ Cookbook, shared by the in-house
 * plug-ins: stateless, allocation-free, safe on the audio thread.
 * Types: 0 bell, 1 low shelf, 2 high shelf, 3 high-pass, 4 low-pass,
 * 5 all-pass; any other number is the identity.
 */

#include <cstdint>

namespace mvpkit {

/** One normalised section (a0 = 1):
    y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]. */
struct BiquadCoeffs {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/** A rate not above 0 counts as 44100; freq is clamped into 5 Hz .. 0.49 rate,
    q into 0.05 .. 40; a degenerate a0 gives the identity. [[ any_thread ]] */
void designBiquad(std::int32_t type, double freq, double gainDb, double q, double sampleRate, BiquadCoeffs& out);

} // namespace mvpkit

#pragma once
/*
 * Biquad design for the dynamic equaliser: stateless, allocation-free, safe on
 * the audio thread. Types: 0 Bell, 1 Low Shelf, 2 High Shelf, 3 Low Cut,
 * 4 High Cut, 5 all-pass; any other number is the identity.
 */

#include <cstdint>

namespace mvde {

/** One normalised section (a0 = 1):
    y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2]. */
struct BiquadCoeffs {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

inline constexpr int kMaxBandSections = 4;

/** One Audio EQ Cookbook section. [[ any_thread ]] */
void designBiquad(std::int32_t type, double freq, double gainDb, double q, double sampleRate, BiquadCoeffs& out);

/** A band's cascade: Butterworth of order 2 (slopeIndex + 1) for the cut types,
    one section otherwise; unused sections are the identity. [[ any_thread ]] */
void designBandFilter(std::int32_t type, std::int32_t slopeIndex, double freq, double gainDb, double q,
                      double sampleRate, BiquadCoeffs (&sections)[kMaxBandSections], std::int32_t& sectionCount);

/** Magnitude response in dB of the band at evalFreq. [[ any_thread ]] */
double bandResponseDb(std::int32_t type, std::int32_t slopeIndex, double freq, double gainDb, double q,
                      double sampleRate, double evalFreq);

/** The section a dynamic band measures its level through. [[ any_thread ]] */
void designDetectorFilter(std::int32_t type, double freq, double q, double sampleRate, BiquadCoeffs& out);

} // namespace mvde

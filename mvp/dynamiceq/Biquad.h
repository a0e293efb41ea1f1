#pragma once
/*
 * Band filters of the dynamic equaliser on the kit's biquad design: stateless,
 * allocation-free, safe on the audio thread. Types: 0 Bell, 1 Low Shelf, 2 High Shelf, 3 Low Cut,
 * 4 High Cut, 5 all-pass; any other number is the identity.
 */

#include "mvp/kit/Biquad.h"

#include <cstdint>

namespace mvde {

using mvpkit::BiquadCoeffs;
using mvpkit::designBiquad;

inline constexpr int kMaxBandSections = 4;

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

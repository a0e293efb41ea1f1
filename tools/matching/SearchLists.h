#pragma once
// What a track job searches around its knob search: the knob lists and groups,
// the noise layer tried on a candidate without one, and the waveform picture.

#include "tools/matching/KnobSearch.h"

#include <cstddef>
#include <vector>

namespace a2ie {

std::vector<search::ParamRange> fullSearchList();
std::vector<std::vector<search::ParamRange>> fullSearchGroups();
/** The lists without the synth layer. */
std::vector<search::ParamRange> reducedSearchList();
std::vector<std::vector<search::ParamRange>> reducedSearchGroups();

/** Centre in Hz of the band that falls most from the first 30 ms. */
double noiseCentre(const SoundDescription& description, double rate);
/** Gives an off noise layer its starting shape at centre Hz; an on layer is left alone. */
void prepareNoiseLayer(KnobVector& knobs, double centre);
/** The record or its best noise-layer variant, with the trials counted. */
search::KnobCandidate seedNoiseLayer(const SoundDescription& description, const search::KnobCandidate& record,
                                     const search::KnobSearchSettings& settings);

constexpr int kCycleCurvePoints = 160;
/** Two periods of the note's waveform in 0..1, aligned to previous when it has 160 values. */
std::vector<float> cycleCurve(const float* samples, std::size_t count, double rate, int note,
                              const std::vector<float>* previous = nullptr);

} // namespace a2ie

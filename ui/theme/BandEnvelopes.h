#pragma once

// A coarse three-band loudness profile of a mono buffer for transient
// finding: per hop of n samples the peak of a fast-attack, slow-release
// envelope below 200 Hz, from 200 Hz to 3 kHz and above 3 kHz.

#include <cstdint>
#include <vector>

struct BandPeaks
{
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
};

/** One record per hop (the last may be partial); empty for null samples, a
    count or hop of 0 or less. A pure function of its input. */
std::vector<BandPeaks> bandEnvelopes(const float* samples, std::int64_t count, int sampleRate, int hop);

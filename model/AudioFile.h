#pragma once
// Decoded audio as the audio loader hands it on: 16-bit interleaved samples.

#include <cstdint>
#include <vector>

struct AudioFile {
    std::vector<std::int16_t> samples; // interleaved
    int channels = 0;
    int sampleRate = 0;
    float gain = 1.0f; // 1 = unchanged
};

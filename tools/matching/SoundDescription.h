#pragma once
// The features of one note that sound matching compares: a log-band spectrogram,
// the loudness envelope and its figures, partial levels and onset transients.

#include <cstdint>
#include <vector>

struct SoundDescription {
    std::int32_t frames = 0;
    std::int32_t bands = 0;
    std::int32_t kind = 0;
    std::vector<float> spectrum;
    std::vector<float> envelope;
    std::vector<float> noiseFloor;
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float centroid = 0.0f;
    bool hasHarmonic = false;
    std::int32_t onsetFrames = 0;
    std::vector<float> onsetSpectrum;
    double fundamental = 0.0;
    std::int32_t partialFrames = 0;
    std::int32_t partialCount = 0;
    std::vector<float> partials;
    float gain = 0.0f;
    std::int32_t transientFrames = 0;
    std::int32_t transientBands = 0;
    std::vector<float> transient;
};

namespace a2ie {

struct DescribeSettings {
    std::int32_t normalisation = 2; // 1 peak, otherwise loudest frame
    std::int32_t frameExponent = 10;
    std::int32_t hop = 256;
    std::int32_t bandCount = 24;
    double low = 40.0;
    double high = 16000.0;
    double smoothingMs = 90.0;
};

/** Describes count samples at rate; an empty description when they cannot be. [[ any_thread ]] */
SoundDescription describeSound(const float* samples, std::int32_t count, double rate, const DescribeSettings& settings);
SoundDescription describeWithDefaults(const std::vector<float>& samples, double rate);
/** The default description, with the partial and transient features the target wants. */
SoundDescription describeCandidate(const SoundDescription& target, const float* samples, std::int32_t count, double rate);
void measurePartials(const float* samples, std::int32_t count, double rate, double fundamental, SoundDescription& d);
void measureTransient(const float* samples, std::int32_t count, double rate, SoundDescription& d);
std::vector<float> estimateNoiseFloor(const SoundDescription& d, const std::vector<int>& frameIndices);
/** bands + 1 FFT bin indices, strictly rising. */
std::vector<int> logBandEdges(int bands, int frameSize, double rate, double low, double high);

} // namespace a2ie

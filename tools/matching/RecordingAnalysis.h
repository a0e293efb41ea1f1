#pragma once
// Turns a clip holding one note into the Reference that sound matching works from.

#include "tools/matching/Reference.h"

#include <cstdint>
#include <vector>

namespace a2ie {

struct AnalysisOptions {
    double renderRate = 48000.0;
    double maxHoldMs = 2000.0;
    double maxReleaseMs = 1500.0;
    double minHoldMs = 120.0;
    double minReleaseMs = 150.0;
    float strictClarity = 0.75f;
    float strictVoiced = 0.35f;
    float looseClarity = 0.6f;
    float looseVoiced = 0.2f;
    float minHz = 27.5f;
    float maxHz = 1400.0f;
    double startSeconds = -1.0;
    double endSeconds = -1.0;
    bool harmonicFeatures = true;
    bool octaveCheck = true;
};

struct PitchFrame {
    float clarity = 0.0f;
    float log2Hz = 0.0f;
    bool voiced = false;
};

struct PitchAcceptance {
    std::vector<float> accepted; // log2 frequencies, ascending
    float voicedFraction = 0.0f;
    bool passed = false;
};

/** Voiced frames of at least the clarity; passes with 4 or more making at least the share. */
PitchAcceptance acceptPitchTrack(const std::vector<PitchFrame>& frames, float clarity, float share);

/** The even-over-odd partial measure in dB; nullopt-like: false when fewer than 10 partials. */
bool evenOverOddDb(const SoundDescription& d, float& measure);

/** Raises note by octaves (at most two, never above 108) while the partials of audio at the
    note's frequency favour the even harmonics by 6.4 dB. Returns the shifts; the first measure goes to firstMeasure. */
int correctOctave(const std::vector<float>& audio, double rate, const SoundDescription& description, std::int32_t& note,
    float& firstMeasure);

/** Resamples source[0, n) from position start in steps of d (Kaiser-windowed sinc), at most count outputs. */
std::vector<float> resampleNote(const float* source, std::int64_t n, double start, double d, std::int64_t count);

mvsynth::reference::Reference analyzeRecording(const float* const* channels, std::int32_t channelCount,
    std::int64_t frameCount, double sampleRate, const AnalysisOptions& options);
mvsynth::reference::Reference matchClip(const float* const* channels, std::int32_t channelCount, std::int64_t frameCount,
    double sampleRate);

} // namespace a2ie

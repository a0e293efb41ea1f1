#pragma once
// The recording to match: what the analysis found, the render settings of every
// candidate, the resampled note and its description.

#include "tools/matching/SoundDescription.h"

#include <cstdint>
#include <vector>

namespace mvsynth {
struct Wavetable;
}

namespace mvsynth::reference {

struct Reference {
    std::int32_t status = 0; // 0 usable, 1 no usable audio, 2 too short, 3 no clear pitch
    double onsetTime = 0.0;
    double holdEndTime = 0.0;
    double soundEndTime = 0.0;
    bool sustained = false;
    bool tooLong = false;
    float pitchHz = 0.0f;
    std::int32_t note = 60;
    float cents = 0.0f;
    float voicedFraction = 0.0f;
    bool loosePitchPass = false;
    std::int32_t octaveShifts = 0;
    float evenOddDb = 0.0f;
    double renderRate = 48000.0;
    std::int32_t renderNote = 60;
    std::int32_t velocity = 100;
    double holdMs = 1000.0;
    double releaseMs = 1000.0;
    std::int32_t blockSize = 128;
    std::int32_t engineVoices = 16;
    const Wavetable* userTable1 = nullptr; // not owned
    const Wavetable* userTable2 = nullptr; // not owned
    std::vector<float> audio;
    SoundDescription description;
};

} // namespace mvsynth::reference

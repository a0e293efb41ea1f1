#pragma once
// One offline note of an 88-value patch on the built-in synthesizer, mono.

#include <cstdint>
#include <vector>

namespace mvsynth {
struct Wavetable;
}

namespace a2ie {

struct RenderSettings {
    double rate = 48000.0;
    std::int32_t note = 60;
    std::int32_t velocity = 100;
    double holdMs = 1000.0;
    double releaseMs = 1000.0;
    std::int32_t blockSize = 128;
    std::int32_t engineVoices = 16;
    const mvsynth::Wavetable* userTable1 = nullptr;
    const mvsynth::Wavetable* userTable2 = nullptr;
};

/** 128 below 256, else the size rounded down to a multiple of 128. */
int renderBlock(int blockSize);
/** ms at rate, rounded to the nearest multiple of 128 samples. */
std::int64_t renderLength(double ms, double rate);

/** Held for the hold time, then released for the release time. [[ any_thread ]] */
std::vector<float> renderPatch(const float* patch, const RenderSettings& settings);
/** The same while holding the rate's wavetable bank. */
std::vector<float> renderPatchWithBank(const float* patch, const RenderSettings& settings);

} // namespace a2ie

#pragma once
// The engine instrument's state blob: an "MVAE" knob block followed by an
// "SRC1" block remembering the matched recording.

#include "tools/matching/KnobTable.h"
#include "tools/matching/SoundDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mvsynth::reference {
struct Reference;
}

namespace a2ie {

using Blob = std::vector<std::uint8_t>;

/** A compact picture of a recording, levels in dB relative to the loudest. */
struct Fingerprint {
    static constexpr int kEnvelope = 160;
    static constexpr int kFrames = 48;
    static constexpr int kBands = 32;
    std::int32_t valid = 0;
    float envelope[kEnvelope] = {};
    float spectrogram[kFrames * kBands] = {};
    float loudestCell = 0.0f;
};

Fingerprint fingerprint(const float* samples, std::int64_t count, double rate);

struct SourceInfo {
    std::int32_t likeness = 0;
    std::int32_t note = 60;
    float sampleRate = 48000.0f;
    float holdMs = 1000.0f;
    float releaseMs = 1000.0f;
    std::string name;
    std::string label;
    std::string path;
    Fingerprint print;
    SoundDescription description;
};

/** The output gain in dB for a matched linear level. */
float outputGainDb(double level);
Blob engineKnobBlock(const KnobVector& knobs, double level, const Blob& previous);
void appendSourceBlock(Blob& blob, const SourceInfo& source);
Blob buildEngineState(const KnobVector& knobs, double level, const Blob& previous, const std::string& sourceName,
                      const std::string& soundLabel, int likeness, const mvsynth::reference::Reference& reference,
                      const std::string& sourcePath);

/** The bytes of text up to cap, cut back so that no UTF-8 character is split. */
std::size_t utf8CutLength(const std::string& text, std::size_t cap);

} // namespace a2ie

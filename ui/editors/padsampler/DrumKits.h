#pragma once
// The Drum Machine's eight built-in kits: 16 pad sounds each, drum models of
// the voice synthesiser or recorded drums read from ":/drumlib/<key>.wav"
// (resources of the Drum Machine plug-in module, which is not part of this
// program). Loading a kit renders every pad once into a mono 48 kHz file.

#include "ui/editors/padsampler/DrumSynth.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

struct DrumMachineKit {
    const char* name;
    float volume = 0.0f; // dB added to every pad
    std::array<DrumPadSound, 16> pads;
    std::array<const char*, 16> recordedDrum; // key for Sample pads, else null
};

struct RecordedDrum {
    const char* key; // category "/" display name
    std::int32_t kind;
};

const std::array<DrumMachineKit, 8>& drumMachineKits();
const std::vector<RecordedDrum>& recordedDrums();
/** The drum class (DrumClass of the transient detector) of a pad sound. */
int drumClassOfSound(const DrumMachineKit& kit, int pad);
/** The pad's display name within its kit (Low/Mid/Hi toms, numbered repeats). */
QString drumKitPadName(int kit, int pad);
/** A decoded recorded drum (WAV, AIFF, FLAC or MP3 bytes), mono, at most 30 s. */
std::optional<DrumSample> decodeDrumSample(const QByteArray& bytes, QString* error = nullptr);
/** Renders one pad sound (and sample) at 48 kHz: at most 1500 blocks of 256, tail trimmed. */
std::vector<float> renderDrumPad(const DrumPadSound& sound, float volume, const DrumSample* sample);

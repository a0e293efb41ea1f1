#pragma once
// States of the drum machine ("MVDM") and the FM synthesizer ("MVFM") and the
// factory data they are built from.
//
// MVDM: "MVDM", u32 2, u32 kit index as passed, u32 258, 258 floats (one per
// parameter id), then 16 pad sample references {u16 length, bytes}.
// MVFM: "MVFM", u32 1, 7 floats (Program, Volume, Transpose, Fine Tune, Bend
// Range, Vel Sens, Porta Time), then a 156-byte DX7 single voice (VCED). 192 bytes.

#include <QByteArray>
#include <QString>

namespace standin {

inline constexpr int kDrumKitCount = 8;
inline constexpr int kDrumPadParamCount = 10; // Sound Level Pan Tune Decay Tone Snap Drive Filter Choke
inline constexpr int kFmPresetCount = 35;
inline constexpr int kFmVoiceSize = 156;

struct DrumKit {
    const char* name;
    float pads[16][kDrumPadParamCount];
    float volume;              // dB
    const char* samples[16];   // library sample names, null where the pad has none
};

/** "808", "909", "Trap", "Boom Bap", "House", "Lo-Fi", "Acoustic", "Percussion". [[ any_thread ]] */
const DrumKit* drumKits();

/** The MVDM blob of the kit, clamped to 0..7 for its contents; the header keeps `kit`. */
QByteArray drumMachineState(int kit);

struct FmPreset {
    const char* name;
    const char* category;
};

/** The 35 factory presets in index order. */
const FmPreset* fmPresets();

/** The 156 voice bytes of preset i (0..34). [[ any_thread ]] */
const unsigned char* fmVoice(int i);

/** The MVFM blob of the preset of exactly that name; empty when there is none. */
QByteArray fmState(const QString& name);

} // namespace standin

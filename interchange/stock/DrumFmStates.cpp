#include "interchange/stock/DrumFmStates.h"
#include "interchange/stock/BlobBytes.h"

#include "interchange/stock/StockDeviceTables.h"
#include "interchange/stock/StockEffectTables.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace standin {

namespace {

using stockbytes::bitsOf;
using stockbytes::putFloat;
using stockbytes::putU32;

// Kit "808", pad by pad: Sound Level Pan Tune Decay Tone Snap Drive Filter Choke.
constexpr float k808[16][kDrumPadParamCount] = {
    {0, 0, 0, 0, 0.62f, 0.12f, 0.1f, 0.1f, 0, 0},
    {4, -6, 0, 0, 0.4f, 0.5f, 0.4f, 0, 0, 0},
    {2, -4.3f, 0, 0, 0.4f, 0.45f, 0.35f, 0, 0, 0},
    {3, -6, 0, 0, 0.45f, 0.35f, 0.4f, 0, 0, 0},
    {11, -10.1f, 0.15f, 0, 0.4f, 0.4f, 0.4f, 0, 0, 0},
    {9, -3.8f, -0.25f, -5, 0.5f, 0.35f, 0.2f, 0, 0, 0},
    {5, -8.8f, 0.1f, 0, 0.35f, 0.55f, 0.3f, 0, 0, 1},
    {10, -8.1f, -0.3f, -3, 0.45f, 0.4f, 0.3f, 0, 0, 0},
    {13, -15.4f, 0.2f, 0, 0.3f, 0.55f, 0.5f, 0, 0, 0},
    {9, -3.9f, 0, 0, 0.45f, 0.35f, 0.2f, 0, 0, 0},
    {6, -13.4f, 0.1f, 0, 0.35f, 0.55f, 0.3f, 0, 0, 1},
    {10, -7.8f, 0.3f, 2, 0.4f, 0.4f, 0.3f, 0, 0, 0},
    {9, -3.7f, 0.25f, 5, 0.4f, 0.35f, 0.2f, 0, 0, 0},
    {7, -12.9f, -0.15f, 0, 0.45f, 0.45f, 0.3f, 0, 0, 0},
    {12, -11.9f, 0.25f, 0, 0.4f, 0.3f, 0.4f, 0, 0, 0},
    {8, -17.1f, 0.2f, 0, 0.4f, 0.45f, 0.3f, 0, 0, 0},
};

struct KitLayout {
    const char* name;
    int sounds[16];
    int chokePads[3]; // pad numbers 1..16 in choke group 1, 0 = none
    const char* samples[16];
};

constexpr KitLayout kLayouts[kDrumKitCount] = {
    {"808", {0, 4, 2, 3, 11, 9, 5, 10, 13, 9, 6, 10, 9, 7, 12, 8}, {7, 11, 0}, {}},
    {"909", {0, 4, 2, 3, 2, 9, 5, 9, 5, 9, 6, 9, 9, 7, 9, 8}, {7, 9, 11}, {}},
    {"Trap", {0, 4, 2, 3, 2, 1, 5, 14, 5, 9, 6, 13, 9, 7, 11, 8}, {7, 9, 11}, {}},
    {"Boom Bap", {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, {7, 9, 11},
     {"Kick/Acoustic Kick", "Rim/Cross Stick", "Snare/Snare A Hard", "Hand/Clap", "Snare/Snare B",
      "Tom/Tom Low", "Hat/Hat Closed", "Hand/Conga", "Hat/Hat Pedal", "Tom/Tom Low", "Hat/Hat Loose",
      "Hand/Bongo High", "Tom/Tom High", "Cymbal/Crash 2", "Perc/Tambourine", "Cymbal/Ride Tip"}},
    {"House", {0, 4, 2, 3, 2, 9, 5, 10, 13, 9, 6, 10, 9, 7, 11, 8}, {7, 11, 0}, {}},
    {"Lo-Fi", {0, 4, 2, 3, 2, 9, 5, 10, 13, 9, 6, 10, 9, 7, 11, 8}, {7, 11, 0}, {}},
    {"Acoustic", {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, {7, 9, 11},
     {"Kick/Acoustic Kick", "Rim/Cross Stick", "Snare/Snare A", "Hand/Clap", "Snare/Rimshot",
      "Tom/Tom Low Mallet", "Hat/Hat Closed", "Tom/Tom Low", "Hat/Hat Pedal", "Tom/Tom Low",
      "Hat/Hat Open", "Tom/Tom High", "Tom/Tom High", "Cymbal/Crash", "Tom/Tom High", "Cymbal/Ride Tip"}},
    {"Percussion", {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0},
     {"Hand/Cajon Bass", "Perc/Woodblock", "Hand/Cajon Slap", "Hand/Clap Solo", "Hand/Cajon Mid",
      "Hand/Tumba", "Perc/Shaker", "Hand/Conga", "Perc/Shaker Small", "Hand/Conga Muted",
      "Perc/Tambourine", "Hand/Quinto", "Hand/Bongo High", "Hand/Bongo Low", "Perc/Claves", "Perc/Cowbell"}},
};

// Kits 1 to 7 set their own Sound and Choke per pad and take the continuous
// values (Level to Filter) of the "808" kit's pad at the same position, so
// every kit starts from one balanced mix. All kits play at 0 dB.
std::array<DrumKit, kDrumKitCount> buildKits()
{
    std::array<DrumKit, kDrumKitCount> kits{};
    for (int k = 0; k < kDrumKitCount; ++k) {
        const KitLayout& layout = kLayouts[k];
        DrumKit& kit = kits[std::size_t(k)];
        kit.name = layout.name;
        kit.volume = 0.0f;
        for (int p = 0; p < 16; ++p) {
            std::copy(std::begin(k808[p]), std::end(k808[p]), kit.pads[p]);
            kit.pads[p][0] = float(layout.sounds[p]);
            kit.pads[p][9] = 0.0f;
            kit.samples[p] = layout.samples[p];
        }
        for (int pad : layout.chokePads)
            if (pad > 0)
                kit.pads[pad - 1][9] = 1.0f;
    }
    return kits;
}

constexpr FmPreset kFmPresets[kFmPresetCount] = {
    {"Velvet Tine", "ElectricPiano"}, {"Warm Comp", "ElectricPiano"}, {"Glass Chime", "Keys"},
    {"Ballad Wash", "ElectricPiano"}, {"Night Keys", "ElectricPiano"},
    {"Glass Tine Attack", "ElectricPiano"}, {"Velvet Key Body", "ElectricPiano"},
    {"Suspended Modal Key", "ElectricPiano"}, {"Harmonic Air Cloud", "ElectricPiano"},
    {"Solid Digital Bass", "Bass"}, {"Air Octave String", "Strings"},
    {"Swing Stage Key", "ElectricPiano"}, {"Crystal Tine", "ElectricPiano"},
    {"Chrome Digital", "ElectricPiano"}, {"Rubber Bass", "Bass"}, {"Drawbar Bass", "Organ"},
    {"Bright Bell", "Bell"}, {"Glass Pluck", "Pluck"}, {"Sweep Pad", "Pad"},
    {"Wood Mallet", "Mallet"}, {"Horn Stab", "Brass"}, {"Chrome Lead", "Lead"},
    {"Bright Tine", "ElectricPiano"}, {"Bell Keys", "ElectricPiano"}, {"Glass Grand", "Piano"},
    {"Comp Clav", "Clav"}, {"Stage Grand", "Piano"}, {"Sheen Keys", "Keys"},
    {"Classic Tine", "ElectricPiano"}, {"Pulse Sub", "Bass"}, {"Alloy Bass", "Bass"},
    {"Signal Lead", "Lead"}, {"Slow Aurora", "Pad"}, {"Shimmer Drift", "Pad"},
    {"Reed Air", "Winds"},
};

constexpr int kClassicTine = 28;
constexpr int kStageGrand = 26;
constexpr int kVoiceNameAt = 145;

constexpr unsigned char kClassicTineVoice[kFmVoiceSize] = {
    0x5f, 0x1d, 0x14, 0x32, 0x63, 0x5f, 0x00, 0x00, 0x29, 0x00, 0x13, 0x00, 0x00, 0x03, 0x00, 0x06,
    0x4f, 0x00, 0x01, 0x00, 0x0e, 0x5f, 0x14, 0x14, 0x32, 0x63, 0x5f, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x63, 0x00, 0x01, 0x00, 0x00, 0x5f, 0x1d, 0x14, 0x32, 0x63, 0x5f,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x06, 0x59, 0x00, 0x01, 0x00, 0x07, 0x5f,
    0x14, 0x14, 0x32, 0x63, 0x5f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x63,
    0x00, 0x01, 0x00, 0x07, 0x5f, 0x32, 0x23, 0x4e, 0x63, 0x4b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x03, 0x00, 0x07, 0x3a, 0x00, 0x0e, 0x00, 0x07, 0x60, 0x19, 0x19, 0x43, 0x63, 0x4b, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x63, 0x00, 0x01, 0x00, 0x0a, 0x5e, 0x43,
    0x5f, 0x3c, 0x32, 0x32, 0x32, 0x32, 0x04, 0x06, 0x00, 0x22, 0x21, 0x00, 0x00, 0x00, 0x04, 0x03,
    0x18, 0x43, 0x6c, 0x61, 0x73, 0x73, 0x69, 0x63, 0x54, 0x69, 0x6e, 0x00,
};

constexpr unsigned char kStageGrandVoice[kFmVoiceSize] = {
    0x63, 0x34, 0x28, 0x42, 0x63, 0x20, 0x0e, 0x00, 0x27, 0x00, 0x32, 0x00, 0x00, 0x04, 0x00, 0x06,
    0x34, 0x00, 0x03, 0x00, 0x06, 0x63, 0x2a, 0x1e, 0x32, 0x63, 0x4c, 0x00, 0x00, 0x27, 0x00, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x02, 0x4e, 0x00, 0x01, 0x00, 0x0a, 0x63, 0x2a, 0x20, 0x3c, 0x63, 0x32,
    0x18, 0x00, 0x27, 0x00, 0x1a, 0x00, 0x00, 0x03, 0x00, 0x05, 0x28, 0x00, 0x01, 0x00, 0x08, 0x63,
    0x2c, 0x20, 0x34, 0x63, 0x4a, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x5c,
    0x00, 0x01, 0x00, 0x05, 0x63, 0x28, 0x1e, 0x3a, 0x63, 0x2e, 0x16, 0x00, 0x27, 0x00, 0x28, 0x00,
    0x00, 0x03, 0x00, 0x06, 0x4e, 0x00, 0x02, 0x00, 0x07, 0x63, 0x2d, 0x21, 0x36, 0x63, 0x48, 0x00,
    0x00, 0x27, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x63, 0x00, 0x01, 0x00, 0x09, 0x63, 0x63,
    0x63, 0x63, 0x32, 0x32, 0x32, 0x32, 0x04, 0x04, 0x01, 0x20, 0x2e, 0x00, 0x00, 0x01, 0x04, 0x01,
    0x18, 0x53, 0x74, 0x61, 0x67, 0x65, 0x47, 0x72, 0x61, 0x6e, 0x64, 0x00,
};

// The factory voices of the other 33 presets start from one of the two voices
// above: "Piano" presets from "Stage Grand", all others from "Classic Tine".
// Only the 10-character voice name differs: the preset name without spaces,
// cut to 10 characters and padded with spaces (the rule the two voices follow).
std::array<std::array<unsigned char, kFmVoiceSize>, kFmPresetCount> buildVoices()
{
    std::array<std::array<unsigned char, kFmVoiceSize>, kFmPresetCount> voices{};
    for (int i = 0; i < kFmPresetCount; ++i) {
        auto& v = voices[std::size_t(i)];
        const bool piano = std::strcmp(kFmPresets[i].category, "Piano") == 0;
        std::memcpy(v.data(), piano ? kStageGrandVoice : kClassicTineVoice, kFmVoiceSize);
        if (i == kClassicTine || i == kStageGrand)
            continue;
        std::memset(v.data() + kVoiceNameAt, ' ', 10);
        int at = 0;
        for (const char* c = kFmPresets[i].name; *c && at < 10; ++c)
            if (*c != ' ')
                v[std::size_t(kVoiceNameAt + at++)] = static_cast<unsigned char>(*c);
    }
    return voices;
}

} // namespace

const DrumKit* drumKits()
{
    static const std::array<DrumKit, kDrumKitCount> kits = buildKits();
    return kits.data();
}

QByteArray drumMachineState(int kit)
{
    const DrumKit& k = drumKits()[std::clamp(kit, 0, kDrumKitCount - 1)];
    QByteArray out;
    out.reserve(1048 + 16 * 2);
    out.append("MVDM", 4);
    putU32(out, 2);
    putU32(out, std::uint32_t(kit));
    putU32(out, 258);
    for (std::uint32_t id = 0; id < 258; ++id) {
        const ParameterInfo* row = stockDrumMachineRow(id);
        if (!row) {
            putFloat(out, 0.0f);
            continue;
        }
        float raw = id == 257 ? row->defaultValue : id == 256 ? k.volume : k.pads[id >> 4][id & 15];
        if (std::isnan(raw)) {
            raw = row->defaultValue;
        } else {
            if (row->stepped)
                raw = std::round(raw);
            raw = std::clamp(raw, row->min, row->max);
        }
        putFloat(out, raw);
    }
    for (int p = 0; p < 16; ++p) {
        QByteArray ref;
        if (k.pads[p][0] == 15.0f && k.samples[p])
            ref = QByteArray("lib:") + k.samples[p];
        char len[2];
        qToLittleEndian(std::uint16_t(ref.size()), len);
        out.append(len, 2);
        out.append(ref);
    }
    return out;
}

const FmPreset* fmPresets()
{
    return kFmPresets;
}

const unsigned char* fmVoice(int i)
{
    static const auto voices = buildVoices();
    return voices[std::size_t(std::clamp(i, 0, kFmPresetCount - 1))].data();
}

QByteArray fmState(const QString& name)
{
    int index = -1;
    for (int i = 0; i < kFmPresetCount && index < 0; ++i)
        if (name == QLatin1String(kFmPresets[i].name))
            index = i;
    if (index < 0)
        return {};
    QByteArray out;
    out.reserve(36 + kFmVoiceSize);
    out.append("MVFM", 4);
    putU32(out, 1);
    putFloat(out, float(index));
    for (int row = 1; row <= 6; ++row)
        putFloat(out, stockFmParams[row].defaultValue);
    out.append(reinterpret_cast<const char*>(fmVoice(index)), kFmVoiceSize);
    return out;
}

} // namespace standin

#include "tools/matching/StartingSounds.h"

#include "tools/matching/IdentityBlock.h"

#include <array>
#include <cstring>
#include <limits>

namespace a2ie {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kFittedKnobs = 31;

struct FittedRow {
    std::int32_t id;
    std::uint64_t fingerprint;
};

struct FittedKnob {
    float position;
    double value;
};

using FittedKnobs = std::array<FittedKnob, kFittedKnobs>;

struct FittedSound {
    const char* name;
    const FittedKnobs* knobs;
};

// The rows the sounds were fitted against: pitch, tone layer and noise layer.
constexpr std::array<FittedRow, kFittedKnobs> kFittedRows = {{
    {0, 0xa41bd262fa73d6eeull}, // Pitch Drop
    {1, 0xd44c6ac773b0d209ull}, // Pitch Time
    {2, 0xf10209a0b604522full}, // Vibrato
    {3, 0x068004601ef4a57dull}, // Tremolo
    {4, 0x46ff75b64cc18610ull}, // LFO Rate
    {5, 0x91db4937fe516445ull}, // LFO Fade
    {6, 0xe4016575a0406d88ull}, // Release
    {32, 0x8beb085afc67d226ull}, // Tone Level
    {33, 0xbe368ae95d0de9fdull}, // Tilt
    {34, 0x6d540fd3a98c3df8ull}, // Even
    {35, 0xec67db2fea874467ull}, // Fundamental
    {36, 0xa0626a2f3b378a70ull}, // Formant
    {37, 0x4ad7f85069025907ull}, // Formant Gain
    {38, 0x727ec60d0b005a92ull}, // Formant Width
    {39, 0xfc895a2193804b72ull}, // Stretch
    {40, 0x0ddd22fbb3b22123ull}, // Attack
    {41, 0xdd059f51916ef8f8ull}, // Swell
    {42, 0x21605058183fe20aull}, // Decay
    {43, 0x9cb692bb39c0fc36ull}, // Damping
    {44, 0x817b91c9ea3dad47ull}, // Sustain
    {45, 0xec71b1befb08702cull}, // Sustain Decay
    {46, 0x6e5939bf29645e6dull}, // Ring
    {47, 0x9d6d8869dfe1cad5ull}, // Ring Freq
    {64, 0x52ea9a2b1287e546ull}, // Noise Level
    {65, 0x7c1a5c128a00bed3ull}, // Noise Freq
    {66, 0xcb476d80c1ca6069ull}, // Noise Shape
    {67, 0x1e9fc4c1acab6b04ull}, // Noise Q
    {68, 0x726a7833f1fe24b2ull}, // Noise Sweep
    {69, 0xc6d116f62cf21b74ull}, // Noise Attack
    {70, 0xd818c811068050f8ull}, // Noise Decay
    {71, 0x44912ef8948f3f32ull}, // Noise Sustain
}};

// No recordings have been fitted yet: every sound holds the default positions.
constexpr FittedKnobs kUnfitted = {{
    {0.5f, 0}, // Pitch Drop
    {0.547290742f, 60}, // Pitch Time
    {0.0f, 0}, // Vibrato
    {0.0f, 0}, // Tremolo
    {0.7196123f, 5.5}, // LFO Rate
    {0.0f, 0}, // LFO Fade
    {0.592717111f, 300}, // Release
    {1.0f, 0}, // Tone Level
    {0.400000006f, 6}, // Tilt
    {0.869565189f, 0}, // Even
    {0.666666687f, 0}, // Fundamental
    {0.541986465f, 1000}, // Formant
    {0.428571433f, 0}, // Formant Gain
    {0.5f, 1}, // Formant Width
    {0.0f, 0}, // Stretch
    {0.159353063f, 2}, // Attack
    {0.0f, 0}, // Swell
    {0.534924805f, 1000}, // Decay
    {0.333333343f, 0.5}, // Damping
    {0.0f, 0}, // Sustain
    {1.0f, kInf}, // Sustain Decay
    {0.0f, 0}, // Ring
    {0.579039216f, 1500}, // Ring Freq
    {0.0f, -kInf}, // Noise Level
    {0.700326443f, 3000}, // Noise Freq
    {0.5f, 0.5}, // Noise Shape
    {0.315789461f, 0.3}, // Noise Q
    {0.5f, 0}, // Noise Sweep
    {0.0835716203f, 1}, // Noise Attack
    {0.485321254f, 200}, // Noise Decay
    {0.0f, 0}, // Noise Sustain
}};

constexpr std::array<FittedSound, 40> kFittedSounds = {{
    {"steinway_As2", &kUnfitted},
    {"kawai_A1", &kUnfitted},
    {"kawai_C5", &kUnfitted},
    {"folkharp_C4", &kUnfitted},
    {"dantranh_Ds3", &kUnfitted},
    {"psaltery_pluck_E4", &kUnfitted},
    {"swagbass_A1", &kUnfitted},
    {"fashionbass_Ab2", &kUnfitted},
    {"pastabass_Db4", &kUnfitted},
    {"psaltery_bow_D4", &kUnfitted},
    {"psaltery_spic_C4", &kUnfitted},
    {"tenorsax_Fs3", &kUnfitted},
    {"harmonica_C4", &kUnfitted},
    {"saxello_As3", &kUnfitted},
    {"balafon_C5", &kUnfitted},
    {"vibes_A4", &kUnfitted},
    {"mbira", &kUnfitted},
    {"handchime_D5", &kUnfitted},
    {"tubularbell_D4", &kUnfitted},
    {"wineglass", &kUnfitted},
    {"harpsichord_C4", &kUnfitted},
    {"fmpiano_C3", &kUnfitted},
    {"clavisynth_C4", &kUnfitted},
    {"renorgan8_A_2", &kUnfitted},
    {"renorganfull_A_3", &kUnfitted},
    {"tr808_kick", &kUnfitted},
    {"tr808_lowtom", &kUnfitted},
    {"timpani", &kUnfitted},
    {"ts_viola_D3", &kUnfitted},
    {"ts_violin_E4", &kUnfitted},
    {"ts_contrabass_A1", &kUnfitted},
    {"ts_cello_E3", &kUnfitted},
    {"ts_flute_E4", &kUnfitted},
    {"ts_clarinet_As3", &kUnfitted},
    {"ts_bassoon_As1", &kUnfitted},
    {"ts_oboe_A4", &kUnfitted},
    {"ts_altosax_A3", &kUnfitted},
    {"ts_horn_A2", &kUnfitted},
    {"ts_trumpet_C4", &kUnfitted},
    {"ts_trombone_D2", &kUnfitted},
}};

KnobVector defaultsOf(std::span<const ParamSpec> table)
{
    KnobVector knobs{};
    for (const ParamSpec& row : table)
        knobs[static_cast<std::size_t>(row.id)] = row.positionOf(row.defaultValue);
    return knobs;
}

const ParamSpec* rowOf(std::span<const ParamSpec> table, std::int32_t id)
{
    for (const ParamSpec& row : table)
        if (row.id == id)
            return &row;
    return nullptr;
}

} // namespace

std::uint64_t knobRowFingerprint(const ParamSpec& row)
{
    std::uint64_t h = kEngineSpecHashStart;
    const auto bytes = [&h](std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i) {
            h ^= static_cast<std::uint8_t>(v >> (8 * i));
            h *= 0x100000001b3ull;
        }
    };
    bytes(static_cast<std::uint32_t>(row.id), 4);
    bytes(row.curve, 1);
    for (double d : {row.minimum, row.maximum, row.power}) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        bytes(bits, 8);
    }
    return h;
}

std::vector<StartingSound> buildStartingSounds(std::span<const ParamSpec> table)
{
    std::vector<StartingSound> list;
    const KnobVector defaults = defaultsOf(table);
    for (const FittedSound& sound : kFittedSounds) {
        StartingSound s{sound.name, defaults};
        for (int i = 0; i < kFittedKnobs; ++i) {
            const ParamSpec* row = rowOf(table, kFittedRows[static_cast<std::size_t>(i)].id);
            if (!row)
                continue;
            const FittedKnob& knob = (*sound.knobs)[static_cast<std::size_t>(i)];
            const bool same = knobRowFingerprint(*row) == kFittedRows[static_cast<std::size_t>(i)].fingerprint;
            s.knobs[static_cast<std::size_t>(row->id)] = same ? knob.position : row->positionOf(knob.value);
        }
        list.push_back(s);
    }
    for (const Archetype& a : archetypes())
        list.push_back({a.name, a.knobs});
    StartingSound cold{"cold start", defaults};
    for (std::int32_t id : {64, 96})
        if (const ParamSpec* row = rowOf(table, id))
            cold.knobs[static_cast<std::size_t>(id)] = row->positionOf(-30.0);
    list.push_back(cold);
    return list;
}

const std::vector<StartingSound>& startingSounds()
{
    static const std::vector<StartingSound> list = buildStartingSounds(parameterTable());
    return list;
}

} // namespace a2ie

#pragma once
// The tuner's five parameters and its instrument table.

#include <array>
#include <cstdint>

namespace mvtu {

enum TunerParam : std::int32_t { ParamReference = 0, ParamInstrument, ParamNote, ParamString, ParamMute, kParamCount };

struct ParamRow {
    const char* name;
    const char* unit;
    float min;
    float max;
    float defaultValue;
    bool stepped;
};

inline constexpr std::array<ParamRow, 5> kParamRows { {
    { "Reference", "Hz", 415.f, 466.f, 440.f, false },
    { "Instrument", "", 0.f, 8.f, 0.f, true },
    { "Note", "", 0.f, 12.f, 0.f, true },
    { "String", "", 0.f, 6.f, 0.f, true },
    { "Mute", "", 0.f, 1.f, 0.f, true },
} };

struct Instrument {
    const char* name;
    int strings;
    std::array<int, 6> notes; // MIDI numbers, drawn left to right
};

inline constexpr std::array<Instrument, 9> kInstruments { {
    { "Chromatic", 0, {} },
    { "Guitar", 6, { 40, 45, 50, 55, 59, 64 } },
    { "Drop D", 6, { 38, 45, 50, 55, 59, 64 } },
    { "DADGAD", 6, { 38, 45, 50, 55, 57, 62 } },
    { "Open G", 6, { 38, 43, 50, 55, 59, 62 } },
    { "Bass 4", 4, { 28, 33, 38, 43 } },
    { "Bass 5", 5, { 23, 28, 33, 38, 43 } },
    { "Ukulele", 4, { 67, 60, 64, 69 } },
    { "Violin", 4, { 55, 62, 69, 76 } },
} };

inline constexpr std::array<const char*, 12> kNoteNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** The instrument row for a parameter value, rounded and clamped to 0 .. 8. */
const Instrument& instrumentFor(float value);

/** Clamps, rounds stepped values half away from zero and replaces non-finite ones by the default. */
float sanitiseParameter(int index, float value);

} // namespace mvtu

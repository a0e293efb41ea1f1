#pragma once

// MIDI effect chain of an instrument as data, with its JSON form ("midiFx"
// of a plug-in record). Pure functions, no widgets.

#include <QJsonArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace midifx {

struct SettingSpec {
    const char* key;
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    bool integer;
};

struct Effect {
    int32_t kind = 0; // 0 none, 1..8
    bool on = true;
    std::array<float, 16> settings{};

    void normalise();
    bool operator==(const Effect&) const = default;
};

using Chain = QList<Effect>;
constexpr int kMaxEffects = 8;

QString kindId(int32_t kind);   // machine id, empty for unknown kinds
QString kindName(int32_t kind); // display name, empty for unknown kinds
std::span<const SettingSpec> settingsOf(int32_t kind);
// An effect of the kind with every setting at its default.
Effect makeEffect(int32_t kind);

/** Whether an enabled Scale effect of the chain follows the song key. */
bool followsSongKey(const Chain& chain);

QJsonArray chainToJson(const Chain& chain);
Chain chainFromJson(const QJsonArray& a);

/** One scale a mask setting may name; bit i = the pitch class root + i. */
struct ScaleRow {
    const char* name;
    std::uint16_t mask;
};
/** The 13 scales: row 0 "Chromatic (off)" (4095), 1 "Major" ... 12 "Blues". The song
    key's scale number indexes the same rows. */
std::span<const ScaleRow> ScaleTable();
/** The first row whose mask equals `mask`, or -1 (a custom mask). */
int scaleIndexForMask(int mask);
/** The row's name; "Chromatic (off)" outside 0..12. */
QString scaleName(int row);
/** The 12-bit mask of a song key's scale number: 0 for 0 and below, 4095 above 12. */
std::uint32_t scaleMaskForNumber(int scale);

/** One chord type: the intervals of voices 1 to 4 (voices 5 and 6 are 0). */
struct ChordRow {
    const char* name;
    std::array<int, 4> intervals;
};
/** The 13 chord types, "Octave" to "Minor 9th". */
std::span<const ChordRow> ChordTable();
/** The first chord row whose intervals equal voices 1 to 4 (rounded) while voices 5
    and 6 round to 0; -1 for a custom chord. */
int chordIndexOf(const Effect& effect);

/** "C", "C#", ... "B", index = pitch class. */
const std::array<const char*, 12>& pitchClassNames();

} // namespace midifx

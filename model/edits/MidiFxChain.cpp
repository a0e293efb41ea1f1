/*
 * Describes the eight MIDI effects in tables and uses those tables to build, clamp, save and load
 * effect chains. In memory an effect is a kind number and an array of floats addressed by
 * position, while the JSON uses text ids and keys, so the tables are the link between the two.
 * chainToJson leaves out whatever equals its default, and chainFromJson starts from makeEffect,
 * which puts those values back. The scale and chord tables at the end serve lookups by index, mask
 * or voices.
 */
#include "model/edits/MidiFxChain.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace midifx {

namespace {

// A row's place is its index in Effect::settings, and the processing code reads settings by that
// number: here 0 is semitones and 1 is octaves. Moving a row changes what the effect does even
// though the JSON keys stay the same. The same holds for the tables below.
constexpr SettingSpec kTranspose[] = {
    {"semitones", "Semitones", -24, 24, 0, true},
    {"octaves", "Octaves", -4, 4, 0, true},
};
constexpr SettingSpec kScale[] = {
    {"root", "Key", 0, 11, 0, true},
    {"mask", "Scale", 1, 4095, 4095, true},
    {"mode", "Notes outside the scale", 0, 3, 0, true},
    {"follow", "Follow song key", 0, 1, 0, true},
};
constexpr SettingSpec kVelocity[] = {
    {"fixed", "Fixed", 0, 1, 0, true},
    {"value", "Fixed value", 1, 127, 100, true},
    {"compress", "Compress", 0, 1, 0, false},
    {"target", "Toward", 1, 127, 100, true},
    {"scale", "Scale", 0, 2, 1, false},
    {"offset", "Offset", -127, 127, 0, true},
    {"random", "Random", 0, 127, 0, true},
};
// Intervals take places 0 to 5, their levels 6 to 11 and the inversion 12; buildChord finds the
// level of voice i at 6 + i. An interval of 0 means the voice is unused, so the defaults 4 and 7
// add a major triad to the played note.
constexpr SettingSpec kChord[] = {
    {"i1", "Voice 1", -36, 36, 4, true},
    {"i2", "Voice 2", -36, 36, 7, true},
    {"i3", "Voice 3", -36, 36, 0, true},
    {"i4", "Voice 4", -36, 36, 0, true},
    {"i5", "Voice 5", -36, 36, 0, true},
    {"i6", "Voice 6", -36, 36, 0, true},
    {"v1", "Level 1", 0, 1, 1, false},
    {"v2", "Level 2", 0, 1, 1, false},
    {"v3", "Level 3", 0, 1, 1, false},
    {"v4", "Level 4", 0, 1, 1, false},
    {"v5", "Level 5", 0, 1, 1, false},
    {"v6", "Level 6", 0, 1, 1, false},
    {"inversion", "Inversion", -4, 4, 0, true},
};
// The rate is a row of rateTable, where 11 is "1/16".
constexpr SettingSpec kLength[] = {
    {"mode", "Mode", 0, 2, 0, true},
    {"gate", "Gate", 0.05f, 4, 1, false},
    {"rate", "Length", 0, 16, 11, true},
};
constexpr SettingSpec kRandom[] = {
    {"drop", "Chance to drop", 0, 1, 0, false},
    {"range", "Pitch range", 0, 24, 0, true},
    {"direction", "Direction", 0, 2, 0, true},
    {"root", "Key", 0, 11, 0, true},
    {"mask", "Scale", 1, 4095, 4095, true},
};
constexpr SettingSpec kArp[] = {
    {"mode", "Order", 0, 5, 0, true},
    {"rate", "Rate", 0, 16, 11, true},
    {"gate", "Gate", 0.05f, 2, 0.8f, false},
    {"octaves", "Octaves", 1, 4, 1, true},
    {"swing", "Swing", 0, 0.5f, 0, false},
    {"latch", "Latch", 0, 1, 0, true},
};
constexpr SettingSpec kRepeat[] = {
    {"rate", "Rate", 0, 16, 11, true},
    {"gate", "Gate", 0.05f, 1, 0.5f, false},
    {"swing", "Swing", 0, 0.5f, 0, false},
};

struct KindInfo {
    const char* id;
    const char* name;
    std::span<const SettingSpec> settings;
};

// The order gives the kind numbers: the first row is kind 1. The switch in processChain uses the
// same numbers, and the limit of 8 is written out both in info and in chainFromJson, so a new row
// needs all three changed.
const KindInfo kKinds[] = {
    {"transpose", "Transpose", kTranspose},
    {"scale", "Scale", kScale},
    {"velocity", "Velocity", kVelocity},
    {"chord", "Chord", kChord},
    {"length", "Note Length", kLength},
    {"random", "Random", kRandom},
    {"arp", "Arpeggiator", kArp},
    {"repeat", "Note Repeat", kRepeat},
};

const KindInfo* info(int32_t kind)
{
    return kind >= 1 && kind <= 8 ? &kKinds[kind - 1] : nullptr;
}

} // namespace

QString kindId(int32_t kind)
{
    const KindInfo* k = info(kind);
    return k ? QString::fromLatin1(k->id) : QString();
}

QString kindName(int32_t kind)
{
    const KindInfo* k = info(kind);
    return k ? QString::fromLatin1(k->name) : QString();
}

std::span<const SettingSpec> settingsOf(int32_t kind)
{
    const KindInfo* k = info(kind);
    return k ? k->settings : std::span<const SettingSpec>();
}

Effect makeEffect(int32_t kind)
{
    // An unknown kind has no specs, so its settings all stay 0.
    Effect e;
    e.kind = kind;
    const auto specs = settingsOf(kind);
    for (size_t i = 0; i < specs.size(); ++i)
        e.settings[i] = specs[i].defaultValue;
    return e;
}

// Brings settings into the range their kind allows, in a fixed order: a non-finite value takes the
// default, then the clamp, then rounding. Rounding last cannot leave the range because the integer
// settings have whole bounds. For semitones, 30.4 becomes 24 and 2.5 becomes 3.
void Effect::normalise()
{
    const auto specs = settingsOf(kind);
    for (size_t i = 0; i < settings.size(); ++i) {
        if (i >= specs.size()) {
            // Places the kind does not use are zeroed, so that leftovers there cannot make two
            // equal effects compare as different.
            settings[i] = 0.0f;
            continue;
        }
        const SettingSpec& s = specs[i];
        float v = settings[i];
        if (!std::isfinite(v))
            v = s.defaultValue;
        v = v < s.minimum ? s.minimum : (v > s.maximum ? s.maximum : v);
        if (s.integer)
            v = std::round(v); // halves away from zero
        settings[i] = v;
    }
}

bool followsSongKey(const Chain& chain)
{
    // Kind 2 is the scale effect and place 3 its "follow" switch, which counts as on from 0.5, as
    // in scaleFilter.
    return std::any_of(chain.begin(), chain.end(),
                       [](const Effect& e) { return e.on && e.kind == 2 && e.settings[3] >= 0.5f; });
}

QJsonArray chainToJson(const Chain& chain)
{
    QJsonArray a;
    for (const Effect& e : chain) {
        const KindInfo* k = info(e.kind);
        if (!k)
            continue;
        QJsonObject o;
        o.insert(QStringLiteral("kind"), QString::fromLatin1(k->id));
        if (!e.on)
            o.insert(QStringLiteral("on"), false);
        QJsonObject p;
        for (size_t i = 0; i < k->settings.size(); ++i) {
            const float v = e.settings[i];
            // An omitted setting is read back as the default in force at load time, so changing a
            // default in the tables also changes chains that are already saved.
            if (!(v == k->settings[i].defaultValue))
                p.insert(QString::fromLatin1(k->settings[i].key), double(v));
        }
        if (!p.isEmpty())
            o.insert(QStringLiteral("p"), p);
        a.append(o);
    }
    return a;
}

Chain chainFromJson(const QJsonArray& a)
{
    Chain chain;
    for (const QJsonValue v : a) {
        // The limit counts accepted effects, so entries with an unknown kind are skipped without
        // using up a place.
        if (chain.size() >= kMaxEffects)
            break;
        const QJsonObject o = v.toObject();
        const QJsonValue kindValue = o.value(QStringLiteral("kind"));
        const QString id = kindValue.isString() ? kindValue.toString() : QString();
        int32_t kind = 0;
        for (int32_t k = 1; k <= 8; ++k) {
            if (id == QLatin1String(kKinds[k - 1].id)) {
                kind = k;
                break;
            }
        }
        if (kind == 0)
            continue;
        Effect e = makeEffect(kind);
        const QJsonValue on = o.value(QStringLiteral("on"));
        // Effects are on unless the JSON says otherwise, which matches chainToJson writing the key
        // just for those switched off.
        e.on = on.isBool() ? on.toBool() : true;
        const QJsonObject p = o.value(QStringLiteral("p")).toObject();
        const auto specs = settingsOf(kind);
        for (size_t i = 0; i < specs.size(); ++i) {
            const QJsonValue sv = p.value(QLatin1String(specs[i].key));
            // A missing key or a value that is not a number leaves the default from makeEffect in
            // place.
            if (sv.isDouble()) {
                const double d = sv.toDouble();
                // Clamp in double first: a double beyond the float range does not convert.
                e.settings[i] = std::isfinite(d) ? float(std::fmax(std::fmin(d, 1e30), -1e30))
                                                 : specs[i].defaultValue;
            }
        }
        e.normalise();
        chain.append(e);
    }
    return chain;
}

namespace {

// Major is 2741 = 1 + 4 + 16 + 32 + 128 + 512 + 2048, the bits 0, 2, 4, 5, 7, 9 and 11, which are
// its steps above the root. Since a song key's scale number picks a row by position, rows must
// keep their places.
constexpr ScaleRow kScales[] = {
    {"Chromatic (off)", 4095}, {"Major", 2741},          {"Natural Minor", 1453},   {"Harmonic Minor", 2477},
    {"Melodic Minor", 2733},   {"Dorian", 1709},         {"Phrygian", 1451},        {"Lydian", 2773},
    {"Mixolydian", 1717},      {"Locrian", 1387},        {"Major Pentatonic", 661}, {"Minor Pentatonic", 1193},
    {"Blues", 1257},
};

} // namespace

std::span<const ScaleRow> ScaleTable()
{
    return kScales;
}

int scaleIndexForMask(int mask)
{
    for (std::size_t i = 0; i < std::size(kScales); ++i)
        if (kScales[i].mask == mask)
            return int(i);
    return -1;
}

QString scaleName(int row)
{
    return QString::fromLatin1(kScales[row >= 0 && row <= 12 ? std::size_t(row) : 0].name);
}

std::uint32_t scaleMaskForNumber(int scale)
{
    // A mask of 0 tells scaleFilter that there is no song key to follow, so the effect keeps its
    // own root and mask.
    if (scale <= 0)
        return 0;
    return scale > 12 ? 4095u : kScales[std::size_t(scale)].mask;
}

std::span<const ChordRow> ChordTable()
{
    // The rows are static because the returned span only points at them.
    static const std::vector<ChordRow> rows {
        {"Octave", {12, 0, 0, 0}},        {"Fifth", {7, 0, 0, 0}},         {"Major", {4, 7, 0, 0}},
        {"Minor", {3, 7, 0, 0}},          {"Sus 2", {2, 7, 0, 0}},         {"Sus 4", {5, 7, 0, 0}},
        {"Diminished", {3, 6, 0, 0}},     {"Augmented", {4, 8, 0, 0}},     {"Major 7th", {4, 7, 11, 0}},
        {"Minor 7th", {3, 7, 10, 0}},     {"Dominant 7th", {4, 7, 10, 0}}, {"Major 9th", {4, 7, 11, 14}},
        {"Minor 9th", {3, 7, 10, 14}},
    };
    return rows;
}

int chordIndexOf(const Effect& effect)
{
    const auto voice = [&](std::size_t i) { return std::lround(effect.settings[i]); };
    // The table has no room for voices 5 and 6, so using either makes the chord custom.
    if (voice(4) != 0 || voice(5) != 0)
        return -1;
    const auto rows = ChordTable();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool same = true;
        // Voices are compared place by place: 4, 7, 0, 0 is row 2, "Major", while 7, 4, 0, 0
        // matches no row. Levels and inversion play no part.
        for (std::size_t i = 0; i < 4 && same; ++i)
            same = voice(i) == rows[r].intervals[i];
        if (same)
            return int(r);
    }
    return -1;
}

const std::array<const char*, 12>& pitchClassNames()
{
    static const std::array<const char*, 12> names {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names;
}

} // namespace midifx

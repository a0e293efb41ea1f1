/*
 * Turns the lower-case text of an instrument's names into a Sound that carries a plug-in id, a
 * preset name, a description and the state bytes to load. pickSound runs an ordered chain of
 * substring tests in which the first match decides, then goes to a family helper or straight to a
 * MorvSynth preset. The piano, strings, organ and bass helpers ask the host what is available and
 * fall back to MorvSynth, while drum sounds have no such fallback and come back empty. The state
 * builders append a four-letter tag, header numbers and values in a fixed order. The tables are
 * constant, so calls share no changing state.
 */
#include "interchange/stock/StandIn.h"
#include "interchange/stock/BlobBytes.h"

#include "interchange/stock/DrumFmStates.h"
#include "interchange/stock/SynthPatchTable.h"
#include "interchange/stock/Vx3Content.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace standin {

namespace {

using stockbytes::bitsOf;
using stockbytes::putFloat;
using stockbytes::putU32;

// Positions matter: organSound picks entries 7, 2, 0 and 1 by number, and organState looks its
// argument up here, so new entries belong at the end.
constexpr OrganPreset kOrganPresets[kOrganPresetCount] = {
    {"Full Gospel", {8, 8, 8, 8, 8, 8, 8, 8, 8}, false, 1, 0, 1, 0.45f, 6, 0.08f, 3, 0.15f, 1, 12, -12, 0},
    {"Jazz Trio", {8, 8, 8, 0, 0, 0, 0, 0, 0}, true, 1, 0, 0, 0.4f, 6, 0, 2, 0.1f, 1, 12, -6, 0},
    {"Rock Drive", {8, 8, 8, 8, 0, 0, 0, 0, 0}, false, 1, 0, 1, 0.5f, 6, 0.45f, 3, 0.08f, 1, 12, -9, 0},
    {"House Organ", {8, 0, 8, 0, 2, 0, 0, 0, 0}, true, 1, 0, 1, 1, 0, 0.03f, 0, 0.85f, 0.5f, 220, -14, 0.85f},
    {"Ballad Soft", {0, 0, 8, 6, 0, 0, 0, 0, 0}, false, 1, 0, 1, 0.15f, 4, 0, 2, 0.2f, 4, 60, -6, 0},
    {"Soul Stab", {8, 8, 6, 8, 0, 0, 0, 0, 0}, true, 0, 0, 1, 0.5f, 0, 0.1f, 1, 0.06f, 1, 12, -6, 0},
    {"Whistle Top", {8, 0, 0, 0, 0, 0, 0, 0, 8}, true, 1, 1, 1, 0.3f, 3, 0, 2, 0.1f, 1, 12, -13, 0},
    {"Church Swell", {8, 6, 8, 6, 5, 4, 3, 2, 2}, false, 1, 0, 1, 0.3f, 0, 0, 0, 0.55f, 6, 450, -10, 0},
};

// index is the preset number that goes into the state, not the position in kBassPresets; values
// are written to the state unchanged and in this order.
struct BassPreset {
    int index;
    const char* name;
    float values[22];
};

// The four factory presets the chooser names. The other indices of the 36 take
// the values of the nearest listed preset below them.
constexpr BassPreset kBassPresets[] = {
    {0, "Clean 808", {0, 0.4f, 0.06f, 18, 70, 60, 1, 1200, 0.08f, 0, 400, 2, 0.5f, 0.3f, 2, 2200, 0, 180, 0.12f, 0, -6, -0.3f}},
    {29, "Overdriven", {3, 0.15f, 0.18f, 8, 40, 50, 1, 1200, 0.45f, 0.3f, 240, 1, 0.5f, 0.65f, 2, 900, 0, 130, 0.92f, 1, -11, -0.5f}},
    {30, "Round Bass", {1, 0.25f, 0.1f, 0, 60, 80, 1, 700, 0.18f, 0.2f, 420, 2, 0.5f, 0.35f, 6, 1800, 0.55f, 260, 0.1f, 0, -6, -0.3f}},
    {34, "Muted Thumb", {1, 0.25f, 0.1f, 10, 45, 60, 1, 420, 0.22f, 0.25f, 200, 2, 0.5f, 0.45f, 3, 700, 0, 140, 0.16f, 0, -7, -0.3f}},
};
constexpr int kBassPresetTotal = 36;

// Indexed by parameter id. Entry 0 is a placeholder, since stringsState writes the articulation
// for that id.
constexpr float kStringsDefaults[15] = {0, 0.7f, 0, 0.5f, 0.5f, 0.5f, 0, 1, 0.25f, 0, 0, 0, 0, 0, 0};
// The position is the section number that stringsSound chooses and stringsState stores, so name
// and state agree only while this order holds. The same goes for kArticulations below.
const char* const kSections[] = {"Full Strings", "Violins", "Violas", "Cellos", "Basses", "Solo Violin"};
const char* const kArticulations[] = {"Sustain", "Tremolo", "Spiccato", "Pizzicato"};
const char* const kKits[kDrumKitCount] = {"808", "909", "Trap", "Boom Bap", "House", "Lo-Fi", "Acoustic", "Percussion"};

// True when the host gives a module path for id. If path is passed it receives the answer, even an
// empty one.
bool available(const Host& host, const QString& id, QString* path = nullptr)
{
    // Calling an unset std::function would throw, so a host without a lookup counts as having no
    // stock instruments.
    if (!host.stockPlugin)
        return false;
    const StockPlugin plugin = host.stockPlugin(id);
    if (path)
        *path = plugin.path;
    return !plugin.path.isEmpty();
}

// Builds the state from the factory preset whose name matches exactly, case included. An unknown
// name gives an empty array, which morvSynthSound passes on inside a Sound that still has a
// plug-in id.
QByteArray morvSynthState(const QString& preset)
{
    const QByteArray wanted = preset.toUtf8();
    const morvsynth::Preset* presets = morvsynth::factoryPresets();
    for (int i = 0; i < morvsynth::kPresetCount; ++i) {
        if (wanted != presets[i].name)
            continue;
        QByteArray out;
        out.reserve(12 + 4 * morvsynth::kPatchSize);
        out.append("MSY2", 4);
        putU32(out, 3);
        putU32(out, morvsynth::kPatchSize);
        for (float v : presets[i].values)
            putFloat(out, v);
        return out;
    }
    return {};
}

// An electric piano prefers the FM synthesizer and then VX3; an acoustic one prefers VX3 and then
// FM. Both end at MorvSynth, whose result is itself empty when that synth is missing.
Sound pianoSound(const Host& host, bool electric)
{
    const QString fm = QStringLiteral("morvellan.fm");
    if (electric && available(host, fm))
        return {fm, QStringLiteral("Classic Tine"), QStringLiteral("an electric piano"),
                fmState(QStringLiteral("Classic Tine"))};
    QString vx3Path;
    if (available(host, QStringLiteral("morvellan.vx3"), &vx3Path)) {
        const QStringList names = electric
            ? QStringList{QStringLiteral("Stage Grand")}
            : QStringList{QStringLiteral("Concert Grand"), QStringLiteral("Studio Grand"),
                          QStringLiteral("Salamander Grand"), QStringLiteral("Recital Grand"),
                          QStringLiteral("Warm Upright")};
        // Names are tried in order of preference, and an empty state moves on to the next one. If
        // none yields a state, control leaves the block and the later fallbacks apply.
        for (const QString& name : names) {
            const QByteArray state = vx3State(host, name, vx3Path);
            if (!state.isEmpty())
                return {QStringLiteral("morvellan.vx3"), name,
                        electric ? QStringLiteral("an electric piano") : QStringLiteral("an acoustic piano"),
                        state};
        }
    }
    const QString description = electric ? QStringLiteral("an electric piano") : QStringLiteral("a piano");
    if (available(host, fm)) {
        const QString name = electric ? QStringLiteral("Classic Tine") : QStringLiteral("Stage Grand");
        return {fm, name, description, fmState(name)};
    }
    return morvSynthSound(host, QStringLiteral("Electric Tine"), description);
}

Sound stringsSound(const Host& host, const QString& text)
{
    // The numbers index kArticulations, and the first match wins: a text with both "pizz" and
    // "trem" gives 3. This is settled before the availability test because the MorvSynth fallback
    // needs it too.
    const int articulation = text.contains(QLatin1String("pizz")) ? 3
        : text.contains(QLatin1String("trem"))                     ? 1
        : anyWordIn(text, {QStringLiteral("spicc"), QStringLiteral("stacc")}) ? 2
                                                                   : 0;
    QString path;
    const QString id = QStringLiteral("morvellan.strings");
    // The plug-in alone is not enough: its strings.json must be found as well, or MorvSynth is
    // used. available has to run first, because it fills the path that the content lookup
    // receives.
    if (available(host, id, &path)
        && !locateVx3Content(host, id, QStringLiteral("strings.json"), path).isEmpty()) {
        // The numbers index kSections. "solo" is tested before plain "violin", so "solo violin
        // pizz" gives section 5 and articulation 3, named "Solo Violin, Pizzicato", while "solo
        // cello" has already matched 3.
        const int section = anyWordIn(text, {QStringLiteral("cello"), QStringLiteral("celli")}) ? 3
            : text.contains(QLatin1String("viola")) ? 2
            : anyWordIn(text, {QStringLiteral("contrabass"), QStringLiteral("double bass")}) ? 4
            : anyWordIn(text, {QStringLiteral("solo"), QStringLiteral("fiddle"), QStringLiteral("violin.sound")}) ? 5
            : text.contains(QLatin1String("violin")) ? 1
                                                     : 0;
        return {id,
                QStringLiteral("%1, %2").arg(QLatin1String(kSections[section]),
                                             QLatin1String(kArticulations[articulation])),
                QStringLiteral("strings"), stringsState(section, articulation)};
    }
    // MorvSynth gets a plucked preset for pizzicato and one string preset for the other three
    // articulations.
    return morvSynthSound(host, articulation == 3 ? QStringLiteral("Harp") : QStringLiteral("String Machine"),
                          QStringLiteral("strings"));
}

// The groups are tested from top to bottom and the first hit decides, so "808 house" gets the Trap
// kit and not the 909. A text without a style word gets the Acoustic kit.
Sound drumKitSound(const Host& host, const QString& text)
{
    auto kit = [&](const char* name, const char* description) {
        return drumMachineSound(host, QLatin1String(name), QLatin1String(description));
    };
    if (anyWordIn(text, {"conga", "bongo", "latin", "percussion", "world"}))
        return kit("Percussion", "percussion");
    if (anyWordIn(text, {"808", "trap"}))
        return kit("Trap", "an electronic drum kit");
    if (anyWordIn(text, {"909", "house", "techno", "electro", "club", "edm", "dance"}))
        return kit("909", "an electronic drum kit");
    if (anyWordIn(text, {"hip hop", "hiphop", "boom bap", "rnb", "r&b"}))
        return kit("Boom Bap", "a drum kit");
    if (anyWordIn(text, {"lofi", "lo-fi"}))
        return kit("Lo-Fi", "a drum kit");
    return kit("Acoustic", "a drum kit");
}

Sound organSound(const Host& host, const QString& text)
{
    if (!available(host, QStringLiteral("morvellan.organ")))
        return morvSynthSound(host, QStringLiteral("Drawbar Organ"), QStringLiteral("an organ"));
    // The numbers are positions in kOrganPresets. Church words win over drive words, and a plain
    // "organ" gives 1, "Jazz Trio".
    const int preset = anyWordIn(text, {"church", "pipe", "cathedral"}) ? 7
        : anyWordIn(text, {"crunch", "rock", "dist", "drive"})          ? 2
        : anyWordIn(text, {"gospel", "full"})                           ? 0
                                                                        : 1;
    return {QStringLiteral("morvellan.organ"), QLatin1String(kOrganPresets[preset].name),
            QStringLiteral("an organ"), organState(preset)};
}

Sound bassSound(const Host& host, const QString& text)
{
    if (!available(host, QStringLiteral("morvellan.morvbass")))
        return morvSynthSound(host, QStringLiteral("Pulse Bass"), QStringLiteral("a bass"));
    // which is a position in kBassPresets, while the state needs the preset number: "slap bass"
    // gives position 3, whose index 34 goes to bassState. Without a style word the choice is
    // position 2, "Round Bass".
    const int which = anyWordIn(text, {"808", "sub"})                               ? 0
        : anyWordIn(text, {"dist", "ugly", "growl", "drive", "fuzz"})               ? 1
        : anyWordIn(text, {"slap", "pick", "mute"})                                 ? 3
                                                                                    : 2;
    const BassPreset& preset = kBassPresets[which];
    return {QStringLiteral("morvellan.morvbass"), QLatin1String(preset.name), QStringLiteral("a bass"),
            bassState(preset.index)};
}

} // namespace

// Matching is case-sensitive and ignores word borders, so "harp" is also found in "harpsichord";
// pickSound orders its tests around this. An empty list gives false.
bool anyWordIn(const QString& text, const QStringList& words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const QString& word) { return text.contains(word); });
}

Sound morvSynthSound(const Host& host, const QString& preset, const QString& description)
{
    const QString id = QStringLiteral("morvellan.morvsynth");
    if (!available(host, id))
        return {};
    return {id, preset, description, morvSynthState(preset)};
}

Sound drumMachineSound(const Host& host, const QString& kit, const QString& description)
{
    const QString id = QStringLiteral("morvellan.drummachine");
    if (!available(host, id))
        return {};
    // The match is exact, and the position becomes the kit number: "Trap" gives
    // drumMachineState(2).
    for (int i = 0; i < kDrumKitCount; ++i)
        if (kit == QLatin1String(kKits[i]))
            return {id, kit, description, drumMachineState(i)};
    return {};
}

const OrganPreset* organPresets()
{
    return kOrganPresets;
}

QByteArray organState(int preset)
{
    // Only the table lookup is clamped; the header below keeps the number as passed. For example,
    // 9 yields the values of entry 7 with 9 in the header.
    const OrganPreset& p = kOrganPresets[std::clamp(preset, 0, kOrganPresetCount - 1)];
    QByteArray out;
    out.reserve(16 + 25 * 8);
    out.append("MVOR", 4);
    putU32(out, 1);
    // Must equal the number of pair calls below: 9 drawbars with ids 0 to 8 plus 16 values with
    // ids 16 to 31. The reserved size, 16 + 25 * 8 = 216 bytes, rests on the same count.
    putU32(out, 25);
    putU32(out, std::uint32_t(preset));
    auto pair = [&](std::uint32_t id, float value) {
        putU32(out, id);
        putFloat(out, value);
    };
    for (std::uint32_t i = 0; i < 9; ++i)
        pair(i, p.drawbars[i]);
    pair(16, p.percussion ? 1.0f : 0.0f);
    pair(17, p.harmonic);
    pair(18, p.decay);
    pair(19, p.level);
    pair(20, p.click);
    pair(21, p.vibrato);
    pair(22, p.drive);
    // rotary is split over two ids: the speed here and the on/off flag in id 31. A rotary of 3
    // gives speed 2 and on, 1 gives speed 0 and on, and 0 gives speed 1 and off.
    pair(23, p.rotary == 0 ? 1.0f : float(p.rotary - 1));
    pair(24, p.reverb);
    pair(25, p.attack);
    pair(26, p.release);
    pair(27, p.volume);
    // Ids 28 and 29 get the same values for every preset, so OrganPreset has no field for them.
    pair(28, 2.0f);
    pair(29, 0.0f);
    pair(30, p.spread);
    pair(31, p.rotary != 0 ? 1.0f : 0.0f);
    return out;
}

// Writes a 20-byte header and 15 pairs, 140 bytes in total. Both arguments are stored as given;
// stringsSound passes sections 0 to 5 and articulations 0 to 3.
QByteArray stringsState(int section, int articulation)
{
    QByteArray out;
    out.reserve(20 + 15 * 8);
    out.append("MVST", 4);
    putU32(out, 1);
    putU32(out, std::uint32_t(section));
    putU32(out, 0);
    putU32(out, 15);
    for (std::uint32_t id = 0; id < 15; ++id) {
        putU32(out, id);
        putFloat(out, id == 0 ? float(articulation) : kStringsDefaults[id]);
    }
    return out;
}

QByteArray bassState(int preset)
{
    if (preset < 0 || preset >= kBassPresetTotal)
        return {};
    const BassPreset* source = &kBassPresets[0];
    // Keeps the last entry whose index does not exceed preset, which relies on the table being in
    // ascending order. Preset 31 takes the values of 30 and preset 12 those of 0, while the number
    // written at the end stays 31 or 12.
    for (const BassPreset& p : kBassPresets)
        if (p.index <= preset)
            source = &p;
    QByteArray out;
    // Tag, version, 22 floats and the preset number: 4 + 4 + 88 + 4 = 100 bytes.
    out.reserve(100);
    out.append("MVBS", 4);
    putU32(out, 2);
    for (float v : source->values)
        putFloat(out, v);
    putU32(out, std::uint32_t(preset));
    return out;
}

// The order of the tests is the logic here: a word that is part of another, or a broad family
// word, has to come after the more specific case. Moving a block can change the result for names
// that match several.
Sound pickSound(const Host& host, const QString& text, bool isDrumKit, bool& guessed)
{
    guessed = false;
    auto synth = [&](const char* preset, const char* description) {
        return morvSynthSound(host, QLatin1String(preset), QLatin1String(description));
    };
    auto has = [&](const QStringList& words) { return anyWordIn(text, words); };

    // Keeps pitched instruments out of the percussion rule below: "percussion/marimba" contains
    // "percussion" but should go on to the Marimba preset. It does not hold back the drum kit
    // rule, which is tested first.
    const bool tunedPercussion = has({"harp", "celest", "bell", "glock", "vibra", "marimba", "kalimba",
                                      "xylo", "steel drum", "steelpan", "timpani"});
    // The caller's isDrumKit overrides whatever the text says. The leading space in " kit.sound"
    // requires "kit" to start a word.
    if (isDrumKit
        || has({"drum kit", "drum kits/", " kit.sound", " kit.soundx", "/kits/", "batterie",
                "drum samples", "adkits"}))
        return drumKitSound(host, text);
    if (!tunedPercussion
        && has({"conga", "bongo", "latin perc", "percussion", "world drums", "shaker", "tambourine",
                "cajon", "djembe", "tabla"}))
        return drumMachineSound(host, QStringLiteral("Percussion"), QStringLiteral("percussion"));
    if (text.contains(QLatin1String("organ")))
        return organSound(host, text);
    // Has to precede the plain piano test, because "electric piano" contains "piano". The
    // separators around "ep" keep words such as "deep" from matching.
    if (has({"electric piano", "e-piano", "epiano", "electric pianos/", "rhodes", "wurl", " tine",
             "/ep ", " ep "}))
        return pianoSound(host, true);
    if (has({"piano", "grand"}))
        return pianoSound(host, false);
    if (text.contains(QLatin1String("clav")))
        return synth("Clav Bite", "a clavinet");
    // Tested before "harp", which "harpsichord" contains.
    if (has({"harpsichord", "cembalo"}))
        return synth("Harpsichord", "a harpsichord");
    // The excluded names contain "bass" but belong elsewhere: "contrabass" and "double bass" reach
    // the strings rule, "bassoon" and "bass clarinet" the woodwinds. As this precedes the guitars,
    // "bass guitar" becomes a bass.
    if (text.contains(QLatin1String("bass"))
        && !has({"contrabass", "double bass", "bassoon", "bass clarinet"}))
        return bassSound(host, text);
    if (has({"guitar", "gtr", "les paul", "phatt paul", "stratocaster", "nylon", "bazouki", "bouzouki",
             "banjo", "mandolin", "ukulele", "agxt", "egxt"})) {
        // "lead" is handled inside the guitar block, so "lead guitar" gives a distorted guitar and
        // does not get to the synth lead rule further down.
        if (has({"dist", "phatt", "power", "crunch", "drive", "fuzz", "lead", "heavy", "metal"}))
            return synth("Fuzz Guitar", "a distorted guitar");
        return synth("Nylon Pick", "a plucked guitar");
    }
    if (has({"koto", "shamisen", "sitar"}))
        return synth("Koto", "a plucked string");
    if (text.contains(QLatin1String("harp")))
        return synth("Harp", "a harp");
    // Comes after the guitars because of the broad word "string": "12 string guitar" has been
    // taken by then.
    if (has({"cello", "celli", "viola", "violin", "fiddle", "contrabass", "double bass", "string"}))
        return stringsSound(host, text);
    if (has({"vibraphone", "vibes"}))
        return synth("Vibraphone", "a vibraphone");
    if (has({"marimba", "xylo"}))
        return synth("Marimba", "a marimba");
    if (has({"kalimba", "mbira"}))
        return synth("Kalimba", "a kalimba");
    if (has({"steel drum", "steelpan"}))
        return synth("Steel Drum", "a steel drum");
    // The general words "bell" and "mallet" come after the named mallet instruments, so "marimba
    // mallets" still gets Marimba.
    if (has({"glock", "celest", "bell", "chime", "music box", "mallet"}))
        return synth("Music Box", "bells");
    if (has({"choir", "vox", "ahh", "ooh", "voice", "vocal"}))
        return synth("Choir Drift", "a choir");
    if (has({"flute", "piccolo", "ocarina", "shakuhachi", "whistle", "recorder", "pan pipe"}))
        return synth("Breathy Flute", "a flute");
    // Precedes the brass test, where "english horn" would match "horn".
    if (has({"clarinet", "oboe", "bassoon", "english horn", "cor anglais"}))
        return synth("Breathy Flute", "a woodwind");
    if (has({"trumpet", "trombone", "horn", "tuba", "brass", "sax", "reed", "winds"})) {
        // The plural "horns" also matched "horn" above; here it selects the section preset over
        // the single instrument.
        if (has({"section", "ensemble", "horns"}))
            return synth("Poly Brass", "a brass section");
        return synth("Synth Brass", "a brass or reed instrument");
    }
    // Short, general words are left until here so that a named instrument wins: "string pad" has
    // already become strings.
    if (has({"pad", "wash", "ghost", "atmos", "drone", "ambient"}))
        return synth("Warm Analog", "a pad");
    if (text.contains(QLatin1String("lead")))
        return synth("Square Hero", "a lead");
    // "arp" is also part of "harp", which an earlier rule has taken.
    if (has({"pluck", "arp"}))
        return synth("Bright Pluck", "a pluck");
    // Set even if MorvSynth is missing and the returned Sound is empty, so callers must check
    // isEmpty separately.
    guessed = true;
    return synth("Poly Keys", "a polyphonic synth (the name does not say what it is)");
}

} // namespace standin

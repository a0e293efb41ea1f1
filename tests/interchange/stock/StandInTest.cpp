/*
 * Checks which stock sound stands in for an instrument known only by a text, and the state blobs
 * that go with it. The chooser tests pass pickSound a made-up host, whose two look-ups say which
 * plug-ins and content files exist, and compare the chosen plug-in, preset and description. The
 * state tests read the blobs for the synth, organ, strings and bass byte by byte, including what
 * unknown presets give.
 */
#include "BlobReading.h"

#include "interchange/stock/DrumFmStates.h"
#include "interchange/stock/StandIn.h"
#include "interchange/stock/SynthPatchTable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cstring>

using namespace standin;

namespace {

const QStringList kAllStock = {"morvellan.morvsynth", "morvellan.organ", "morvellan.strings",
                               "morvellan.morvbass", "morvellan.fm", "morvellan.drummachine",
                               "morvellan.vx3"};

// A host on which the listed stock plug-ins exist; content files are found for
// the names in `content` (matched against the end of the wanted file name).
Host fakeHost(const QStringList& present, const QStringList& content = {})
{
    Host host;
    // The look-ups hold their own copies of the lists, since the returned Host outlives this call.
    const QSet<QString> ids(present.begin(), present.end());
    host.stockPlugin = [ids](const QString& id) {
        // An absent plug-in is reported by an empty path, a present one by a path such as
        // /opt/stock/morvellan.fm.mvp.
        return StockPlugin{ids.contains(id) ? QStringLiteral("/opt/stock/") + id + QStringLiteral(".mvp")
                                            : QString()};
    };
    // Matching by the end of the name lets a test write "CP80.sfz" without knowing the folder the
    // chooser asks for. An empty string means that the file is not there.
    host.contentFile = [content](const QString& id, const QString& file) {
        for (const QString& c : content)
            if (file.endsWith(c))
                return QStringLiteral("/content/") + id + QLatin1Char('/') + file;
        return QString();
    };
    return host;
}

// The list is taken by value, so kAllStock itself stays complete for the next caller.
QStringList without(QStringList ids, const QStringList& gone)
{
    for (const QString& g : gone)
        ids.removeAll(g);
    return ids;
}

// One row of the chooser table. It carries its own host, so the same text can be tried with
// different plug-ins and files present.
struct PickCase {
    const char* text;
    Host host;
    bool isDrumKit;
    const char* pluginId;
    const char* name;
    const char* description;
};

} // namespace

// Rows that repeat a text with another host show the fallbacks: "rhodes mk1" goes to the FM synth,
// to VX3 when FM is absent but the piano files exist, and to MorvSynth when both plug-ins are
// absent.
TEST(StandInChooser, RulesInOrder)
{
    // The strings need both their plug-in and strings.json. Of the four hosts only this one has
    // both, so rows that expect morvellan.strings use it.
    const Host all = fakeHost(kAllStock, {"strings.json"});
    const Host noStrings = fakeHost(without(kAllStock, {"morvellan.strings"}));
    const Host noFmNoVx3 = fakeHost(without(kAllStock, {"morvellan.fm", "morvellan.vx3"}));
    // Only FM is absent here; the other stock plug-ins exist. What sets this host apart is that it
    // has the two piano files.
    const Host vx3Only = fakeHost(without(kAllStock, {"morvellan.fm"}), {"CP80.sfz", "Salamander.sfz"});
    // VX3 is present but has no files, so "grand piano" has to fall back to the FM synth.
    const Host vx3NoContent = fakeHost(kAllStock);
    // Several texts hold words of two groups and fix which one wins: "rock church organ" takes the
    // church preset, "bass clarinet" is a woodwind and no bass, "contrabass" belongs to the
    // strings, "steel drum percussion" is a steel drum and "harpsichord" is not a harp. "snares
    // and things" is the one row with the drum kit flag set, and it gets the Acoustic kit.
    const PickCase cases[] = {
        {"rhodes mk1", all, false, "morvellan.fm", "Classic Tine", "an electric piano"},
        {"rhodes mk1", noFmNoVx3, false, "morvellan.morvsynth", "Electric Tine", "an electric piano"},
        {"rhodes mk1", vx3Only, false, "morvellan.vx3", "Stage Grand", "an electric piano"},
        {"grand piano", vx3NoContent, false, "morvellan.fm", "Stage Grand", "a piano"},
        {"grand piano", vx3Only, false, "morvellan.vx3", "Salamander Grand", "an acoustic piano"},
        {"grand piano", noFmNoVx3, false, "morvellan.morvsynth", "Electric Tine", "a piano"},
        {"church organ", all, false, "morvellan.organ", "Church Swell", "an organ"},
        {"rock organ", all, false, "morvellan.organ", "Rock Drive", "an organ"},
        {"rock church organ", all, false, "morvellan.organ", "Church Swell", "an organ"},
        {"organ", all, false, "morvellan.organ", "Jazz Trio", "an organ"},
        {"gospel organ", fakeHost({"morvellan.morvsynth"}), false, "morvellan.morvsynth", "Drawbar Organ", "an organ"},
        {"contrabass", all, false, "morvellan.strings", "Basses, Sustain", "strings"},
        {"contrabass", noStrings, false, "morvellan.morvsynth", "String Machine", "strings"},
        {"cello trem", all, false, "morvellan.strings", "Cellos, Tremolo", "strings"},
        {"violin pizz", all, false, "morvellan.strings", "Violins, Pizzicato", "strings"},
        {"violin pizz", noStrings, false, "morvellan.morvsynth", "Harp", "strings"},
        {"violin pizz", fakeHost(kAllStock), false, "morvellan.morvsynth", "Harp", "strings"},
        {"bass clarinet", all, false, "morvellan.morvsynth", "Breathy Flute", "a woodwind"},
        {"sub bass", all, false, "morvellan.morvbass", "Clean 808", "a bass"},
        {"slap bass", all, false, "morvellan.morvbass", "Muted Thumb", "a bass"},
        {"fat bass", all, false, "morvellan.morvbass", "Round Bass", "a bass"},
        {"fat bass", noFmNoVx3, false, "morvellan.morvbass", "Round Bass", "a bass"},
        {"harpsichord", all, false, "morvellan.morvsynth", "Harpsichord", "a harpsichord"},
        {"concert harp", all, false, "morvellan.morvsynth", "Harp", "a harp"},
        {"steel drum percussion", all, false, "morvellan.morvsynth", "Steel Drum", "a steel drum"},
        {"conga loop", all, false, "morvellan.drummachine", "Percussion", "percussion"},
        {"samples/my trap kit.sound", all, false, "morvellan.drummachine", "Trap", "an electronic drum kit"},
        {"boom bap drum kit", all, false, "morvellan.drummachine", "Boom Bap", "a drum kit"},
        {"snares and things", all, true, "morvellan.drummachine", "Acoustic", "a drum kit"},
        {"house drum kit", all, false, "morvellan.drummachine", "909", "an electronic drum kit"},
        {"electric guitar crunch", all, false, "morvellan.morvsynth", "Fuzz Guitar", "a distorted guitar"},
        {"synth brass ensemble", all, false, "morvellan.morvsynth", "Poly Brass", "a brass section"},
        {"alto sax", all, false, "morvellan.morvsynth", "Synth Brass", "a brass or reed instrument"},
        {"dark ambient", all, false, "morvellan.morvsynth", "Warm Analog", "a pad"},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as true, so the check after the call proves that pickSound cleared it.
        bool guessed = true;
        const Sound s = pickSound(c.host, QString::fromUtf8(c.text), c.isDrumKit, guessed);
        EXPECT_FALSE(guessed);
        EXPECT_EQ(s.pluginId, QLatin1String(c.pluginId));
        EXPECT_EQ(s.name, QString::fromUtf8(c.name));
        EXPECT_EQ(s.description, QLatin1String(c.description));
        EXPECT_FALSE(s.state.isEmpty());
    }
}

TEST(StandInChooser, NothingMatchedIsGuessed)
{
    // Starts as false, the opposite of the table test, so that a true afterwards must come from
    // pickSound.
    bool guessed = false;
    const Sound s = pickSound(fakeHost(kAllStock), QStringLiteral("untitled 3"), false, guessed);
    EXPECT_TRUE(guessed);
    // Even without a match the caller gets a playable choice, and the flag and the description
    // both say that it is a guess.
    EXPECT_EQ(s.name, QLatin1String("Poly Keys"));
    EXPECT_EQ(s.description, QLatin1String("a polyphonic synth (the name does not say what it is)"));

    // Upper case matches nothing; callers pass lower case.
    const Sound upper = pickSound(fakeHost(kAllStock), QStringLiteral("RHODES"), false, guessed);
    EXPECT_TRUE(guessed);
    EXPECT_EQ(upper.name, QLatin1String("Poly Keys"));
}

TEST(StandInChooser, MissingInstrumentsGiveEmptySounds)
{
    bool guessed = true;
    // Host{} lacks the look-ups that fakeHost installs. The result is an empty sound, whether the
    // text would have matched a rule or not.
    EXPECT_TRUE(pickSound(Host{}, QStringLiteral("drum kit"), false, guessed).isEmpty());
    EXPECT_TRUE(pickSound(Host{}, QStringLiteral("untitled"), false, guessed).isEmpty());
    const Host host = fakeHost(kAllStock);
    // The drum machine exists on this host, so it is the unknown kit name that makes the sound
    // empty.
    EXPECT_TRUE(drumMachineSound(host, QStringLiteral("Jungle"), QStringLiteral("a drum kit")).isEmpty());
    const Sound unknown = morvSynthSound(host, QStringLiteral("No Such Preset"), QStringLiteral("x"));
    // An unknown synth preset behaves differently from an unknown kit: the plug-in id is still
    // filled in and only the state is empty. Callers that need a preset must look at the state as
    // well.
    EXPECT_EQ(unknown.pluginId, QLatin1String("morvellan.morvsynth"));
    EXPECT_TRUE(unknown.state.isEmpty());
}

TEST(StandInStates, MorvSynthStateCopiesThePreset)
{
    const Sound s = morvSynthSound(fakeHost(kAllStock), QStringLiteral("Poly Keys"), QStringLiteral("keys"));
    // The 12-byte header and 88 floats make 12 + 352 = 364 bytes.
    ASSERT_EQ(s.state.size(), 364);
    EXPECT_EQ(s.state.left(4), "MSY2");
    EXPECT_EQ(u32At(s.state, 4), 3u);
    EXPECT_EQ(u32At(s.state, 8), 88u);
    const morvsynth::Preset* preset = nullptr;
    // Finds the preset by name, so the test does not depend on its place in the table. If the name
    // is gone, the pointer stays null and the assertion below stops the test before it is used.
    for (int i = 0; i < morvsynth::kPresetCount; ++i)
        if (std::strcmp(morvsynth::factoryPresets()[i].name, "Poly Keys") == 0)
            preset = &morvsynth::factoryPresets()[i];
    ASSERT_NE(preset, nullptr);
    for (int i = 0; i < 88; ++i)
        EXPECT_EQ(floatAt(s.state, 12 + 4 * i), preset->values[i]) << i;
}

TEST(StandInStates, OrganPairsAndRotary)
{
    // The expected header index and three values for one preset number. The header keeps the
    // number as passed, so -2 becomes 0xfffffffe, while the three values are then those of preset
    // 0: 2, 1 and 0.
    struct Case {
        int preset;
        std::uint32_t headerIndex;
        float speed, rotary, perc;
    };
    // Church Swell has no rotary, Full Gospel rotary 3, Soul Stab rotary 1.
    for (const Case& c : {Case{7, 7, 1, 0, 0}, Case{0, 0, 2, 1, 0}, Case{5, 5, 0, 1, 1},
                          Case{9, 9, 1, 0, 0}, Case{-2, 0xfffffffeu, 2, 1, 0}}) {
        SCOPED_TRACE(c.preset);
        const QByteArray b = organState(c.preset);
        // After 16 bytes of header come 25 pairs of a 4-byte id and a 4-byte value, 216 bytes in
        // all.
        ASSERT_EQ(b.size(), 16 + 25 * 8);
        EXPECT_EQ(b.left(4), "MVOR");
        EXPECT_EQ(u32At(b, 8), 25u);
        EXPECT_EQ(u32At(b, 12), c.headerIndex);
        // The ids have gaps, as position 9 holds id 16 and the last position, 24, holds id 31.
        // They are collected first so that a value can be looked up by id instead of by position.
        QList<std::uint32_t> ids;
        for (int k = 0; k < 25; ++k)
            ids << u32At(b, 16 + 8 * k);
        EXPECT_EQ(ids.first(), 0u);
        EXPECT_EQ(ids[9], 16u);
        EXPECT_EQ(ids.last(), 31u);
        // Turns an id into its position and skips the 4 id bytes of that pair. For id 16 the
        // position is 9, so the float is read at 16 + 72 + 4 = 92.
        auto value = [&](std::uint32_t id) { return floatAt(b, 16 + 8 * int(ids.indexOf(id)) + 4); };
        EXPECT_EQ(value(23), c.speed);
        EXPECT_EQ(value(31), c.rotary);
        EXPECT_EQ(value(16), c.perc);
        EXPECT_EQ(value(28), 2.0f);
    }
    const QByteArray church = organState(7);
    // These two reads count by position, not by id: pair 1 has its value at byte 28 and pair 19 at
    // byte 172.
    EXPECT_EQ(floatAt(church, 16 + 8 * 1 + 4), 6.0f);   // 5 1/3'
    EXPECT_EQ(floatAt(church, 16 + 8 * 19 + 4), 450.0f); // Release (id 26)
}

TEST(StandInStates, StringsAndBass)
{
    const QByteArray strings = stringsState(3, 3);
    // The strings header is 20 bytes, with the pair count at 16. Fifteen pairs of 8 bytes follow,
    // which gives 20 + 120 = 140, and the last pair starts at byte 132 with id 14.
    ASSERT_EQ(strings.size(), 140);
    EXPECT_EQ(strings.left(4), "MVST");
    EXPECT_EQ(u32At(strings, 8), 3u);
    EXPECT_EQ(u32At(strings, 16), 15u);
    EXPECT_EQ(u32At(strings, 20), 0u);
    EXPECT_EQ(floatAt(strings, 24), 3.0f);
    EXPECT_EQ(u32At(strings, 28), 1u);
    EXPECT_EQ(floatAt(strings, 32), 0.7f);
    EXPECT_EQ(u32At(strings, 20 + 8 * 14), 14u);

    const QByteArray bass = bassState(29);
    // The bass state has no ids: 8 bytes of header, 22 floats in fixed order up to byte 96, then
    // the preset index as the last 4 bytes.
    ASSERT_EQ(bass.size(), 100);
    EXPECT_EQ(bass.left(4), "MVBS");
    EXPECT_EQ(u32At(bass, 4), 2u);
    EXPECT_EQ(floatAt(bass, 8), 3.0f);
    EXPECT_EQ(floatAt(bass, 8 + 4 * 18), 0.92f);
    EXPECT_EQ(floatAt(bass, 8 + 4 * 21), -0.5f);
    EXPECT_EQ(u32At(bass, 96), 29u);
    // 35 is the last valid bass preset. An index outside 0 to 35 gives an empty state, whereas
    // organState still returns a full one for -2.
    EXPECT_EQ(bassState(35).size(), 100);
    EXPECT_TRUE(bassState(36).isEmpty());
    EXPECT_TRUE(bassState(-1).isEmpty());
}

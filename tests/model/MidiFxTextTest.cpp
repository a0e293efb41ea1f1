// A chain's two stored forms, the JSON array of a plug-in record and the
// one-line text, read side by side; the parser's errors; the tables the
// settings name; the key-switch note and controller lists; the chain of
// MORVELLAN_MIDI_FX, read in child processes.
#include "model/edits/MidiFxText.h"
#include "MidiFxTestEffects.h"

#include <QJsonDocument>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace midifx;
using midifxtest::fx;

namespace {

// QJsonDocument gives an empty array for text that does not parse or is not an array, so a typing
// mistake in a row shows up as an empty chain.
Chain fromJsonText(const char* json)
{
    return chainFromJson(QJsonDocument::fromJson(QByteArray(json)).array());
}

// Returns a std::string so that results compare with plain literals and print readably on failure.
std::string text(const Chain& chain)
{
    return chainToText(chain).toStdString();
}

} // namespace

TEST(MidiFxText, theJsonAndTextFormsReadToTheSameChain)
{
    // The two inputs of a row need not spell the same thing. They have to end as the same chain,
    // through different rules for bad values.
    struct Row {
        const char* json;     // as a plug-in record stores it
        const char* text;     // as typed
        Chain chain;          // what both read as
        const char* written;  // chainToText of it
    };
    // Values out of range are held at the limit, and whole-number settings are rounded: 30
    // semitones become 24 and 1.6 octaves become 2. A JSON string where a number belongs is
    // ignored, so "rate": "1/8" leaves the default, while the text form does read 1/8 as a rate.
    // An unknown kind such as "Transpose" is dropped from JSON but is an error in text. Commas
    // separate words as spaces do, and empty parts between semicolons are skipped.
    const Row rows[] = {
        {R"([{"kind": "transpose", "p": {"semitones": 7}}, {"kind": "arp", "on": false, "p": {"mode": 2, "rate": 8}}])",
         "transpose semitones=7; arp off mode=updown rate=1/8",
         {fx(1, {{0, 7}}), fx(7, {{0, 2}, {1, 8}}, false)}, "transpose semitones=7; arp off mode=updown rate=1/8"},
        {R"([{"kind": "transpose", "p": {"semitones": 30, "octaves": 1.6}}])", "transpose semitones=30 octaves=1.6",
         {fx(1, {{0, 24}, {1, 2}})}, "transpose semitones=24 octaves=2"},
        {R"([{"kind": "arp", "p": {"gate": 0.01, "rate": "1/8"}}])", "arp gate=0.01", {fx(7, {{2, 0.05f}})},
         "arp gate=0.05"},
        {R"([{"kind": "scale", "p": {"mask": 0}}, {"kind": "Transpose"}])", "scale mask=0", {fx(2, {{1, 1}})},
         "scale mask=1"},
        {R"([{"kind": "velocity", "p": {"scale": "inf"}}])", "velocity scale=inf", {fx(3)}, "velocity"},
        {R"([{"kind": "repeat", "p": {"rate": 11}}, {"kind": "repeat"}])", "repeat rate=1/16;;repeat rate=11",
         {fx(8), fx(8)}, "repeat; repeat"},
        {R"([{"kind": "arp", "p": {"mode": 4}}])", "arp, mode=played", {fx(7, {{0, 4}})}, "arp mode=played"},
        {R"([{"kind": "length", "p": {"gate": 0.333333333}}])", "length gate=0x1.5555555555555p-2",
         {fx(5, {{1, float(1.0 / 3.0)}})}, "length gate=0.333333"},
        {"[]", " ; ;\t", {}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(fromJsonText(r.json), r.chain);
        // Starts with an effect in it, so a successful parse has to replace the old chain and not
        // add to it.
        Chain parsed {fx(6)};
        QString error;
        ASSERT_TRUE(parseChain(r.text, parsed, &error)) << error.toStdString();
        EXPECT_EQ(parsed, r.chain);
        EXPECT_EQ(text(r.chain), r.written);
        // Each form written and read back again.
        EXPECT_EQ(chainFromJson(chainToJson(r.chain)), r.chain);
    }
    // Defaults are left out of both forms.
    const QJsonArray json = chainToJson({fx(4), fx(4, {}, false)});
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact), R"([{"kind":"chord"},{"kind":"chord","on":false}])");
    EXPECT_EQ(text({fx(4), fx(4, {}, false)}), "chord; chord off");
}

TEST(MidiFxText, theFirstErrorIsReportedAndTheChainLeftAlone)
{
    struct Row { const char* text; const char* error; };
    // Names are case-sensitive. A space ends a word, so "semitones= 3" has an empty value. The two
    // chains of nine show the order of checks: a ninth effect with an unknown name reports the
    // name, and a known one reports the limit. In the last row the first effect is valid, yet it
    // must not reach the caller's chain.
    const Row rows[] = {
        {"Transpose", "unknown effect 'Transpose'"},
        {"transpose up", "expected key=value, got 'up'"},
        {"arp speed=2", "arp has no setting 'speed'"},
        {"arp rate=1/3", "'1/3' is not a value for rate"},
        {"repeat rate=", "'' is not a value for rate"},
        {"length mode=played", "'played' is not a value for mode"},
        {"velocity offset=3x", "'3x' is not a value for offset"},
        {"transpose semitones= 3", "'' is not a value for semitones"},
        {"chord;chord;chord;chord;chord;chord;chord;chord;chord", "a chain holds at most 8 effects"},
        {"chord;chord;chord;chord;chord;chord;chord;chord;cord", "unknown effect 'cord'"},
        {"transpose; scale Mask=3", "scale has no setting 'Mask'"},
    };
    for (const Row& r : rows) {
        // The setting is not at its default, so both a cleared chain and a partly overwritten one
        // would differ from it.
        const Chain before {fx(1, {{0, 5}})};
        Chain chain = before;
        QString error;
        EXPECT_FALSE(parseChain(r.text, chain, &error)) << r.text;
        EXPECT_EQ(error.toStdString(), r.error) << r.text;
        EXPECT_EQ(chain, before) << r.text;
        // The error argument may be left out, and the parse must still fail in the same way.
        EXPECT_FALSE(parseChain(r.text, chain)) << "without an error text: " << r.text;
    }
}

TEST(MidiFxText, storedChainsKeepTheirFirstEightKnownEffects)
{
    QByteArray json = "[";
    // Element 1 has an unknown name and element 2 a number for its kind. Both are skipped without
    // using up a place, so nine good elements are left and the limit of eight drops number 10.
    for (int i = 0; i < 11; ++i)
        json += QByteArray(i ? "," : "") + (i == 1 ? R"({"kind":"Transpose"})"
                                            : i == 2 ? R"({"kind":7})"
                                                     : QByteArray(R"({"kind":"transpose","p":{"semitones":)")
                                                           + QByteArray::number(i) + "}}");
    json += "]";
    const Chain chain = fromJsonText(json.constData());
    ASSERT_EQ(chain.size(), 8);
    EXPECT_EQ(chain.front().settings[0], 0.0f);
    EXPECT_EQ(chain.back().settings[0], 9.0f); // elements 0 and 3 to 9
    // A non-number setting or a non-object element reads as the defaults.
    EXPECT_EQ(fromJsonText(R"([{"kind":"arp","p":{"rate":"1/8"}}, 5])"), (Chain {fx(7)}));
}

TEST(MidiFxText, anyChainRoundTripsThroughTextToSixDigits)
{
    // A fixed seed makes mt19937 give the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(90);
    for (int round = 0; round < 200; ++round) {
        Chain chain;
        // Gives 0 to 8 effects, which includes the empty chain and stays within the parser's
        // limit.
        const int count = int(random() % 9);
        for (int i = 0; i < count; ++i) {
            Effect e = makeEffect(1 + int(random() % 8));
            e.on = random() % 3 != 0;
            const auto specs = settingsOf(e.kind);
            // About half the settings stay at their defaults, so the text has to leave some out
            // and the parser has to fill them in again.
            for (std::size_t s = 0; s < specs.size(); ++s)
                if (random() % 2)
                    e.settings[s] = specs[s].minimum
                                    + float(random() % 10000) / 10000.0f * (specs[s].maximum - specs[s].minimum);
            // The parser returns normalised values. Without this step a whole-number setting drawn
            // as 3.4 would be compared with 3.
            e.normalise();
            chain.append(e);
        }
        Chain back;
        QString error;
        ASSERT_TRUE(parseChain(chainToText(chain), back, &error)) << error.toStdString();
        ASSERT_EQ(back.size(), chain.size()) << chainToText(chain).constData();
        for (int i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(back[i].kind, chain[i].kind);
            EXPECT_EQ(back[i].on, chain[i].on);
            // Slots beyond the kind's own settings are compared too. Six significant digits can be
            // off by up to 5e-6 of the value, so 1e-5 leaves some room, and a setting of 0 has to
            // come back as exactly 0.
            for (std::size_t s = 0; s < 16; ++s)
                EXPECT_NEAR(back[i].settings[s], chain[i].settings[s], std::fabs(chain[i].settings[s]) * 1e-5)
                    << chainToText(chain).constData();
        }
    }
}

TEST(MidiFxText, scaleAndChordTablesNameMasksAndVoices)
{
    EXPECT_EQ(ScaleTable().size(), 13u);
    EXPECT_EQ(ChordTable().size(), 13u);
    // Bit n of a mask stands for the note n semitones above the root: 2741 has bits 0, 2, 4, 5, 7,
    // 9 and 11, the major scale. Clearing bit 0 gives 2740, which matches no row.
    EXPECT_EQ(scaleIndexForMask(2741), 1);
    EXPECT_EQ(scaleIndexForMask(2740), -1);
    EXPECT_EQ(scaleIndexForMask(4095), 0);
    EXPECT_EQ(scaleIndexForMask(1257), 12);
    EXPECT_EQ(scaleName(5), "Dorian");
    EXPECT_EQ(scaleName(13), "Chromatic (off)");
    EXPECT_EQ(scaleName(-1), "Chromatic (off)");
    // Number 0 gives an empty mask, although row 0 of the table is the full one, 4095. A number
    // past the table gives 4095.
    EXPECT_EQ(scaleMaskForNumber(0), 0u);
    EXPECT_EQ(scaleMaskForNumber(2), 1453u);
    EXPECT_EQ(scaleMaskForNumber(13), 4095u);

    struct Row { std::initializer_list<std::pair<int, float>> voices; int row; };
    // The second value is the row in ChordTable, or -1 for a custom chord. Voices that are not set
    // keep their defaults, so a chord without a second added voice has to set setting 1 to 0.
    const Row rows[] = {
        {{}, 2},                                     // the defaults 4, 7: Major
        {{{0, 4}, {1, 7}, {2, 11}}, 8},              // Major 7th
        {{{0, 3.4f}, {1, 7}, {2, 10}, {3, 14}}, 12}, // rounded: Minor 9th
        {{{0, 12}, {1, 0}}, 0},
        {{{0, 4}, {1, 7}, {2, 9}}, -1},              // a custom chord
        {{{4, 2}}, -1},                              // voice 5 set
        {{{1, 0}, {0, 7}, {5, 0.4f}}, 1},            // voice 6 rounds to 0: Fifth
    };
    for (const Row& r : rows)
        EXPECT_EQ(chordIndexOf(fx(4, r.voices)), r.row);
    EXPECT_STREQ(ChordTable()[8].name, "Major 7th");
    EXPECT_STREQ(pitchClassNames()[1], "C#");
}

TEST(MidiFxText, noteAndControllerLists)
{
    EXPECT_EQ(noteNamesText({60, 64, 67}), "C4, E4, G4");
    // Pitches outside 0 to 127 are held at the ends before they are named, so 200 reads as G9 and
    // -5 as C-1.
    EXPECT_EQ(noteNamesText({0, 127, 200, -5}), "C-1, G9, G9, C-1");

    struct NoteRow { const char* text; bool ok; QList<int> notes; };
    // The octave belongs to the letter, before its accidental: Cb4 is 60 - 1 = 59 and B#3 is 59 +
    // 1 = 60. Reading stops at the first bad word and keeps the notes before it. A fifth note
    // makes the result false, though all five are in the list.
    const NoteRow noteRows[] = {
        {"C4 E4, G4;60", true, {60, 64, 67, 60}},
        {"Cb4 B#3 c-1 g9", true, {59, 60, 0, 127}},
        {"", true, {}},
        {"60 61 62 63 64", false, {60, 61, 62, 63, 64}},
        {"60 H2 61", false, {60}},
        {"128", false, {}},
        {"G#9", false, {}},
        {"C99999999999", false, {}},
    };
    for (const NoteRow& r : noteRows) {
        // Unlike parseChain, a failed read still replaces the old contents, so the 1 must be gone
        // in every row.
        QList<int> out {1};
        EXPECT_EQ(parseNoteList(QString::fromLatin1(r.text), out), r.ok) << r.text;
        EXPECT_EQ(out, r.notes) << r.text;
    }

    using Pairs = QList<std::pair<int, int>>;
    struct CcRow { const char* text; bool ok; Pairs pairs; };
    // The "cc" is optional and its case does not matter, and either = or : separates controller
    // from value. Numbers above 127, negative ones and ones too large for an int are refused. As
    // with notes, a fifth pair fails but stays in the list.
    const CcRow ccRows[] = {
        {"CC 32 = 1, 64:127", true, {{32, 1}, {64, 127}}},
        {" , cc7=100,,  ", true, {{7, 100}}},
        {"cc 128 = 0", false, {}},
        {"1=1,2=2,3=3,4=4,5=5", false, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"1=99999999999", false, {}},
        {"cc1 = -1", false, {}},
    };
    for (const CcRow& r : ccRows) {
        Pairs out {{9, 9}};
        EXPECT_EQ(parseControllerList(QString::fromLatin1(r.text), out), r.ok) << r.text;
        EXPECT_EQ(out, r.pairs) << r.text;
    }
}

namespace {

// In a fresh child: the chain of the variable, read twice, and how many warnings it logged.
int warnings = 0;
QString lastWarning;

// A Qt message handler is a plain function with no data pointer of its own, so the count and the
// last text are kept in globals.
void countWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg) {
        ++warnings;
        lastWarning = message;
    }
}

// A null value unsets the variable, and a null warning means that none may be logged. The result
// goes back to the parent test as the exit code, 0 for success.
[[noreturn]] void childReads(const char* value, const Chain& expected, const char* warning)
{
    if (value)
        ::setenv("MORVELLAN_MIDI_FX", value, 1);
    else
        ::unsetenv("MORVELLAN_MIDI_FX");
    // Must be installed before the first environmentChain call, since that is when a bad value is
    // reported.
    qInstallMessageHandler(countWarnings);
    const Chain* first = &environmentChain();
    ::setenv("MORVELLAN_MIDI_FX", "chord", 1); // read once: a later change is not seen
    // Both the address and the contents must hold. A second read of the variable would give a
    // chord chain.
    const bool same = first == &environmentChain() && *first == expected;
    // Exactly one warning after two calls shows that a bad value is not parsed and reported again.
    const bool logged = warning ? warnings == 1 && lastWarning == QLatin1String(warning) : warnings == 0;
    std::_Exit(same && logged ? 0 : 1);
}

} // namespace

TEST(MidiFxText, theEnvironmentChainIsReadOnceInEachProcess)
{
    // In this style gtest runs the test program afresh for each child. A plain fork would hand
    // down a chain that the parent had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1/16 is the default rate of an arp, so the expected effect sets only its mode.
    EXPECT_EXIT(childReads("transpose semitones=7; arp mode=updown rate=1/16", {fx(1, {{0, 7}}), fx(7, {{0, 2}})},
                           nullptr),
                ::testing::ExitedWithCode(0), "");
    // A text that fails to parse leaves an empty chain, and the parser's message follows the
    // variable's name in the warning.
    EXPECT_EXIT(childReads("Transpose", {}, "MORVELLAN_MIDI_FX ignored: unknown effect 'Transpose'"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(childReads("chord;chord;chord;chord;chord;chord;chord;chord;chord", {},
                           "MORVELLAN_MIDI_FX ignored: a chain holds at most 8 effects"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(childReads(nullptr, {}, nullptr), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(childReads("", {}, nullptr), ::testing::ExitedWithCode(0), "");
}

// The pattern library's ids, names, order and sizes, and how pattern clips play.
#include "model/PatternLibrary.h"
#include "model/PatternPlay.h"

#include <gtest/gtest.h>

using namespace morvellan;

namespace {

PatternLibraryEntry named(const QString& id, const QString& name)
{
    PatternLibraryEntry e;
    e.id = id;
    e.name = name;
    return e;
}

} // namespace

TEST(PatternLibrary, IdsNamesAndNumbers)
{
    EXPECT_EQ(libraryPatternId(3), QStringLiteral("library_pattern_3"));
    EXPECT_EQ(defaultPatternName(3), QStringLiteral("Pattern 3"));
    EXPECT_EQ(clipPatternId(3), QStringLiteral("pattern_3"));
    EXPECT_EQ(libraryPatternNumber(QStringLiteral("library_pattern_12")), 12);
    // An id without the exact library prefix and a number after it gives the largest 32-bit int,
    // not an error. Clip ids fall under this too, as they have a prefix and a counter of their
    // own.
    EXPECT_EQ(libraryPatternNumber(QStringLiteral("pattern_12")), 2147483647);
    EXPECT_EQ(libraryPatternNumber(QStringLiteral("library_pattern_x")), 2147483647);
    EXPECT_EQ(libraryPatternNumber(QStringLiteral("Library_pattern_4")), 2147483647) << "the prefix is case-sensitive";

    PatternLibrary library;
    const QString id = library.create({}, {}, 16, 0.5, {}, 0);
    EXPECT_EQ(id, QStringLiteral("library_pattern_1"));
    EXPECT_EQ(library.find(id)->name, QStringLiteral("Pattern 1"));
    EXPECT_EQ(library.create({}, {}, 16, 0.5, {}, 0), QStringLiteral("library_pattern_2"));
}

TEST(PatternLibrary, NewPatternStepsFollowTheMetre)
{
    struct Case {
        int n, d, steps;
    };
    // A bar is n * 16 / d steps, so 6/8 gives 12 and 7/8 gives 14. By that rule 2/4 would have 8
    // steps and 1/16 a single one, but bars this short come out as 16.
    for (const Case c : {Case{4, 4, 16}, Case{2, 4, 16}, Case{3, 4, 12}, Case{6, 8, 12}, Case{7, 8, 14},
                         Case{5, 4, 20}, Case{1, 16, 16}})
        EXPECT_EQ(newPatternSteps(c.n, c.d), c.steps) << c.n << "/" << c.d;

    PatternLibrary library;
    const QString id = library.create({}, {}, newPatternSteps(6, 8), 0.5, {}, 0);
    // Four steps make a beat and the 0.5 is seconds per beat, so 12 steps are 3 beats and 1.5
    // seconds. A new pattern's length is not settled yet, and clipStepCount checks that before it
    // uses an entry's steps.
    EXPECT_EQ(library.find(id)->steps, 12);
    EXPECT_DOUBLE_EQ(library.find(id)->beats, 3.0);
    EXPECT_DOUBLE_EQ(library.find(id)->durationSeconds, 1.5);
    EXPECT_FALSE(library.find(id)->lengthSettled);
}

TEST(PatternLibrary, CreationTakesTheInstrumentOrTheSample)
{
    PatternLibrary library;
    // With both an instrument and a sample on offer, the instrument wins and the sample path stays
    // empty. Plugin id 0 means no instrument, so the second call keeps its sample.
    const QString withPlugin = library.create({}, {}, 16, 0.5, QStringLiteral("/s/kick.wav"), 42);
    EXPECT_EQ(library.find(withPlugin)->pluginId, 42);
    EXPECT_TRUE(library.find(withPlugin)->samplePath.isEmpty());
    const QString withSample = library.create(Qt::red, {}, 16, 0.5, QStringLiteral("/s/kick.wav"), 0);
    EXPECT_EQ(library.find(withSample)->samplePath, QStringLiteral("/s/kick.wav"));
    EXPECT_EQ(library.find(withSample)->color, QColor(Qt::red));
}

TEST(PatternLibrary, CopyNames)
{
    struct Case {
        const char* source;
        QStringList others;
        const char* copy;
    };
    // A copy suffix and a trailing number come off, and the copy gets one more than the highest
    // number in use with that base. "Bass copy 3" has the base Bass, and Bass 4 exists, so it
    // becomes Bass 5 although Bass 2 is free. A name that is just a number or just "copy" is its
    // own base, and a blank one counts as Pattern.
    const Case cases[] = {
        {"Bass copy 3", {"Bass", "Bass 4", "Bass copy 3"}, "Bass 5"},
        {"Drums", {"Drums"}, "Drums 2"},
        {"  ", {"Pattern 7"}, "Pattern 8"},
        {"Lead copy", {"Lead copy"}, "Lead 2"},
        {"copy", {"copy"}, "copy 2"},
        {"12", {"12"}, "12 2"},
    };
    for (const Case& c : cases) {
        PatternTable entries;
        int n = 0;
        for (const QString& name : c.others) {
            const QString id = QStringLiteral("p%1").arg(++n);
            entries[id] = named(id, name);
        }
        entries[QStringLiteral("new")] = named(QStringLiteral("new"), QString::fromLatin1(c.source));
        EXPECT_EQ(uniqueCopyName(QString::fromLatin1(c.source), QStringLiteral("new"), entries),
                  QString::fromLatin1(c.copy))
            << c.source;
    }
}

TEST(PatternLibrary, OrderCreationAfterAnIdAndMoves)
{
    PatternLibrary library;
    const QString a = library.create({}, {}, 16, 0.5, {}, 0);
    const QString b = library.create({}, {}, 16, 0.5, {}, 0);
    const QString c = library.create({}, a, 16, 0.5, {}, 0);
    EXPECT_EQ(library.orderedIds(), (QStringList{a, c, b})) << "placed right after the id";
    const QString d = library.create({}, b, 16, 0.5, {}, 0);
    const QString e = library.create({}, QStringLiteral("unknown"), 16, 0.5, {}, 0);
    EXPECT_EQ(library.orderedIds(), (QStringList{a, c, b, d, e})) << "after the last or an unknown id: appended";

    // The index is a slot counted before the id is taken out. c sits at 1, so slots 1 and 2 both
    // leave it in place, and the empty result says that there is nothing to move.
    EXPECT_FALSE(library.movedOrder(c, 1)) << "its own index";
    EXPECT_FALSE(library.movedOrder(c, 2)) << "the index after it";
    EXPECT_FALSE(library.movedOrder(QStringLiteral("gone"), 0));
    // Slots past either end are clamped. movedOrder returns a new list and leaves the library's
    // own alone, so the second call still finds a in front.
    EXPECT_EQ(*library.movedOrder(a, 5), (QStringList{c, b, d, e, a}));
    EXPECT_EQ(*library.movedOrder(e, -3), (QStringList{e, a, c, b, d}));
}

TEST(PatternLibrary, OrderListsExistingIdsOnceThenTheMissingInNaturalOrder)
{
    PatternLibrary library;
    for (const char* id : {"p10", "p9", "p010x", "p2", "q"})
        library.entries[QString::fromLatin1(id)] = named(QString::fromLatin1(id), {});
    library.order = {QStringLiteral("q"), QStringLiteral("gone"), QStringLiteral("q"), QStringLiteral("p10")};
    // The stored order comes first, without its unknown id and its repeat. The ids it lacks follow
    // with runs of digits compared as numbers, 2, 9 and 10, so p010x is last, where plain text
    // order would put it first.
    EXPECT_EQ(library.orderedIds(), (QStringList{"q", "p10", "p2", "p9", "p010x"}));
    EXPECT_TRUE(library.order.endsWith(QStringLiteral("p010x"))) << "the missing ids join the stored order";
    EXPECT_TRUE(naturalLess(QStringLiteral("a2"), QStringLiteral("a10")));
    EXPECT_FALSE(naturalLess(QStringLiteral("a010"), QStringLiteral("a9")));
}

TEST(PatternLibrary, CountersAfterALoadAndAClear)
{
    PatternLibrary library;
    library.clipCounter = 3;
    for (const char* id : {"library_pattern_7", "pattern_12", "library_pattern_x"})
        library.entries[QString::fromLatin1(id)] = named(QString::fromLatin1(id), {});
    // Each counter ends one past the highest id of its own kind, 7 giving 8 and 12 giving 13.
    // Without this a pattern made after a load could get an id that is already in the table. An id
    // without a number changes neither counter.
    library.raiseCountersPastIds();
    EXPECT_EQ(library.libraryCounter, 8);
    EXPECT_EQ(library.clipCounter, 13);
    // Taking an id also advances the counter, which is why it reads 14 after the clear.
    EXPECT_EQ(library.nextClipPatternId(), QStringLiteral("pattern_13"));
    library.clear();
    EXPECT_EQ(library.libraryCounter, 1);
    EXPECT_EQ(library.clipCounter, 14) << "never reset";
}

TEST(PatternLibrary, DeleteTexts)
{
    EXPECT_EQ(deletePatternQuestion(QStringLiteral("Bass"), 0),
              QStringLiteral("Delete the pattern \"Bass\"?\n\nUndo restores the clips, but not the pattern itself."));
    EXPECT_EQ(deletePatternQuestion(QStringLiteral("Bass"), 1),
              QStringLiteral("Delete the pattern \"Bass\"?\n\n1 placement on the arrangement will be removed with "
                             "it.\n\nUndo restores the clips, but not the pattern itself."));
    EXPECT_EQ(deletePatternQuestion(QStringLiteral("Bass"), 3).count(QStringLiteral("3 placements")), 1);
    EXPECT_EQ(deletedPatternMessage(QStringLiteral("Bass"), 0), QStringLiteral("Deleted pattern \"Bass\""));
    EXPECT_EQ(deletedPatternMessage(QStringLiteral("Bass"), 1),
              QStringLiteral("Deleted pattern \"Bass\" and 1 placement"));
    EXPECT_EQ(deletedPatternMessage(QStringLiteral("Bass"), 2),
              QStringLiteral("Deleted pattern \"Bass\" and 2 placements"));
    EXPECT_EQ(uniqueAssetName(QStringLiteral("Kick"), {QStringLiteral("Kick"), QStringLiteral("Kick (1)")}),
              QStringLiteral("Kick (2)"));
    EXPECT_EQ(uniqueAssetName(QStringLiteral("Snare"), {QStringLiteral("Kick")}), QStringLiteral("Snare"));
}

TEST(PatternPlay, VelocityCurve)
{
    struct Case {
        double level;
        double gain;
    };
    // Each expected gain is a raw value over one fixed divisor. Below 10 the curve runs straight
    // to 0, so 5 gives half of 10. Past 128 it keeps its slope in decibels: the 28 levels from 100
    // to 128 multiply the raw value by 1.9877 / 0.9683, and the 28 up to 156 do so again.
    const Case cases[] = {{0, 0.0},
                          {-3, 0.0},
                          {5, 0.0131 / 2.48506},
                          {10, 0.0262 / 2.48506},
                          {32, 0.1117 / 2.48506},
                          {100, 0.9683 / 2.48506},
                          {128, 1.9877 / 2.48506},
                          {156, 1.9877 * 1.9877 / 0.9683 / 2.48506}};
    for (const Case& c : cases)
        EXPECT_NEAR(velocityGain(c.level), c.gain, 1e-6) << c.level;
    // Between breakpoints the curve is straight in decibels: the middle of 32..64 is their geometric mean.
    EXPECT_NEAR(velocityGain(48), std::sqrt(0.1117 * 0.3524) / 2.48506, 1e-6);
    EXPECT_LT(velocityGain(136), 1.0f);
    EXPECT_GT(velocityGain(137), 1.0f);
}

TEST(PatternPlay, LaneMutesAndSolos)
{
    auto note = [](int pitch, int plugin = 0) {
        Note n;
        n.note = pitch;
        n.pluginId = plugin;
        return n;
    };
    // A note with plugin 0 belongs to the clip's instrument, here 5, just like one that names it.
    // The lane lists apply to that instrument alone, so a solo silences its other lanes but no
    // other instrument's.
    const QList<std::int32_t> none, solos{36, 38}, mutes{36};
    EXPECT_FALSE(noteLaneSilenced(none, none, note(42), 5));
    EXPECT_TRUE(noteLaneSilenced(none, solos, note(42), 5));
    EXPECT_FALSE(noteLaneSilenced(none, solos, note(36), 5));
    EXPECT_TRUE(noteLaneSilenced(mutes, solos, note(36), 5)) << "muted and soloed";
    EXPECT_FALSE(noteLaneSilenced(mutes, solos, note(42, 7), 5)) << "another instrument's lane";
    EXPECT_TRUE(noteLaneSilenced(none, solos, note(42, 5), 5));
}

TEST(PatternPlay, NotesAsPlayedAreTheClipsOwnWithoutAnEffect)
{
    ClipData clip;
    clip.patternId = QStringLiteral("p");
    clip.pluginId = 5;
    for (int pitch : {36, 38, 42}) {
        Note n;
        n.note = pitch;
        n.mute = pitch == 38;
        clip.midiNotes.append(n);
    }
    clip.soloedNoteLanes = {36, 38};
    QList<Note> out;
    NotePlayContext none;
    // Addresses are compared, not contents. The function returns a reference to the clip's own
    // list or to out, so both must outlive the use of the result.
    EXPECT_EQ(&notesByInstrument(&clip, none, out), &clip.midiNotes) << "no chain: no copy, muted notes kept";
    EXPECT_TRUE(notesByInstrument(nullptr, none, out).isEmpty());

    // The context keeps a pointer to this map, so the map has to stay alive for the calls. Note 38
    // is muted and 42 is outside the solos, which leaves 36.
    std::map<std::int32_t, midifx::Chain> byInstrument{{5, {midifx::makeEffect(1)}}};
    NotePlayContext active;
    active.instrumentChains = &byInstrument;
    active.effectiveInstrument = [](std::int32_t) { return 5; };
    const QList<Note>& played = notesByInstrument(&clip, active, out);
    ASSERT_EQ(&played, &out);
    ASSERT_EQ(played.size(), 1) << "muted and solo-silenced notes are dropped before the chain";
    EXPECT_EQ(played[0].note, 36);

    // A second map is used because byInstrument is needed again further down with its effect still
    // on.
    std::map<std::int32_t, midifx::Chain> switchedOff{{5, {midifx::makeEffect(1)}}};
    switchedOff[5][0].on = false;
    active.instrumentChains = &switchedOff;
    EXPECT_EQ(&notesByInstrument(&clip, active, out), &clip.midiNotes) << "a chain with nothing on applies nothing";

    active.instrumentChains = &byInstrument;
    // Replaces the effects with known results: the first event goes up an octave, and the added
    // one names source 99 although just one note went in. An event needs its source to become a
    // note again.
    active.runChain = [](const midifx::Chain&, const std::vector<MidiFxEvent>& in) {
        std::vector<MidiFxEvent> o = in;
        o[0].pitch += 12;
        o.push_back({0.0, 1.0, 90, 100, false, 99});
        return o;
    };
    // This refills out, so played, which refers to the same list, changes with it.
    const QList<Note>& shifted = notesByInstrument(&clip, active, out);
    ASSERT_EQ(shifted.size(), 1) << "an event without a valid source is dropped";
    EXPECT_EQ(shifted[0].note, 48);
}

TEST(PatternPlay, StepCountAndEventTargets)
{
    ClipData clip;
    clip.patternSteps = 0;
    EXPECT_EQ(clipStepCount(&clip, nullptr), 1);
    EXPECT_EQ(clipStepCount(nullptr, nullptr), 1);
    clip.patternSteps = 32;
    clip.patternLengthLocked = true;
    PatternLibraryEntry entry;
    entry.steps = 64;
    EXPECT_EQ(clipStepCount(&clip, &entry), 32) << "an unknown library length does not count";
    entry.lengthSettled = true;
    // A settled library length wins even over the clip's own locked 32.
    EXPECT_EQ(clipStepCount(&clip, &entry), 64);

    QList<MidiCcPoint> first, second;
    for (int target = 100; target < 110; ++target)
        first.append({-2, 0.0, 1, target});
    first.append({7, 0.0, 1, 200});
    second.append({-2, 0.0, 1, 100});
    second.append({-2, 0.0, 1, 300});
    QSet<std::int32_t> fx{300, 200};
    for (int target = 100; target < 110; ++target)
        fx.insert(target);
    // A target goes to the first instrument that names it. Instrument 0 gets no row and claims
    // nothing: 300 still reaches instrument 6, which has the same points. Of the targets 100 to
    // 109 the first eight fit, so the last slot holds 107.
    const auto rows = eventTargetTable({{5, &first}, {0, &second}, {6, &second}}, fx);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].instrument, 5);
    EXPECT_EQ(rows[0].count, 8) << "a ninth target is dropped";
    EXPECT_EQ(rows[0].targets[7], 107);
    EXPECT_EQ(rows[1].instrument, 6);
    EXPECT_EQ(rows[1].count, 1) << "100 was claimed by the first instrument";
    EXPECT_EQ(rows[1].targets[0], 300);
    EXPECT_TRUE(eventTargetTable({{5, &first}}, {}).empty());
}

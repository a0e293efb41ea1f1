// The events the periodic update finds by comparison, on the dispatcher alone.

#include "ui/mainwindow/extensions/ExtensionHooks.h"

#include "model/TempoMap.h"
#include "ui/shared/ScriptBridge.h"

#include <gtest/gtest.h>

namespace {

// The mask has one bit for each event kind, so a kind must lie between 0 and 31 for the shift to
// be valid.
constexpr std::uint32_t bit(int kind)
{
    return 1u << unsigned(kind);
}

struct Sent {
    int kind;
    QVariantMap payload;
};

// Stands in for the periodic update. The facts point at the fixture's own tables, so an edit to
// patterns, markers or tempo is seen by the next run without setting the pointers again. The state
// is kept between runs, and that is what the dispatcher compares against.
class ExtensionHooks : public ::testing::Test
{
protected:
    ExtensionHooks()
    {
        // p1 gets one default note; naming p2 through the index operator is enough to create it
        // empty.
        patterns[QStringLiteral("p1")].notes = { morvellan::Note {} };
        patterns[QStringLiteral("p2")];
        facts.tempoMap = &tempo;
        facts.patterns = &patterns;
        facts.markers = &markers;
        facts.baseTempo = 120.0;
    }

    // Does one update with the given listeners and returns the kinds in the order they were sent.
    QList<int> run(std::uint32_t mask)
    {
        // Emptied first, so sent holds the payloads of the latest run only and its indexes match
        // the returned list.
        sent.clear();
        scripthooks::dispatch(state, facts, mask, [this](int kind, const QVariantMap& p) { sent.append({ kind, p }); });
        QList<int> kinds;
        for (const Sent& s : sent)
            kinds.append(s.kind);
        return kinds;
    }

    TempoMap tempo { 120.0 };
    morvellan::PatternTable patterns;
    TimelineMarkers markers;
    scripthooks::Facts facts;
    scripthooks::State state;
    QList<Sent> sent;
};

} // namespace

TEST_F(ExtensionHooks, PlayThenStopSendsOneStartAndOneStop)
{
    const std::uint32_t mask = bit(Scripts::TransportStarted) | bit(Scripts::TransportStopped);
    facts.playing = true;
    facts.position = 1.5;
    facts.tempo = 128.0;
    EXPECT_EQ(run(mask), QList<int> { Scripts::TransportStarted });
    EXPECT_EQ(sent[0].payload, (QVariantMap { { QStringLiteral("mode"), QStringLiteral("song") },
                                               { QStringLiteral("seconds"), 1.5 },
                                               { QStringLiteral("tempo"), 128.0 } }));
    EXPECT_TRUE(run(mask).isEmpty()); // still playing
    facts.playing = false;
    EXPECT_EQ(run(mask), QList<int> { Scripts::TransportStopped });
    EXPECT_TRUE(run(mask).isEmpty());

    // The playing state is followed while nobody listens.
    facts.playing = true;
    // A mask of 0 sends nothing but still records that playback began; otherwise the stop below
    // would have no start to follow.
    EXPECT_TRUE(run(0).isEmpty());
    facts.playing = false;
    EXPECT_EQ(run(bit(Scripts::TransportStopped)), QList<int> { Scripts::TransportStopped });
}

TEST_F(ExtensionHooks, PlayheadOnlyWhenItMovesAndSomeoneListens)
{
    facts.position = 2.0;
    EXPECT_TRUE(run(0).isEmpty());
    // The position has not changed since the run with mask 0, yet the move is reported now, so a
    // move that nobody heard is not used up.
    EXPECT_EQ(run(bit(Scripts::PlayheadMoved)), QList<int> { Scripts::PlayheadMoved });
    // Two seconds at 120 bpm are 4 beats.
    EXPECT_DOUBLE_EQ(sent[0].payload.value(QStringLiteral("beats")).toDouble(), 4.0);
    // A difference this small counts as standing still, which keeps rounding noise from sending
    // events.
    facts.position = 2.0 + 1e-14;
    EXPECT_TRUE(run(bit(Scripts::PlayheadMoved)).isEmpty());
    // Outside song mode the beats follow facts.tempo: 3 seconds at 60 bpm are 3 beats, where the
    // tempo map's 120 would give 6.
    facts.songMode = false;
    facts.tempo = 60.0;
    facts.position = 3.0;
    EXPECT_EQ(run(bit(Scripts::PlayheadMoved)), QList<int> { Scripts::PlayheadMoved });
    EXPECT_DOUBLE_EQ(sent[0].payload.value(QStringLiteral("beats")).toDouble(), 3.0);
    EXPECT_EQ(sent[0].payload.value(QStringLiteral("mode")).toString(), QStringLiteral("pattern"));
}

TEST_F(ExtensionHooks, NothingIsComparedWithoutListeners)
{
    // Edits while nobody listens are forgotten; subscribing later starts from there.
    state.changedPatterns.insert(QStringLiteral("p1"));
    patterns[QStringLiteral("p1")].notes.clear();
    // A transport listener alone does not start the comparison: the noted edit is dropped and no
    // pattern is hashed.
    EXPECT_TRUE(run(bit(Scripts::TransportStarted)).isEmpty());
    EXPECT_TRUE(state.changedPatterns.isEmpty());
    EXPECT_TRUE(state.hashes.isEmpty());
    // Bits 12 to 17, the six kinds that are found by comparing with the stored state.
    const std::uint32_t all = 0x3F000u;
    EXPECT_TRUE(run(all).isEmpty()); // the baseline
    EXPECT_TRUE(state.baseline);
    EXPECT_TRUE(run(all).isEmpty());

    // A load in progress or no timeline drops the baseline.
    facts.loading = true;
    state.changedPatterns.insert(QStringLiteral("p1"));
    EXPECT_TRUE(run(all).isEmpty());
    EXPECT_FALSE(state.baseline);
    EXPECT_TRUE(state.changedPatterns.isEmpty());
}

TEST_F(ExtensionHooks, ComparedEventsInOrder)
{
    const std::uint32_t all = 0x3F000u;
    // The first run only records the baseline. Without it the edits below would become the
    // baseline themselves and send nothing.
    run(all);
    // p2 is named first on purpose, as the events must still come out as p1 and then p2.
    state.changedPatterns = { QStringLiteral("p2"), QStringLiteral("p1") };
    patterns[QStringLiteral("p1")].notes[0].velocity = 30;
    patterns[QStringLiteral("p2")].beats = 8.0;
    facts.activePattern = QStringLiteral("p2");
    facts.keyRoot = 9;
    facts.keyScale = 1;
    TimelineMarker m;
    m.id = 1;
    m.beats = 8.0;
    m.tempo = 90.0;
    m.sigNum = 3;
    m.sigDen = 4;
    // This single marker carries a tempo and a meter, so it accounts for three of the expected
    // events: tempo, meter and markers.
    markers = { m };
    state.force = true;
    EXPECT_EQ(run(all), (QList<int> { Scripts::NotesChanged, Scripts::NotesChanged, Scripts::ActivePatternChanged,
                                      Scripts::KeyChanged, Scripts::TempoChanged, Scripts::MeterChanged,
                                      Scripts::MarkersChanged }));
    EXPECT_EQ(sent[0].payload.value(QStringLiteral("patternId")).toString(), QStringLiteral("p1"));
    EXPECT_EQ(sent[1].payload.value(QStringLiteral("patternId")).toString(), QStringLiteral("p2"));
    EXPECT_EQ(sent[3].payload, (QVariantMap { { QStringLiteral("root"), 9 }, { QStringLiteral("scale"), QStringLiteral("Major") } }));
    // The marker's 90 bpm begins at beat 8, while the payload gives the base tempo of 120.
    EXPECT_DOUBLE_EQ(sent[4].payload.value(QStringLiteral("bpm")).toDouble(), 120.0);
    // The run stored what it sent, so the same facts give no second event. It also cleared the
    // force flag, which the rename below relies on.
    EXPECT_TRUE(run(all).isEmpty());

    // A marker rename without the force flag waits; with it only markersChanged goes.
    markers[0].name = QStringLiteral("Verse");
    EXPECT_TRUE(run(all).isEmpty());
    state.force = true;
    EXPECT_EQ(run(all), QList<int> { Scripts::MarkersChanged });

    // Clearing the key sends an empty map; a masked kind is stored but not sent.
    facts.keyScale = 0;
    facts.activePattern.clear();
    // Only the key has a listener here, so the cleared active pattern is not sent, yet the state
    // takes it over.
    EXPECT_EQ(run(bit(Scripts::KeyChanged)), QList<int> { Scripts::KeyChanged });
    EXPECT_TRUE(sent[0].payload.isEmpty());
    EXPECT_TRUE(state.activePattern.isEmpty());
}

TEST_F(ExtensionHooks, AnEditUndoneBeforeTheUpdateSendsNothing)
{
    const std::uint32_t mask = bit(Scripts::NotesChanged);
    // Records the baseline that the edits are compared with.
    run(mask);
    patterns[QStringLiteral("p1")].notes[0].note = 72;
    patterns[QStringLiteral("p1")].notes[0].note = 60;
    // Being listed as changed only makes a pattern worth comparing. Its content is back to what it
    // was at the baseline, with the note at 60, so no event follows.
    state.changedPatterns.insert(QStringLiteral("p1"));
    EXPECT_TRUE(run(mask).isEmpty());
    patterns.erase(QStringLiteral("p2")); // a deleted pattern reports once
    state.changedPatterns.insert(QStringLiteral("p2"));
    EXPECT_EQ(run(mask), QList<int> { Scripts::NotesChanged });
    // The first report also forgot the pattern, so naming it again finds no difference between
    // absent and absent.
    state.changedPatterns.insert(QStringLiteral("p2"));
    EXPECT_TRUE(run(mask).isEmpty());
}

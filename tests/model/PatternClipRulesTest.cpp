// The window-free rules of pattern clips.
#include "model/PatternClipRules.h"

#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace morvellan;

namespace {

// The unique_ptrs own the clips, while list holds the raw pointers that findGapForClip takes. The
// clips live on the heap, so those pointers stay valid as owned grows, but not once the ClipList
// is gone.
struct ClipList {
    std::vector<std::unique_ptr<ClipData>> owned;
    QList<ClipData*> list;
    void add(int track, double start, double length)
    {
        auto c = std::make_unique<ClipData>();
        c->trackIndex = track;
        c->timelinePositionSeconds = start;
        c->clipLengthSeconds = length;
        list.append(c.get());
        owned.push_back(std::move(c));
    }
};

Note note(int key, double start, int velocity = 100, int ratchet = 1, int plugin = 0)
{
    Note n;
    n.note = key;
    n.startStep = start;
    n.velocity = velocity;
    n.ratchet = ratchet;
    n.pluginId = plugin;
    return n;
}

} // namespace

TEST(PatternClipRules, GapKeepsAirOnBothSides)
{
    ClipList clips;
    clips.add(2, 0.0, 4.0);
    clips.add(2, 7.0, 1.0);
    clips.add(5, 0.0, 100.0);
    // The air is 1.25 seconds. A move puts the clip at a neighbour's end plus the air, and the
    // search goes on from there. At 5.25 a length of 0.4 plus air ends at 6.9, short of the clip
    // at 7.
    const struct {
        int track;
        double start, length, expected;
    } cases[] = {
        { 2, 1.0, 2.0, 9.25 },   // past 0-4, then past 7-8 (5.25 + 2 + air reaches 7)
        { 2, 1.0, 0.4, 5.25 },   // fits between
        { 3, 1.0, 2.0, 1.0 },    // another track
        { 3, -4.0, 2.0, 0.0 },   // never below 0
        { 2, 10.0, 2.0, 10.0 },  // clear of 8 + 1.25
        { 2, 9.0, 2.0, 9.25 },   // within the air after 7-8
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(findGapForClip(clips.list, c.track, c.start, c.length), c.expected)
            << c.track << " " << c.start << " " << c.length;

    // Clips packed closer than the air: 300 one-second clips every 2 s; the search stops after 256 moves.
    ClipList packed;
    for (int i = 0; i < 300; ++i)
        packed.add(0, i * 2.0, 1.0);
    // The one-second gaps are narrower than the air, so each move lands on the next clip: 2.25,
    // 4.25 and so on. The 256th move passes clip 255 and stops at 512.25, where a search without
    // the limit would go on to 600.25. In so dense a track the result can still overlap a clip.
    EXPECT_DOUBLE_EQ(findGapForClip(packed.list, 0, 0.0, 1.0), 255 * 2.0 + 1.0 + 1.25);
}

TEST(PatternClipRules, DrumStepsFromNotes)
{
    const QList<Note> notes {
        note(36, 2.9999995, 64),          // counts for step 3
        note(36, 3.5, 10),                // later in step 3: loses
        note(36, 5.0, 0, 9),              // velocity 0 -> 1/127, ratchet 9 -> 4
        note(36, 6.0, 100, 1, 7),         // another instrument
        note(38, 1.0),                    // another key
        note(36, 16.0),                   // past the steps
        note(36, 0.2, 127, 0, 3),         // ratchet 0 -> 1; the clip's own instrument
    };
    // A start is allowed a tiny error before it is cut down to a step, so one just below 3 lands
    // in step 3. Within a step the earliest note wins: 2.9999995 beats 3.5, which makes the
    // velocity 64 / 127.
    const QList<DrumStep> steps = drumStepsFromNotes(notes, 36, 3, 16);
    ASSERT_EQ(steps.size(), 16);
    EXPECT_TRUE(steps[3].on);
    EXPECT_FLOAT_EQ(steps[3].velocity, 64.0f / 127.0f);
    EXPECT_TRUE(steps[5].on);
    EXPECT_FLOAT_EQ(steps[5].velocity, 1.0f / 127.0f);
    EXPECT_EQ(steps[5].ratchet, 4);
    EXPECT_FALSE(steps[6].on);
    EXPECT_FALSE(steps[1].on);
    EXPECT_TRUE(steps[0].on);
    EXPECT_EQ(steps[0].ratchet, 1);
    EXPECT_EQ(steps.count(DrumStep {}), 13);

    // An equal start keeps the first note.
    const QList<DrumStep> tie = drumStepsFromNotes({ note(40, 2.0, 20), note(40, 2.0, 90) }, 40, 0, 4);
    EXPECT_FLOAT_EQ(tie[2].velocity, 20.0f / 127.0f);
}

TEST(PatternClipRules, DrumLaneCellsWriteNotesBack)
{
    QList<Note> notes { note(36, 0.0, 100), note(36, 0.5, 50), note(38, 2.0), note(36, 2.0, 100, 1, 9) };
    QList<LaneStep> cells(4);
    cells[0] = { true, 100.0f / 127.0f, 1, 1.0f };  // unchanged
    cells[1] = { true, 1.0f, 9, 2.0f };             // new note: clamped ratchet and chance
    // Step 0 already matches its cell, so both of its notes stay, and cell 1 finds no note and
    // appends one. Cells 2 and 3 are off but remove nothing, since the note of this key at step 2
    // belongs to instrument 9. That makes 4 + 1 notes.
    EXPECT_TRUE(applyDrumLaneSteps(notes, 36, cells, 0));
    ASSERT_EQ(notes.size(), 5);
    EXPECT_EQ(notes[4].note, 36);
    EXPECT_DOUBLE_EQ(notes[4].startStep, 1.0);
    EXPECT_EQ(notes[4].velocity, 127);
    EXPECT_EQ(notes[4].ratchet, 4);
    EXPECT_FLOAT_EQ(notes[4].probability, 1.0f);
    // The cell still asks for ratchet 9 and chance 2, so it has to be compared after clamping to 4
    // and 1. Comparing the raw values would report a change on every call.
    EXPECT_FALSE(applyDrumLaneSteps(notes, 36, cells, 0)) << "the same cells change nothing";

    cells[0].on = false;  // both notes of step 0 go, other keys and instruments stay
    EXPECT_TRUE(applyDrumLaneSteps(notes, 36, cells, 0));
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes[0].note, 38);
    EXPECT_EQ(notes[1].pluginId, 9);
    EXPECT_DOUBLE_EQ(notes[2].startStep, 1.0);

    // Drum steps read back what the cells wrote.
    const QList<DrumStep> steps = drumStepsFromNotes(notes, 36, 0, 4);
    EXPECT_FALSE(steps[0].on);
    EXPECT_TRUE(steps[1].on);
    EXPECT_EQ(steps[1].ratchet, 4);
}

TEST(PatternClipRules, FittedStepsFollowContentInWholeBars)
{
    const auto withNoteEnd = [](double start, double length) {
        ClipData c;
        Note n;
        n.startStep = start;
        n.lengthSteps = length;
        c.midiNotes = { n };
        return c;
    };
    // The end of the content is rounded up to whole bars of numerator * 16 / denominator steps. In
    // 7/8 a bar is 14, so content to step 31 needs three bars, 42. Content that ends right on a
    // bar line, 15 + 1 = 16, adds no bar, and the result stops at 4096.
    const struct {
        ClipData clip;
        int numerator, denominator, expected;
    } cases[] = {
        { ClipData {}, 4, 4, 16 },
        { withNoteEnd(16.0, 1.0), 4, 4, 32 },        // content to step 17
        { withNoteEnd(15.0, 1.0), 4, 4, 16 },
        { withNoteEnd(16.0, 0.0), 4, 4, 32 },        // a zero length still takes 1/256
        { withNoteEnd(9000.0, 1.0), 4, 4, 4096 },
        { withNoteEnd(13.0, 1.0), 3, 4, 24 },        // at least a new pattern's 24 in 3/4 (bars of 12)
        { withNoteEnd(30.0, 1.0), 7, 8, 42 },        // bars of 14
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedStepCount(c.clip, c.numerator, c.denominator), c.expected)
            << c.numerator << "/" << c.denominator;

    ClipData lanes;
    lanes.stepLanes = { PatternStepLane {} };
    lanes.stepLanes[0].steps = QList<LaneStep>(40);
    lanes.stepLanes[0].steps[20].on = true;
    // Only steps that are on count as content. The last of them, 20, ends at 21 and needs 32
    // steps, though the lane holds 40.
    EXPECT_EQ(fittedStepCount(lanes, 4, 4), 32);
    MidiCcPoint p;
    p.step = 40.0;
    lanes.midiEvents = { p };
    // The controller point at 40 lies past those 32 steps and brings in a third bar.
    EXPECT_EQ(fittedStepCount(lanes, 4, 4), 48);
}

TEST(PatternClipRules, LockedGrowthShrinksBackAndIsForgotten)
{
    ClipData c;
    c.patternLengthLocked = true;
    c.patternSteps = 32;
    c.patternBeats = 8.0;
    c.patternGrownFromSteps = 16;
    c.patternGrownToSteps = 32;
    Note n;
    n.startStep = 9.0;  // content cut back to step 10
    c.midiNotes = { n };
    // The length still equals patternGrownToSteps, the sign that it was not changed since the
    // growth, so even a locked pattern goes back to 16. Beats follow at four steps each, and the
    // growth fields go to 0 so that the same growth is not undone twice.
    EXPECT_EQ(fitStepsToContent(c, 4, 4), 16);
    EXPECT_EQ(c.patternSteps, 16);
    EXPECT_DOUBLE_EQ(c.patternBeats, 4.0);
    EXPECT_EQ(c.patternGrownFromSteps, 0);
    EXPECT_EQ(c.patternGrownToSteps, 0);

    // Changed by hand since the growth: the length stays, the memory goes.
    c.patternSteps = 24;
    c.patternGrownFromSteps = 16;
    c.patternGrownToSteps = 32;
    EXPECT_EQ(fitStepsToContent(c, 4, 4), 24);
    EXPECT_EQ(c.patternGrownFromSteps, 0);

    // Locked, never grown: stays even past its content; unlocked: fitted.
    c.midiNotes[0].startStep = 40.0;
    EXPECT_EQ(fitStepsToContent(c, 4, 4), 24);
    c.patternLengthLocked = false;
    EXPECT_EQ(fitStepsToContent(c, 4, 4), 48);
    EXPECT_DOUBLE_EQ(c.patternBeats, 12.0);
}

TEST(PatternClipRules, ScriptNumbersAndNotes)
{
    // value_or gives a failed conversion a wrong number to compare, where reading an empty
    // optional would be undefined. A whole number may be off by a rounding error but must fit an
    // int, and 3e9 is past 2147483647.
    EXPECT_EQ(scriptargs::wholeNumber(3.0).value_or(-1), 3);
    EXPECT_EQ(scriptargs::wholeNumber(3.0000000001).value_or(-1), 3);
    EXPECT_FALSE(scriptargs::wholeNumber(1.5));
    EXPECT_FALSE(scriptargs::wholeNumber(3e9));
    EXPECT_FALSE(scriptargs::wholeNumber(QStringLiteral("2")));
    EXPECT_FALSE(scriptargs::wholeNumber(QVariant()));
    EXPECT_FALSE(scriptargs::number(std::nan("")));
    EXPECT_FALSE(scriptargs::text(QStringLiteral("   ")));
    EXPECT_EQ(*scriptargs::text(QStringLiteral(" a ")), QStringLiteral(" a "));

    QVariantList many;
    for (int i = 0; i < scriptargs::kMaxScriptNotes + 1; ++i)
        many.append(QVariantMap { { "note", 1 } });
    // One note over the limit refuses the whole list, which is not cut short.
    EXPECT_FALSE(scriptargs::notes(many));
    many.removeLast();
    ASSERT_TRUE(scriptargs::notes(many));
    EXPECT_EQ(scriptargs::notes(many)->size(), scriptargs::kMaxScriptNotes);
    EXPECT_TRUE(scriptargs::notes(QVariantList {})->isEmpty()) << "an empty list clears the notes";
}

TEST(PatternClipRules, LauncherHitsAndGroups)
{
    PatternStepLane lane;
    lane.steps = QList<LaneStep>(20);
    lane.steps[5] = { true, 1.0f, 3, 1.0f };
    lane.steps[0] = { true, 0.0f, 0, 1.0f };
    lane.steps[18] = { true, 0.5f, 1, 1.0f };   // beyond 16 steps: ignored
    lane.volume = 1.5f;
    // Starts are in beats at four steps each, so step 5 begins at 1.25 and its ratchet of 3 puts
    // the hits 1/12 apart. Step 0 is on with ratchet 0 and velocity 0, and still gives one hit at
    // velocity 1.
    const std::vector<launcher::Hit> hits = launcher::laneHits(lane, 12, 2, 16);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_DOUBLE_EQ(hits[0].start, 0.0);
    EXPECT_EQ(hits[0].velocity, 1);
    EXPECT_NEAR(hits[1].start, 1.25, 1e-9);
    EXPECT_NEAR(hits[2].start, 1.3333, 1e-4);
    EXPECT_NEAR(hits[3].start, 1.4167, 1e-4);
    EXPECT_EQ(hits[1].velocity, 127);
    EXPECT_FLOAT_EQ(hits[1].gain, 1.0f);
    EXPECT_EQ(hits[1].group, 0);
    EXPECT_EQ(hits[1].slot, 12);

    lane.flLevel = 0.5f;
    lane.pitchCents = 1200.0f;
    // 1200 cents is an octave, so the rate doubles. The lane now gets a group that depends on the
    // rate too, where the plain lane had 0.
    const std::vector<launcher::Hit> grouped = launcher::laneHits(lane, 12, 2, 16);
    EXPECT_FLOAT_EQ(grouped[1].rate, 2.0f);
    EXPECT_EQ(grouped[1].group, launcher::voiceGroup(12, 2, 2.0f));
    EXPECT_NE(grouped[1].group, 0);
    EXPECT_NE(launcher::voiceGroup(12, 2, 2.0f), launcher::voiceGroup(12, 3, 2.0f));

    const struct {
        double db;
        float gain;
    } gains[] = { { 0.0, 1.0f }, { -6.0, 0.501187f }, { 40.0, 63.0957f }, { 36.0, 63.0957f } };
    // Decibels convert as 10^(dB / 20) and stop at 36, so 40 gives no more than 36 does.
    for (const auto& g : gains)
        EXPECT_NEAR(launcher::audioGain(g.db), g.gain, 1e-3) << g.db;
}

TEST(PatternClipRules, ForkNames)
{
    PatternTable entries;
    entries["a"].name = QStringLiteral("Bass (bar 9)");
    entries["b"].name = QStringLiteral("Bass (bar 9) 2");
    const struct {
        const char* clip;
        int bar;
        const char* expected;
    } cases[] = {
        { "Bass (bar 3) 2", 9, "Bass (bar 9) 3" },
        { "Bass (bar 3) 2", 4, "Bass (bar 4)" },
        { "Lead copy 2", 1, "Lead (bar 1)" },
        { "Lead copy", 2, "Lead (bar 2)" },
        { "", 4, "Pattern (bar 4)" },
        { "Pad  (bar 12)", 7, "Pad (bar 7)" },
        { "copy", 1, "copy (bar 1)" },
    };
    // A trailing number, a bar part and a copy suffix come off before the new bar is added, so
    // forks of forks don't pile up suffixes. "Bass (bar 3) 2" becomes Bass, and for bar 9 both the
    // plain name and number 2 are taken, which leaves 3. A name that is nothing but "copy" is kept
    // whole.
    for (const auto& c : cases)
        EXPECT_EQ(forkName(QString::fromUtf8(c.clip), c.bar, entries, QStringLiteral("new")), QString::fromUtf8(c.expected))
            << c.clip;
    EXPECT_EQ(forkName(QStringLiteral("Bass"), 9, entries, QStringLiteral("a")), QStringLiteral("Bass (bar 9)"))
        << "the new entry's own name does not count";
}

// Linked pattern clips: one clip's content reaches the table entry and the
// other clips of its id; the entry's length follows locks and content.
#include "LibraryFixtures.h"

#include "ui/browser/library/LinkedPatternSync.h"

using morvellan::ClipData;
using morvellan::Note;

namespace {

// Beats and seconds are derived from the steps so that the three lengths agree: 16 steps give 4
// beats and 2 seconds. Tests that need a definition clip, which sits on no track, pass -1 as the
// track.
ClipData patternClip(const QString& id, int steps, bool locked = false, int track = 0)
{
    ClipData c;
    c.kind = QStringLiteral("pattern");
    c.patternId = id;
    c.name = QStringLiteral("Bass");
    c.trackIndex = track;
    c.patternSteps = steps;
    c.patternBeats = steps * 0.25;
    c.clipLengthSeconds = steps * 0.125;
    c.patternLengthLocked = locked;
    return c;
}

// Start and length are in steps, so the note ends at start + length. That end is what the length
// tests below steer by.
Note noteAt(double start, double length, int pitch = 60)
{
    Note n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = length;
    return n;
}

} // namespace

TEST(LinkedPatternSync, ThreeClipsShareTheEditedContent)
{
    ClipData a = patternClip("p1", 16), b = patternClip("p1", 16), c = patternClip("p1", 16), other = patternClip("p2", 16);
    ClipData audio;
    audio.patternId = "p1"; // an audio clip never takes pattern content
    ClipData definition = patternClip("p1", 16, false, -1);
    // The edited clip is in the list itself, as it would be in a project. `other` differs by id
    // and `audio` by kind, so the two emptiness checks below cover both conditions for taking
    // content.
    QList<ClipData*> clips { &a, &b, &c, &other, &audio };
    morvellan::PatternTable table;
    a.midiNotes = { noteAt(0, 2), noteAt(4, 2, 64) };
    a.pluginId = 7;
    a.samplePath = "/s/bass.wav";
    a.name = "Bass line";
    a.mutedNoteLanes = { 64 };
    // The table is still empty here, so the call has to create the entry as well as copy the
    // content. The definition clip goes in through its own list.
    const patternsync::Outcome out = patternsync::syncLinkedPattern(a, table, clips, { &definition });
    ASSERT_TRUE(out.synced);
    for (const ClipData* clip : { &b, &c, &definition }) {
        EXPECT_EQ(clip->midiNotes.size(), 2);
        EXPECT_EQ(clip->pluginId, 7);
        EXPECT_EQ(clip->samplePath, "/s/bass.wav");
        EXPECT_EQ(clip->name, "Bass line");
        EXPECT_EQ(clip->mutedNoteLanes, QList<int32_t> { 64 });
    }
    EXPECT_TRUE(other.midiNotes.isEmpty());
    EXPECT_TRUE(audio.midiNotes.isEmpty());
    ASSERT_EQ(table.count("p1"), 1u);
    EXPECT_EQ(table["p1"].notes.size(), 2u);
    EXPECT_EQ(table["p1"].name, "Bass line");
    EXPECT_TRUE(table["p1"].lengthSettled);
    // The later note ends at step 6, inside the first bar, so the length stays at 16 steps, which
    // is 4.00 beats at a quarter beat per step.
    EXPECT_EQ(out.logLine, "sync  id=p1  clip[steps=16 beats=4.00 locked=0]  -> lib[steps=16 beats=4.00 locked=0]");

    // The pattern log writes the line only when asked.
    static QStringList logged;
    // The handler below has to be a lambda without captures, since Qt takes a plain function
    // pointer; hence the static list. Being static it outlives one run of the test, so it is
    // emptied first.
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { logged << m; });
    diag::patternLog(out.logLine);
    qputenv("MORVELLAN_PATLOG", "1");
    diag::patternLog(out.logLine);
    qunsetenv("MORVELLAN_PATLOG");
    // Put back before the check, so that later messages reach the usual handler again.
    qInstallMessageHandler(previous);
    // Two calls but one line: the call made while the variable was unset wrote nothing.
    EXPECT_EQ(logged, QStringList { out.logLine });

    // A clip without pattern id changes nothing and logs nothing.
    ClipData bare = patternClip("", 16);
    bare.midiNotes = { noteAt(0, 1) };
    const patternsync::Outcome none = patternsync::syncLinkedPattern(bare, table, clips, {});
    EXPECT_FALSE(none.synced);
    EXPECT_TRUE(none.logLine.isEmpty());
    EXPECT_EQ(table.size(), 1u);
}

TEST(LinkedPatternSync, LengthFollowsLocksAndContent)
{
    // `noteEnd` is the step where the clip's single note ends, 0 for no note at all. `entrySized`
    // becomes the entry's `lengthSettled`, and `changed` is what the outcome should report.
    struct Case
    {
        const char* what;
        bool entrySized, entryLocked, clipLocked;
        int clipSteps;
        double noteEnd;
        int wantSteps;
        bool wantLocked, changed;
    };
    // Fitting rounds the content's end up to bars of 16 steps: 20 gives 32, 3 gives 16 and 40
    // gives 48. An end at 9000 is held at 4096.
    const QList<Case> cases {
        { "unlocked clip grows the entry to whole bars", true, false, false, 16, 20, 32, false, true },
        { "unlocked clip shrinks it, never below a bar", true, false, false, 64, 3, 16, false, true },
        { "locked clip, sized locked entry: the entry keeps its length", true, true, true, 16, 40, 32, true, false },
        { "locked clip, sized unlocked entry: fitted to the content", true, false, true, 16, 40, 48, false, true },
        { "locked clip, new entry: the clip's length, not fitted", false, false, true, 16, 40, 16, false, false },
        { "fitting stops at 4096 steps", true, false, false, 16, 9000, 4096, false, true },
        { "no length at all: one step before fitting", false, false, false, 0, 0, 16, false, true },
    };
    for (const Case& k : cases) {
        morvellan::PatternTable table;
        // With neither flag set the table stays empty, which makes the row a "new entry" case. The
        // other rows start from 32 steps.
        if (k.entrySized || k.entryLocked) {
            morvellan::PatternInfo& e = table["p"];
            e.steps = 32;
            e.beats = 8;
            e.lengthSettled = k.entrySized;
            e.lengthLocked = k.entryLocked;
        }
        ClipData edited = patternClip("p", k.clipSteps, k.clipLocked);
        if (k.clipSteps == 0)
            edited.patternBeats = 0;
        // One step long and placed to end exactly at `noteEnd`: for 20 it starts at step 19.
        if (k.noteEnd > 0)
            edited.midiNotes = { noteAt(k.noteEnd - 1, 1) };
        // The locked follower has 24 steps because no row expects that length, so an overwrite
        // could not go unnoticed.
        ClipData follower = patternClip("p", 16), lockedFollower = patternClip("p", 24, true);
        const patternsync::Outcome out = patternsync::syncLinkedPattern(edited, table, { &edited, &follower, &lockedFollower }, {});
        const morvellan::PatternInfo& e = table["p"];
        EXPECT_EQ(e.steps, k.wantSteps) << k.what;
        EXPECT_DOUBLE_EQ(e.beats, k.wantSteps * 0.25) << k.what;
        EXPECT_EQ(e.lengthLocked, k.wantLocked) << k.what;
        EXPECT_EQ(out.lengthChanged, k.changed) << k.what;
        EXPECT_EQ(lockedFollower.patternSteps, 24) << "a locked clip keeps its own length: " << k.what;
        // The follower is checked just in rows that report a change; the other rows claim nothing
        // about it.
        if (out.lengthChanged) {
            EXPECT_EQ(follower.patternSteps, k.wantSteps) << "unlocked clips take the new length: " << k.what;
        }
    }

    // A detached definition clip that is locked locks the entry.
    morvellan::PatternTable table;
    ClipData definition = patternClip("d", 32, true, -1);
    // There are no notes, yet the entry takes the clip's 32 steps instead of being fitted down to
    // one bar, because the clip is locked.
    patternsync::syncLinkedPattern(definition, table, {}, {});
    EXPECT_TRUE(table["d"].lengthLocked);
    EXPECT_EQ(table["d"].steps, 32);
}

TEST(LinkedPatternSync, StepsNeededCountsNotesAndSteps)
{
    ClipData c = patternClip("p", 16);
    EXPECT_EQ(patternsync::stepsNeeded(c), 16) << "empty: a new pattern's length";
    morvellan::PatternStepLane lane;
    lane.steps.resize(40);
    // Step index 33 lies in the third bar of 16, and so does the end of the 40-step lane, which
    // gives 48.
    lane.steps[33].on = true;
    c.stepLanes = { lane };
    EXPECT_EQ(patternsync::stepsNeeded(c), 48);
    // The note ends exactly on step 64, which is four full bars and adds no fifth. It reaches past
    // the lane, so the larger need wins.
    c.midiNotes = { noteAt(60, 4) };
    EXPECT_EQ(patternsync::stepsNeeded(c), 64);
}

// Arrangements through the window: names and ids, switching the timeline's
// content with and without a tempo change, the undo steps, a pattern that left
// the library, and the arrangements' side of the project file.

#include "ui/mainwindow/patterns/Arrangements.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ArrangementPicker.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLayout>
#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

using morvellan::ClipData;

namespace {

// Drives a real MainWindow through its arrangement calls and checks what the timeline, the undo
// stack and the project state hold afterwards. The window keeps a list of entries and the index of
// the shown one; a switch puts the shown content away in its entry and fills the timeline from the
// entry asked for. Tests of the fixture start with eight tracks, 120 BPM and an empty undo stack,
// and follow clips by pointer as well as by position. The later tests call the read and write
// functions with hand-built states, where an entry that is not shown may stay in its stored form
// until it is selected.
class ArrangementsWindow : public ::testing::Test
{
protected:
    // The window's tempo and the view's tempo are set to the same 120 BPM, so one beat lasts 0.5 s
    // on both sides. Clearing the stack last lets a test count its own steps from zero. If the
    // view is missing, the fatal assertion here keeps the test body from running on a null
    // pointer.
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTrackCount(8);
        w.songTempo = 120.0;
        view->setTempo(120.0);
        w.undoStack->clear();
    }

    // Returns the clip data held by the new timeline item, not the local it was built from, so a
    // test can change the live clip and later compare its address. The result is null when the
    // view makes no item.
    ClipData* addClip(int track, double start, double length, const QString& kind = QStringLiteral("audio"))
    {
        ClipData clip;
        clip.kind = kind;
        clip.name = QStringLiteral("Clip");
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = length;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // A clipUid of 0 gives a track volume lane; another value gives a gain lane bound to that
    // clip. The lane goes in with id 0 and the view's return value is the id to look it up by
    // afterwards. Its single automation clip spans 0 to 8 s, so the points handed in should lie in
    // that range.
    int addLane(int track, int clipUid, const QList<Automation::Point>& points)
    {
        Automation::Lane lane;
        lane.laneId = 0;
        lane.name = QStringLiteral("Gain");
        lane.parentTrack = track;
        lane.target.kind = clipUid ? Automation::ClipGain : Automation::TrackVolume;
        lane.target.trackIndex = track;
        lane.target.clipUid = clipUid;
        Automation::Clip c;
        c.startSeconds = 0.0;
        c.durationSeconds = 8.0;
        c.points = points;
        lane.clips.append(c);
        return view->addAutomationLane(lane);
    }

    // Names in list order, so one comparison checks both the naming and where an entry was
    // inserted.
    QStringList names() const
    {
        QStringList out;
        for (const ArrangementEntry& e : w.arrangements)
            out << e.name;
        return out;
    }

    QString currentName() const { return w.arrangements[w.currentArrangement].name; }

    MainWindow w;
    TimelineView* view = nullptr;
};

TEST_F(ArrangementsWindow, NewAndDuplicateNamesAndIds)
{
    ASSERT_EQ(names(), QStringList { "Arrangement 1" });
    EXPECT_EQ(w.arrangements[0].id, "arr1");
    addClip(0, 1.0, 2.0);
    w.newArrangement(false);
    // The newest command sits at count() - 1, and its text is what the undo menu would show.
    EXPECT_EQ(w.undoStack->text(w.undoStack->count() - 1), "New Arrangement");
    w.newArrangement(false);
    EXPECT_EQ(names(), (QStringList { "Arrangement 1", "Arrangement 2", "Arrangement 3" }));
    // Ids come from a counter of their own: the entry made at start has arr1, the next two get
    // arr2 and arr3.
    EXPECT_EQ(w.arrangements[1].id, "arr2");
    EXPECT_EQ(w.arrangements[2].id, "arr3");
    EXPECT_EQ(w.currentArrangement, 2);
    // A new arrangement that is not a duplicate starts bare: the clip placed at 1.0 s stays behind
    // in the first one.
    EXPECT_TRUE(view->clips.isEmpty());
    EXPECT_TRUE(view->markers().isEmpty());
    EXPECT_FALSE(view->loopEnabled());

    // Duplicates of Verse: "Verse copy", then "Verse copy 2", "Verse copy 3"; of "Verse copy": "Verse copy copy".
    w.selectArrangement("arr1");
    EXPECT_EQ(w.undoStack->text(w.undoStack->count() - 1), "Switch to Arrangement 1");
    w.setArrangementName("arr1", "Verse");
    // Each round goes back to arr1 first. Without that the second duplicate would be taken from
    // "Verse copy" and get a different name.
    for (const char* expected : { "Verse copy", "Verse copy 2", "Verse copy 3" }) {
        w.selectArrangement("arr1");
        w.newArrangement(true);
        EXPECT_EQ(currentName(), expected);
        EXPECT_EQ(w.undoStack->text(w.undoStack->count() - 1), "Duplicate Arrangement");
        ASSERT_EQ(view->clips.size(), 1);
        EXPECT_DOUBLE_EQ(view->clips[0]->timelinePositionSeconds, 1.0);
    }
    // A duplicate goes in directly after its source, so the oldest copy is pushed furthest away.
    // With arr1 at 0, the list reads "Verse copy 3" at 1, "Verse copy 2" at 2 and "Verse copy" at
    // 3, hence the + 3.
    w.selectArrangement(w.arrangements[w.arrangementIndex("arr1") + 3].id);
    ASSERT_EQ(currentName(), "Verse copy");
    // The suffix is added to the whole source name; a source that already ends in "copy" is not
    // counted on to the next free number.
    w.newArrangement(true);
    EXPECT_EQ(currentName(), "Verse copy copy");
}

TEST_F(ArrangementsWindow, ATakenNameIsSkipped)
{
    // The first arrangement takes the name the next one would get. The name moves on to number 3
    // while the id counter, which does not look at names, still gives arr2, so the two numbers may
    // differ.
    w.setArrangementName("arr1", "Arrangement 2");
    w.newArrangement(false);
    EXPECT_EQ(currentName(), "Arrangement 3");
    EXPECT_EQ(w.arrangements[w.currentArrangement].id, "arr2");
}

TEST_F(ArrangementsWindow, SwitchingMovesTheSameClipObjectsAndKeepsSecondsWithoutATempoChange)
{
    // Both starts are exact in binary, so the checks below can compare with == and would show the
    // smallest drift from a conversion to beats and back.
    ClipData* a = addClip(0, 1.25, 2.0);
    ClipData* b = addClip(3, 7.125, 1.0);
    const int lane = addLane(0, 0, { { 0.5, 0.2 }, { 3.0, 0.9 } });
    ASSERT_GT(lane, 0);
    view->setLoopRange(2.0, 6.0);
    view->setLoopEnabled(true);
    view->setMarkers({ TimelineMarker { 1, 4.0, "Chorus" } });
    w.newArrangement(false);
    EXPECT_TRUE(view->clips.isEmpty());
    EXPECT_TRUE(view->automationLanes.isEmpty());
    // Several rounds, because an error that is tiny or harmless after one switch could build up or
    // show itself when the same entry is put away again.
    for (int round = 0; round < 3; ++round) {
        w.selectArrangement("arr1");
        ASSERT_EQ(view->clips.size(), 2);
        // Addresses are compared, not values: a switch hands the same clip objects back, so
        // pointers held elsewhere, such as in undo steps, still match.
        EXPECT_EQ(view->clips[0], a);
        EXPECT_EQ(view->clips[1], b);
        EXPECT_EQ(a->timelinePositionSeconds, 1.25);
        EXPECT_EQ(b->timelinePositionSeconds, 7.125);
        ASSERT_TRUE(view->laneForId(lane));
        // The lane is found under the id it had before the switch, with both of its points.
        EXPECT_EQ(view->laneForId(lane)->clips[0].points.size(), 2);
        EXPECT_EQ(view->loopStartSeconds(), 2.0);
        EXPECT_EQ(view->loopEndSeconds(), 6.0);
        EXPECT_TRUE(view->loopEnabled());
        ASSERT_EQ(view->markers().size(), 1);
        EXPECT_EQ(view->markers()[0].name, "Chorus");
        w.selectArrangement("arr2");
        EXPECT_TRUE(view->clips.isEmpty());
        EXPECT_TRUE(view->markers().isEmpty());
    }
    // Undo walks the switches back, redo forward again.
    w.undoStack->undo();
    // The last recorded step is the switch to the empty arr2, so a single undo shows the two clips
    // of arr1.
    EXPECT_EQ(view->clips.size(), 2);
    w.undoStack->redo();
    EXPECT_TRUE(view->clips.isEmpty());
}

TEST_F(ArrangementsWindow, ClipsKeepTheirBeatsAcrossATempoChange)
{
    // At 120 BPM a start of 2.0 s is beat 4. The tempo drops to 60 while this clip is put away,
    // and beat 4 then lies at 4 * 60 / 60 = 4.0 s, which is where it has to come back.
    ClipData* a = addClip(1, 2.0, 1.0);
    w.newArrangement(false);
    w.setProjectTempo(60.0);
    // A song-sampler note the window sounds stops before the swap.
    QList<int> stopped;
    // The recorder takes the place of the real voice stop, so the test sees which pitches were
    // stopped without any sound.
    w.songSamplerNotes.stopVoice = [&stopped](std::int32_t, int pitch) { stopped.append(pitch); };
    // The key packs two numbers into one: 7 * 256 + 64 = 1856, with the pitch in the low byte. The
    // second table uses the same key, and both have to be empty after the switch; an entry left in
    // one would refer to a note that no longer sounds.
    w.songSamplerNotes.sounding.insert(7u * 256u + 64u, songdisplay::SamplerNote { 64, 7, 100 });
    w.songSamplerNoteClips.insert(7u * 256u + 64u, 1);
    w.selectArrangement("arr1");
    EXPECT_EQ(stopped, QList<int> { 64 });
    EXPECT_TRUE(w.songSamplerNotes.sounding.isEmpty());
    EXPECT_TRUE(w.songSamplerNoteClips.isEmpty());
    ASSERT_EQ(view->clips.size(), 1);
    // The start in seconds changes, but it is changed on the same object.
    EXPECT_EQ(view->clips[0], a);
    EXPECT_NEAR(a->timelinePositionSeconds, 4.0, 1e-9); // beat 4 at 60 BPM
    EXPECT_EQ(w.statusText, "Arrangement: Arrangement 1");
}

TEST_F(ArrangementsWindow, DeleteAndUndoBringTheWholeArrangementBack)
{
    w.setArrangementName("arr1", "Verse");
    addClip(0, 1.0, 2.0);
    addClip(2, 3.0, 2.0);
    const int lane = addLane(2, 0, { { 1.0, 0.1 }, { 2.0, 0.7 } });
    view->setMarkers({ TimelineMarker { 1, 8.0, "Bridge" } });
    view->setLoopRange(1.0, 5.0);
    view->setLoopEnabled(true);
    // The range on track 2 takes its material from track 3. That track has no clip here, so no
    // comp clip appears and the clip count stays at two.
    view->setCompRanges(2, { CompSegment { 0.0, 4.0, 3 } });
    // The second arrangement gives the deletion something to show. Going back to arr1 then puts
    // the current index at 0, where there is no entry before it.
    w.newArrangement(false);
    w.selectArrangement("arr1");
    ASSERT_EQ(w.currentArrangement, 0);

    // The first arrangement shows the one after it.
    w.deleteArrangement();
    EXPECT_EQ(w.undoStack->text(w.undoStack->count() - 1), "Delete Verse");
    EXPECT_EQ(w.statusText, "Arrangement deleted - Undo brings it back");
    EXPECT_EQ(names(), QStringList { "Arrangement 2" });
    EXPECT_TRUE(view->clips.isEmpty());
    w.deleteArrangement(); // one left: nothing
    EXPECT_EQ(names(), QStringList { "Arrangement 2" });

    // The refused delete above left no step on the stack, so this first undo already takes back
    // the real deletion.
    w.undoStack->undo();
    EXPECT_EQ(names(), (QStringList { "Verse", "Arrangement 2" }));
    EXPECT_EQ(currentName(), "Verse");
    EXPECT_EQ(view->clips.size(), 2);
    // The undo has to restore more than clips: the lane under its old id, the marker, the loop and
    // the comp table are each checked, since each is held apart from the clip list.
    ASSERT_TRUE(view->laneForId(lane));
    EXPECT_EQ(view->laneForId(lane)->clips[0].points.size(), 2);
    ASSERT_EQ(view->markers().size(), 1);
    EXPECT_EQ(view->markers()[0].name, "Bridge");
    EXPECT_EQ(view->loopStartSeconds(), 1.0);
    EXPECT_TRUE(view->loopEnabled());
    EXPECT_EQ(view->compSegments(2), (CompSegments { CompSegment { 0.0, 4.0, 3 } }));

    w.undoStack->redo();
    EXPECT_EQ(names(), QStringList { "Arrangement 2" });
    EXPECT_TRUE(view->clips.isEmpty());

    // Another current arrangement shows the one before it.
    w.undoStack->undo();
    // The current index is now 1, so the neighbour before it exists and is shown in preference to
    // one after it.
    w.selectArrangement("arr2");
    w.deleteArrangement();
    EXPECT_EQ(currentName(), "Verse");
}

TEST_F(ArrangementsWindow, ADuplicateRebuildsCompClipsFromItsCompTableAndCopiesNone)
{
    addClip(3, 0.0, 4.0); // the take
    // The comp on track 2 takes 1.0 to 3.0 s from track 3. The view makes a clip for that range by
    // itself, which is why the timeline holds two clips although one was added.
    view->setCompRanges(2, { CompSegment { 1.0, 3.0, 3 } });
    auto comps = [this] {
        int n = 0;
        for (const ClipData* c : std::as_const(view->clips))
            n += view->isCompClip(c) ? 1 : 0;
        return n;
    };
    ASSERT_EQ(view->clips.size(), 2);
    ASSERT_EQ(comps(), 1);

    // The duplicate copies the take and the comp table, and the view derives the comp clip from
    // the table again. If the comp clip were copied as well, there would be three clips here, two
    // of them comps.
    w.newArrangement(true);
    EXPECT_EQ(view->clips.size(), 2);
    EXPECT_EQ(comps(), 1);
    EXPECT_EQ(view->compSegments(2), (CompSegments { CompSegment { 1.0, 3.0, 3 } }));

    // Put away, the copy holds its take alone; shown again, its comp comes back.
    w.selectArrangement("arr1");
    // The copy was inserted behind arr1, so it is entry 1. Its put-away list leaves out the
    // derived clip; storing it would double the comp on the next switch.
    ASSERT_EQ(w.arrangements[1].clips.size(), 1);
    EXPECT_EQ(w.arrangements[1].clips[0]->trackIndex, 3);
    EXPECT_EQ(view->clips.size(), 2);
    w.selectArrangement(w.arrangements[1].id);
    EXPECT_EQ(view->clips.size(), 2);
    EXPECT_EQ(comps(), 1);
}

TEST_F(ArrangementsWindow, UndoingANewArrangementShowsThePreviousOneAndRedoKeepsItsClips)
{
    addClip(0, 1.0, 1.0);
    w.newArrangement(false);
    // This clip is added without an undo step of its own, so the undo below takes back the whole
    // new arrangement and not just the clip.
    addClip(4, 9.0, 1.0);
    w.undoStack->undo();
    EXPECT_EQ(names(), QStringList { "Arrangement 1" });
    ASSERT_EQ(view->clips.size(), 1);
    EXPECT_EQ(view->clips[0]->trackIndex, 0);
    // Redo brings the arrangement back as it was when it was undone, with the clip on track 4, and
    // not empty as it was when first made.
    w.undoStack->redo();
    EXPECT_EQ(names(), (QStringList { "Arrangement 1", "Arrangement 2" }));
    ASSERT_EQ(view->clips.size(), 1);
    EXPECT_EQ(view->clips[0]->trackIndex, 4);
}

TEST_F(ArrangementsWindow, RenameTrimsAndIgnoresEmptyAndUnchangedNames)
{
    // An answer of nullopt means the question gave no name. The steps column is the number of undo
    // commands that answer may add.
    struct Case { std::optional<QString> answer; const char* expected; int steps; };
    // The cases share one window. The first three leave the name alone, so the last one still
    // starts from "Arrangement 1", and "  Intro " loses its outer spaces before it is compared and
    // stored.
    const Case cases[] = {
        { std::nullopt, "Arrangement 1", 0 },
        { QString("   "), "Arrangement 1", 0 },
        { QString("Arrangement 1"), "Arrangement 1", 0 },
        { QString("  Intro "), "Intro", 1 },
    };
    for (const Case& c : cases) {
        // The replaced question answers at once, so no dialog opens. It refers to the loop's case,
        // which is fine because it is called before the round ends.
        w.askArrangementName = [&](const QString&) { return c.answer; };
        const int before = w.undoStack->count();
        w.renameArrangement();
        EXPECT_EQ(currentName(), c.expected);
        EXPECT_EQ(w.undoStack->count() - before, c.steps);
    }
    EXPECT_EQ(w.undoStack->text(w.undoStack->count() - 1), "Rename Arrangement");
    w.undoStack->undo();
    EXPECT_EQ(currentName(), "Arrangement 1");
    w.undoStack->redo();
    EXPECT_EQ(currentName(), "Intro");
}

TEST_F(ArrangementsWindow, APatternClipWhosePatternLeftTheLibraryComesBackWithItsNotes)
{
    ClipData* clip = addClip(1, 2.0, 2.0, QStringLiteral("pattern"));
    // The fields are set on the live clip after it was placed, so the clip carries its own copy of
    // the pattern's id, name and notes.
    clip->patternId = QStringLiteral("library_pattern_9");
    clip->name = QStringLiteral("Bass");
    clip->midiNotes = { morvellan::Note {} };
    clip->midiNotes[0].note = 40;
    w.newArrangement(false);
    w.patterns.erase(QStringLiteral("library_pattern_9")); // deleted while another arrangement shows
    w.selectArrangement("arr1");
    ASSERT_EQ(view->clips.size(), 1);
    EXPECT_EQ(view->clips[0], clip);
    // The switch finds a clip whose pattern id is unknown and makes the library entry again from
    // the clip: the id as key, "Bass" as name and the one note of pitch 40. Without it the clip
    // would point to a pattern that is not there.
    ASSERT_TRUE(w.patterns.count(QStringLiteral("library_pattern_9")));
    const morvellan::PatternLibraryEntry& entry = w.patterns.at(QStringLiteral("library_pattern_9"));
    ASSERT_EQ(entry.notes.size(), 1u);
    EXPECT_EQ(entry.notes[0].note, 40);
    EXPECT_EQ(entry.name, "Bass");
}

TEST_F(ArrangementsWindow, ThePianoRollLetsGoOfTheClipsThatLeaveTheTimeline)
{
    ASSERT_TRUE(w.pianoRollView);
    ClipData* clip = addClip(1, 2.0, 2.0, QStringLiteral("pattern"));
    clip->patternId = QStringLiteral("library_pattern_4");
    clip->name = QStringLiteral("Keys");
    clip->midiNotes = { morvellan::Note {} };
    clip->midiNotes[0].note = 52;
    // Opening the clip makes it both the roll's clip and the active clip. Both pointers have to be
    // moved when the clip leaves the timeline.
    w.showClipInRoll(clip);
    ASSERT_EQ(w.pianoRollView->clip, clip);
    ASSERT_EQ(patternclips::activeClip(w), clip);
    w.newArrangement(false);
    // The pattern outlives the switch through a clip that is not on the timeline. The roll moves
    // over to it and shows the same note, so editing can go on while another arrangement is shown.
    ClipData* detached = w.detachedPatternClip(QStringLiteral("library_pattern_4"));
    ASSERT_TRUE(detached);
    EXPECT_EQ(w.pianoRollView->clip, detached) << "the pattern is edited through its definition clip";
    ASSERT_EQ(detached->midiNotes.size(), 1);
    EXPECT_EQ(detached->midiNotes[0].note, 52);

    // A clip without a pattern leaves an empty roll behind.
    ClipData* plain = addClip(0, 0.0, 2.0, QStringLiteral("pattern"));
    // The kind says pattern but the pattern id is empty, so there is no definition clip the roll
    // could move to when this clip is put away.
    w.pianoRollView->showPattern(plain, QStringLiteral("midi_notes"));
    ASSERT_EQ(w.pianoRollView->clip, plain);
    w.selectArrangement("arr1");
    // The first clip is back on the timeline by now, yet the roll does not return to it by itself.
    EXPECT_EQ(w.pianoRollView->clip, nullptr);
    EXPECT_EQ(patternclips::activeClip(w), nullptr) << "the active clip gave way to the definition clip for good";
}

TEST_F(ArrangementsWindow, AClipOnATrackThatIsGoneIsNotPlaced)
{
    addClip(6, 1.0, 1.0);
    addClip(0, 1.0, 1.0);
    w.newArrangement(false);
    // Four tracks leave the indices 0 to 3. The clip on track 6 then has nowhere to go, while the
    // one on track 0 is placed as usual.
    view->setTrackCount(4);
    w.selectArrangement("arr1");
    ASSERT_EQ(view->clips.size(), 1);
    EXPECT_EQ(view->clips[0]->trackIndex, 0);
}

TEST_F(ArrangementsWindow, AFreshProjectWritesNoArrangementsAndARenamedOneIsWrittenActive)
{
    morvellan::ProjectState state = w.buildProjectState();
    // A single arrangement that still has its first name holds nothing worth storing, so the key
    // is left out of the JSON altogether. The rename below is the one change that makes the list
    // appear.
    EXPECT_TRUE(state.arrangements.isEmpty());
    EXPECT_FALSE(state.toJson().contains("arrangements"));
    w.setArrangementName("arr1", "Verse");
    state = w.buildProjectState();
    ASSERT_EQ(state.arrangements.size(), 1);
    EXPECT_TRUE(state.arrangements[0].active);
    EXPECT_EQ(state.arrangements[0].name, "Verse");
    EXPECT_TRUE(state.arrangements[0].tracks.isEmpty());
}

TEST_F(ArrangementsWindow, LiveClipsAreNumberedAcrossThePassAndTheirLanesFollowThem)
{
    // Two arrangements that are not shown, with three and two clips; each last clip has a lane of its own.
    QList<QList<double>> starts { { 1.0, 2.0, 3.0 }, { 5.0, 6.0 } };
    QList<int> laneIds;
    for (const QList<double>& list : starts) {
        w.newArrangement(false);
        QList<ClipData*> made;
        for (double s : list)
            made << addClip(1, s, 0.5);
        // The lane is bound to the live id of the last clip. The file uses other numbers, so
        // writing has to translate this id together with the clips.
        laneIds << addLane(1, made.last()->id, { Automation::Point { list.last(), 0.5 } });
    }
    // The list now has four entries: the untouched first one, the two with clips at 1 and 2, and
    // this one at 3, which is current.
    w.newArrangement(false); // the shown one is empty
    const morvellan::ProjectState state = w.buildProjectState();
    ASSERT_EQ(state.arrangements.size(), 4);
    QList<int> ids;
    for (int a : { 1, 2 }) {
        // The window has eight tracks, but the stored arrangement lists just the one that holds
        // clips.
        ASSERT_EQ(state.arrangements[a].tracks.size(), 1);
        for (const morvellan::ClipState& c : state.arrangements[a].tracks[0].clips)
            ids << c.clipId;
    }
    // The numbering runs on from one arrangement to the next: the first gets 1 to 3, the second 4
    // and 5. Starting again at 1 would give two clips in the file the same id.
    EXPECT_EQ(ids, (QList<int> { 1, 2, 3, 4, 5 }));
    ASSERT_EQ(state.arrangements[1].automation.size(), 1);
    // Each lane follows the last clip of its own arrangement: the third clip became 3 and the
    // fifth became 5.
    EXPECT_EQ(state.arrangements[1].automation[0].clipUid, 3);
    EXPECT_EQ(state.arrangements[2].automation[0].clipUid, 5);

    // Read back in a new window: the stored arrangements' lanes find their clips again.
    const morvellan::ProjectState back = morvellan::ProjectState::fromJson(state.toJson());
    MainWindow other;
    // The tracks have to exist before an arrangement is shown, since clips on a missing track are
    // not placed.
    other.timeline->setTrackCount(8);
    other.setArrangementList(back);
    ASSERT_EQ(other.arrangements.size(), 4);
    EXPECT_EQ(other.currentArrangement, 3);
    // After reading, an arrangement that is not shown keeps its stored form; live clips are made
    // from it when it is selected.
    EXPECT_TRUE(other.arrangements[1].storedAsState);
    other.selectArrangement(other.arrangements[2].id);
    ASSERT_EQ(other.timeline->clips.size(), 2);
    ASSERT_EQ(other.timeline->automationLanes.size(), 1);
    // The id is the one given in the new window. Looking it up has to lead to the clip at 6.0 s,
    // the last of its arrangement, which shows that lane and clip were renumbered together.
    const int bound = other.timeline->automationLanes[0].target.clipUid;
    ClipItem* item = other.timeline->clipItemForId(bound);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->clip->timelinePositionSeconds, 6.0);
    // Stored once, written back the same.
    morvellan::ProjectState again = back;
    // Switching away puts entry 2 back. Entry 1 was never selected in this window, so it is still
    // in stored form and has to be written with every field as it was read.
    other.selectArrangement(other.arrangements[3].id);
    other.writeArrangements(again);
    EXPECT_EQ(again.arrangements[1], back.arrangements[1]);
}

TEST_F(ArrangementsWindow, ThePickerFollowsTheListAndItsMenuActs)
{
    ArrangementPicker* picker = w.arrangementPicker.data();
    ASSERT_TRUE(picker);
    w.newArrangement(false);
    w.newArrangement(false);
    w.selectArrangement("arr2");
    EXPECT_EQ(picker->name, "Arrangement 2");
    // The text gives the position in the list counted from one, followed by the number of
    // arrangements.
    EXPECT_EQ(picker->countText(), "2 of 3");
    // The caller owns the menu and deletes it. It is built from the list as it stands, so a later
    // change needs a new menu.
    QMenu* menu = w.buildArrangementMenu();
    QStringList texts, checked;
    for (QAction* a : menu->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->isChecked())
            checked << a->text();
    }
    EXPECT_EQ(texts, (QStringList { "Arrangement 1", "Arrangement 2", "Arrangement 3", "-", "New Arrangement",
                                    "Duplicate This Arrangement", "Rename...", "-", "Delete This Arrangement" }));
    EXPECT_EQ(checked, QStringList { "Arrangement 2" });
    // The arrangement entries come first and in list order, so action 2 is the third arrangement.
    menu->actions()[2]->trigger();
    EXPECT_EQ(picker->name, "Arrangement 3");
    // Deleting the third arrangement shows the one before it, now the second of two.
    menu->actions().last()->trigger();
    EXPECT_EQ(picker->countText(), "2 of 2");
    delete menu;
    // This leaves a single arrangement, which cannot be deleted, so the newly built menu greys out
    // its last entry.
    w.deleteArrangement();
    menu = w.buildArrangementMenu();
    EXPECT_FALSE(menu->actions().last()->isEnabled());
    delete menu;
}

TEST(ArrangementPickerPlace, ATooFullRowPutsThePickerOnALineOfItsOwn)
{
    MainWindow w;
    w.resize(1000, 900);
    w.show();
    ArrangementPicker* picker = w.arrangementPicker.data();
    ASSERT_TRUE(picker && w.topBar && w.topBar->layout());
    QWidget* row = w.topBar->findChild<QWidget*>(QStringLiteral("TopBarRightRow"));
    ASSERT_TRUE(row && row->layout());
    // A wide, tall control at the row's right end leaves no room beside it.
    auto* filler = new QWidget(row);
    filler->setFixedSize(420, 80);
    row->layout()->addWidget(filler);
    const int content = 86; // the top bar as built
    struct Case { bool full; };
    // The row goes from full to roomy and back to full, so the test also covers taking the extra
    // line away again and adding it a second time.
    for (const Case c : { Case { true }, Case { false }, Case { true } }) {
        SCOPED_TRACE(c.full);
        filler->setVisible(c.full);
        // One layout change can post further events, so several rounds are run before anything is
        // measured.
        for (int i = 0; i < 6; ++i)
            QApplication::processEvents();
        const int bottom = w.topBar->layout()->contentsMargins().bottom();
        // The picker's geometry is compared in window coordinates, so the bar's rectangle is
        // mapped into the window first.
        const QRect bar(w.topBar->mapTo(&w, QPoint(0, 0)), w.topBar->size());
        ASSERT_TRUE(picker->isVisible());
        EXPECT_TRUE(bar.contains(picker->geometry()));
        if (!c.full) {
            EXPECT_EQ(bottom, 0);
            EXPECT_EQ(bar.height(), content);
            // With room in the row the picker gets at least its minimum width and the bar needs no
            // extra height.
            EXPECT_GE(picker->width(), picker->minimumSizeHint().width());
            continue;
        }
        // The line is made by enlarging the layout's bottom margin: 4 pixels above the picker and
        // 4 below. A picker 24 high would give a margin of 32 and a bar of 86 + 32 = 118.
        EXPECT_EQ(bottom, picker->height() + 8);
        EXPECT_EQ(bar.height(), content + picker->height() + 8);
        // QRect::bottom() is top + height - 1, so 1 is added to get the real edge. With a height
        // of 24 the picker would reach from 90 to 114 in the bar, which leaves 4 pixels under it.
        EXPECT_EQ(picker->geometry().bottom() + 1, bar.top() + content + picker->height() + 4);
        EXPECT_EQ(picker->geometry().right() + 1, bar.right() + 1 - w.topBar->layout()->contentsMargins().right());
        EXPECT_EQ(picker->width(), 200);
        // Saving an image does not create folders, so the path is made first.
        QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
        EXPECT_TRUE(w.grab(bar).save(QStringLiteral(UI_ARTEFACT_DIR "/arrangement-picker-own-line.png")));
    }
}

TEST(ArrangementFile, AStoredArrangementComesBackEqualThroughTheFile)
{
    MainWindow w;
    w.timeline->setTrackCount(4);
    w.setArrangementName("arr1", "Verse");
    ClipData clip;
    clip.trackIndex = 2;
    clip.timelinePositionSeconds = 3.5;
    clip.clipLengthSeconds = 1.5;
    clip.name = QStringLiteral("Hit");
    w.timeline->createClipFromData(clip, false);
    // The marker has a colour and a tempo of its own, so these optional fields make the trip
    // through the file too.
    w.timeline->setMarkers({ TimelineMarker { 4, 2.0, "Drop", QColor("#ff8800"), 140.0 } });
    w.undoStack->clear();
    w.newArrangement(true);
    ASSERT_EQ(w.arrangements[1].name, "Verse copy");
    // Going back to arr1 puts the copy away, so one shown and one put-away arrangement are
    // written.
    w.selectArrangement("arr1");
    morvellan::ProjectState state;
    state.metadata.tempo = 120.0;
    w.writeArrangements(state);
    ASSERT_EQ(state.arrangements.size(), 2);
    const morvellan::ProjectState back = morvellan::ProjectState::fromJson(state.toJson());
    // Comparing the JSON of both sides covers all the fields that are stored, so a field lost on
    // reading shows up without being named here.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(back.arrangements[i].toJson(), state.arrangements[i].toJson()) << i;
    EXPECT_TRUE(back.arrangements[0].active);
    EXPECT_EQ(back.arrangements[1].name, "Verse copy");
    EXPECT_EQ(back.arrangements[1].markers[0].color, "#ff8800");
    // The track is first in the stored list but keeps its real index 2; readers must go by trackId
    // and not by position.
    EXPECT_EQ(back.arrangements[1].tracks[0].trackId, 2);
}

TEST(ArrangementFile, PluginLanesKeepTheirReferenceOnlyForAPluginOfTheProject)
{
    ArrangementEntry shown, other;
    shown.id = "a";
    shown.name = "A";
    other.id = "b";
    other.name = "B";
    struct Case { int kind; int plugin; int written; };
    // Plugin 7 is known to the project, so its reference is kept. Plugin 8 is unknown and is
    // written as 0. The volume lane carries a 7 as well, but a reference belongs to parameter
    // lanes, so it gets 0 too.
    const Case cases[] = { { Automation::PluginParam, 7, 7 }, { Automation::PluginParam, 8, 0 },
                           { Automation::TrackVolume, 7, 0 } };
    for (const Case& c : cases) {
        Automation::Lane lane;
        lane.laneId = int(other.lanes.size()) + 1;
        lane.target.kind = c.kind;
        lane.target.pluginId = c.plugin;
        other.lanes.append(lane);
    }
    arrangements::FileContext context;
    context.hasPlugin = [](std::int32_t id) { return id == 7; };
    morvellan::ProjectState project;
    // The index 0 marks the first entry as the shown one, so the lanes under test are those of a
    // put-away arrangement.
    arrangements::writeArrangements({ shown, other }, 0, context, project);
    ASSERT_EQ(project.arrangements.size(), 2);
    ASSERT_EQ(project.arrangements[1].automation.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(project.arrangements[1].automation[i].pluginRefId, cases[i].written) << i;

    // Read back: references go through the load's id table, media paths against the project folder.
    morvellan::ClipState clip;
    // This index disagrees with the track's id 3 on purpose: on reading, the track that holds the
    // clip decides and 9 is replaced by 3.
    clip.trackIndex = 9;
    clip.filePath = "Audio/kick.wav";
    clip.stepLanes = { morvellan::PatternStepLane { "Samples/hat.wav" } };
    morvellan::TrackState track;
    track.trackId = 3;
    track.clips = { clip };
    project.arrangements[1].tracks = { track };
    arrangements::FileContext reading;
    // Plugins get new ids on loading, so the stored 7 has to become 1007; other references give 0.
    reading.loadedPluginId = [](std::int32_t ref) { return ref == 7 ? 1007 : 0; };
    reading.absoluteMediaPath = [](const QString& p) { return "/songs/" + p; };
    int current = -1, next = 0;
    QList<ArrangementEntry> list = arrangements::readArrangements(project, reading, current, next);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].storedLanes[0].pluginRefId, 1007);
    ASSERT_EQ(list[1].storedClips.size(), 1);
    EXPECT_EQ(list[1].storedClips[0].trackIndex, 3);
    EXPECT_EQ(list[1].storedClips[0].filePath, "/songs/Audio/kick.wav");
    EXPECT_EQ(list[1].storedClips[0].stepLanes[0].assetPath, "/songs/Samples/hat.wav");
    // Relocation sees every path the entries hold and may change it.
    ClipData live;
    live.filePath = "/old/loop.wav";
    // One entry now holds a live clip and the other a stored one, so the path walk has to handle
    // both forms.
    list[0].clips = { &live };
    QStringList seen;
    // Paths come in list order, a clip's own file before its step samples. They are passed by
    // reference, so a change made here lands in the clip itself.
    arrangements::forEachMediaPath(list, [&](QString& path) {
        seen << path;
        path.replace("/old/", "/new/");
    });
    EXPECT_EQ(seen, (QStringList { "/old/loop.wav", "/songs/Audio/kick.wav", "/songs/Samples/hat.wav" }));
    EXPECT_EQ(live.filePath, "/new/loop.wav");
    // The local clip is destroyed before the list, so its address is taken out while it is still
    // valid.
    list[0].clips.clear();
}

TEST(ArrangementFile, AStoredTempoLaneBecomesTempoMarkers)
{
    morvellan::ProjectState project;
    project.metadata.tempo = 120.0;
    morvellan::ArrangementState shown, old;
    shown.id = "a";
    shown.active = true;
    old.id = "b";
    old.name = "Old";
    // The arrangement's own base tempo of 100 differs from the project's 120, so the last check
    // can tell which one was kept.
    old.baseTempo = 100.0;
    morvellan::AutomationLaneState tempo;
    tempo.laneId = 4;
    tempo.targetKind = Automation::Tempo;
    tempo.minValue = 20.0;
    tempo.maxValue = 999.0;
    morvellan::AutomationClipState c;
    c.durationSeconds = 8.0;
    // The lane goes from 100 BPM at 0 s to 140 BPM at 4 s, a change that has to survive as tempo
    // on markers.
    c.points = { { 0.0, 100.0 }, { 4.0, 140.0 } };
    tempo.clips = { c };
    old.automation = { tempo };
    project.arrangements = { shown, old };
    int current = -1, next = 0;
    const QList<ArrangementEntry> list = arrangements::readArrangements(project, {}, current, next);
    ASSERT_EQ(list.size(), 2);
    for (const morvellan::AutomationLaneState& lane : list[1].storedLanes)
        EXPECT_FALSE(lane.targetKind == Automation::Tempo && !lane.muted);
    int tempoMarkers = 0;
    for (const morvellan::MarkerState& m : list[1].storedMarkers)
        tempoMarkers += m.hasTempo() ? 1 : 0;
    // The number of markers used to follow the curve is left open here; at least one must carry a
    // tempo.
    EXPECT_GE(tempoMarkers, 1);
    EXPECT_DOUBLE_EQ(list[1].baseTempo, 100.0);
}

TEST(ArrangementFile, IdsNamesAndBaseTempoAreRepairedOnRead)
{
    // A base tempo of 0 means that none was stored, and reading fills it in from the project's
    // tempo.
    auto arrangement = [](const char* id, const char* name, bool active, double base = 0.0) {
        morvellan::ArrangementState a;
        a.id = QString::fromLatin1(id);
        a.name = QString::fromLatin1(name);
        a.active = active;
        a.baseTempo = base;
        return a;
    };
    struct Case {
        const char* what;
        QList<morvellan::ArrangementState> list;
        double tempo;
        QStringList ids;
        QStringList names;
        int current;
        int next;
        // The base tempo of the first entry that is not shown, since that is the one kept in
        // stored form.
        double firstStoredBase;
    };
    // The next number is one above the highest id made of lower-case "arr" and digits: arr7 gives
    // 8, arr01 gives 2, while Arr5 and x do not count. An empty or repeated id is replaced by one
    // made from its place in the list, so the third entry becomes arr_r3. If no entry is active, a
    // new one is put in front and shown. A missing base tempo follows the project's but is held
    // between 20 and 999, so 1200 becomes 999 and 10 becomes 20.
    const Case cases[] = {
        { "arr7 and x", { arrangement("arr7", "A", false), arrangement("x", "B", true) }, 120.0,
          { "arr7", "x" }, { "A", "B" }, 1, 8, 120.0 },
        { "arr01 counts as 1, Arr5 not", { arrangement("Arr5", "A", true), arrangement("arr01", "B", false) }, 120.0,
          { "Arr5", "arr01" }, { "A", "B" }, 0, 2, 120.0 },
        { "empty and repeated ids, blank name", { arrangement("", " ", true), arrangement("arr2", "B", false),
                                                  arrangement("arr2", "C", false) }, 120.0,
          { "arr_r1", "arr2", "arr_r3" }, { "Arrangement 1", "B", "C" }, 0, 3, 120.0 },
        { "none active", { arrangement("arr3", "A", false, 90.0) }, 120.0,
          { "arr_front", "arr3" }, { "Arrangement", "A" }, 0, 4, 90.0 },
        { "base 0 at 1200 BPM", { arrangement("a", "A", true), arrangement("b", "B", false) }, 1200.0,
          { "a", "b" }, { "A", "B" }, 0, 1, 999.0 },
        { "base 0 at 10 BPM", { arrangement("a", "A", true), arrangement("b", "B", false) }, 10.0,
          { "a", "b" }, { "A", "B" }, 0, 1, 20.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        morvellan::ProjectState project;
        project.metadata.tempo = c.tempo;
        project.arrangements = c.list;
        int current = -1, next = 0;
        const QList<ArrangementEntry> list = arrangements::readArrangements(project, {}, current, next);
        QStringList ids, names;
        // The -1 means that no stored entry has been seen yet, so later ones do not overwrite the
        // first.
        double base = -1.0;
        for (const ArrangementEntry& e : list) {
            ids << e.id;
            names << e.name;
            if (e.storedAsState && base < 0.0)
                base = e.baseTempo;
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(next, c.next);
        EXPECT_DOUBLE_EQ(base, c.firstStoredBase);
    }
    // In the window the next generated id follows.
    MainWindow w;
    morvellan::ProjectState project;
    project.arrangements = { arrangement("arr7", "A", true), arrangement("x", "B", false) };
    w.setArrangementList(project);
    w.newArrangement(false);
    EXPECT_EQ(w.arrangements[w.currentArrangement].id, "arr8");
}

} // namespace

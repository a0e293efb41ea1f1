// Pattern clips through the window's actions: placement beside clips, moves,
// a script's notes, and launcher slots with their refusals.
// The launch runtime names a member after a Qt keyword: it comes before Qt.
#include "LaunchContent.h"

#include "ui/mainwindow/patterns/PatternClips.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QTimer>
#include <QUndoStack>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

using morvellan::ClipData;

namespace {

// A fresh window for each test with the tempo fixed at 120, so one beat is 0.5 s, a step (a
// quarter of a beat) 0.125 s, and a bar of 16 steps 2 s. The helpers place clips and patterns and
// look clips up again by their id.
class PatternClipsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = w.timeline.data();
        // A failed assertion in SetUp keeps the test body from running, so the tests may use view
        // without a check.
        ASSERT_TRUE(view);
        view->setTempo(120.0);
        ASSERT_DOUBLE_EQ(view->secondsPerBeat(), 0.5);
        ASSERT_GE(patternclips::rowCount(w), 4);
        // Undo counts in the tests start from zero, whatever building the window has put on the
        // stack.
        w.undoStack->clear();
    }

    // Puts a clip on the timeline directly, with none of the shifting that a pattern placement
    // does. The result is the clip held by the new item and not the local one filled in here; it
    // is null if no item was made.
    ClipData* addClip(int track, double start, double length, const QString& kind = QStringLiteral("audio"))
    {
        ClipData clip;
        clip.kind = kind;
        clip.name = QStringLiteral("Held");
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = length;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // Makes a library pattern whose three lengths agree: 64 steps are 16 beats and 8 s. It leaves
    // no undo step, which the tests that count steps rely on.
    QString newPattern(int steps = 16)
    {
        const QString id = w.createPattern(QColor(), QString());
        auto& entry = w.patterns[id];
        entry.steps = steps;
        entry.beats = steps / 4.0;
        entry.durationSeconds = entry.beats * 0.5;
        return id;
    }

    // Places a pattern through the action, as a script would. The result is the new clip's id, or
    // an invalid value if the action refused.
    QVariant place(const QString& id, int track, double start)
    {
        QVariant result;
        const bool ok = Actions::trigger(QStringLiteral("clip.placePattern"),
                                         { { QStringLiteral("patternId"), id }, { QStringLiteral("track"), track },
                                           { QStringLiteral("startSeconds"), start } },
                                         &result);
        return ok ? result : QVariant();
    }

    // Finds a clip by its id. An invalid id, as place() returns on a refusal, gives null, so a
    // test can wrap one call in the other and assert once.
    ClipData* clipOf(const QVariant& uid)
    {
        ClipItem* item = uid.isValid() ? view->clipItemForId(uid.toInt()) : nullptr;
        return item ? item->clip : nullptr;
    }

    MainWindow w;
    TimelineView* view = nullptr;
};

// A start that collides is moved behind the clip in its way plus 1.25 s: the clip from 0 to 4 s
// sends a placement at 1.0 to 5.25. On the empty track 3 the same start is kept.
TEST_F(PatternClipsWindow, PlacementKeepsAirBesideClipsOfItsTrack)
{
    ASSERT_TRUE(addClip(2, 0.0, 4.0));
    ASSERT_TRUE(addClip(2, 12.0, 2.0));
    const QString id = newPattern();

    ClipData* beside = clipOf(place(id, 2, 1.0));
    ASSERT_TRUE(beside);
    EXPECT_DOUBLE_EQ(beside->timelinePositionSeconds, 5.25);
    EXPECT_EQ(beside->trackIndex, 2);
    EXPECT_EQ(beside->patternId, id);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Place Pattern"));

    ClipData* free = clipOf(place(id, 3, 1.0));
    ASSERT_TRUE(free);
    EXPECT_DOUBLE_EQ(free->timelinePositionSeconds, 1.0);

    // A 64-step pattern (8 s) does not fit between 5.25 + 2 + air and 12: it goes past the clip at 12 s.
    const QString longId = newPattern(64);
    ClipData* longClip = clipOf(place(longId, 2, 6.0));
    ASSERT_TRUE(longClip);
    // Between 7.25 and 12 s there are only 4.75 s, too few for 8 s, so the pattern lands behind
    // the clip that ends at 14: 14 + 1.25 = 15.25.
    EXPECT_DOUBLE_EQ(longClip->timelinePositionSeconds, 15.25);
    EXPECT_DOUBLE_EQ(longClip->clipLengthSeconds, 8.0);

    const int before = int(view->clips.size());
    w.undoStack->undo();
    EXPECT_EQ(int(view->clips.size()), before - 1);
    w.undoStack->redo();
    EXPECT_EQ(int(view->clips.size()), before);
}

// A pattern without a placement is edited through a detached definition clip. Placing it drops
// that clip and, if the roll was showing it, moves the roll to the placement; undo and redo must
// carry the roll along so that it does not keep a clip that is gone.
TEST_F(PatternClipsWindow, APlacementReplacesTheDefinitionClipTheRollShowed)
{
    ASSERT_TRUE(w.pianoRollView);
    const QString shownId = newPattern();
    ClipData* definition = w.detachedPatternClip(shownId);
    ASSERT_TRUE(definition);
    w.showClipInRoll(definition);
    ASSERT_EQ(w.pianoRollView->clip, definition);

    ClipData* placed = clipOf(place(shownId, 1, 2.0));
    ASSERT_TRUE(placed);
    EXPECT_EQ(w.pianoRollView->clip, placed) << "the roll moves to the placement";
    EXPECT_EQ(patternclips::activeClip(w), placed);
    EXPECT_FALSE(w.detachedPatternClips.contains(shownId)) << "the definition clip is gone";
    // Placing the clip, dropping the definition and moving the roll are one step.
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Place Pattern"));

    // Undo takes the roll back to the definition, redo on to the placement again.
    const int uid = placed->id;
    w.undoStack->undo();
    ASSERT_TRUE(w.pianoRollView->clip);
    EXPECT_TRUE(w.pianoRollView->clip->detached);
    EXPECT_EQ(w.pianoRollView->clip, w.detachedPatternClip(shownId));
    w.undoStack->redo();
    placed = clipOf(uid);
    ASSERT_TRUE(placed);
    EXPECT_EQ(w.pianoRollView->clip, placed);
    EXPECT_EQ(patternclips::activeClip(w), placed);
    EXPECT_FALSE(w.detachedPatternClips.contains(shownId));

    // Another pattern's definition goes too, and the roll stays where it is.
    const QString otherId = newPattern();
    // Asking for the definition creates it. It is never shown in the roll, so its removal must
    // leave the roll alone.
    ASSERT_TRUE(w.detachedPatternClip(otherId));
    ClipData* other = clipOf(place(otherId, 2, 0.0));
    ASSERT_TRUE(other);
    EXPECT_FALSE(w.detachedPatternClips.contains(otherId));
    EXPECT_EQ(w.pianoRollView->clip, placed);
    EXPECT_EQ(patternclips::activeClip(w), placed);

    // Once the placement is undone, the definition comes back on demand.
    w.undoStack->undo();
    ClipData* back = w.detachedPatternClip(otherId);
    ASSERT_TRUE(back);
    // A track index of -1 together with the detached flag marks a clip that lies on no track.
    EXPECT_EQ(back->trackIndex, -1);
    EXPECT_TRUE(back->detached);
}

// Each entry breaks exactly one rule while its other arguments are valid, so a refusal can be put
// down to that rule. Clips and undo steps are counted after the whole list.
TEST_F(PatternClipsWindow, PlacementArgumentsAreCheckedBeforeAnythingHappens)
{
    const QString id = newPattern();
    const int rows = patternclips::rowCount(w);
    // Row 1 becomes a VCA row, which takes no clips.
    view->tree.kinds[1] = TrackTree::Vca;
    const struct {
        QVariantMap args;
        const char* why;
    } refused[] = {
        { { { "patternId", "   " }, { "track", 0 }, { "startSeconds", 1.0 } }, "spaces only read as no pattern" },
        { { { "patternId", "nope" }, { "track", 0 }, { "startSeconds", 1.0 } }, "unknown pattern" },
        { { { "patternId", id }, { "track", 0.5 }, { "startSeconds", 1.0 } }, "track not whole" },
        { { { "patternId", id }, { "track", rows }, { "startSeconds", 1.0 } }, "track past the rows" },
        { { { "patternId", id }, { "track", 1 }, { "startSeconds", 1.0 } }, "a VCA row" },
        { { { "patternId", id }, { "track", 0 }, { "startSeconds", -1.0 } }, "negative start" },
        { { { "patternId", id }, { "track", 0 } }, "no start" },
    };
    const int clips = int(view->clips.size());
    for (const auto& c : refused)
        EXPECT_FALSE(Actions::trigger(QStringLiteral("clip.placePattern"), c.args)) << c.why;
    EXPECT_EQ(int(view->clips.size()), clips);
    EXPECT_EQ(w.undoStack->count(), 0);
}

// Start and track are separate options: whichever is left out keeps its value, but at least one
// must be given. A refused move changes neither, even if the clip exists.
TEST_F(PatternClipsWindow, MoveTakesOnlyWhatItIsGiven)
{
    ClipData* clip = addClip(0, 3.0, 2.0);
    ASSERT_TRUE(clip);
    view->tree.kinds[2] = TrackTree::Vca;
    const int uid = clip->id;
    const struct {
        QVariantMap args;
        const char* why;
    } refused[] = {
        { { { "uid", uid }, { "track", 1.5 } }, "track not whole" },
        { { { "uid", uid }, { "track", 2 } }, "a VCA row" },
        { { { "uid", uid }, { "startSeconds", -1.0 } }, "negative start" },
        { { { "uid", uid } }, "neither start nor track" },
        { { { "uid", uid + 1000 }, { "track", 1 } }, "no such clip" },
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(Actions::trigger(QStringLiteral("clip.move"), c.args)) << c.why;
        EXPECT_EQ(clip->trackIndex, 0) << c.why;
        EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 3.0) << c.why;
    }

    ASSERT_TRUE(Actions::trigger(QStringLiteral("clip.move"), { { "uid", uid }, { "track", 1 } }));
    EXPECT_EQ(clip->trackIndex, 1);
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 3.0) << "only the track was given";
    ASSERT_TRUE(Actions::trigger(QStringLiteral("clip.move"), { { "uid", uid }, { "startSeconds", 7.5 } }));
    EXPECT_EQ(clip->trackIndex, 1);
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 7.5);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Move Clip"));
    // The two moves were not merged: the first undo restores the start and the second one the
    // track.
    w.undoStack->undo();
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 3.0);
    w.undoStack->undo();
    EXPECT_EQ(clip->trackIndex, 0);
    w.undoStack->redo();
    w.undoStack->redo();
    EXPECT_EQ(clip->trackIndex, 1);
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 7.5);
}

// The new list replaces all notes of the pattern in one undo step. A list that is too long is
// refused as a whole, while values out of range inside a list are brought into range.
TEST_F(PatternClipsWindow, ScriptNotesReplaceThePatternAsOneStep)
{
    const QString id = newPattern();
    ClipData* clip = clipOf(place(id, 0, 0.0));
    ASSERT_TRUE(clip);
    // One note to start with, so that undo has a state to return to that differs from an empty
    // clip.
    clip->midiNotes = { morvellan::Note {} };
    w.undoStack->clear();

    QVariantList tooMany;
    // One entry over the limit of 20000. Nothing is cut off: the call fails and the old note
    // stays.
    for (int i = 0; i < 20001; ++i)
        tooMany.append(QVariantMap { { "note", 60 }, { "startStep", i % 64 } });
    EXPECT_FALSE(Actions::trigger(QStringLiteral("pattern.setNotes"), { { "patternId", id }, { "notes", tooMany } }));
    EXPECT_EQ(clip->midiNotes.size(), 1);
    EXPECT_EQ(w.undoStack->count(), 0);

    tooMany.removeLast();
    ASSERT_TRUE(Actions::trigger(QStringLiteral("pattern.setNotes"), { { "patternId", id }, { "notes", tooMany } }));
    EXPECT_EQ(clip->midiNotes.size(), 20000);
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Set Pattern Notes"));

    // Of four entries two survive. The first is clamped to velocity 1, note 127 and a length of
    // 1/256 step. The last has its start raised to 0 and takes the defaults for what it does not
    // name: note 60, velocity 100 and length 1.
    const QVariantList clamped { QVariantMap { { "velocity", 0 }, { "note", 200 }, { "lengthSteps", 0 } },
                                 QVariantMap {}, QStringLiteral("not a map"),
                                 QVariantMap { { "startStep", -3 }, { "pluginId", 77 } } };
    ASSERT_TRUE(Actions::trigger(QStringLiteral("pattern.setNotes"), { { "patternId", id }, { "notes", clamped } }));
    ASSERT_EQ(clip->midiNotes.size(), 2) << "empty maps and other entries are skipped";
    EXPECT_EQ(clip->midiNotes[0].velocity, 1);
    EXPECT_EQ(clip->midiNotes[0].note, 127);
    EXPECT_DOUBLE_EQ(clip->midiNotes[0].lengthSteps, 1.0 / 256.0);
    EXPECT_EQ(clip->midiNotes[1].note, 60);
    EXPECT_EQ(clip->midiNotes[1].velocity, 100);
    EXPECT_DOUBLE_EQ(clip->midiNotes[1].startStep, 0.0);
    EXPECT_DOUBLE_EQ(clip->midiNotes[1].lengthSteps, 1.0);
    EXPECT_EQ(clip->midiNotes[1].pluginId, 77);
    // The pattern's library entry is written together with the clip, so the next placement starts
    // from the same notes.
    EXPECT_EQ(w.patterns[id].notes.size(), 2u) << "the library entry follows";

    w.undoStack->undo();
    EXPECT_EQ(clip->midiNotes.size(), 20000);
    w.undoStack->undo();
    EXPECT_EQ(clip->midiNotes.size(), 1);
    w.undoStack->redo();
    w.undoStack->redo();
    EXPECT_EQ(clip->midiNotes.size(), 2);
}

// The reasons for a refusal are brought up one after the other on the same few clips, ending with
// a clip that is accepted. The action reports in the status line, the function behind it through
// its last argument.
TEST_F(PatternClipsWindow, LauncherSlotRefusalsAndStatus)
{
    const QString id = newPattern();
    ClipData* empty = clipOf(place(id, 0, 0.0));
    ASSERT_TRUE(empty);
    w.statusText.clear();
    EXPECT_FALSE(Actions::trigger(QStringLiteral("launcher.setSlot"), { { "slot", 1024 }, { "uid", empty->id } }));
    EXPECT_TRUE(w.statusText.isEmpty()) << "a bad slot number fails without a message";

    EXPECT_FALSE(Actions::trigger(QStringLiteral("launcher.setSlot"), { { "slot", 3 }, { "uid", empty->id } }));
    EXPECT_EQ(w.statusText,
              QStringLiteral("Clip Launcher: this clip cannot be launched (it has nothing the launcher can play)."));

    QString why;
    const struct {
        int slot;
        int uid;
        const char* text;
    } refusals[] = {
        { 1024, empty->id, "no such launcher slot" },
        { 5, empty->id + 999, "no such clip" },
    };
    for (const auto& r : refusals) {
        EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, r.slot, r.uid, &why));
        EXPECT_EQ(why, QString::fromLatin1(r.text));
    }

    // The helper sets no audio, so the clip looks like one whose file is still loading.
    ClipData* audio = addClip(1, 0.0, 1.0);
    ASSERT_TRUE(audio);
    EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, 4, audio->id, &why));
    EXPECT_EQ(why, QStringLiteral("its audio has not finished loading"));

    empty->midiNotes = { morvellan::Note {} };
    EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, 4, empty->id, &why));
    EXPECT_EQ(why, QStringLiteral("its notes play on the built-in sampler, which the launcher cannot play yet"));

    // The clip is the same as in the check before, yet the reason changes: the engine is asked
    // about before the notes' instrument is looked at.
    patternclips::setEngineReadyCheck(w, [] { return false; });
    EXPECT_FALSE(patternclips::defineLaunchSlotFromClip(w, 4, empty->id, &why));
    EXPECT_EQ(why, QStringLiteral("the engine is not ready"));
    // An empty function takes the replacement check away again.
    patternclips::setEngineReadyCheck(w, {});

    empty->midiNotes[0].pluginId = 1234;
    empty->midiNotes[0].startStep = 5;
    ASSERT_TRUE(patternclips::defineLaunchSlotFromClip(w, 4, empty->id, &why));
    const launchrt::Content* content = launchContent(4);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->notes.size(), 1u);
    // The launcher counts in beats: step 5 is 5/4 = 1.25 beats, and the 16 steps of the pattern
    // are 4 beats.
    EXPECT_DOUBLE_EQ(content->notes[0].start, 1.25);
    EXPECT_DOUBLE_EQ(content->length, 4.0);
    // The launcher's slots are not part of the window, so they are emptied by hand or they would
    // last into later tests.
    launchrt::clearAll();
}

// With workflow 1 a pattern that is already placed gets a copy of its own for the next placement,
// named after the bar it lands on. With workflow 0 both clips share one pattern.
TEST_F(PatternClipsWindow, LinearWorkflowForksASecondPlacement)
{
    w.activeWorkflow = [] { return 1; };
    const QString bass = newPattern();
    w.patterns[bass].name = QStringLiteral("Bass");
    ClipData* first = patternclips::placeClipAt(w, bass, 0, 0.0, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->patternId, bass) << "the first placement keeps the pattern";
    const int steps = w.undoStack->count();
    const std::size_t patterns = w.patterns.size();

    // A bar lasts 2 s, so 16 s is 8 full bars in, which makes it bar 9.
    ClipData* again = patternclips::placeClipAt(w, bass, 1, 16.0, false);  // bar 9 at 120 BPM in 4/4
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, QStringLiteral("Bass (bar 9)"));
    EXPECT_NE(again->patternId, bass);
    EXPECT_EQ(w.patterns.size(), patterns + 1);
    EXPECT_EQ(w.patterns[again->patternId].name, QStringLiteral("Bass (bar 9)"));
    EXPECT_EQ(w.undoStack->count(), steps + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Place Pattern"));
    // The id is copied out because the clip is taken away by the undo that follows.
    const QString forkId = again->patternId;
    const int clips = int(view->clips.size());

    w.undoStack->undo();
    EXPECT_EQ(int(view->clips.size()), clips - 1);
    EXPECT_EQ(w.patterns.count(forkId), 0u) << "the fork goes with the clip";
    w.undoStack->redo();
    EXPECT_EQ(int(view->clips.size()), clips);
    EXPECT_EQ(w.patterns.count(forkId), 1u);

    // The default workflow keeps copies linked.
    w.activeWorkflow = [] { return 0; };
    ClipData* linked = patternclips::placeClipAt(w, bass, 2, 40.0, false);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->patternId, bass);
    EXPECT_FALSE(patternclips::forkPatternForCopy(w, linked));
}

// Three clips share one pattern. They are added out of time order, at 8, 0 and 4 s, so the choice
// of the one that keeps the pattern cannot come from the order of the list.
TEST_F(PatternClipsWindow, MakingClipsUniqueAndTheOfferOncePerProject)
{
    w.activeWorkflow = [] { return 2; };
    const QString lead = newPattern();
    w.patterns[lead].name = QStringLiteral("Lead");
    ClipData* a = addClip(0, 8.0, 2.0, QStringLiteral("pattern"));
    ClipData* b = addClip(1, 0.0, 2.0, QStringLiteral("pattern"));
    ClipData* c = addClip(0, 4.0, 2.0, QStringLiteral("pattern"));
    for (ClipData* clip : { a, b, c }) {
        ASSERT_TRUE(clip);
        clip->patternId = lead;
        clip->name = QStringLiteral("Lead copy 2");
    }

    patternclips::offerMakeClipsUnique(w);
    EXPECT_EQ(w.lastToast,
              QStringLiteral("3 clips in this song share their notes with a copy: editing one changes the others"));
    ASSERT_TRUE(w.toastAction);
    ASSERT_TRUE(w.toastHideTimer);
    EXPECT_EQ(w.toastHideTimer->interval(), 14000);
    w.lastToast.clear();
    patternclips::offerMakeClipsUnique(w);
    EXPECT_TRUE(w.lastToast.isEmpty()) << "once per opened project";

    patternclips::makePatternClipUnique(w, b);
    // The new name is built from the pattern's name and the clip's bar, not from the clip's old
    // name "Lead copy 2".
    EXPECT_EQ(b->name, QStringLiteral("Lead (bar 1)"));
    EXPECT_EQ(w.statusText, QStringLiteral("Lead (bar 1) has notes of its own now"));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Make Clip Unique"));
    w.undoStack->undo();
    EXPECT_EQ(b->patternId, lead);
    EXPECT_EQ(b->name, QStringLiteral("Lead copy 2"));
    w.undoStack->redo();
    EXPECT_EQ(b->name, QStringLiteral("Lead (bar 1)"));
    // Back to three clips that share the pattern, which the next part needs.
    w.undoStack->undo();

    // Every clip: the earliest (b at 0 s) keeps the pattern; c and a get their own.
    patternclips::makeEveryClipUnique(w);
    EXPECT_EQ(w.statusText, QStringLiteral("2 clips have notes of their own now"));
    EXPECT_EQ(b->patternId, lead);
    // Bars count from 1 and last 2 s: 4 s gives 4/2 + 1 = 3, and 8 s gives 5.
    EXPECT_EQ(c->name, QStringLiteral("Lead (bar 3)"));
    EXPECT_EQ(a->name, QStringLiteral("Lead (bar 5)"));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Make Every Clip Unique"));
    // With nothing left to separate, the call only reports that.
    patternclips::makeEveryClipUnique(w);
    EXPECT_EQ(w.statusText, QStringLiteral("Every clip already has notes of its own"));

    // Undoes the split for all clips at once. The offer at the end depends on this, since it needs
    // clips that share notes.
    w.undoStack->undo();
    EXPECT_EQ(a->patternId, lead);
    EXPECT_EQ(c->patternId, lead);
    // A null clip is accepted and does nothing that the checks below would notice.
    patternclips::makePatternClipUnique(w, nullptr);
    patternclips::clearMakeUniqueOffer(w);
    patternclips::offerMakeClipsUnique(w);
    EXPECT_FALSE(w.lastToast.isEmpty()) << "a project opened again is offered once more";
}

// In workflow 2 a clip that is not on the timeline stands for its pattern, and the placement with
// the earliest start becomes active in its place. The later one is placed first, so list order and
// time order differ.
TEST_F(PatternClipsWindow, ActiveClipIsTheEarliestPlacementInTheSimpleWorkflow)
{
    const QString id = newPattern();
    ClipData* late = patternclips::placeClipAt(w, id, 0, 8.0, false);
    ClipData* early = patternclips::placeClipAt(w, id, 1, 2.0, false);
    ASSERT_TRUE(late && early);
    ClipData detached;
    detached.kind = QStringLiteral("pattern");
    detached.patternId = id;

    w.activeWorkflow = [] { return 2; };
    patternclips::setActiveClip(w, &detached);
    EXPECT_EQ(patternclips::activeClip(w), early);
    EXPECT_EQ(patternclips::resolvePatternClip(w), early);

    w.activeWorkflow = [] { return 0; };
    patternclips::setActiveClip(w, late);
    EXPECT_EQ(patternclips::activeClip(w), late);
    patternclips::setActiveClip(w, &detached);
    EXPECT_NE(patternclips::activeClip(w), early) << "the default workflow keeps the definition itself";
}

// Arming remembers a clip's length and offset, so that later placements get its shape and not the
// full pattern's.
TEST_F(PatternClipsWindow, ArmingTakesTheClipsShape)
{
    const QString id = newPattern();
    w.patterns[id].name = QStringLiteral("Hook");
    ClipData* clip = patternclips::placeClipAt(w, id, 0, 0.0, false);
    ASSERT_TRUE(clip);
    clip->clipLengthSeconds = 0.05;
    clip->patternOffsetSteps = -2.0;
    patternclips::armClipForPlacement(w, clip);
    EXPECT_EQ(w.statusText, QStringLiteral("Armed: Hook - pencil-click the timeline to place"));
    const auto shape = patternclips::armedShape(w);
    ASSERT_TRUE(shape);
    // The length of 0.05 s is raised to the minimum of 0.1, and the offset of -2 steps to 0.
    EXPECT_DOUBLE_EQ(shape->length, 0.1);
    EXPECT_DOUBLE_EQ(shape->offset, 0.0);
    EXPECT_EQ(patternclips::activeClip(w), clip);

    // The shape is passed on, so the clip is 0.1 s long and not the 2 s of its pattern.
    ClipData* placed = patternclips::placeClipAt(w, id, 2, 6.0, false, shape);
    ASSERT_TRUE(placed);
    EXPECT_DOUBLE_EQ(placed->clipLengthSeconds, 0.1);

    ClipData* audio = addClip(1, 0.0, 1.0);
    w.statusText.clear();
    patternclips::armClipForPlacement(w, audio);
    // The shape armed before is still there: a clip that cannot be armed leaves the old one in
    // place.
    EXPECT_TRUE(patternclips::armedShape(w)) << "an audio clip without a file arms nothing";
    EXPECT_TRUE(w.statusText.isEmpty());
}

TEST_F(PatternClipsWindow, ThePencilPlacesTheArmedPatternThroughTheTimeline)
{
    const QString id = newPattern();
    EXPECT_EQ(patternclips::placeArmedAt(w, 1, 4.0), nullptr) << "nothing armed";
    ClipData* clip = patternclips::placeClipAt(w, id, 0, 0.0, false);
    ASSERT_TRUE(clip);
    patternclips::armClipForPlacement(w, clip);
    w.timeline->setEditingTool(4);
    // With snapping off the clip must land on the clicked time itself.
    w.timeline->setSnapEnabled(false);
    const int before = int(w.timeline->clips.size());
    // Seconds are turned into a pixel position by dividing by secondsPerPixel, and 10 pixels below
    // the lane's top edge is inside track 1.
    w.timeline->stampArmedAt(QPointF(4.0 / w.timeline->secondsPerPixel(), w.timeline->laneTopForTrack(1) + 10));
    ASSERT_EQ(int(w.timeline->clips.size()), before + 1);
    const ClipData* placed = w.timeline->clips.last();
    EXPECT_EQ(placed->patternId, id);
    EXPECT_EQ(placed->trackIndex, 1);
    EXPECT_NEAR(placed->timelinePositionSeconds, 4.0, 1e-9);
}

// The last argument of applyDrumLanes names the gesture: edits with the same number join one undo
// step, and a new number starts another.
TEST_F(PatternClipsWindow, DrumCellsOfOneDragAreOneUndoStep)
{
    const QString id = newPattern();
    ClipData* clip = patternclips::placeClipAt(w, id, 0, 0.0, false);
    ASSERT_TRUE(clip);
    patternclips::setActiveClip(w, clip);
    w.undoStack->clear();

    patternclips::DrumLaneRow kick;
    kick.note = 36;
    kick.cells = QList<morvellan::LaneStep>(16);
    // Steps 0, 4, 8 and 12 are switched on in four calls that share gesture 7, as a drag over the
    // grid would do.
    for (int i = 0; i < 4; ++i) {
        kick.cells[i * 4].on = true;
        EXPECT_TRUE(patternclips::applyDrumLanes(w, { kick }, QString(), 7));
    }
    EXPECT_EQ(clip->midiNotes.size(), 4);
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Edit Drum Steps"));

    kick.muted = true;
    EXPECT_TRUE(patternclips::applyDrumLanes(w, { kick }, QString(), 8));
    EXPECT_EQ(clip->mutedNoteLanes, QList<int32_t> { 36 });
    EXPECT_EQ(w.undoStack->count(), 1) << "a lane mute is no undo step";
    // The same row sent once more changes nothing, so the call returns false.
    EXPECT_FALSE(patternclips::applyDrumLanes(w, { kick }, QString(), 9));

    kick.cells[15].on = true;  // a second gesture
    EXPECT_TRUE(patternclips::applyDrumLanes(w, { kick }, QString(), 9));
    EXPECT_EQ(w.undoStack->count(), 2);
    kick.cells[16 - 1].on = false;
    kick.cells.append(QList<morvellan::LaneStep>(16));
    kick.cells[20].on = true;  // content to step 21: the clip grows to two bars
    EXPECT_TRUE(patternclips::applyDrumLanes(w, { kick }, QStringLiteral("Paste Steps"), 10));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Paste Steps"));
    // Content up to step 21 needs more than one bar of 16, and the length goes up by whole bars to
    // 32.
    EXPECT_EQ(clip->patternSteps, 32);

    // Two steps go back here, the paste and the single cell at step 15. The third undo below then
    // removes all four cells of the drag at once.
    w.undoStack->undo();
    w.undoStack->undo();
    EXPECT_EQ(clip->midiNotes.size(), 4);
    w.undoStack->undo();
    EXPECT_TRUE(clip->midiNotes.isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(clip->midiNotes.size(), 4);
}

// Each note adds its length in seconds times velocity/127 to its pitch class. Note 60 falls into
// class 0 and adds 0.5 * 127/127 = 0.5. Note 67 falls into class 7: its 12.5 s are capped at 4 and
// its velocity counts as 1, which gives 4/127.
TEST_F(PatternClipsWindow, PitchProfileWeighsNotesByLengthAndVelocity)
{
    ClipData* clip = addClip(0, 0.0, 2.0, QStringLiteral("pattern"));
    ASSERT_TRUE(clip);
    morvellan::Note c;
    c.note = 60;
    c.velocity = 127;
    c.lengthSteps = 4.0;       // one beat: 0.5 s
    morvellan::Note g = c;
    g.note = 67;
    g.velocity = 0;            // counts as 1
    g.lengthSteps = 100.0;     // capped at 4 s
    morvellan::Note pad = c;
    pad.pluginId = 800000;     // the pad sampler is left out
    morvellan::Note quiet = c;
    quiet.mute = true;
    clip->midiNotes = { c, g, pad, quiet };
    const auto profile = patternclips::songPitchProfile(w);
    EXPECT_DOUBLE_EQ(profile[0], 0.5);
    EXPECT_NEAR(profile[7], 4.0 / 127.0, 1e-12);
    // The extra entry behind the twelve pitch classes is the sum of lengths without the velocity:
    // 0.5 + 4 = 4.5 s. The pad sampler's note and the muted one are missing from it too.
    EXPECT_DOUBLE_EQ(profile[12], 4.5);
}

// Odd arguments and empty patterns are brought to a usable shape, and only an unknown pattern id
// gives no clip.
TEST_F(PatternClipsWindow, NewAndPlacedClipsTakeSaneShapes)
{
    const int rows = patternclips::rowCount(w);
    view->setPlayheadSeconds(3.0);
    // A negative start stands for the playhead's position.
    ClipData* atPlayhead = patternclips::addMidiPatternClip(w, rows + 30, -1.0, false);
    ASSERT_TRUE(atPlayhead);
    EXPECT_EQ(atPlayhead->trackIndex, rows - 1) << "a track past the rows lands on the last row";
    EXPECT_DOUBLE_EQ(atPlayhead->timelinePositionSeconds, view->playheadSeconds());
    EXPECT_EQ(atPlayhead->patternSteps, 16);
    EXPECT_DOUBLE_EQ(atPlayhead->clipLengthSeconds, 2.0);
    EXPECT_TRUE(atPlayhead->name.startsWith(QStringLiteral("Pattern ")));
    EXPECT_TRUE(atPlayhead->patternId.startsWith(QStringLiteral("pattern_")));

    const QString id = newPattern();
    auto& entry = w.patterns[id];
    // With all three lengths at zero the clip gets the smallest of each: 1 step, 0.25 beats and
    // 0.1 s.
    entry.steps = 0;
    entry.beats = 0.0;
    entry.durationSeconds = 0.0;
    ClipData* tiny = patternclips::placeClipAt(w, id, 0, 1.0, false);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->patternSteps, 1);
    EXPECT_DOUBLE_EQ(tiny->patternBeats, 0.25);
    EXPECT_DOUBLE_EQ(tiny->clipLengthSeconds, 0.1);
    EXPECT_EQ(patternclips::placeClipAt(w, QStringLiteral("missing"), 0, 1.0, false), nullptr);

    // Placements that agree on a mixer channel hand it to the next one.
    tiny->targetMixerChannel = 3;
    ClipData* follower = patternclips::placeClipAt(w, id, 1, 9.0, false);
    ASSERT_TRUE(follower);
    EXPECT_EQ(follower->targetMixerChannel, 3);
}

// The panel changes the clip first and records the edit afterwards, so both states are handed
// over. QUndoStack runs redo() as soon as a command is pushed, and that first run must find the
// lanes already in place.
TEST_F(PatternClipsWindow, SampleLaneEditsUndoIntoTheClip)
{
    const QString id = newPattern();
    ClipData* clip = patternclips::placeClipAt(w, id, 0, 0.0, false);
    ASSERT_TRUE(clip);
    patternclips::setActiveClip(w, clip);
    w.undoStack->clear();
    // Copied before the edit; this is what undo puts back.
    const QList<morvellan::PatternStepLane> before = clip->stepLanes;
    QList<morvellan::PatternStepLane> after { morvellan::PatternStepLane {} };
    after[0].assetPath = QStringLiteral("/samples/hat.wav");
    after[0].steps = QList<morvellan::LaneStep>(32);
    after[0].steps[30].on = true;
    clip->stepLanes = after;  // the panel has put them in already
    patternclips::recordStepLanesEdit(w, QStringLiteral("Fill Lane"), before, after);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Fill Lane"));
    EXPECT_EQ(clip->stepLanes, after) << "the first redo changes nothing";
    w.undoStack->undo();
    EXPECT_TRUE(clip->stepLanes.isEmpty());
    EXPECT_EQ(clip->patternSteps, 16);
    w.undoStack->redo();
    EXPECT_EQ(clip->stepLanes, after);
    EXPECT_EQ(clip->patternSteps, 32) << "the length follows the lanes";
}

// A name that is given must be text with something besides spaces; a missing name is replaced by
// one with the number from the new id. A duplicate takes the notes along but gets an id and a name
// of its own.
TEST_F(PatternClipsWindow, ScriptCreatesAndTheBinDuplicatesPatterns)
{
    const std::size_t before = w.patterns.size();
    EXPECT_FALSE(Actions::trigger(QStringLiteral("pattern.create"), { { "name", "   " } }));
    EXPECT_FALSE(Actions::trigger(QStringLiteral("pattern.create"), { { "name", 5 } }));
    EXPECT_EQ(w.patterns.size(), before) << "a bad name creates nothing";

    QVariant result;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("pattern.create"), {}, &result));
    const QString id = result.toString();
    ASSERT_TRUE(id.startsWith(QStringLiteral("library_pattern_")));
    // Cuts the fixed prefix off the id, so the test needs no particular number.
    const QString number = id.mid(int(qstrlen("library_pattern_")));
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Pattern ") + number);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("pattern.create"), { { "name", " Verse " } }, &result));
    const QString verse = result.toString();
    EXPECT_EQ(w.patterns[verse].name, QStringLiteral("Verse"));
    // One note, so that the copy can be seen to carry the content and not just the name.
    w.patterns[verse].notes = { morvellan::Note {} };
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("New Pattern"));

    const QString copy = patternclips::duplicatePattern(w, verse);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(w.patterns[copy].name, QStringLiteral("Verse 2"));
    EXPECT_EQ(w.patterns[copy].notes.size(), 1u);
    EXPECT_EQ(w.patterns[copy].id, copy);
    EXPECT_EQ(w.statusText, QStringLiteral("Duplicated to \"Verse 2\""));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Duplicate Pattern"));
    const QStringList order = w.patternBook.orderedIds();
    // The copy stands directly behind its original in the book's order, not at the end.
    EXPECT_EQ(order.indexOf(copy), order.indexOf(verse) + 1);
    EXPECT_TRUE(patternclips::duplicatePattern(w, QStringLiteral("missing")).isEmpty());
    w.undoStack->undo();
    EXPECT_EQ(w.patterns.count(copy), 0u);
}

} // namespace

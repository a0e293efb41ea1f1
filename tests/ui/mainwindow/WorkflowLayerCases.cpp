// The workflow layer in the real window, offscreen: linked clips counted and
// made unique through undo and redo, the bulk edits' refresh markers, the
// offer after an open, a track's notes, a saved state bound to the tracks'
// instruments, the record sheet, the clip growing while recording, the empty
// new clip dropped, and the self-check input drivers.
#include "app/core/WorkflowState.h"
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/actions/WorkflowCommands.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/shared/UndoCommands.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/workflow/SelfCheckInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

using morvellan::ClipData;

namespace {

// UI_ARTEFACT_DIR has to be a string literal, since it is joined to the slash at compile time. The
// directory is made on each call, which does no harm when it already exists.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Returns the clip held by the view's new item, not the local one that described it, so a test can
// change it in place. The clip gets no notes, which the recording tests rely on when they need an
// empty clip. The result is null when the view makes no item.
ClipData* placeClip(TimelineView& view, const QString& patternId, int track, double start, const QString& name)
{
    ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.name = name;
    clip.patternId = patternId;
    clip.trackIndex = track;
    clip.timelinePositionSeconds = start;
    clip.clipLengthSeconds = 2.0;
    clip.patternSteps = 16;
    clip.patternBeats = 4.0;
    ClipItem* item = view.createClipFromData(clip, false);
    return item ? item->clip : nullptr;
}

// Gives a track audio content without any pattern id. The start is left at its default, as the
// tests using it only care which track it is on.
ClipData* audioClip(TimelineView& view, int track)
{
    ClipData clip;
    clip.kind = QStringLiteral("audio");
    clip.name = QStringLiteral("Take");
    clip.trackIndex = track;
    clip.clipLengthSeconds = 1.0;
    ClipItem* item = view.createClipFromData(clip, false);
    return item ? item->clip : nullptr;
}

// Copies the fields that making a clip unique may change, plus the id, so that a state restored
// onto the wrong clip also compares unequal.
struct Snapshot {
    int id = 0;
    QString patternId;
    QString name;
    QList<morvellan::MidiCcPoint> events;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snap(const ClipData* c) { return { c->id, c->patternId, c->name, c->midiEvents }; }

// Lists the top-level entries only: a macro appears once under its own text, and its steps are not
// shown. Undone commands still count, because the stack keeps them until something new is pushed.
QStringList commandTexts(const QUndoStack& stack)
{
    QStringList out;
    for (int i = 0; i < stack.count(); ++i)
        out << stack.command(i)->text();
    return out;
}

/** The real window under a workflow, with patterns P1 and P2 and five linked clips. */
class LinkedSong : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTempo(120.0);
        w.activeWorkflow = [this] { return flow; };
        p1 = w.createPattern(QColor(), QString());
        p2 = w.createPattern(QColor(), QString());
        w.patterns[p1].name = QStringLiteral("Lead");
        w.patterns[p2].name = QStringLiteral("Bass");
        // The order matters to the tests: lead[1], at 0 s, is the earliest clip of p1, while
        // lead[0] and lead[2] come later.
        for (double start : { 4.0, 0.0, 8.0 }) // placed out of order: the earliest keeps the pattern
            lead.append(placeClip(*view, p1, 0, start, QStringLiteral("Lead")));
        for (double start : { 0.0, 4.0 })
            bass.append(placeClip(*view, p2, 1, start, QStringLiteral("Bass")));
        for (ClipData* c : lead + bass) {
            ASSERT_TRUE(c);
            // The second event's value is ten times the clip's start, so the lead clips carry 40,
            // 0 and 80. Events restored to the wrong one of them would therefore be noticed.
            c->midiEvents = { { 7, 0.0, 100, 0 }, { 10, 2.5, int(c->timelinePositionSeconds * 10), 0 } };
        }
        // Setting up may leave commands behind, and the tests compare the stack's whole content.
        w.undoStack->clear();
    }

    MainWindow w;
    TimelineView* view = nullptr;
    // The window reads this through the lambda set in SetUp, so assigning it switches the workflow
    // at once.
    int flow = 1;
    QString p1, p2;
    // Pointers to clips held by the view. They stay usable through undo and redo because the tests
    // change clips in place and delete none.
    QList<ClipData*> lead, bass;
};

} // namespace

TEST_F(LinkedSong, SharedClipsAreCountedByPatternIdWhateverTheWorkflow)
{
    // Three clips share p1 and two share p2, and every one of them counts, including the earliest
    // of each pattern.
    EXPECT_EQ(w.countSharedClips(), 5);
    flow = 0;
    EXPECT_EQ(w.countSharedClips(), 5) << "the count does not test the workflow";
    flow = 1;
    ClipData* alone = placeClip(*view, w.createPattern(QColor(), QString()), 2, 0.0, QStringLiteral("Alone"));
    ClipData* noPattern = placeClip(*view, QString(), 2, 4.0, QStringLiteral("Empty"));
    ASSERT_TRUE(alone && noPattern);
    EXPECT_EQ(w.countSharedClips(), 5) << "a pattern placed once and an empty pattern id add nothing";
    // The count drops by two, not one: with bass[1] left out, bass[0] is the only clip on p2 and
    // no longer shares anything, which leaves the three lead clips.
    bass[1]->detached = true;
    EXPECT_EQ(w.countSharedClips(), 3) << "a clip left out of the arrangement is not counted";
    bass[1]->detached = false;

    flow = 0;
    patternclips::makePatternClipUnique(w, lead[0]);
    EXPECT_EQ(w.undoStack->count(), 0) << "the default workflow has no linked clips";
    EXPECT_EQ(lead[0]->patternId, p1);
}

TEST_F(LinkedSong, MakingEveryClipUniqueKeepsTheEarliestAndUndoRedoRestoreEachState)
{
    QList<ClipData*> all = lead + bass;
    QList<Snapshot> before;
    for (const ClipData* c : all)
        before << snap(c);
    const QStringList binBefore = w.patternBook.orderedIds();

    patternclips::makeEveryClipUnique(w);
    // Five linked clips less one keeper for each of the two patterns gives three.
    EXPECT_EQ(w.statusText, QStringLiteral("3 clips have notes of their own now"));
    EXPECT_EQ(lead[1]->patternId, p1) << "the clip at 0 s keeps the pattern";
    EXPECT_EQ(bass[0]->patternId, p2);
    EXPECT_NE(lead[0]->patternId, p1);
    EXPECT_NE(lead[2]->patternId, p1);
    EXPECT_NE(bass[1]->patternId, p2);
    EXPECT_EQ(w.countSharedClips(), 0);
    // The forks are gathered in one macro, so a single undo takes all of them back.
    EXPECT_EQ(commandTexts(*w.undoStack), QStringList { QStringLiteral("Make Every Clip Unique") });
    EXPECT_FALSE(patternBatchFlag());
    QList<Snapshot> after;
    for (const ClipData* c : all)
        after << snap(c);

    w.undoStack->undo();
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(snap(all[i]), before[i]) << "undo, clip " << i;
    EXPECT_EQ(w.patternBook.orderedIds(), binBefore) << "the forks are withdrawn";

    // The snapshots include the pattern id, so the redo has to bring back the very forks of the
    // first run and may not make new ones with other ids.
    w.undoStack->redo();
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(snap(all[i]), after[i]) << "redo, clip " << i;

    // A rename between undo and redo does not leak into either state.
    lead[0]->name = QStringLiteral("Renamed");
    // Undo and redo write the names stored with the command, not the one the clip has at the
    // moment: the undo gives Lead again, and the redo gives the name the clip had right after the
    // fork.
    w.undoStack->undo();
    EXPECT_EQ(snap(lead[0]), before[0]);
    lead[0]->name = QStringLiteral("Renamed again");
    w.undoStack->redo();
    EXPECT_EQ(snap(lead[0]), after[0]);
    EXPECT_EQ(w.statusText, QStringLiteral("3 clips have notes of their own now"));
}

TEST_F(LinkedSong, ARedoneForkSitsRightAfterItsSourceInAReorderedBin)
{
    patternclips::makePatternClipUnique(w, bass[1]);
    const QString fork = bass[1]->patternId;
    ASSERT_NE(fork, p2);
    EXPECT_EQ(w.statusText, QStringLiteral("%1 has notes of its own now").arg(bass[1]->name));
    // The edit is made to the pattern itself, with no command pushed. The undo has to keep the
    // pattern as it is when withdrawn, or the redo would bring back the name from the time of the
    // fork.
    w.patterns[fork].name = QStringLiteral("Edited fork");
    w.undoStack->undo();
    EXPECT_EQ(w.patterns.count(fork), 0u);

    QStringList order = w.patternBook.orderedIds();
    order.removeAll(p2);
    order.prepend(p2); // the source moved to the top meanwhile
    // With p2 at index 0 the fork must return at index 1. An index remembered from before the move
    // would miss that place, so the position has to be worked out from the source at redo time.
    w.patternBook.order = order;
    w.undoStack->redo();
    const QStringList now = w.patternBook.orderedIds();
    const qsizetype at = now.indexOf(p2);
    // Both bounds are asserted before indexing, because reading past the end of a QList is not
    // allowed.
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, now.size());
    EXPECT_EQ(now[at + 1], fork);
    EXPECT_EQ(w.patterns[fork].name, QStringLiteral("Edited fork")) << "the redo brings the fork back as edited";
}

TEST_F(LinkedSong, AFailedForkLeavesOnlyTheRefreshMarkersAndSaysSo)
{
    // Replaces the window's fork step with one that always refuses, so the failure path runs with
    // a real clip and a real stack.
    patternclips::setForkCall(w, [](ClipData*) { return false; });
    const Snapshot before = snap(lead[0]);
    patternclips::makePatternClipUnique(w, lead[0]);
    EXPECT_EQ(w.statusText, QStringLiteral("This clip could not be made unique"));
    ASSERT_EQ(w.undoStack->count(), 1);
    const QUndoCommand* macro = w.undoStack->command(0);
    EXPECT_EQ(macro->text(), QStringLiteral("Make Clip Unique"));
    // The two children are the Begin and End markers. The macro is opened before the outcome of
    // the fork is known, so it stays on the stack even though no unique step was added between
    // them.
    ASSERT_EQ(macro->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(dynamic_cast<const RefreshCommand*>(macro->child(i))) << i;
    EXPECT_EQ(snap(lead[0]), before);
    EXPECT_FALSE(patternBatchFlag());
}

TEST(WorkflowCommands, MakeUniqueStepPushesOnlyWhenTheForkWorks)
{
    QUndoStack stack;
    ClipData clip;
    clip.id = 41;
    clip.patternId = QStringLiteral("p_1");
    clip.name = QStringLiteral("Lead");
    clip.midiEvents = { { 7, 1.0, 90, 0 } };
    QList<Snapshot> applied;
    // Takes the place of the function that writes a state back to a clip. It only records what it
    // is given, so undo and redo leave the local clip alone and the calls can be compared in
    // order.
    const patternclips::UniqueApplyFn apply = [&applied](int id, const QString& p, const QString& n,
                                                         const QList<morvellan::MidiCcPoint>& e) {
        applied << Snapshot { id, p, n, e };
    };

    // The null clip is refused although its fork would succeed, and the next call is refused
    // although its clip is valid, so each condition is tested alone.
    EXPECT_FALSE(patternclips::makeUniqueStep(nullptr, &stack, [](ClipData*) { return true; }, apply));
    EXPECT_FALSE(patternclips::makeUniqueStep(&clip, &stack, [](ClipData*) { return false; }, apply));
    EXPECT_EQ(stack.count(), 0) << "a failed fork pushes nothing";

    // The fork changes the pattern id, the name and the events, so a command that failed to store
    // any one of them would show up in the final comparison.
    const auto fork = [](ClipData* c) {
        c->patternId = QStringLiteral("p_2");
        c->name = QStringLiteral("Lead (bar 3)");
        c->midiEvents.append({ 10, 2.0, 64, 0 });
        return true;
    };
    EXPECT_TRUE(patternclips::makeUniqueStep(&clip, nullptr, fork, apply)) << "the stack may be absent";
    // The call without a stack has really forked the clip. It is put back to its first state so
    // that the snapshot taken next is a true one from before a fork.
    clip.patternId = QStringLiteral("p_1");
    clip.name = QStringLiteral("Lead");
    clip.midiEvents = { { 7, 1.0, 90, 0 } };
    const Snapshot before = snap(&clip);
    ASSERT_TRUE(patternclips::makeUniqueStep(&clip, &stack, fork, apply));
    const Snapshot after = snap(&clip);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->text(), QStringLiteral("Make Clip Unique"));
    // QUndoStack::push calls redo at once, but the fork has already changed the clip by then, so
    // the command has to let that first call pass.
    EXPECT_TRUE(applied.isEmpty()) << "the first redo does nothing";
    stack.undo();
    stack.redo();
    EXPECT_EQ(applied, (QList<Snapshot> { before, after }));
}

TEST(WorkflowCommands, ABatchOfThreeEditsRefreshesOncePerUndoOrRedo)
{
    QUndoStack stack;
    int refreshes = 0;
    int editRefreshes = 0;
    const auto refresh = [&refreshes] { ++refreshes; };
    // Stands for an edit that refreshes for itself when done alone. Under the batch flag it must
    // leave that to the marker.
    const auto edit = [&editRefreshes] {
        if (!patternBatchFlag())
            ++editRefreshes; // an edit refreshes by itself only outside a batch
    };
    stack.beginMacro(QStringLiteral("Three Edits"));
    stack.push(new RefreshCommand(RefreshCommand::Begin, refresh));
    // A marker does nothing while it is being pushed, so the flag is raised by hand around the
    // edits and lowered before the End marker goes on. Later undo and redo passes leave the flag
    // to the markers.
    patternBatchFlag() = true;
    for (int i = 0; i < 3; ++i)
        stack.push(new FnCommand(edit, edit, QStringLiteral("Edit")));
    patternBatchFlag() = false;
    stack.push(new RefreshCommand(RefreshCommand::End, refresh));
    stack.endMacro();
    EXPECT_EQ(refreshes, 0) << "pushing the markers never refreshes";
    EXPECT_EQ(editRefreshes, 0) << "pushing an edit does nothing";

    // Each pass adds one refresh, giving 1 and 2 in the first round and 3 and 4 in the second. An
    // undo runs the macro's steps backwards, so End raises the flag there and Begin lowers it and
    // refreshes.
    for (int round = 1; round <= 2; ++round) {
        stack.undo();
        EXPECT_EQ(refreshes, 2 * round - 1);
        EXPECT_FALSE(patternBatchFlag());
        stack.redo();
        EXPECT_EQ(refreshes, 2 * round);
        EXPECT_FALSE(patternBatchFlag());
    }
    // Four passes over three edits ran by now. A flag left down during any of them would have
    // raised this count.
    EXPECT_EQ(editRefreshes, 0);
}

TEST(WorkflowOffer, ComesOnceAnOpenedProjectUnderLinearOrSimple1500MsLater)
{
    QTemporaryDir dir;
    morvellan::ProjectState song;
    morvellan::PatternState pattern;
    pattern.id = QStringLiteral("pattern_1");
    pattern.name = QStringLiteral("Riff");
    pattern.patternSteps = 16;
    song.patterns = { pattern };
    morvellan::TrackState track;
    // The three clips start at 0, 4 and 8 s and all name pattern_1, which gives the 3 in the
    // offer's text.
    for (int i = 0; i < 3; ++i) {
        morvellan::ClipState c;
        c.clipId = i + 1;
        c.kind = QStringLiteral("pattern");
        c.name = QStringLiteral("Riff");
        c.patternId = pattern.id;
        c.timelinePositionSeconds = 4.0 * i;
        c.clipLengthSeconds = 2.0;
        c.patternSteps = 16;
        c.patternBeats = 4.0;
        track.clips.append(c);
    }
    song.tracks = { track };
    const QString path = dir.filePath(QStringLiteral("linked.morvellan"));
    {
        // The file closes at the end of this block, so its content is written out before a window
        // loads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(song.toJson()).toJson());
    }
    const QString offer =
        QStringLiteral("3 clips in this song share their notes with a copy: editing one changes the others");
    // Values 3 and -1 are there to show that the offer depends on workflows 1 and 2 themselves and
    // not merely on a value other than 0.
    const struct {
        int flow;
        bool offered;
    } cases[] = { { 1, true }, { 2, true }, { 0, false }, { 3, false }, { -1, false } };
    for (const auto& c : cases) {
        MainWindow w;
        w.resize(1280, 800);
        w.activeWorkflow = [&c] { return c.flow; };
        w.modalBoxShown = [](QMessageBox*) {};
        w.loadProjectFromFile(path);
        // The links are there under every workflow, so a missing offer below cannot come from a
        // song without shared clips.
        ASSERT_EQ(w.countSharedClips(), 3) << c.flow;
        // Cleared after loading, so a message shown by the load itself is not taken for the offer.
        w.lastToast.clear();
        // The first wait ends 200 ms before the offer is due and the second brings the total to
        // 1800 ms, 300 ms after it. The wait has to keep the event loop turning, or the timer
        // would not fire at all.
        pumpEventsFor(1300);
        EXPECT_NE(w.lastToast, offer) << "not before 1500 ms, workflow " << c.flow;
        pumpEventsFor(500);
        EXPECT_EQ(w.lastToast == offer, c.offered) << "workflow " << c.flow;
        if (!c.offered)
            continue;
        ASSERT_TRUE(w.toastHideTimer);
        EXPECT_EQ(w.toastHideTimer->interval(), 14000);
        w.lastToast.clear();
        // The direct call skips the timer, so the empty toast shows that the offer itself
        // remembers having been made.
        patternclips::offerMakeClipsUnique(w);
        EXPECT_TRUE(w.lastToast.isEmpty()) << "once per opened project";
    }
}

TEST(TrackNotes, OpeningATracksNotesSaysWhatHappened)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    int flow = 0;
    w.activeWorkflow = [&flow] { return flow; };
    // This is the only clip at first, so track 0 is empty and track 2 holds nothing but audio.
    ASSERT_TRUE(audioClip(*view, 2));

    w.openTrackNotes(0);
    EXPECT_EQ(w.statusText, QStringLiteral("This track has no clip with notes"));
    EXPECT_TRUE(view->clips.size() == 1) << "the default workflow makes no clip";

    flow = 1;
    w.openTrackNotes(2);
    EXPECT_EQ(w.statusText,
              QStringLiteral("%1 holds audio: choose an instrument for it first, or use another track").arg(w.trackName(2)));
    // Cleared so that Make Clip can be checked as the only entry, whatever came before.
    w.undoStack->clear();
    w.openTrackNotes(0);
    EXPECT_EQ(w.statusText, QStringLiteral("Choose an instrument for this track to hear its notes"));
    ASSERT_EQ(view->clips.size(), 2);
    ClipData* made = view->clips.last();
    EXPECT_EQ(made->kind, QStringLiteral("pattern"));
    EXPECT_EQ(made->trackIndex, 0);
    // The clip takes the track's name, and an unnamed track gives its number counted from one, so
    // index 0 becomes Track 1.
    EXPECT_EQ(made->name, w.trackName(0).isEmpty() ? QStringLiteral("Track 1") : w.trackName(0));
    EXPECT_EQ(commandTexts(*w.undoStack), QStringList { QStringLiteral("Make Clip") });
    EXPECT_EQ(w.pianoRollView ? w.pianoRollView->clip : nullptr, made);

    // The track's clip now opens as it is.
    w.statusText.clear();
    // The track still has no instrument, yet no hint is given this time: the hint belongs to the
    // making of a clip, and the text was emptied above so that an old message cannot pass for a
    // new one.
    w.openTrackNotes(0);
    EXPECT_TRUE(w.statusText.isEmpty());
    EXPECT_EQ(view->clips.size(), 2);
}

// The plugin ids tell the sources apart: 21 is the instrument of the keys track, 34 that of the
// pads track, 5 a leftover from elsewhere, 3 the split pattern's own, and 0 on a note means the
// instrument of its clip.
TEST(TrackInstruments, ASavedStatePointsTrackFollowingClipsAndTheirPatternsAtTheTracksInstrument)
{
    morvellan::ProjectState s;
    morvellan::PatternState shared, split;
    shared.id = QStringLiteral("p_1");
    split.id = QStringLiteral("p_2");
    split.pluginId = 3;
    morvellan::Note own, other, none;
    own.pluginId = 21;
    other.pluginId = 5;
    none.pluginId = 0;
    shared.midiNotes = { other, none };
    // Both events name plugin 5 and differ in their controller number: -2 marks a switch event and
    // 7 is an ordinary controller. Only the ordinary one may be moved to the track's instrument.
    morvellan::MidiCcPoint sw { -2, 0.0, 1, 5 }, cc { 7, 0.0, 100, 5 };
    shared.midiEvents = { sw, cc };
    s.patterns = { shared, split };
    auto clip = [](const QString& pattern, std::int32_t plugin, bool follows) {
        morvellan::ClipState c;
        c.kind = QStringLiteral("pattern");
        c.patternId = pattern;
        c.pluginId = plugin;
        c.followsTrack = follows;
        return c;
    };
    morvellan::TrackState keys, pads;
    keys.clips = { clip(shared.id, 21, true), clip(split.id, 21, true) };
    keys.clips[0].midiNotes = { other, own, none };
    keys.clips[0].midiEvents = { sw, cc };
    pads.clips = { clip(split.id, 34, true) }; // another track's instrument plays p_2 too
    morvellan::ArrangementState arrangement;
    // The pads clip sits in an arrangement and not in the song's tracks, so the search for a
    // pattern's players has to cover the arrangements as well.
    arrangement.tracks = { pads };
    s.tracks = { keys };
    s.arrangements = { arrangement };

    // Called on the class with the state alone, so it works on saved data without a window.
    MainWindow::bindPatternInstrumentsInState(s);
    const morvellan::ClipState& bound = s.tracks[0].clips[0];
    // The leftover 5 becomes 21, while the note with 0 already means the clip's instrument and
    // needs no change.
    EXPECT_EQ(bound.midiNotes[0].pluginId, 21);
    EXPECT_EQ(bound.midiNotes[2].pluginId, 0) << "a note of the clip's own instrument stays";
    EXPECT_EQ(bound.midiEvents[0].pluginId, 5) << "switch events keep theirs";
    EXPECT_EQ(bound.midiEvents[1].pluginId, 21);
    // The only clip playing p_1 takes 21, so the pattern and its contents follow. For p_2 the
    // clips say 21 and 34, which gives no single answer, and its 3 is kept.
    EXPECT_EQ(s.patterns[0].pluginId, 21);
    EXPECT_EQ(s.patterns[0].midiNotes[0].pluginId, 21);
    EXPECT_EQ(s.patterns[0].midiEvents[0].pluginId, 5);
    EXPECT_EQ(s.patterns[0].midiEvents[1].pluginId, 21);
    EXPECT_EQ(s.patterns[1].pluginId, 3) << "two instruments play p_2: it keeps its own";
}

TEST(TrackInstruments, TheChosenInstrumentLoadsOntoTheTrackWithItsFirstIdentifier)
{
    MainWindow w;
    QList<PluginEditorRequest> requests;
    // Keeps the request instead of opening a picker, so the test can play the user's choice by
    // calling chosen itself.
    w.pluginRequestHandler = [&requests](const PluginEditorRequest& r) {
        requests << r;
        return true;
    };
    QStringList loads;
    ASSERT_TRUE(w.pluginController());
    // Records path, track and identifier in place of a real load; the plugin path used below need
    // not exist.
    w.pluginController()->pluginLoader = [&loads](const QString& path, int track, const QString& uid) {
        loads << QStringLiteral("%1 %2 [%3]").arg(path).arg(track).arg(uid);
        return 1;
    };
    w.renameTrack(2, QStringLiteral("Strings"));
    w.chooseTrackInstrument(-1);
    w.chooseTrackInstrument(2);
    // The event loop runs once before counting, so a request that was queued and not sent directly
    // is counted too.
    QApplication::processEvents();
    ASSERT_EQ(requests.size(), 1) << "no request without a track";
    EXPECT_EQ(requests[0].title, QStringLiteral("Strings"));
    EXPECT_EQ(requests[0].targetTrack, 2);
    EXPECT_EQ(requests[0].kind, 2);
    ASSERT_TRUE(requests[0].chosen);

    PluginDescriptor d;
    d.path = QStringLiteral("/plugins/Pad.vst3");
    d.vst3ClassId = QStringLiteral("0123ABCD");
    // With only a class id the identifier is that id behind vst3:. Once clapId is filled in as
    // well it is used instead, without a prefix, although the class id is still set.
    requests[0].chosen(d);
    d.clapId = QStringLiteral("org.pad");
    requests[0].chosen(d);
    EXPECT_EQ(loads, (QStringList { QStringLiteral("/plugins/Pad.vst3 2 [vst3:0123ABCD]"),
                                    QStringLiteral("/plugins/Pad.vst3 2 [org.pad]") }));
}

namespace {

/** Answers the record sheet the next time it shows: picture, entries, then the entry chosen (-1 cancels). */
struct SheetAnswer {
    QStringList entries;
    int preselected = -1;
    bool seen = false;
    // Must be called before the sheet is opened, because the call that opens it does not return
    // until the sheet closes. The timer fires inside the sheet's own event loop. Each call answers
    // one showing, and this object has to outlive the timer since the lambda writes to it.
    void arm(MainWindow& w, const std::function<int(const QStringList&)>& choose, const QString& picture = {})
    {
        QTimer::singleShot(50, &w, [this, &w, choose, picture] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* combo = sheet ? sheet->findChild<QComboBox*>(QStringLiteral("recordTrackChoice")) : nullptr;
            // If another dialog is up, it is rejected so that the caller returns instead of
            // waiting for ever, and seen stays false for the test to notice.
            if (!combo) {
                if (sheet)
                    sheet->reject();
                return;
            }
            seen = true;
            for (int i = 0; i < combo->count(); ++i)
                entries << combo->itemText(i);
            preselected = combo->currentIndex();
            if (!picture.isEmpty()) {
                // The sheet is a window of its own and is missing from the main window's grab, so
                // it is painted on top: centred across, with a third of the free height above it.
                // A card of 400 by 300 lands at 440, 166. The scaling fixes the picture at 1280 by
                // 800 on any screen.
                QImage shot = w.grab().toImage().scaled(1280, 800);
                QPainter p(&shot);
                const QImage card = sheet->grab().toImage();
                p.drawImage((shot.width() - card.width()) / 2, (shot.height() - card.height()) / 3, card);
                p.end();
                shot.save(picture);
            }
            // The callback returns an index into the entries. A search that finds nothing gives -1
            // and so cancels the sheet, which then shows up as a missing clip.
            const int chosen = choose(entries);
            if (chosen < 0) {
                sheet->reject();
                return;
            }
            combo->setCurrentIndex(chosen);
            sheet->accept();
        });
    }
};

} // namespace

TEST(RecordTrack, TheSheetOffersTracksByNameAndTheChosenTrackGetsAClipAtItsBar)
{
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    view->setTempo(120.0);
    w.activeWorkflow = [] { return 1; };
    // Two tracks share the name Bass, so the sheet has to add their numbers, counted from one:
    // indexes 1 and 4 read Track 2 and Track 5. Keys is unique and gets no number.
    w.renameTrack(1, QStringLiteral("Bass"));
    w.renameTrack(4, QStringLiteral("Bass"));
    w.renameTrack(3, QStringLiteral("Keys"));
    ASSERT_TRUE(audioClip(*view, 2));
    w.songPositionSeconds = [] { return 5.0; }; // bar 3 at 120 BPM in 4/4
    w.playing = true;

    SheetAnswer answer;
    answer.arm(w, [](const QStringList& e) { return int(e.indexOf(QStringLiteral("Keys  (no instrument yet)"))); },
               artefact(QStringLiteral("record-track-sheet.png")));
    ClipData* clip = w.promptForRecordTrack();
    ASSERT_TRUE(answer.seen);
    // Leaving out one audio track and adding the entry for a new one cancel out, so the length
    // equals the track count.
    ASSERT_EQ(answer.entries.size(), view->trackCount()) << "every track but the audio one, and the new track";
    EXPECT_EQ(answer.entries[0], QStringLiteral("%1  (no instrument yet)").arg(w.trackName(0)));
    EXPECT_EQ(answer.entries[1], QStringLiteral("Bass  (no instrument yet)  (Track 2)"));
    EXPECT_EQ(answer.entries[2], QStringLiteral("Keys  (no instrument yet)"));
    EXPECT_EQ(answer.entries[3], QStringLiteral("Bass  (no instrument yet)  (Track 5)"));
    EXPECT_EQ(answer.entries.last(), QStringLiteral("<New track>"));
    EXPECT_FALSE(answer.entries.contains(QStringLiteral("%1  (no instrument yet)").arg(w.trackName(2))))
        << "an audio track without instrument is not offered";
    EXPECT_EQ(answer.preselected, 0);
    EXPECT_TRUE(QImage(artefact(QStringLiteral("record-track-sheet.png"))).size() == QSize(1280, 800));

    ASSERT_TRUE(clip);
    // The audio track 2 is left out, so Keys is entry 2 but track 3. Using the entry's index as
    // the track would put the clip on the wrong one.
    EXPECT_EQ(clip->trackIndex, 3);
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 4.0) << "the start of the bar holding the playhead";
    EXPECT_EQ(clip->name, QStringLiteral("Keys"));

    // Cancelled: none.
    answer = SheetAnswer();
    // The fresh object empties the old entries and seen, so the checks below speak of this showing
    // alone.
    answer.arm(w, [](const QStringList&) { return -1; });
    EXPECT_EQ(w.promptForRecordTrack(), nullptr);
    EXPECT_TRUE(answer.seen);
}

TEST(RecordTrack, ThePlayheadClipWinsAnEmptyClipMovesToTheBarAndAFullProjectGivesNone)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    view->setTempo(120.0);
    w.activeWorkflow = [] { return 1; };
    w.songPositionSeconds = [] { return 5.0; };
    w.playing = true;
    const QString pattern = w.createPattern(QColor(), QString());
    ClipData* empty = placeClip(*view, pattern, 0, 16.0, QStringLiteral("Empty")); // bar 9
    ASSERT_TRUE(empty);

    // With a record track set the sheet is not needed. No answer is armed here, so a sheet that
    // did open would keep the test waiting.
    w.midiTake.recordTrack = 0;
    EXPECT_EQ(w.promptForRecordTrack(), empty);
    EXPECT_DOUBLE_EQ(empty->timelinePositionSeconds, 4.0) << "moved to the start of bar 3";

    empty->timelinePositionSeconds = 16.0;
    // This clip covers 4 to 6 s and holds the playhead at 5 s. The empty clip is put back at 16 s
    // first, so that a wrong reuse of it would be seen as a move.
    ClipData* under = placeClip(*view, w.createPattern(QColor(), QString()), 0, 4.0, QStringLiteral("Under"));
    ASSERT_TRUE(under);
    // The note makes the clip count as used, so it is chosen for its place under the playhead and
    // not for being empty.
    under->midiNotes.append(morvellan::Note {});
    EXPECT_EQ(w.promptForRecordTrack(), under);
    EXPECT_DOUBLE_EQ(empty->timelinePositionSeconds, 16.0);
    w.midiTake.recordTrack = -1;

    int added = 0;
    // Tracks are added until the call returns a negative index, which it does when the project is
    // full at 128.
    while (addWindowTrack(w) >= 0)
        ++added;
    ASSERT_EQ(view->trackCount(), 128);
    SheetAnswer answer;
    // Picks the last entry, the new track. The sheet still lists it when the project is full, and
    // the refusal comes only after the choice.
    answer.arm(w, [](const QStringList& e) { return int(e.size()) - 1; });
    EXPECT_EQ(w.promptForRecordTrack(), nullptr) << "no room for a new track";
    EXPECT_TRUE(answer.seen);
    EXPECT_EQ(answer.entries.last(), QStringLiteral("<New track>"));
}

TEST(RecordTrack, TheRecordedClipGrowsInWholeBarsAheadOfThePlayhead)
{
    // A bar has 16 steps, and the clip reaches to the end of the bar after the one holding the
    // playhead. At 3.5 bars the playhead is in the fourth bar, so five bars or 80 steps are
    // needed. Exactly 3.0 is already the fourth bar and gives 80 too, and 0.5 gives two bars or
    // 32.
    const struct {
        double playheadBars;
        int steps;
    } cases[] = { { 3.5, 80 }, { 3.0, 80 }, { 0.5, 32 } };
    for (const auto& c : cases) {
        MainWindow w;
        TimelineView* view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTempo(120.0);
        w.activeWorkflow = [] { return 1; };
        ClipData* clip = placeClip(*view, w.createPattern(QColor(), QString()), 0, 0.0, QStringLiteral("Take"));
        ASSERT_TRUE(clip);
        patternclips::setActiveClip(w, clip);
        w.transportMode = QStringLiteral("song");
        w.midiRecording = true;
        w.playing = true;
        // A bar of four beats lasts 2 s at 120 BPM, so 3.5 bars are 7 s. The clip starts at 0, so
        // song time and time within the clip are the same.
        const double at = c.playheadBars * 2.0;
        w.songPositionSeconds = [at] { return at; };

        w.growRecordingClip();
        EXPECT_EQ(clip->patternSteps, c.steps) << c.playheadBars;
        // A step is a quarter of a beat and lasts 0.125 s, so 80 steps make 20 beats and 10 s.
        // Steps, beats and seconds have to grow together.
        EXPECT_DOUBLE_EQ(clip->patternBeats, c.steps * 0.25) << c.playheadBars;
        EXPECT_TRUE(clip->patternLengthLocked);
        EXPECT_NEAR(clip->clipLengthSeconds, c.steps * 0.125, 1e-9) << c.playheadBars;
        // The pattern keeps a length of its own beside the clip's, and the two must agree after
        // growing.
        const auto entry = w.patterns.find(clip->patternId);
        ASSERT_NE(entry, w.patterns.end());
        EXPECT_EQ(entry->second.steps, c.steps);
        EXPECT_TRUE(entry->second.lengthLocked);

        // The second call has the same playhead, so the length must depend on the position and not
        // on how often the method is called.
        w.growRecordingClip();
        EXPECT_EQ(clip->patternSteps, c.steps) << "once grown it waits for the playhead";
        w.midiRecording = false;
    }
}

TEST(RecordTrack, AnEmptyNewClipLeavesByUndoAndAClipWithANoteStays)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    w.activeWorkflow = [] { return 1; };
    w.undoStack->clear();

    w.newClipAtPlayhead(0);
    ASSERT_EQ(view->clips.size(), 1);
    // A non-zero id marks the new clip as still unused, and dropUnusedNewClip looks at that clip.
    ASSERT_NE(w.newRollClipId, 0);
    w.dropUnusedNewClip();
    EXPECT_TRUE(view->clips.isEmpty());
    // Undoing the creation takes the clip away without adding an entry of its own, so the user
    // finds no deletion to undo for a clip never used.
    EXPECT_FALSE(commandTexts(*w.undoStack).contains(QStringLiteral("Delete Clips")));
    EXPECT_EQ(w.newRollClipId, 0);

    w.undoStack->clear();
    w.newClipAtPlayhead(1);
    ASSERT_EQ(view->clips.size(), 1);
    // A default note is enough: what counts is that the clip has a note, not which one.
    view->clips.first()->midiNotes.append(morvellan::Note {});
    w.dropUnusedNewClip();
    EXPECT_EQ(view->clips.size(), 1) << "a clip with a note is kept";
}

TEST(SelfCheckDrivers, WaitingAltDragAndAClipMenuLabelThatMatchesNothing)
{
    QElapsedTimer clock;
    clock.start();
    // The function returns the milliseconds it spent, and the separate clock checks that the
    // returned figure is true.
    EXPECT_LT(pumpEventsFor(0), 5);
    EXPECT_LT(clock.elapsed(), 5) << "0 returns at once";
    EXPECT_GE(pumpEventsFor(30), 30);

    MainWindow w;
    w.resize(1280, 800);
    w.show();
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    w.activeWorkflow = [] { return 1; };
    const QString pattern = w.createPattern(QColor(), QString());
    double start = 0.0;
    // The start is passed by reference and moved on by four beats of 0.5 s, from 0 to 2, so
    // repeated calls place clips one after another.
    ASSERT_TRUE(selfcheck::placePatternByAction(pattern, 0, start, 0.5));
    EXPECT_DOUBLE_EQ(start, 2.0) << "the next placement is one four-beat bar on";
    ASSERT_EQ(view->clips.size(), 1);
    ClipData* source = view->clips.first();
    // Gives the window time to handle its pending events before the mouse input is sent.
    pumpEventsFor(50);

    // An id that no clip has must be reported as a failure; the count of two below also shows that
    // it made no copy.
    EXPECT_FALSE(selfcheck::altDragClip(w, 987654));
    ASSERT_TRUE(selfcheck::altDragClip(w, source->id));
    ASSERT_EQ(view->clips.size(), 2) << "the Alt-drag leaves a copy";
    // The view's order after the copy is not assumed: whichever clip is not the source is taken.
    ClipData* copy = view->clips.first() == source ? view->clips.last() : view->clips.first();
    EXPECT_NE(copy->patternId, pattern) << "under the linear workflow the copy owns its notes";
    EXPECT_FALSE(copy->patternId.isEmpty());

    // The driver opens the clip's menu to look for the label, so on a miss it must close the menu
    // itself. One left open would take the input meant for later steps.
    EXPECT_FALSE(selfcheck::clickClipMenuItem(w, source->id, QStringLiteral("No Such Item"), true));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A menu can be visible without being the active popup, so all top-level widgets are searched
    // as well.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(top) && top->isVisible()) << "no menu left open";
}

// Audio files dropped on the window's timeline: one undoable clip on the lane and
// time of the drop once the loader decoded the file, and the loop tempo question
// for loops off the song's tempo.

#include "AudioLoadRig.h"

#include "ui/browser/AuditionBar.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/timeline/PatternsBin.h"
#include "ui/timeline/TimelineScrollExtendBar.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QUrl>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QUndoStack>

#include <algorithm>

namespace {

using loadrig::clipsOfFile;
using loadrig::settle;
using loadrig::waitForLoads;

bool makeToneWav(const QString& path, double seconds)
{
    return loadrig::writeTone(path, seconds);
}

// Member initialisers run after the base is built, so file() is already usable here. The path is
// only named; a test that drops the file writes it first, with the length it needs.
struct DropRig : loadrig::Rig {
    QString wav = file(QStringLiteral("loop.wav"));
};

} // namespace

TEST(WindowDrops, DroppedFileBecomesOneUndoableClipOnItsLaneAndTime)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    ASSERT_TRUE(w.timeline);
    ASSERT_TRUE(makeToneWav(rig.wav, 1.5));
    // Steps are counted relative to this value, so whatever the rig's set-up left on the stack
    // does not matter.
    const int before = w.undoStack->count();

    // What the timeline sends for an audio file dropped on lane 2 at 3.5 s: the file decodes first.
    emit w.timeline->clipPlaced(rig.wav, 2, 3.5, true);
    // These two checks must stay ahead of waitForLoads: the signal has returned, but neither the
    // clip nor its undo step may exist until the decoded audio arrives.
    EXPECT_TRUE(clipsOfFile(w, rig.wav).isEmpty());
    EXPECT_EQ(w.undoStack->count(), before);
    ASSERT_TRUE(waitForLoads(w));

    QList<morvellan::ClipData*> clips = clipsOfFile(w, rig.wav);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0]->kind, QStringLiteral("audio"));
    EXPECT_EQ(clips[0]->trackIndex, 2);
    EXPECT_DOUBLE_EQ(clips[0]->timelinePositionSeconds, 3.5);
    // The length comes from the decoded file, hence a tolerance of 10 ms, while lane and time are
    // passed through from the drop and must match exactly.
    EXPECT_NEAR(clips[0]->clipLengthSeconds, 1.5, 0.01);
    EXPECT_FALSE(clips[0]->sourceAudio.samples().empty());
    EXPECT_EQ(w.undoStack->count(), before + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add Clip"));

    w.undoStack->undo();
    EXPECT_TRUE(clipsOfFile(w, rig.wav).isEmpty());
    // Undo took the clip off the timeline, so the pointers fetched earlier are not used again; the
    // list is read anew after the redo.
    w.undoStack->redo();
    clips = clipsOfFile(w, rig.wav);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0]->trackIndex, 2);
    EXPECT_DOUBLE_EQ(clips[0]->timelinePositionSeconds, 3.5);
    // No tempo was remembered for this file, so there is nothing to compare with the song and no
    // question comes up.
    EXPECT_EQ(rig.questions, 0);
}

TEST(WindowDrops, LanePastTheLastRowLandsOnTheLastRow)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    ASSERT_TRUE(makeToneWav(rig.wav, 0.5));
    // Calls the window's placing method directly, without the timeline's signal. Lane 200 lies
    // beyond the rows and is clamped: with 8 rows, for example, the clip would get index 7.
    w.placeAudioWithTempoCheck(rig.wav, 200, 0.0, true);
    ASSERT_TRUE(waitForLoads(w));
    const QList<morvellan::ClipData*> clips = clipsOfFile(w, rig.wav);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0]->trackIndex, w.timeline->rowCount() - 1);
}

TEST(WindowDrops, UnreadableFilePlacesNothing)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    // A path in the rig's folder that is never written, so the load itself has to fail.
    const QString missing = rig.files.filePath(QStringLiteral("gone.wav"));
    const int before = w.undoStack->count();
    emit w.timeline->clipPlaced(missing, 0, 0.0, true);
    // A failed load has to count as finished too, otherwise this wait would not succeed.
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_TRUE(clipsOfFile(w, missing).isEmpty());
    EXPECT_EQ(w.undoStack->count(), before);
    EXPECT_EQ(w.statusText, QStringLiteral("Load failed: gone.wav - file not found"));
    // The rig records a report as title, bar and text. The list comparison also proves that
    // exactly one report was made. The box puts two spaces on each side of the dash, the status
    // line one.
    EXPECT_EQ(rig.reports, QStringList { QStringLiteral("Could not import audio file|gone.wav  -  file not found") });
}

TEST(WindowDrops, LoopOffTheSongTempoWaitsForOneQuestion)
{
    // One row: the song's tempo, the tempo remembered for the loop (0 when unknown) and how many
    // questions the drop must raise. For 120 against 140 the candidates are 70, 140 and 280; 140
    // is closest but about 17 % off, so the question is due.
    struct Case {
        double song;
        double loop;
        int questions;
    };
    // The loop's tempo, its half or its double is compared, whichever is closest in log2.
    const Case cases[] = {
        { 120.0, 140.0, 1 },
        { 70.0, 140.0, 0 },  // the half fits
        { 120.0, 61.0, 1 },  // 122 is closest, still 1.6 % off
        { 120.0, 240.3, 0 }, // 120.15 is within 0.2 %
        { 120.0, 0.0, 0 },   // no known tempo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("song %1, loop %2").arg(c.song).arg(c.loop).toStdString());
        // A new rig for each row starts the question count, the timeline and the undo stack
        // afresh.
        DropRig rig;
        MainWindow& w = *rig.w;
        ASSERT_TRUE(makeToneWav(rig.wav, 1.0));
        w.setProjectTempo(c.song);
        // Stops the row here if the tempo did not reach the timeline's map, since the drop would
        // then be compared with another tempo than the row states.
        ASSERT_NEAR(w.timeline->tempoMap().bpmAt(0.0), c.song, 1e-9);
        browsernav::rememberLoopTempo(rig.wav, c.loop);

        emit w.timeline->clipPlaced(rig.wav, 1, 2.0, true);
        // A question waits for the next event-loop turn; the clip comes with its answer and the file.
        EXPECT_EQ(w.audioClips().pendingTempoQuestions.size(), c.questions);
        // Lets the event loop turn so that the waiting question is asked and answered, and only
        // then waits for the file; the clip needs both.
        settle();
        ASSERT_TRUE(waitForLoads(w));
        EXPECT_EQ(rig.questions, c.questions);
        EXPECT_TRUE(w.audioClips().pendingTempoQuestions.isEmpty());
        const QList<morvellan::ClipData*> clips = clipsOfFile(w, rig.wav);
        // The clip arrives in each row, asked about or not: the rig's standard answer still places
        // it, at the lane and time of the drop.
        ASSERT_EQ(clips.size(), 1);
        EXPECT_EQ(clips[0]->trackIndex, 1);
        EXPECT_DOUBLE_EQ(clips[0]->timelinePositionSeconds, 2.0);
    }
}

TEST(WindowDrops, LoopsOfOneTurnShareOneQuestion)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        // Three separate files, so that each clip can later be found by its own path.
        paths.append(rig.files.filePath(QStringLiteral("loop%1.wav").arg(i)));
        ASSERT_TRUE(makeToneWav(paths.last(), 1.0));
        browsernav::rememberLoopTempo(paths.last(), 140.0);
    }
    w.setProjectTempo(120.0);
    // The three drops follow each other without the event loop running in between, which is what
    // makes them share a turn. A settle() inside this loop would split them up. They go to 0, 1.25
    // and 2.5 s.
    for (int i = 0; i < 3; ++i)
        emit w.timeline->clipPlaced(paths[i], 0, 1.25 * i, true);
    settle();
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_EQ(rig.questions, 1);
    // Guards the index below. The title is worded for several loops, which shows that the question
    // covers the group and not just the first drop.
    ASSERT_EQ(rig.titles.size(), 1);
    EXPECT_EQ(rig.titles[0], QStringLiteral("These loops were playing in time with the song"));
    for (int i = 0; i < 3; ++i) {
        const QList<morvellan::ClipData*> clips = clipsOfFile(w, paths[i]);
        ASSERT_EQ(clips.size(), 1);
        EXPECT_DOUBLE_EQ(clips[0]->timelinePositionSeconds, 1.25 * i);
    }
}

TEST(WindowDrops, SyncedAnswerPlacesTheLoopWithTempoSyncAsItsOwnStep)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    ASSERT_TRUE(makeToneWav(rig.wav, 2.0));
    w.setProjectTempo(120.0);
    browsernav::rememberLoopTempo(rig.wav, 140.0);
    // Stands in for the menu and picks the action offered as active, which the checks below expect
    // to be the synced one. It must be set before settle(), where the question is asked.
    w.runLoopTempoMenu = [](QMenu*, QAction* active) { return active; };
    const int before = w.undoStack->count();

    emit w.timeline->clipPlaced(rig.wav, 0, 0.0, true);
    settle();
    ASSERT_TRUE(waitForLoads(w));

    const QList<morvellan::ClipData*> clips = clipsOfFile(w, rig.wav);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_TRUE(clips[0]->warp.isActive());
    // Two steps: the placement, and on top of it the tempo sync, so the sync can be undone while
    // the clip stays.
    EXPECT_EQ(w.undoStack->count(), before + 2);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Sync Tempo On"));
    // The mark that asks for sync on placement is keyed by the cleaned path and must be used up by
    // this clip, or a later drop of the same file could find it still set.
    EXPECT_FALSE(w.audioClips().syncOnPlacement.contains(QDir::cleanPath(rig.wav)));
    // This undo removes only the sync, so clips[0] may still be read. The next one takes the clip
    // itself away, after which the pointer is not touched.
    w.undoStack->undo();
    EXPECT_FALSE(clips[0]->warp.isActive());
    w.undoStack->undo();
    EXPECT_TRUE(clipsOfFile(w, rig.wav).isEmpty());
}

TEST(WindowDrops, FileDraggedOntoTheShownTimelineLandsOnTheRowUnderThePointer)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    ASSERT_TRUE(makeToneWav(rig.wav, 1.0));
    // The point belongs to lane 1 at 2 s. It is empty when no such point can be given, so it is
    // checked before it is read.
    const std::optional<QPointF> at = loadrig::shownTimelinePoint(w, 1, 2.0);
    ASSERT_TRUE(at);
    const QPointF pos = *at;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view->viewport()->rect().contains(pos.toPoint()));

    // The drag events keep only a pointer to this object, so it has to outlive all three of them.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(rig.wav) });
    // Enter, move and drop are sent in the order of a real drag, straight to the viewport, where a
    // scroll area receives its mouse and drag events.
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    ASSERT_TRUE(waitForLoads(w));

    const QList<morvellan::ClipData*> clips = clipsOfFile(w, rig.wav);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0]->trackIndex, 1);
    // A pointer position is only as exact as the pixels it falls on, so two pixels' worth of time
    // is allowed.
    EXPECT_NEAR(clips[0]->timelinePositionSeconds, 2.0, 2.0 * view->secondsPerPixel());
    settle();
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    view->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/window-drop-clip.png"));
    w.undoStack->undo();
    EXPECT_TRUE(clipsOfFile(w, rig.wav).isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(clipsOfFile(w, rig.wav).size(), 1);
}

TEST(WindowDrops, TheSeekRowBarScrollsTheTimelineAndReachesPastAPlacedClip)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    auto* bar = dynamic_cast<TimelineScrollExtendBar*>(w.scrollExtendBar);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->timelineView(), w.timeline.data());
    ASSERT_TRUE(makeToneWav(rig.wav, 1.0));
    w.resize(1400, 900);
    w.show();
    settle();
    emit w.timeline->clipPlaced(rig.wav, 0, 300.0, true);
    ASSERT_TRUE(waitForLoads(w));
    ASSERT_EQ(clipsOfFile(w, rig.wav).size(), 1);
    // The clip ends at 300 + 1 = 301 s. The scrollable length may go beyond that, but the music
    // length has to stop at the clip's end.
    EXPECT_GE(bar->contentLength(), 301.0);
    EXPECT_NEAR(bar->musicLength(), 301.0, 0.01);
    bar->applyScroll(200.0);
    EXPECT_NEAR(bar->scrollPosition(), 200.0, 2.0 * w.timeline->secondsPerPixel());
    // The scroll bar counts whole pixels, so its value is turned back into seconds, and both
    // readings may miss 200 s by up to two pixels.
    EXPECT_NEAR(w.timeline->horizontalScrollBar()->value() * w.timeline->secondsPerPixel(), 200.0,
                2.0 * w.timeline->secondsPerPixel());
}

TEST(WindowDrops, APatternDraggedFromTheBinCarriesTheWindowsStepCount)
{
    DropRig rig;
    MainWindow& w = *rig.w;
    ASSERT_TRUE(w.leftSidebar);
    auto* bin = qobject_cast<PatternBinList*>(w.leftSidebar->patternList);
    ASSERT_TRUE(bin);
    // The callback is a function object that may be unset; calling it empty would throw.
    ASSERT_TRUE(bin->calls().patternSteps);
    w.patterns[QStringLiteral("pattern_7")].steps = 48;
    // The step count was changed after the window was built, so the callback has to look it up at
    // the time of the call. An unknown id gives 0.
    EXPECT_EQ(bin->calls().patternSteps(QStringLiteral("pattern_7")), 48);
    EXPECT_EQ(bin->calls().patternSteps(QStringLiteral("none")), 0);
    // The caller owns the returned data, hence the unique_ptr. The step count travels as decimal
    // text.
    std::unique_ptr<QMimeData> mime(PatternBinList::patternDragData(QStringLiteral("pattern_7"), 48));
    EXPECT_EQ(mime->data(PatternBinList::kPatternStepsType), QByteArray("48"));
}

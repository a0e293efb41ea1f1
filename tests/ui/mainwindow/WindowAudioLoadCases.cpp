// The window's audio loader: placements wait for their file and land once each
// as undoable clips, clips without samples are filled when the file arrives
// (also after an undo brings a deleted one back), failures drop what waited and
// are reported, and a large dropped file decodes while the window keeps running.

#include "AudioLoadRig.h"

#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/Overlays.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

using loadrig::clipsOfFile;
using loadrig::settle;
using loadrig::waitFor;
using loadrig::waitForLoads;
using morvellan::ClipData;

namespace {

// Exercises the window's audio loading with files made by a rig. A placement of an undecoded file
// is queued in pendingPlacements under its cleaned path; workers decode, and the clips land while
// waitForLoads() runs the event loop. The tests then compare clips, bin rows, undo steps and
// reports. Checks placed before the wait see the queued state, so their order matters. Clip
// pointers are fetched again after undo and redo, which may recreate the clips.
int binRowsOf(MainWindow& w, const QString& path)
{
    int rows = 0;
    // A missing list counts as no rows, and both paths are cleaned so that two spellings of one
    // file match.
    for (int r = 0; w.assetList && r < w.assetList->count(); ++r)
        if (QDir::cleanPath(w.assetList->item(r)->data(AssetBinList::PathRole).toString()) == QDir::cleanPath(path))
            ++rows;
    return rows;
}

/** Starts of the clips of a file, in timeline order. */
QList<double> startsOf(MainWindow& w, const QString& path)
{
    QList<double> starts;
    for (const ClipData* c : clipsOfFile(w, path))
        starts.append(c->timelinePositionSeconds);
    // Sorted so that comparisons with fixed lists do not depend on the order in which clips are
    // found.
    std::sort(starts.begin(), starts.end());
    return starts;
}

/** An audio clip of the file on the timeline that has no samples yet, as one "Add Clip" step. */
ClipData* sampleLessClip(MainWindow& w, const QString& path, int track, double start, double length)
{
    ClipData clip;
    clip.kind = QStringLiteral("audio");
    clip.filePath = QDir::cleanPath(path);
    clip.name = QStringLiteral("waiting");
    clip.trackIndex = track;
    clip.timelinePositionSeconds = start;
    clip.clipLengthSeconds = length;
    ClipItem* item = commandclips::recreate(w.timeline, clip);
    // Callers get null when the timeline could not create the clip, so they have to check before
    // using it.
    if (!item || !item->clip)
        return nullptr;
    // The stack takes ownership of the command and runs its redo() at once, although the clip is
    // already on the timeline. The tests rely on this not adding a second one.
    w.undoStack->push(new AddClipCommand(w.timeline, *item->clip));
    return item->clip;
}

} // namespace

// Follows two placements of one file from the queue to the timeline, through undo and redo, and
// then a third one that finds the file decoded.
TEST(WindowAudioLoad, PlacementsWaitForTheirFileAndEachLandsOnceAsItsOwnStep)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("kick.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 1.0));
    const int before = w.undoStack->count();

    // Null means that the clip is not there yet; the request has been queued.
    EXPECT_EQ(w.requestAudioPlacement(wav, 1, 2.0, false, false), nullptr);
    EXPECT_EQ(w.requestAudioPlacement(wav, 3, -4.0, false, false), nullptr); // before 0: at 0
    const QString clean = QDir::cleanPath(wav);
    ASSERT_EQ(w.pendingPlacements.value(clean).size(), 2);
    // The values are track, start, piano roll flag and find-a-gap flag, all stored as doubles.
    EXPECT_EQ(w.pendingPlacements.value(clean)[0], (QList<double> { 1.0, 2.0, 0.0, 0.0 }));
    // The file gets its bin row while it is still loading, and two placements share that row.
    EXPECT_EQ(binRowsOf(w, wav), 1);
    ASSERT_TRUE(w.loadingOverlay);
    EXPECT_TRUE(w.loadingOverlay->isVisibleTo(&w));
    EXPECT_EQ(w.loadingOverlay->message, QStringLiteral("Loading kick.wav"));
    EXPECT_TRUE(clipsOfFile(w, wav).isEmpty());
    // Waiting adds nothing to the undo stack; the step comes with the landed clip.
    EXPECT_EQ(w.undoStack->count(), before);

    ASSERT_TRUE(waitForLoads(w));
    settle();
    QList<ClipData*> clips = clipsOfFile(w, wav);
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(startsOf(w, wav), (QList<double> { 0.0, 2.0 }));
    for (const ClipData* c : clips) {
        // One second of mono at 44.1 kHz is 44100 samples.
        EXPECT_EQ(c->sourceAudio.samples().size(), 44100u);
        EXPECT_NEAR(c->clipLengthSeconds, 1.0, 1e-3);
    }
    EXPECT_TRUE(w.pendingPlacements.isEmpty());
    EXPECT_FALSE(w.loadingOverlay->isVisibleTo(&w));
    // Two clips landed, two steps added, so each can be undone without the other.
    EXPECT_EQ(w.undoStack->count(), before + 2);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add Clip"));
    EXPECT_EQ(binRowsOf(w, wav), 1);

    // Undo and redo each placement; nothing comes back twice.
    w.undoStack->undo();
    EXPECT_EQ(clipsOfFile(w, wav).size(), 1);
    w.undoStack->undo();
    EXPECT_TRUE(clipsOfFile(w, wav).isEmpty());
    w.undoStack->redo();
    w.undoStack->redo();
    settle();
    clips = clipsOfFile(w, wav);
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(startsOf(w, wav), (QList<double> { 0.0, 2.0 }));
    // Clips brought back by redo need their samples again, or they would be silent.
    for (const ClipData* c : clips)
        EXPECT_FALSE(c->sourceAudio.samples().empty());

    // A decoded file is placed at once and not decoded again.
    ClipData* now = w.requestAudioPlacement(wav, 5, 7.0, false, false);
    // With the samples at hand the clip is returned by the call itself, without running the event
    // loop.
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->trackIndex, 5);
    EXPECT_DOUBLE_EQ(now->timelinePositionSeconds, 7.0);
    EXPECT_FALSE(w.audioLoads->isLoading(clean));
    EXPECT_EQ(w.undoStack->count(), before + 3);
    w.undoStack->undo();
    EXPECT_EQ(clipsOfFile(w, wav).size(), 2);
    w.undoStack->redo();
    EXPECT_EQ(clipsOfFile(w, wav).size(), 3);
}

// Covers how a stored record of three, four or five values turns into a clip. The third value
// switches the piano roll, the fourth chooses between searching a gap and keeping the start, and
// the fifth is where the clip starts within its source.
TEST(WindowAudioLoad, RecordsFindAGapOrKeepTheirStart)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("pad.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 2.0));
    const QString other = rig.file(QStringLiteral("other.wav"));
    ASSERT_TRUE(loadrig::writeTone(other, 2.0));
    // A clip on track 0 from 0 s to 2 s; the next comfortable start is 2 + 1.25.
    EXPECT_EQ(w.requestAudioPlacement(other, 0, 0.0, false, false), nullptr);
    // This clip has to be on track 0 before the other file lands, since the gap search depends on
    // it.
    ASSERT_TRUE(waitForLoads(w));
    ASSERT_EQ(clipsOfFile(w, other).size(), 1);

    struct Case {
        QList<double> record;
        int track;
        double start;
    };
    const Case cases[] = {
        { { 0.0, 1.0, 0.0 }, 0, 3.25 },      // three values: a gap is searched
        { { 0.0, 1.0, 0.0, 1.0 }, 0, 3.25 }, // find-a-gap on
        { { 2.0, -3.0, 0.0, 0.0 }, 2, 0.0 }, // off: the start, not below 0
        { { 4.0, 1.5, 1.0, 0.0, 0.5 }, 4, 1.5 },
    };
    for (const Case& c : cases)
        w.addPendingPlacement(wav, c.record);
    // Adding a record only queues it; this call starts the decoding.
    w.ensureAudioLoaded(wav);
    ASSERT_TRUE(waitForLoads(w));
    const QList<ClipData*> clips = clipsOfFile(w, wav);
    ASSERT_EQ(clips.size(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.size());
        const auto it = std::find_if(clips.begin(), clips.end(), [&](const ClipData* clip) {
            // Clips are matched by track and start because the test assumes no landing order.
            return clip->trackIndex == c.track && std::abs(clip->timelinePositionSeconds - c.start) < 1e-9;
        });
        ASSERT_NE(it, clips.end()) << c.track << " " << c.start;
        EXPECT_EQ((*it)->pianoRollEnabled, c.record.size() > 2 && c.record[2] > 0.5);
    }
    // Safe to dereference below, as the loop above has already found a clip on track 4.
    const auto last = std::find_if(clips.begin(), clips.end(), [](const ClipData* c) { return c->trackIndex == 4; });
    EXPECT_DOUBLE_EQ((*last)->sourceWindowStartSeconds, 0.5);
}

// The sync mark belongs to the file, not to a placement. Three placements wait for it, the first
// to land uses up the mark, and the other two stay unwarped.
TEST(WindowAudioLoad, OnlyTheFirstClipOfASyncedFileIsWarped)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("loop.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 2.0));
    w.setProjectTempo(120.0);
    // Must be the cleaned path, the key that the loader looks up.
    w.audioClips().syncOnPlacement.insert(QDir::cleanPath(wav));
    for (int i = 0; i < 3; ++i)
        w.requestAudioPlacement(wav, i, 1.0, false, false);
    ASSERT_TRUE(waitForLoads(w));
    const QList<ClipData*> clips = clipsOfFile(w, wav);
    ASSERT_EQ(clips.size(), 3);
    int warped = 0;
    for (const ClipData* c : clips)
        warped += c->warp.isActive() ? 1 : 0;
    EXPECT_EQ(warped, 1);
    EXPECT_TRUE(w.audioClips().syncOnPlacement.isEmpty());
    // The step on top is still the placement; the warp has not pushed one of its own after it.
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add Clip"));
}

// Mixes an undecodable file, a missing one and a good one. A failure must clear everything kept
// for its path (queue, sync mark, follow check and bin row) without touching the good file.
TEST(WindowAudioLoad, AFailedFileDropsWhatWaitedAndIsReportedOnce)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString bad = rig.file(QStringLiteral("bad.wav"));
    ASSERT_TRUE(loadrig::writeGarbage(bad));
    // The file is never written, so it fails as not found rather than as undecodable.
    const QString gone = rig.file(QStringLiteral("gone.wav"));
    const QString good = rig.file(QStringLiteral("good.wav"));
    ASSERT_TRUE(loadrig::writeTone(good, 0.5));
    const int before = w.undoStack->count();
    // Set by hand to show that a failed load removes the mark too; left behind, it would apply to
    // a later placement of that path.
    w.audioClips().syncOnPlacement.insert(QDir::cleanPath(bad));

    w.placeAudioWithTempoCheck(bad, 0, 0.0, true);
    w.placeAudioWithTempoCheck(gone, 1, 0.0, true);
    w.placeAudioWithTempoCheck(good, 2, 0.0, true);
    EXPECT_EQ(binRowsOf(w, bad), 1);
    ASSERT_TRUE(waitForLoads(w));

    EXPECT_TRUE(clipsOfFile(w, bad).isEmpty());
    EXPECT_TRUE(clipsOfFile(w, gone).isEmpty());
    EXPECT_EQ(clipsOfFile(w, good).size(), 1);
    // Only the good file adds an undo step.
    EXPECT_EQ(w.undoStack->count(), before + 1);
    EXPECT_TRUE(w.pendingPlacements.isEmpty());
    EXPECT_TRUE(w.audioClips().syncOnPlacement.isEmpty());
    EXPECT_TRUE(w.audioClips().followCheck.isEmpty());
    EXPECT_EQ(binRowsOf(w, bad), 0);
    EXPECT_EQ(binRowsOf(w, gone), 0);
    EXPECT_EQ(binRowsOf(w, good), 1);
    // One report when the last load ended, listing both.
    ASSERT_EQ(rig.reports.size(), 1);
    // The rig stores a report as its heading, a bar and then the details.
    EXPECT_TRUE(rig.reports[0].startsWith(QStringLiteral("Could not import 2 audio files|")));
    EXPECT_TRUE(rig.reports[0].contains(QStringLiteral("gone.wav  -  file not found")));
    EXPECT_TRUE(rig.reports[0].contains(QStringLiteral("bad.wav  -  ")));

    // Asked again while unchanged: nothing is decoded, queued or reported.
    EXPECT_TRUE(w.isKnownLoadFailure(bad));
    // A known failure is turned away at the request, so neither the queue nor the bin gets an
    // entry that would have to be removed later.
    EXPECT_EQ(w.requestAudioPlacement(bad, 0, 0.0, false, false), nullptr);
    EXPECT_FALSE(w.audioLoads->isLoading(QDir::cleanPath(bad)));
    EXPECT_TRUE(w.pendingPlacements.isEmpty());
    EXPECT_EQ(binRowsOf(w, bad), 0);
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_EQ(rig.reports.size(), 1);
}

// Uses the window's real message box in place of the rig's list of reports.
TEST(WindowAudioLoad, TheReportIsAWindowModalBoxThatDoesNotStopLoading)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    // Without this callback the window shows its own box.
    w.presentLoadReport = nullptr;
    w.resize(1000, 700);
    w.show();
    settle();
    w.requestAudioPlacement(rig.file(QStringLiteral("first.wav")), 0, 0.0, false, false);
    ASSERT_TRUE(waitForLoads(w));
    auto* box = w.findChild<QMessageBox*>(QStringLiteral("AudioLoadReport"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Morvellan"));
    EXPECT_EQ(box->text(), QStringLiteral("Could not import audio file"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("first.wav  -  file not found"));
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    box->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/audio-load-report.png"));

    // While it is open a file still lands and a further failure waits for the next box.
    const QString good = rig.file(QStringLiteral("good.wav"));
    ASSERT_TRUE(loadrig::writeTone(good, 0.5));
    w.requestAudioPlacement(good, 1, 0.0, false, false);
    w.requestAudioPlacement(rig.file(QStringLiteral("second.wav")), 0, 0.0, false, false);
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_EQ(clipsOfFile(w, good).size(), 1);
    // The second failure is held back while the first box is open, so boxes do not pile up.
    EXPECT_EQ(w.findChildren<QMessageBox*>(QStringLiteral("AudioLoadReport")).size(), 1);
    box->accept();
    // The next box appears from the event loop some time after accept(). The closed one may still
    // be a child of the window, so it is excluded by pointer and visibility.
    ASSERT_TRUE(waitFor([&] {
        for (QMessageBox* b : w.findChildren<QMessageBox*>(QStringLiteral("AudioLoadReport")))
            if (b != box && b->isVisible())
                return true;
        return false;
    }));
    QMessageBox* next = nullptr;
    for (QMessageBox* b : w.findChildren<QMessageBox*>(QStringLiteral("AudioLoadReport")))
        if (b->isVisible())
            next = b;
    ASSERT_TRUE(next);
    EXPECT_EQ(next->informativeText(), QStringLiteral("second.wav  -  file not found"));
    next->accept();
}

// A clip can be off the timeline when its file arrives, held only by the undo stack. Bringing it
// back later must still give it samples, although the command stored it without them.
TEST(WindowAudioLoad, ClipsWithoutSamplesAreFilledAlsoWhenADeletionIsUndoneLater)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("vox.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 1.5, 44100, 2));
    ClipData* kept = sampleLessClip(w, wav, 0, 1.0, 1.5);
    ClipData* doomed = sampleLessClip(w, wav, 1, 4.0, 1.5);
    ASSERT_TRUE(kept && doomed);
    // Decoding starts here and results are delivered in the wait below, so the deletion falls in
    // between.
    w.ensureAudioLoaded(wav);
    // Deleted while its file decodes.
    w.timeline->deleteClip(w.timeline->clipItemForId(w.timeline->assignClipId(doomed)));
    // The deleted clip's pointer must not be used from here on; what remains is looked up again.
    ASSERT_EQ(clipsOfFile(w, wav).size(), 1);
    ASSERT_TRUE(waitForLoads(w));

    ASSERT_EQ(clipsOfFile(w, wav).size(), 1);
    ClipData* filled = clipsOfFile(w, wav)[0];
    // 1.5 s at 44.1 kHz are 66150 frames, stored as two interleaved channels: 132300 samples.
    EXPECT_EQ(filled->sourceAudio.samples().size(), 2u * 66150u);
    EXPECT_EQ(filled->channels, 2);
    // The playing audio has to be filled along with the source.
    EXPECT_EQ(filled->playingAudio.samples().size(), filled->sourceAudio.samples().size());
    // Filling an existing clip is not a placement, so nothing was queued for it.
    EXPECT_TRUE(w.pendingPlacements.isEmpty());

    // The deletion undone after the file arrived: the clip comes back playable.
    w.undoStack->undo();
    QList<ClipData*> clips = clipsOfFile(w, wav);
    ASSERT_EQ(clips.size(), 2);
    for (const ClipData* c : clips)
        EXPECT_EQ(c->sourceAudio.samples().size(), 2u * 66150u) << c->trackIndex;
    // A second round shows that the samples survive repeated undo and redo, not just the first.
    w.undoStack->redo();
    EXPECT_EQ(clipsOfFile(w, wav).size(), 1);
    w.undoStack->undo();
    clips = clipsOfFile(w, wav);
    ASSERT_EQ(clips.size(), 2);
    for (const ClipData* c : clips)
        EXPECT_FALSE(c->sourceAudio.samples().empty());
}

// A placement belongs to the load generation in which it was requested. Raising the counter makes
// the first request stale, so its file may finish decoding but places no clip, while the request
// made afterwards lands.
TEST(WindowAudioLoad, PlacementsOfAClearedProjectDoNotLandInTheNextOne)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString wav = rig.file(QStringLiteral("old.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 0.5));
    const QString fresh = rig.file(QStringLiteral("new.wav"));
    ASSERT_TRUE(loadrig::writeTone(fresh, 0.5));
    w.requestAudioPlacement(wav, 0, 0.0, false, false);
    ++w.loadGeneration; // what clearing the project does
    w.requestAudioPlacement(fresh, 1, 0.0, false, false);
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_TRUE(clipsOfFile(w, wav).isEmpty());
    EXPECT_EQ(clipsOfFile(w, fresh).size(), 1);
    // The stale record is dropped from the queue as well, not just skipped.
    EXPECT_TRUE(w.pendingPlacements.isEmpty());
}

// Sends a real drop event to the timeline and shows that decoding does not block the window: the
// drop returns with the placement still waiting, and timer ticks are counted until the clip lands.
TEST(WindowAudioLoad, ALargeDroppedFileDecodesWhileTheWindowKeepsRunning)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    // Three minutes of 48 kHz stereo: about 35 MB to decode and convert to 44.1 kHz.
    const QString big = rig.file(QStringLiteral("big.wav"));
    ASSERT_TRUE(loadrig::writeTone(big, 180.0, 48000, 2, 220.0));
    const std::optional<QPointF> at = loadrig::shownTimelinePoint(w, 2, 1.0);
    ASSERT_TRUE(at);
    const QPointF pos = *at;
    TimelineView* view = w.timeline.data();
    const int before = w.undoStack->count();

    // Has to outlive both events, which only point to it.
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(big) });
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // A scroll area takes its drag events through the viewport, and a drop is preceded by an
    // enter.
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);

    // The drop returned before the file decoded: the placement waits, the busy card says so.
    EXPECT_TRUE(clipsOfFile(w, big).isEmpty());
    // sendEvent() is synchronous, so these checks see the state that the drop handler left behind.
    EXPECT_EQ(w.pendingPlacements.value(QDir::cleanPath(big)).size(), 1);
    ASSERT_TRUE(w.loadingOverlay);
    EXPECT_EQ(w.loadingOverlay->message, QStringLiteral("Loading big.wav"));
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/audio-loading-card.png"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // An interval of 0 fires on every turn of the event loop; a blocked loop would leave the count
    // at zero.
    ticker.start(0);
    ASSERT_TRUE(waitFor([&] { return !clipsOfFile(w, big).isEmpty(); }, 120000));
    ticker.stop();
    EXPECT_GT(ticks, 1); // the event loop kept turning while the workers decoded

    QList<ClipData*> clips = clipsOfFile(w, big);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips[0]->trackIndex, 2);
    // Start times come from pixels, so the tolerance is two pixels in seconds.
    EXPECT_NEAR(clips[0]->timelinePositionSeconds, 1.0, 2.0 * view->secondsPerPixel());
    EXPECT_NEAR(clips[0]->clipLengthSeconds, 180.0, 0.01);
    EXPECT_EQ(clips[0]->channels, 2);
    // 180 s at 44.1 kHz in stereo are 15,876,000 samples. The 48 kHz source is resampled, so the
    // count may be off by up to 4.
    EXPECT_NEAR(double(clips[0]->sourceAudio.samples().size()), 180.0 * 44100.0 * 2.0, 4.0);
    EXPECT_EQ(w.undoStack->count(), before + 1);
    EXPECT_FALSE(w.loadingOverlay->isVisibleTo(&w));
    w.undoStack->undo();
    EXPECT_TRUE(clipsOfFile(w, big).isEmpty());
    w.undoStack->redo();
    clips = clipsOfFile(w, big);
    ASSERT_EQ(clips.size(), 1);
    EXPECT_FALSE(clips[0]->sourceAudio.samples().empty());
}

// Without a user there is nobody to close a box, so results and failures go to harnessNotes as
// text.
TEST(WindowAudioLoad, HeadlessRunsWriteDecodeLinesAndShowNoBox)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.headless = true; // set before the first load, as the unattended runs do
    // Removes the rig's callback, so that the absence of a box is due to headless mode alone.
    w.presentLoadReport = nullptr;
    const QString wav = rig.file(QStringLiteral("take.wav"));
    ASSERT_TRUE(loadrig::writeTone(wav, 0.25));
    w.requestAudioPlacement(wav, 0, 0.0, false, false);
    w.requestAudioPlacement(rig.file(QStringLiteral("lost.wav")), 1, 0.0, false, false);
    ASSERT_TRUE(waitForLoads(w));
    EXPECT_EQ(clipsOfFile(w, wav).size(), 1);
    // Times vary between runs, so the line is matched by pattern. The anchors demand the whole
    // line, and the count demands exactly one.
    EXPECT_EQ(w.harnessNotes.filter(QRegularExpression(QStringLiteral("^decode take\\.wav: \\d+ ms \\(landed at \\d+ ms\\)$")))
                  .size(),
              1);
    EXPECT_TRUE(w.harnessNotes.contains(QStringLiteral("decode failed: lost.wav  -  file not found")));
    EXPECT_EQ(w.findChild<QMessageBox*>(QStringLiteral("AudioLoadReport")), nullptr);
}

// Applies a project whose clips use a good, a broken, an already reported and a missing file, plus
// a bin entry without a clip. Then applies it again to show that the cache and the known failures
// are used.
TEST(WindowAudioLoad, AnAppliedProjectsFilesDecodeAfterItAndItsFailuresAreReportedOnceTogether)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString kick = rig.file(QStringLiteral("kick.wav"));
    const QString pad = rig.file(QStringLiteral("pad.wav"));
    const QString old = rig.file(QStringLiteral("old.wav"));
    ASSERT_TRUE(loadrig::writeTone(kick, 0.5));
    ASSERT_TRUE(loadrig::writeTone(pad, 0.25, 48000, 2));
    ASSERT_TRUE(loadrig::writeTone(old, 0.25));
    const QString broken = rig.file(QStringLiteral("broken.wav"));
    const QString said = rig.file(QStringLiteral("said.wav")); // reported when the project opened
    ASSERT_TRUE(loadrig::writeGarbage(broken));
    ASSERT_TRUE(loadrig::writeGarbage(said));
    // Marks the file as already reported, so its failure must not show up in the report below.
    w.reportedMediaPaths.insert(QDir::cleanPath(said));
    // A file of the last project, decoded, that the next one does not use.
    w.ensureAudioLoaded(old);
    ASSERT_TRUE(waitForLoads(w));
    ASSERT_TRUE(w.audioClips().decodedAudio.contains(QDir::cleanPath(old)));

    morvellan::ProjectState song;
    morvellan::TrackState track;
    track.trackId = 0;
    for (const QString& file : { kick, broken, said, rig.file(QStringLiteral("gone.wav")) }) {
        morvellan::ClipState c;
        // The list grows with each pass, so ids run from 1 to 4 and starts from 0 to 6 s in steps
        // of 2.
        c.clipId = int(track.clips.size()) + 1;
        c.filePath = file;
        c.timelinePositionSeconds = 2.0 * double(track.clips.size());
        c.clipLengthSeconds = 0.5;
        track.clips.append(c);
    }
    song.tracks = { track };
    // This file is used by no clip, yet being in the bin is enough to get it decoded.
    morvellan::AssetState entry;
    entry.path = pad;
    song.assetBin = { entry };
    w.applyProjectState(song);

    // Applying a project drops decoded files that it does not use.
    EXPECT_FALSE(w.audioClips().decodedAudio.contains(QDir::cleanPath(old)));
    EXPECT_TRUE(w.audioLoads->isLoading(QDir::cleanPath(kick)));
    EXPECT_TRUE(w.audioLoads->isLoading(QDir::cleanPath(pad)));
    // A missing file is never handed to the workers.
    EXPECT_FALSE(w.audioLoads->isLoading(QDir::cleanPath(rig.file(QStringLiteral("gone.wav")))));
    ASSERT_TRUE(waitForLoads(w));
    settle();
    const QList<ClipData*> kicks = clipsOfFile(w, kick);
    ASSERT_EQ(kicks.size(), 1);
    // Half a second at 44.1 kHz is 22050 samples.
    EXPECT_EQ(kicks[0]->sourceAudio.samples().size(), 22050u);
    ASSERT_TRUE(w.audioClips().decodedAudio.contains(QDir::cleanPath(pad)));
    EXPECT_EQ(w.audioClips().decodedAudio.value(QDir::cleanPath(pad)).channels, 2);
    // One report after the apply; the file the open already reported is not in it.
    ASSERT_EQ(rig.reports.size(), 1);
    // The singular heading shows that one file is listed: neither the file reported before nor the
    // missing one is counted.
    EXPECT_TRUE(rig.reports[0].startsWith(QStringLiteral("Could not import audio file|broken.wav  -  ")))
        << rig.reports[0].toStdString();

    // Applied again: cached files fill the new clips at once and nothing is decoded or reported again.
    w.applyProjectState(song);
    // Checked before the event loop runs again: the clip has its samples as soon as the apply
    // returns.
    EXPECT_FALSE(w.audioLoads->isLoading(QDir::cleanPath(kick)));
    ASSERT_EQ(clipsOfFile(w, kick).size(), 1);
    EXPECT_EQ(clipsOfFile(w, kick)[0]->sourceAudio.samples().size(), 22050u);
    ASSERT_TRUE(waitForLoads(w));
    settle();
    // Still the one report from the first apply, even after late events had time to arrive.
    EXPECT_EQ(rig.reports.size(), 1);
}

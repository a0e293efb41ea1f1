// Takes landing in a window without a device: file names, placement, groups of
// several rows, discards by run number, punch takes cut and trimmed with one undo;
// the record button's flow, the options menu, the device prompt and banner, the
// window picture. Take files are made with sox.
// The meter header comes before any Qt header (a member named like a Qt macro).
#include "engine/audition/Audition.h"
#include "engine/meters/Meters.h"

#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/AssetBin.h"
#include "support/PictureFolders.h"
#include "ui/browser/AuditionBar.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/AudioPrompts.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TrackTree.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes the folder on each call because saving a picture does not create missing folders; mkpath
// does nothing when the folder is already there.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

/** A mono tone of the length in a fresh file of the folder. */
QString tone(const QString& folder, const QString& name, double seconds)
{
    // QProcess::execute waits for sox to end, so the path can be handed to the window at once. The
    // rate is the 48000 that report() states; the length is not shared with it, so a tone that is
    // not one second long needs its durationSeconds set by the caller where the length matters.
    const QString path = folder + QLatin1Char('/') + name;
    QProcess::execute(QStringLiteral("sox"), { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                               QStringLiteral("-e"), QStringLiteral("floating-point"),
                                               QStringLiteral("-b"), QStringLiteral("32"), path, QStringLiteral("synth"),
                                               QString::number(seconds), QStringLiteral("sine"), QStringLiteral("330") });
    return path;
}

/** Runs the loop until the window's loader has answered for every file it decodes. */
void settle(MainWindow& w)
{
    // Two things are waited for: the takes the record flow still has to place after decoding, and
    // the files the loader is busy with. The loader pointer may still be null, which counts as
    // nothing loading. After 20 seconds the wait gives up, so a decode that hangs shows as failed
    // expectations and not as a test that does not end.
    QElapsedTimer t;
    t.start();
    while ((!w.recordFlow.decodingTakes.isEmpty() || (w.audioLoads && w.audioLoads->loadingCount() > 0))
           && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// Describes one finished take file as the recorder would. The run number goes into takeGroup, the
// key under which discardedRuns and punchRuns are looked up; the defaults describe a run of a
// single row. The path is not checked, so a report may name a file that does not exist.
RecordedClipInfo report(const QString& path, int track, double start, qint64 run, int index = 0, int size = 1)
{
    RecordedClipInfo c;
    c.path = path;
    c.sampleRate = 48000;
    c.channels = 1;
    c.durationSeconds = 1.0;
    c.startSeconds = start;
    c.track = track;
    c.takeGroup = run;
    c.indexInGroup = index;
    c.groupSize = size;
    return c;
}

// Holds a window whose transport is two plain variables, so a test moves the playhead by setting
// position and nothing needs a sound device. Tracks are counted from 0 in the calls and from 1 in
// the texts the user sees: track 4 is "Track 5".
class RecordWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bin is one instance for the whole process, so entries of an earlier test would
        // change the counts and the take names expected here. It is emptied before the window is
        // built.
        AssetBin::instance().clear();
        folder = testsupport::freshSandboxFolder(QStringLiteral("record_"), QStringLiteral("takes"));
        w = std::make_unique<MainWindow>();
        // Twelve rows give the tests the indices 0 to 11; a request beyond them is expected to end
        // on row 11.
        w->timeline->setRowCount(12);
        w->transportCalls.positionSeconds = [this] { return position; };
        w->transportCalls.isPlaying = [this] { return playing; };
        w->transportCalls.seek = [this](double s) { position = s; };
        w->transportCalls.start = [this] { playing = true; };
        w->transportCalls.stop = [this] { playing = false; };
    }
    // The transport calls capture the fixture, so the window goes first, while the variables they
    // write to still exist.
    void TearDown() override { w.reset(); }
    // The timeline's own stack comes first and the window's is the fallback, so the step counts
    // are read from the stack that clip edits go to.
    QUndoStack* stack() const { return w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack; }
    QList<const morvellan::ClipData*> clipsOn(int track) const
    {
        QList<const morvellan::ClipData*> out;
        for (const morvellan::ClipData* c : std::as_const(w->timeline->clips))
            if (c && c->trackIndex == track)
                out.append(c);
        // Sorted by start time, so on[0], on[1] and on[2] mean earliest to latest whatever order
        // the timeline keeps its clips in. The pointers belong to the timeline; after an undo or
        // redo the list has to be fetched again.
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->timelinePositionSeconds < b->timelinePositionSeconds; });
        return out;
    }

    QString folder;
    std::unique_ptr<MainWindow> w;
    double position = 0.0;
    bool playing = false;
};

} // namespace

TEST_F(RecordWindow, OneRowTakesGetTheTrackNameAndLandWhereTheyWerePlayed)
{
    // The colon and the question mark are there on purpose: both become underscores in the file
    // name, giving "Lead_ Vox_ - Take 1.wav".
    w->trackHeaders[0]->setName(QStringLiteral("Lead: Vox?"));
    // An unnamed fifth track whose first name is taken in the folder, another whose first is shown in the bin.
    QFile::copy(tone(folder, QStringLiteral("x.wav"), 0.2), folder + QStringLiteral("/Track 5 - Take 1.wav"));
    w->addAssetFile(tone(folder, QStringLiteral("Track 6 - Take 1.wav"), 0.2), false);
    settle(*w);
    struct Case { int track; double start; double latency; bool trimmed; double trim; const char* file; const char* message; };
    // In the first case the take starts at 0.0 and cannot move 12.5 ms earlier, so that much is
    // cut from its head: the clip stays at 0.0 and its source window begins at 0.0125. In the
    // third, 4 ms are reported without a trim, so the window begins at 0. The second has no
    // latency and its message leaves the shift out.
    const Case cases[] = {
        { 0, 0.0, 0.0125, true, 0.0125, "Lead_ Vox_ - Take 1.wav",
          "Recorded clip added to Track 1 (shifted 12.5 ms for latency, clamped to the start)" },
        { 4, 2.0, 0.0, false, 0.0, "Track 5 - Take 2.wav", "Recorded clip added to Track 5" },
        { 5, 3.0, 0.004, false, 0.0, "Track 6 - Take 2.wav", "Recorded clip added to Track 6 (shifted 4.0 ms for latency)" },
    };
    qint64 run = 100;
    for (const Case& k : cases) {
        w->setTrackArmed(k.track, true);
        RecordedClipInfo c = report(tone(folder, QStringLiteral("rec_%1.wav").arg(run), 1.0), k.track, k.start, ++run);
        c.latencySeconds = k.latency;
        c.latencyCompensated = k.latency > 0.0;
        c.headTrimmed = k.trimmed;
        c.trimSeconds = k.trim;
        // The report only starts the landing; the clip is there once the file is decoded, hence
        // settle() before anything is checked.
        w->onRecordedClipReady(c);
        settle(*w);
        const QString expected = folder + QLatin1Char('/') + QString::fromUtf8(k.file);
        EXPECT_TRUE(QFile::exists(expected)) << k.file;
        EXPECT_EQ(w->statusText, QString::fromUtf8(k.message));
        const auto on = clipsOn(k.track);
        ASSERT_EQ(on.size(), 1) << k.file;
        EXPECT_EQ(on[0]->filePath, expected);
        // The reported start is used as it is. Latency appears in the message but is not
        // subtracted here a second time.
        EXPECT_DOUBLE_EQ(on[0]->timelinePositionSeconds, k.start);
        EXPECT_DOUBLE_EQ(on[0]->sourceWindowStartSeconds, k.trim);
        // The landed take carries its samples, and its file's overview peaks are kept.
        const AudioFile decoded = w->audioClips().decodedAudio.value(expected);
        EXPECT_FALSE(on[0]->sourceAudio.samples().empty()) << k.file;
        EXPECT_EQ(on[0]->sourceAudio.samples().size(), decoded.samples.size()) << k.file;
        EXPECT_TRUE(decoded.peaks && !decoded.peaks->empty()) << k.file;
        EXPECT_FALSE(w->armedTracks.contains(k.track));
        EXPECT_EQ(stack()->undoText(), QStringLiteral("Add Clip"));
    }
    const QList<AssetBin::Entry>& entries = AssetBin::instance().entries();
    // One entry for each of the three takes. The entry's name is built from the track number and
    // the length, not from the name typed into the header, so the first reads "Track 1 take" and
    // not "Lead: Vox?".
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, QStringLiteral("Track 1 take - 1.0s"));
    EXPECT_EQ(entries[0].kind, AssetBin::Recording);

    // Placement rows: limited to the rows, moved off rows that hold no clips; offsets only well inside.
    w->audioClips().decodedAudio.clear();
    const QString file = tone(folder, QStringLiteral("place.wav"), 1.0);
    // The file is loaded and decoded before it is placed; for the file that was never loaded,
    // further down, placeAudioClip gives null.
    w->ensureTakeAudioLoaded(file);
    settle(*w);
    w->timeline->tree.kinds[5] = 4;
    // Rows 5 and 6 are both closed to clips, so a clip asked for row 5 cannot slip to the row
    // below and has to end on row 4.
    w->timeline->tree.kinds[6] = 1;
    struct Row { int asked; int got; double offset; double applied; };
    // Row 200 is limited to 11. The offset 0.005 is kept, while 0.995 would leave 5 ms of a one
    // second file and is dropped to 0.0.
    for (const Row r : { Row { 200, 11, 0.005, 0.005 }, Row { 5, 4, 0.995, 0.0 }, Row { 2, 2, 0.0, 0.0 } }) {
        const morvellan::ClipData* clip = w->placeAudioClip(file, r.asked, 0.0, true, false, r.offset);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->trackIndex, r.got) << r.asked;
        EXPECT_DOUBLE_EQ(clip->sourceWindowStartSeconds, r.applied) << r.asked;
    }
    EXPECT_EQ(w->placeAudioClip(folder + QStringLiteral("/never.wav"), 0, 0.0, true, false, 0.0), nullptr);
}

TEST_F(RecordWindow, ARunOfSeveralRowsLandsAsOneStepInOneFolderAndADiscardedRunGoesAlone)
{
    // Arming the three rows matches the reports below, which carry the indices 0 to 2 of a group
    // of three.
    for (int t : { 0, 1, 2 })
        w->setTrackArmed(t, true);
    const int before = stack()->count();
    // Run 7 (three rows) lands; run 8 was discarded while run 7 finished: its reports come in between.
    w->recordFlow.discardedRuns.insert(8);
    QStringList discarded;
    for (int i = 0; i < 3; ++i) {
        // The reports arrive as run 7, run 8, run 7, run 8, run 7. Collecting by arrival order
        // would mix the two runs; they have to be kept apart by run number. Placing waits until
        // the group has as many files as its groupSize says.
        w->onRecordedClipReady(report(tone(folder, QStringLiteral("a%1.wav").arg(i), 1.0), i, 1.5, 7, i, 3));
        if (i < 2) {
            discarded << tone(folder, QStringLiteral("b%1.wav").arg(i), 1.0);
            w->onRecordedClipReady(report(discarded.last(), i, 5.0, 8, i, 2));
        }
        if (i < 2) {
            EXPECT_EQ(stack()->count(), before) << "only collects until the last file";
        }
    }
    settle(*w);
    // Three clips, one step: the group lands in a single undo command, which is what lets the one
    // undo further down clear all three tracks.
    EXPECT_EQ(stack()->count(), before + 1);
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Record 3 Tracks"));
    EXPECT_EQ(w->statusText, QStringLiteral("Recorded 3 tracks"));
    for (int t : { 0, 1, 2 }) {
        ASSERT_EQ(clipsOn(t).size(), 1) << t;
        EXPECT_DOUBLE_EQ(clipsOn(t)[0]->timelinePositionSeconds, 1.5);
    }
    // A discarded report takes its file off the disk as well; files of the run that landed are not
    // touched by it.
    for (const QString& path : discarded)
        EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(w->recordFlow.pendingTakeGroups.isEmpty());
    // The folder: its header first, collapsed, the three members after it.
    QListWidget* bin = w->assetList;
    ASSERT_NE(bin, nullptr);
    // The bin was emptied at the start and one group landed, so a single header is expected; if
    // there were more, the last would be kept.
    int header = -1;
    for (int r = 0; r < bin->count(); ++r)
        if (bin->item(r)->data(AssetBinList::GroupHeaderRole).toBool())
            header = r;
    ASSERT_GE(header, 0);
    EXPECT_TRUE(bin->item(header)->text().startsWith(QStringLiteral("Recording ")));
    EXPECT_TRUE(bin->item(header)->text().endsWith(QStringLiteral(" · 3 tracks")));
    EXPECT_TRUE(bin->item(header)->data(AssetBinList::GroupCollapsedRole).toBool());
    EXPECT_EQ(bin->item(header)->data(AssetBinList::GroupCountRole).toInt(), 3);
    // The members follow their header directly, and being collapsed means their items are hidden,
    // not removed. The indices header + 1 to header + 3 rely on that.
    for (int m = 1; m <= 3; ++m)
        EXPECT_TRUE(bin->item(header + m)->isHidden());
    // Undo takes the three clips away at once.
    stack()->undo();
    for (int t : { 0, 1, 2 })
        EXPECT_TRUE(clipsOn(t).isEmpty());
    stack()->redo();
    EXPECT_EQ(clipsOn(2).size(), 1);
}

TEST_F(RecordWindow, DiscardTouchesOnlyItsRunAndSaysSoOnlyWhenFilesWent)
{
    // The last run was discarded; a report of the run before it still lands.
    w->recordFlow.discardedRuns.insert(41);
    const QString kept = tone(folder, QStringLiteral("k.wav"), 1.0);
    // Run 40 is older than the discarded run 41. The discard is matched by the exact number, so a
    // late report of an earlier run still lands; a comparison such as "up to 41" would lose this
    // take.
    w->onRecordedClipReady(report(kept, 0, 0.0, 40));
    settle(*w);
    EXPECT_EQ(clipsOn(0).size(), 1);
    const QString gone = tone(folder, QStringLiteral("g.wav"), 1.0);
    w->setTrackArmed(3, true);
    // No settle() here: a discarded take is not decoded, so the file, the message and the arming
    // are all dealt with before the call returns.
    w->onRecordedClipReady(report(gone, 3, 0.0, 41));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_EQ(w->statusText, QStringLiteral("Take discarded"));
    EXPECT_FALSE(w->armedTracks.contains(3));
    EXPECT_TRUE(clipsOn(3).isEmpty());
    // A discarded take whose file is already gone says nothing.
    w->statusText.clear();
    // The status text was emptied just before, so any message of this discard would show. With no
    // file to remove, it stays empty.
    w->recordFlow.discardedRuns.insert(42);
    w->onRecordedClipReady(report(folder + QStringLiteral("/missing.wav"), 3, 0.0, 42));
    EXPECT_EQ(w->statusText, QString());
    // A take-lane take disarms its owner track.
    w->timeline->tree.kinds[9] = 3;
    // Row 9 is now a take lane of track 2. The report names row 9 but the armed row is 2, so
    // disarming has to go from the lane to its parent.
    w->timeline->tree.parents[9] = 2;
    w->setTrackArmed(2, true);
    w->recordFlow.discardedRuns.insert(43);
    w->onRecordedClipReady(report(tone(folder, QStringLiteral("lane.wav"), 1.0), 9, 0.0, 43));
    EXPECT_FALSE(w->armedTracks.contains(2));
}

TEST_F(RecordWindow, APunchTakeReplacesItsRegionExactlyAndOneUndoRestoresTheClip)
{
    // Twelve seconds placed at 0.0 make timeline time and source time the same for this clip,
    // which keeps the numbers below easy to follow.
    const QString old = tone(folder, QStringLiteral("old.wav"), 12.0);
    w->ensureTakeAudioLoaded(old);
    settle(*w);
    ASSERT_NE(w->placeAudioClip(old, 0, 0.0, true, false, 0.0), nullptr);
    // Counted after the old clip was placed, so that step is not mistaken for part of the punch.
    const int steps = stack()->count();
    // The take ran with the watch from 4.0 s; the punch region is 4.5 s to 8.25 s.
    w->recordFlow.punchRuns.insert(31, { 4.5, 8.25 });
    // The take covers 4.0 s to 10.0 s and so overlaps the region on both sides; its head and its
    // tail both have to be trimmed.
    RecordedClipInfo take = report(tone(folder, QStringLiteral("punch.wav"), 6.0), 0, 4.0, 31);
    take.durationSeconds = 6.0;
    w->onRecordedClipReady(take);
    EXPECT_EQ(clipsOn(0).size(), 1) << "the region is cut when the take is decoded";
    settle(*w);
    EXPECT_EQ(w->statusText, QStringLiteral("Punched take replaced 4.50 s - 8.25 s on Track 1"));
    const auto on = clipsOn(0);
    // The old clip is split in two around the take. Left: 0.0 to 4.5. Middle: the take from 4.5,
    // starting 4.5 - 4.0 = 0.5 s into its file, up to 8.25. Right: from 8.25 in the timeline and
    // in the source, 12.0 - 8.25 = 3.75 s long.
    ASSERT_EQ(on.size(), 3);
    EXPECT_DOUBLE_EQ(on[0]->timelinePositionSeconds, 0.0);
    EXPECT_DOUBLE_EQ(on[0]->clipLengthSeconds, 4.5);
    EXPECT_EQ(on[1]->filePath, folder + QStringLiteral("/Track 1 - Take 1.wav"));
    EXPECT_DOUBLE_EQ(on[1]->timelinePositionSeconds, 4.5);
    EXPECT_DOUBLE_EQ(on[1]->sourceWindowStartSeconds, 0.5);
    EXPECT_DOUBLE_EQ(on[1]->timelinePositionSeconds + on[1]->clipLengthSeconds, 8.25);
    EXPECT_DOUBLE_EQ(on[2]->timelinePositionSeconds, 8.25);
    EXPECT_DOUBLE_EQ(on[2]->sourceWindowStartSeconds, 8.25);
    EXPECT_DOUBLE_EQ(on[2]->clipLengthSeconds, 3.75);
    // Cutting the region, trimming the take and placing it make one step together, so a single
    // undo gives back the whole 12 second clip.
    EXPECT_EQ(stack()->count(), steps + 1);
    EXPECT_EQ(stack()->undoText(), QStringLiteral("Punch Record"));
    stack()->undo();
    ASSERT_EQ(clipsOn(0).size(), 1);
    EXPECT_DOUBLE_EQ(clipsOn(0)[0]->clipLengthSeconds, 12.0);
    EXPECT_EQ(clipsOn(0)[0]->filePath, old);
    stack()->redo();
    EXPECT_EQ(clipsOn(0).size(), 3);
}

TEST_F(RecordWindow, TheRecordButtonCancelsCountInsAndWatchesAndTakesArmedTracksInOrder)
{
    // No input device: the armed tracks 5 and 2 are the capture rows, in order, and nothing starts.
    w->listRecordInputDevices = [] { return std::vector<audiodev::TakeInputDevice> {}; };
    // Track 4 is armed before track 1 so that the expected rows { 1, 4 } prove sorting by track
    // and not by order of arming.
    w->setTrackArmed(4, true);
    w->setTrackArmed(1, true);
    w->onRecordButtonClicked();
    // The rows are worked out before the devices are looked at, so they are filled even though
    // nothing starts. The tracks stay armed, and the count-in part below builds on that.
    EXPECT_EQ(w->recordFlow.captureRows, (QList<int> { 1, 4 }));
    EXPECT_EQ(w->statusText, QStringLiteral("No audio input device available"));
    EXPECT_FALSE(w->recorder->isActive());

    // A count-in runs: the button cancels it and disarms every armed track.
    int ran = 0;
    // Bars left together with a stored action stand for a running count-in. Cancelling has to drop
    // the action without calling it, or recording would start after the cancel; ran stays 0 to
    // show that.
    w->countInBarsLeft = 1;
    w->countInAction = [&] { ++ran; };
    w->onRecordButtonClicked();
    EXPECT_EQ(w->statusText, QStringLiteral("Count-in cancelled"));
    EXPECT_TRUE(w->armedTracks.isEmpty());
    EXPECT_EQ(w->countInBarsLeft, 0);
    EXPECT_FALSE(w->countInAction);
    EXPECT_EQ(ran, 0);

    // Nothing armed and the dialog closed: nothing records.
    w->runRecordChoice = [](RecordChoiceDialog&) { return 0; };
    // The previous click disarmed everything, so this one goes through the choice dialog. Its
    // replacement returns 0, the result of a dialog that was closed without a choice.
    w->onRecordButtonClicked();
    EXPECT_FALSE(w->isRecordingAnything());

    // Keep and discard report nothing handled while nothing records.
    EXPECT_FALSE(w->isRecordingAnything());
    int asked = 0;
    w->askDiscardTake = [&] { ++asked; return true; };
    // With nothing recording the question is not even asked, so a stray discard cannot open a
    // dialog.
    w->stopRecordingDiscardTake();
    EXPECT_EQ(asked, 0);
    w->midiArmed = true;
    w->askDiscardTake = [&] { ++asked; return false; };
    // The two MIDI flags are set by hand to look like a recording in progress. Answering false to
    // the question leaves it running, which the later keep call then ends.
    w->midiRecording = true;
    w->stopRecordingDiscardTake();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w->statusText, QStringLiteral("Still recording - Enter keeps the take"));
    w->stopRecordingKeepTake();
    EXPECT_EQ(w->statusText, QStringLiteral("Take kept"));
    EXPECT_FALSE(w->isRecordingAnything());
}

TEST_F(RecordWindow, AnArmedInstrumentTrackOfTheLinearWorkflowRecordsIntoAPatternOnIt)
{
    w->activeWorkflow = [] { return 1; };
    // Emptied so that arming does not open a MIDI input of the machine.
    w->midiTake.startMidiInput = [] {};
    w->trackInstrumentPluginId = [](int t) { return t == 3 ? 7 : 0; };
    // Track 5 is armed too but has no instrument; track 3 is the one with a plug-in id, so the
    // pattern goes there and no audio recording starts.
    w->setTrackArmed(5, true);
    w->setTrackArmed(3, true);
    w->onRecordButtonClicked();
    EXPECT_TRUE(w->midiArmed);
    EXPECT_FALSE(w->recorder->isActive());
    const morvellan::ClipData* target = w->midiTake.armTarget;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->kind, QStringLiteral("pattern"));
    EXPECT_EQ(target->trackIndex, 3);
    EXPECT_EQ(w->midiTake.recordTrack, -1);
    EXPECT_EQ(w->statusText, QStringLiteral("Armed for MIDI - press Play (or the spacebar) to start recording"));
    // Cancelled and armed again: the pattern under the playhead on that track is the target again.
    w->onRecordButtonClicked();
    EXPECT_EQ(w->statusText, QStringLiteral("Recording cancelled"));
    w->onRecordButtonClicked();
    // The same pointer, not just an equal clip: arming a second time with the playhead unmoved
    // must not leave another empty pattern on the track.
    EXPECT_EQ(w->midiTake.armTarget, target);
    w->onRecordButtonClicked();

    // An instrument track of the default workflow records audio as before.
    w->activeWorkflow = [] { return 0; };
    w->listRecordInputDevices = [] { return std::vector<audiodev::TakeInputDevice> {}; };
    w->onRecordButtonClicked();
    EXPECT_FALSE(w->midiArmed);
    // Cancelling a MIDI arm leaves the tracks armed, unlike cancelling a count-in, so both rows
    // are captured here. With workflow 0 the instrument on track 3 makes no difference.
    EXPECT_EQ(w->recordFlow.captureRows, (QList<int> { 3, 5 }));
}

TEST_F(RecordWindow, TakeLanesAreNamedAfterTheirOwnerAndHeaderClicksSelectLikeCtrlAndShift)
{
    w->trackHeaders[2]->setName(QStringLiteral("Bass"));
    // The second argument lists lanes that may not be handed out again. Without { a } in the next
    // call the two takes could end up in the same lane.
    const int a = w->takeLaneFor(2, {});
    const int b = w->takeLaneFor(2, { a });
    const int other = w->takeLaneFor(4, {});
    ASSERT_TRUE(a >= 0 && b >= 0 && other >= 0);
    w->syncTrackList();
    auto name = [&](int t) { return t < w->trackHeaders.size() && w->trackHeaders[t] ? w->trackHeaders[t]->displayName() : QString(); };
    const QList<int> lanes = w->timeline->tree.takeLanesOf(2);
    ASSERT_EQ(lanes.size(), 2);
    EXPECT_EQ(name(lanes[0]), QStringLiteral("Bass - Take 1"));
    EXPECT_EQ(name(lanes[1]), QStringLiteral("Bass - Take 2"));
    EXPECT_EQ(name(other), QStringLiteral("Track 5 - Take 1"));
    // Their headers sit under their owner's, as the timeline shows the rows, and keep their widgets.
    auto rowOf = [&](int t) {
        for (int i = 0; i < w->trackHeaderList->count(); ++i)
            if (w->trackHeaders[t] && w->trackHeaderList->itemWidget(w->trackHeaderList->item(i)) == w->trackHeaders[t].data())
                return i;
        return -1;
    };
    ASSERT_GE(rowOf(2), 0);
    EXPECT_EQ(rowOf(lanes[0]), rowOf(2) + 1);
    EXPECT_EQ(rowOf(lanes[1]), rowOf(2) + 2);
    // Two lanes lie between tracks 2 and 3, so track 3 is three positions below track 2.
    EXPECT_EQ(rowOf(3), rowOf(2) + 3);
    EXPECT_EQ(rowOf(other), rowOf(4) + 1);
    // A lane the user renamed keeps its name; a third lane counts on.
    w->trackHeaders[lanes[0]]->setName(QStringLiteral("Keeper"));
    // The number comes from the lanes that exist, not from their names: "Bass - Take 1" is now
    // called "Keeper", yet the new lane is Take 3.
    const int third = w->takeLaneFor(2, { a, b });
    w->syncTrackList();
    EXPECT_EQ(name(lanes[0]), QStringLiteral("Keeper"));
    EXPECT_EQ(name(third), QStringLiteral("Bass - Take 3"));
    EXPECT_EQ(name(2), QStringLiteral("Bass"));

    // Header clicks: alone, Shift from the anchor, Ctrl toggling; a rebuild forgets the anchor.
    auto selected = [&] {
        QList<int> out;
        for (int i = 0; i < w->trackHeaderList->count(); ++i)
            if (auto* h = qobject_cast<TrackHeaderWidget*>(w->trackHeaderList->itemWidget(w->trackHeaderList->item(i))))
                if (w->trackHeaderList->item(i)->isSelected()) {
                    EXPECT_TRUE(h->selected) << h->trackIndex;
                    out.append(h->trackIndex);
                }
        std::sort(out.begin(), out.end());
        return out;
    };
    // This click goes through the header's signal, so the connection to the window is covered; the
    // later ones call the slot directly.
    emit w->trackHeaders[1]->selectRequested(1, Qt::NoModifier);
    EXPECT_EQ(selected(), (QList<int> { 1 }));
    w->selectTrackRow(3, Qt::ShiftModifier);
    // Shift takes what is shown between the two rows, not the indices between them, so the lanes
    // of track 2 belong to the range although their indices may be higher.
    QList<int> range { 1, 2, a, b, third, 3 };
    std::sort(range.begin(), range.end());
    EXPECT_EQ(selected(), range) << "the take lanes lie between tracks 2 and 3";
    // The anchor is still track 1: a second Shift click replaces the old range with 0 to 1 and
    // does not extend it.
    w->selectTrackRow(0, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int> { 0, 1 }));
    w->selectTrackRow(2, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int> { 0, 1, 2 }));
    w->selectTrackRow(1, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int> { 0, 2 }));
    EXPECT_FALSE(w->trackHeaders[1]->selected);
    w->syncTrackList();
    // Without an anchor, Shift selects the clicked row alone, and that row becomes the new anchor:
    // the next click, on row 6, gives 5 and 6.
    w->selectTrackRow(5, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int> { 5 }));
    w->selectTrackRow(6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int> { 5, 6 }));
}

TEST_F(RecordWindow, ARebuildEndsANameEditShapesEveryHeaderAndMarksTheProjectChanged)
{
    // A name being typed is kept: the edit ends before the list is rebuilt.
    w->show();
    // The rename editor needs real keyboard focus, which a widget gets only in a shown and active
    // window. The ASSERT on the focus widget below guards this, as the rest would prove nothing
    // without it.
    QApplication::setActiveWindow(w.get());
    QApplication::processEvents();
    w->trackHeaders[1]->beginRename();
    ASSERT_TRUE(w->trackHeaders[1]->renameEditor);
    w->trackHeaders[1]->renameEditor->setText(QStringLiteral("Drums"));
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w->trackHeaders[1]->renameEditor.data()));
    // The rebuild has to take the focus away first so that the typed text is committed. Rebuilding
    // under a live editor would lose "Drums".
    w->syncTrackList();
    EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(w->trackHeaders[1]->renameEditor.data()));
    EXPECT_EQ(w->trackHeaders[1]->displayName(), QStringLiteral("Drums"));

    // Folders 6 > 5 > 7, a folder 8 holding only a vacated row 9, a VCA 10, take lanes of 2.
    TimelineView& view = *w->timeline;
    ASSERT_TRUE(view.setTrackKind(6, TrackTree::Folder) && view.setTrackKind(5, TrackTree::Folder));
    // Rows are made folders before anything is moved into them. Nesting 5 in 6 and 7 in 5 gives
    // the depths 0, 1 and 2.
    ASSERT_TRUE(view.moveTrackIntoFolder(5, 6) && view.moveTrackIntoFolder(7, 5));
    ASSERT_TRUE(view.setTrackKind(8, TrackTree::Folder) && view.setTrackKind(10, TrackTree::Vca));
    ASSERT_GE(w->takeLaneFor(2, {}), 0);
    view.tree.kinds[9] = TrackTree::TakenOut;
    view.tree.parents[9] = 8;
    // Kinds and parents were written straight into the tree, past the view's own calls, so the
    // rows shown have to be rebuilt by hand.
    view.trackRows.rebuild();
    w->projectModified = false;
    w->syncTrackList();
    struct Case { int track; int depth; int kind; bool folder; };
    // The last field says whether there is something to fold, not whether the row is a folder: row
    // 8 is a folder with only a vacated row in it and gives false, while track 2 is a plain track
    // with a take lane and gives true.
    for (const Case c : { Case { 6, 0, 1, true }, Case { 5, 1, 1, true }, Case { 7, 2, 0, false }, Case { 8, 0, 1, false },
                          Case { 10, 0, 2, false }, Case { 2, 0, 0, true }, Case { 3, 0, 0, false } }) {
        const TrackHeaderWidget* h = w->trackHeaders[c.track].data();
        ASSERT_TRUE(h) << c.track;
        EXPECT_EQ(h->depth, c.depth) << c.track;
        EXPECT_EQ(h->laneKind, c.kind) << c.track;
        EXPECT_EQ(h->folder, c.folder) << c.track;
    }

    // The rebuild marks the project changed, but not while a project is applied.
    EXPECT_TRUE(w->projectModified);
    w->projectModified = false;
    w->applyingProject = true;
    w->syncTrackList();
    w->applyingProject = false;
    EXPECT_FALSE(w->projectModified);
    // Nor the rebuild that a project being applied asked for, once the loop runs again.
    QApplication::processEvents();
    // Rebuilds still queued from the steps above have run by now, so the count taken below belongs
    // to the next change alone.
    w->projectModified = false;
    w->applyingProject = true;
    // The change is made while a project is applied, but its rebuild runs later, when the flag is
    // already off again. The rebuild therefore has to remember how it was asked for; reading the
    // flag when it runs would mark a freshly opened project as changed. The sync count proves that
    // the rebuild did run.
    ASSERT_TRUE(view.setTrackKind(11, TrackTree::Folder));
    w->applyingProject = false;
    const int syncs = w->trackListSyncs;
    QApplication::processEvents();
    EXPECT_EQ(w->trackListSyncs, syncs + 1);
    EXPECT_FALSE(w->projectModified);
    // A new window's own rows leave it unchanged.
    MainWindow fresh;
    // Several passes, because handling one queued event may queue another.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_FALSE(fresh.hasUnsavedChanges());
}

TEST_F(RecordWindow, OverrunsOfTheCallbackBlameTheirSlowestPlugin)
{
    // 512 frames at 48 kHz last 10.67 ms.
    auto overrun = [](std::uint32_t id, std::uint32_t us, std::uint32_t vst3Us) {
        engine::OverrunRecord r;
        r.loadPercent = 120;
        r.deviceFrames = 512;
        r.slowestCallId = id;
        r.slowestCallMicros = us;
        r.vst3InProcessMicros = vst3Us;
        return r;
    };
    // Stands for the lookup from plug-in to track: 42 is on track 1, everything else on none.
    const auto onTrack = [](std::int32_t id) { return id == 42 ? 1 : -1; };
    OverloadStats s;
    for (std::uint32_t id : { 42u, 42u, 43u, 0u })
        countOverrun(s, overrun(id, id == 42 ? 12500 : 4000, 9000), 48000, onTrack);
    // Four overruns: two by 42, one by 43 and one without a slowest call. Id 0 counts in the total
    // but blames no plug-in, so it must not get an entry.
    EXPECT_EQ(s.count, 4);
    EXPECT_EQ(s.plugins.value(42).blames, 2);
    // Both overruns of 42 report 12500, and the figure stays 12500: the times are not added up.
    EXPECT_DOUBLE_EQ(s.plugins.value(42).usedUs, 12500);
    EXPECT_NEAR(s.plugins.value(42).bufferUs, 10666.7, 0.1);
    EXPECT_EQ(s.backEnds[0].blames, 1) << "only the one on no track blames its back end";
    EXPECT_FALSE(s.plugins.contains(0));

    // The window gathers them on its update; more than half named the plug-in on no track's back end.
    OverloadStats none;
    w->recordFlow.overloads = none;
    int calls = 0;
    // Gives three records on the first call and none afterwards, as a queue that has been emptied
    // would, and writes nothing if the room offered is too small.
    w->takeOverruns = [&](engine::OverrunRecord* out, int max) {
        if (calls++ > 0 || max < 3)
            return 0;
        for (int i = 0; i < 3; ++i)
            out[i] = overrun(std::uint32_t(43 + i), 4000, 9500);
        return 3;
    };
    w->tickRecording();
    // The second update finds nothing new; the count staying at 3 shows that records are not
    // counted twice.
    w->tickRecording();
    EXPECT_EQ(w->recordFlow.overloads.count, 3);
    EXPECT_TRUE(w->describeOverload().startsWith(QStringLiteral("The VST3 instruments that are on no track used 9.5 ms")))
        << w->describeOverload().toStdString();
}

TEST_F(RecordWindow, TheRecordOptionsMenuSetsPunchRegionsAndTheCountIn)
{
    // The count-in length is kept in the settings and outlives the window, so it is set here and
    // put back to 1 at the end.
    app::openNativeSettings()->setValue(settingskey::countInBars, 1);
    w->timeline->setTempo(120.0);
    w->timeline->clearPunch();
    w->resize(1280, 800);
    w->show();
    QString pick;
    bool shot = false;
    QStringList enabled, disabled, checked;
    // Takes the place of the menu's own loop: it notes which entries are enabled, disabled or
    // checked and returns the one named by pick, or null if there is none. Checked entries are
    // collected from submenus only, so the tick of "Punch In/Out" does not appear in the list.
    w->runRecordMenu = [&](QMenu* menu, const QPoint&) -> QAction* {
        enabled.clear();
        disabled.clear();
        checked.clear();
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            (a->isEnabled() ? enabled : disabled) << a->text();
            if (a->menu())
                for (QAction* s : a->menu()->actions()) {
                    if (s->isChecked())
                        checked << s->text();
                    if (s->text() == pick)
                        chosen = s;
                }
            if (a->text() == pick)
                chosen = a;
        }
        // One picture is enough, so the menu is shown for real on the first call only.
        if (!shot) {
            menu->popup(QPoint(200, 200));
            QApplication::processEvents();
            menu->grab().save(artefact(QStringLiteral("record_options_menu.png")));
            menu->hide();
            shot = true;
        }
        return chosen;
    };
    pick = QStringLiteral("Set Punch Region from Playhead...");
    w->runRecordOptionsMenu(QPoint(10, 10));
    EXPECT_TRUE(disabled.contains(QStringLiteral("Punch In/Out")));
    EXPECT_TRUE(disabled.contains(QStringLiteral("Clear Punch Region")));
    EXPECT_TRUE(disabled.contains(QStringLiteral("Alt+drag the ruler to draw a region")));
    EXPECT_EQ(checked, QStringList { QStringLiteral("1 bar") });
    EXPECT_DOUBLE_EQ(w->timeline->punchInSeconds(), 0.0);
    // At 120 beats a minute a beat lasts 0.5 s and a bar of four lasts 2.0 s; the playhead is at
    // 0.0, so the region ends at 2.0.
    EXPECT_NEAR(w->timeline->punchOutSeconds(), 2.0, 1e-9);
    EXPECT_TRUE(w->timeline->punchEnabled());
    EXPECT_EQ(w->statusText, QStringLiteral("Punch region set - drag the ruler markers to adjust"));

    pick = QStringLiteral("4 bars");
    w->runRecordOptionsMenu(QPoint(10, 10));
    EXPECT_TRUE(enabled.contains(QStringLiteral("Punch In/Out")));
    // The hint is looked for in both lists, since it has to be gone altogether once a region
    // exists and not merely change its state.
    EXPECT_FALSE(enabled.contains(QStringLiteral("Alt+drag the ruler to draw a region")));
    EXPECT_FALSE(disabled.contains(QStringLiteral("Alt+drag the ruler to draw a region")));
    EXPECT_EQ(app::openNativeSettings()->value(settingskey::countInBars).toInt(), 4);
    pick = QStringLiteral("Punch In/Out");
    w->runRecordOptionsMenu(QPoint(10, 10));
    // The ticks are read before the choice takes effect, so the "4 bars" picked in the run before
    // shows here for the first time.
    EXPECT_EQ(checked, QStringList { QStringLiteral("4 bars") });
    EXPECT_FALSE(w->timeline->punchEnabled());

    // A bar shorter than 0.25 s still gives a quarter of a second.
    w->timeline->setTempo(999.0);
    position = 3.0;
    pick = QStringLiteral("Set Punch Region from Playhead...");
    w->runRecordOptionsMenu(QPoint(10, 10));
    // At 999 beats a minute a bar of four lasts about 0.24 s, just under the smallest length, so
    // the region is widened to 0.25.
    EXPECT_NEAR(w->timeline->punchOutSeconds() - w->timeline->punchInSeconds(), 0.25, 1e-9);
    app::openNativeSettings()->setValue(settingskey::countInBars, 1);
}

TEST_F(RecordWindow, ADefaultDeviceChangeIsFollowedOrAskedAboutAndWaitsForRecording)
{
    w->resize(1280, 800);
    w->show();
    QStringList labels { QStringLiteral("Speakers (ALSA)") };
    // Labels are handed out in order and the last one repeats, so a list of two gives the name
    // before and after a device is opened.
    w->outputDeviceLabelNow = [&] { return labels.size() > 1 ? labels.takeFirst() : labels.first(); };
    QString change = QStringLiteral("Headphones");
    // The change is reported once and then reads as empty, as with a notification that has been
    // collected.
    w->takeDefaultOutputChange = [&] { return std::exchange(change, QString()); };
    auto settings = app::openNativeSettings();
    settings->setValue(settingskey::audioDeviceName, QStringLiteral("Speakers (ALSA)"));

    // While something records the change waits.
    w->midiArmed = true;
    w->checkSystemAudioDeviceChange();
    EXPECT_EQ(w->devicePrompt, nullptr);
    EXPECT_EQ(w->recordFlow.pendingDefaultDevice, QStringLiteral("Headphones"));
    w->midiArmed = false;
    // The change was already taken by the call before, so the prompt can only come from
    // pendingDefaultDevice. Without that store, a switch made during a recording would be lost.
    w->checkSystemAudioDeviceChange();
    ASSERT_NE(w->devicePrompt, nullptr);
    QApplication::processEvents();
    w->grab().save(artefact(QStringLiteral("device_prompt.png")));
    QStringList texts;
    for (QLabel* l : w->devicePrompt->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("The system switched sound output to \u201CHeadphones\u201D")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Morvellan is still playing through \u201CSpeakers (ALSA)\u201D.")));
    EXPECT_EQ(w->devicePrompt->y(), 74);
    // "Switch to": the device opens and its label is stored.
    labels = { QStringLiteral("Headphones (ALSA)") };
    for (QPushButton* b : w->devicePrompt->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Switch to Headphones"))
            b->click();
    EXPECT_EQ(settings->value(settingskey::audioDeviceName).toString(), QStringLiteral("Headphones (ALSA)"));
    EXPECT_EQ(w->statusText, QStringLiteral("Audio output: Headphones (ALSA)"));

    // Following the system default: no question, the setting stays empty; a device that
    // does not open keeps the old one.
    settings->setValue(settingskey::audioDeviceName, QString());
    QApplication::processEvents();
    // The same label before and after means the new device did not open, and the message says
    // which one goes on playing. In the next round the label differs, which counts as success.
    labels = { QStringLiteral("Headphones (ALSA)"), QStringLiteral("Headphones (ALSA)") };
    change = QStringLiteral("USB Card");
    w->checkSystemAudioDeviceChange();
    EXPECT_EQ(w->statusText, QStringLiteral("Could not open USB Card - staying on Headphones (ALSA)"));
    labels = { QStringLiteral("Headphones (ALSA)"), QStringLiteral("USB Card (ALSA)") };
    change = QStringLiteral("USB Card");
    w->checkSystemAudioDeviceChange();
    EXPECT_EQ(w->statusText, QStringLiteral("Audio output: USB Card (ALSA)"));
    // The empty setting means following the system. Storing the new label here would pin the
    // device and end that.
    EXPECT_EQ(settings->value(settingskey::audioDeviceName).toString(), QString());

    // The failure banner.
    auto* banner = new morvellan::ui::AudioFailureBanner(w.get(), QStringLiteral("The audio engine failed to start (paInternalError)"),
                                                         nullptr, nullptr);
    QApplication::processEvents();
    w->grab().save(artefact(QStringLiteral("audio_failure_banner.png")));
    EXPECT_EQ(banner->y(), 74);
    // The settings outlast this test, so the device name is taken out again.
    settings->remove(settingskey::audioDeviceName);
}

TEST_F(RecordWindow, ThePictureIs640WideWithTheArrangementAndNullHeadless)
{
    w->resize(1280, 800);
    w->show();
    QApplication::processEvents();
    const QImage picture = w->previewImage();
    EXPECT_EQ(picture.width(), 640);
    // The height follows the window's shape: 1280 by 800 gives 400. The real size is used in case
    // the window did not get the one asked for, and one pixel is left for rounding.
    EXPECT_NEAR(picture.height(), 640.0 * w->height() / w->width(), 1.0);
    w->headless = true;
    EXPECT_TRUE(w->previewImage().isNull());
    // Switched back before hiding, so that the second empty picture is due to the hidden window
    // alone.
    w->headless = false;
    w->hide();
    EXPECT_TRUE(w->previewImage().isNull());
}

TEST_F(RecordWindow, ALoopOfAnotherTempoIsAskedAboutAndItsDoubleOrHalfIsPlacedAtOnce)
{
    w->timeline->setTempo(120.0);
    const QString loop = tone(folder, QStringLiteral("loop.wav"), 1.0);
    // With the audition's tempo sync off a detected tempo does not count.
    struct Case { double detected; bool synced; bool asks; };
    // Against 120, 240.3 halves to 120.15, which is near enough to place without asking; 61
    // doubles to 122, which is not. The last case repeats 61 with sync off, and then no question
    // comes.
    for (const Case c : { Case { 61.0, true, true }, Case { 240.3, true, false }, Case { 61.0, false, false } }) {
        w->audioClips().pendingTempoQuestions.clear();
        browsernav::rememberLoopTempo(loop, c.detected);
        engine::setPreviewFollowTransport(c.synced);
        // Counted anew in each round, since clips placed in earlier rounds stay on the timeline.
        const int before = int(w->timeline->clips.size());
        w->placeAudioWithTempoCheck(loop, 0, 0.0, true);
        EXPECT_EQ(w->audioClips().pendingTempoQuestions.size(), c.asks ? 1 : 0) << c.detected;
        // Placed at once: the clip lands when the window's loader has the file.
        QElapsedTimer clock;
        clock.start();
        // The wait is skipped where a question is expected: there the clip count must be
        // unchanged, and waiting for it to grow would use up the full minute.
        while (!c.asks && int(w->timeline->clips.size()) == before && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(int(w->timeline->clips.size()), before + (c.asks ? 0 : 1)) << c.detected;
    }
    // Tempo sync belongs to the engine, not to this window, so it is switched on again for
    // whatever runs next.
    engine::setPreviewFollowTransport(true);
    w->audioClips().pendingTempoQuestions.clear();
}

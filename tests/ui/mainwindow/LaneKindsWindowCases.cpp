// The window's track tree decides what its rows do: a clip on a take lane stays
// out of the sequencer's snapshot until the lane is a plain track again, and a
// file dropped on a folder's row lands on the next track that takes clips.
#include "ui/mainwindow/MainWindow.h"

#include "../../engine/sequencer/FakeInstrument.h"

#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "interchange/media/WavIo.h"
#include "support/TestSandbox.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using morvellan::ClipData;

namespace {

constexpr std::int32_t kInstrument = 900001;

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/** The notes of the engine's current song snapshot that sound on the instrument. */
int songNotesOn(std::int32_t target)
{
    const auto snapshot = engine::currentSeqSnapshot();
    int n = 0;
    if (snapshot)
        for (const engine::SeqNote& note : snapshot->songNotes)
            n += note.target == target ? 1 : 0;
    return n;
}

} // namespace

TEST(LaneKindsWindow, AClipOnATakeLaneIsHeldOutOfTheSnapshotUntilTheLaneIsATrack)
{
    audiodev::startRenderOnly(48000, 512);
    {
        MainWindow w;
        ASSERT_TRUE(w.timeline);
        // Claims the clip's instrument once the window has set up its own back ends.
        seqtest::FakeInstrument fake(engine::BackendKind::InHouse, 900000, 999999);
        TimelineView& view = *w.timeline;
        const int lane = w.takeLaneFor(0, {});
        ASSERT_GE(lane, 1);
        EXPECT_EQ(view.laneKind(lane), TimelineView::TakeLane);
        EXPECT_EQ(view.laneKind(0), TimelineView::Ordinary);
        EXPECT_EQ(view.laneKind(view.trackCount()), -1);

        ClipData clip;
        clip.id = 4401;
        clip.kind = QStringLiteral("pattern");
        clip.trackIndex = lane;
        clip.patternSteps = 16;
        clip.clipLengthSeconds = 2.0;
        clip.pluginId = kInstrument;
        morvellan::Note note;
        note.note = 60;
        note.startStep = 2;
        note.lengthSteps = 1;
        note.velocity = 100;
        note.pluginId = kInstrument;
        clip.midiNotes = { note };
        view.clips.append(&clip);

        // Publishes as Play does, lets the sequencer take it in and renders the first two seconds:
        // the note-ons the instrument got.
        const auto play = [&] {
            if (!engine::beginOfflineRender(0.0, 2.0, 0.0, false))
                return -1;
            const std::uint64_t generation = engine::seqSnapshotGeneration();
            const std::uint64_t passes = engine::sequencerProgress().passCount.load();
            w.publishSequencerSnapshot();
            if (engine::seqSnapshotGeneration() == generation ||
                !waitFor([&] { return engine::sequencerProgress().passCount.load() >= passes + 3; }, 10000))
                return -2;
            std::vector<float> buffer(2 * 512);
            while (engine::renderOffline(buffer.data(), 512) > 0) {
            }
            engine::finishOfflineRender();
            int ons = 0;
            for (const seqtest::Received& e : fake.take())
                ons += e.kind == seqtest::Received::NoteOn && e.id == kInstrument && e.a == 60 ? 1 : 0;
            return ons;
        };

        EXPECT_EQ(play(), 0) << "a take lane's clip does not play";
        EXPECT_EQ(songNotesOn(kInstrument), 0);

        ASSERT_TRUE(view.setTrackKind(lane, TimelineView::Ordinary));
        EXPECT_EQ(play(), 1) << "the same clip plays once its row is a track";
        EXPECT_EQ(songNotesOn(kInstrument), 1);

        // The owner's own clip plays beside a take lane.
        clip.trackIndex = 0;
        ASSERT_GE(w.takeLaneFor(0, {}), 1);
        EXPECT_EQ(play(), 1);
        view.clips.removeAll(&clip);
        engine::stopSequencerThread();
    }
}

TEST(LaneKindsWindow, AFileDroppedOnAFolderRowLandsOnTheNextTrackThatTakesClips)
{
    const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/lanekinds");
    QDir().mkpath(folder);
    const QString wav = folder + QStringLiteral("/Hit.wav");
    ASSERT_TRUE(wavio::writeWav(wav, std::vector<float>(4800, 0.25f), 4800, 1, 48000));

    MainWindow w;
    w.resize(1400, 900);
    w.show();
    ASSERT_TRUE(w.timeline);
    TimelineView& view = *w.timeline;
    ASSERT_GE(view.trackCount(), 5);
    // Track 2 is a folder, track 3 a VCA: neither takes clips, track 4 does.
    ASSERT_TRUE(view.setTrackKind(2, TimelineView::Folder));
    ASSERT_TRUE(view.setTrackKind(3, TimelineView::Vca));
    view.verticalScrollBar()->setValue(0);
    view.horizontalScrollBar()->setValue(0);
    const TimelineRows::Row* row = view.trackRows.trackRow(2);
    ASSERT_TRUE(row && !row->hidden);
    const QPointF at(view.mapFromScene(QPointF(1.0 / view.secondsPerPixel(), row->top + row->height / 2.0)));

    QSignalSpy placed(&view, &TimelineView::clipPlaced);
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(wav) });
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0][1].toInt(), 4) << "past the folder and the VCA";

    const auto clipOn = [&](int track) {
        for (const ClipData* c : std::as_const(view.clips))
            if (c && c->trackIndex == track && QFileInfo(c->filePath).fileName() == QStringLiteral("Hit.wav"))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return clipOn(4); }, 15000));
    EXPECT_FALSE(clipOn(2));
    EXPECT_FALSE(clipOn(3));
}

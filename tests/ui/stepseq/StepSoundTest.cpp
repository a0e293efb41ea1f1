// Painted step lanes sound: steps painted in the window's dock reach the
// engine through the snapshot builder and an offline render plays the lane's
// sample on each step's exact frame, in song mode and in pattern mode.
#include "ui/mainwindow/MainWindow.h"

#include "engine/devices/DeviceState.h"
#include "engine/mixer/MixerState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/sources/SampleVoices.h"
#include "engine/transport/TransportControl.h"
#include "engine/transport/TransportState.h"
#include "interchange/media/WavIo.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/PatternColors.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/stepseq/LaneRow.h"
#include "ui/stepseq/StepCells.h"
#include "ui/stepseq/StepSequencerDock.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/theme/UiPrefs.h"

#include "StepSeqTestSupport.h"
#include "../../engine/sequencer/TakenLiveEvents.h"
#include "support/TestSandbox.h"

#include <QApplication>
#include <QUndoStack>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using morvellan::ClipData;
using stepseqtest::waitFor;

namespace {

constexpr double kRate = 48000.0;

using Taken = seqtest::TakenHit;
using seqtest::onLiveEvent;

void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

class StepSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        uiprefs::current().animatePanels = false;
        audiodev::startRenderOnly(48000, 512);
        engine::setMasterVolume(1.0f);
        w = std::make_unique<MainWindow>();
        w->resize(1400, 900);
        w->show();
        settle();
        const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/sound");
        QDir().mkpath(folder);
        kick = folder + QStringLiteral("/Kick.wav");
        ASSERT_TRUE(wavio::writeWav(kick, std::vector<float>(2400, 0.25f), 2400, 1, 48000));
        ASSERT_TRUE(w->addAssetFile(kick, false));
        ASSERT_TRUE(waitFor([&] { return !w->audioLoads || w->audioLoads->loadingCount() == 0; }, 10000));
        w->toggleStepSequencer();
        StepSequencerDock* dock = stepseqwin::dockOf(*w);
        ASSERT_TRUE(dock);
        ASSERT_TRUE(waitFor([&] { return dock->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
        settle();
        panel = stepseqwin::panelOf(*w);
        taken.reserve(256);
        engine::setLiveEventObserver(&onLiveEvent, &taken);
        clip = patternclips::activeClip(*w);
        ASSERT_TRUE(panel && clip);
        ASSERT_FALSE(panel->rows.isEmpty());
    }
    void TearDown() override
    {
        engine::setLiveEventObserver(nullptr, nullptr);
        if (engine::isOfflineRendering())
            engine::finishOfflineRender();
        engine::stopSequencerThread();
        w.reset();
    }

    // Clicks the first lane's cells on the given steps, one undo step each.
    void paint(std::initializer_list<int> steps)
    {
        StepCellsWidget* cells = panel->rows.at(0)->cells;
        for (int s : steps) {
            const QPoint at = cells->cellRect(s).center().toPoint();
            QTest::mousePress(cells, Qt::LeftButton, {}, at);
            QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
        }
        settle();
    }

    // Publishes as Play does and lets the sequencer take the new snapshots in.
    void publishAndWait()
    {
        const std::uint64_t passes = engine::sequencerProgress().passCount.load();
        w->publishSequencerSnapshot();
        ASSERT_TRUE(waitFor([&] { return engine::sequencerProgress().passCount.load() >= passes + 3; }, 10000));
    }

    // Renders `seconds` and returns the lane sample's note-ons in frames after the first body frame.
    std::vector<std::int64_t> render(double seconds, int slot)
    {
        const std::uint64_t bodyStart = engine::transportState().engineClock.load() + engine::offlinePrerollFrames();
        std::vector<float> buffer(2 * 512);
        std::uint64_t frames = 0;
        for (int n; (n = engine::renderOffline(buffer.data(), 512)) > 0;)
            frames += std::uint64_t(n);
        engine::finishOfflineRender();
        EXPECT_EQ(frames, std::uint64_t(std::llround(seconds * kRate)));
        std::vector<std::int64_t> ons;
        for (const Taken& t : taken) {
            if (slot >= 0 && t.event.kind == 0 && t.event.slot == &engine::sampleSlot(slot))
                ons.push_back(std::int64_t(t.event.clockFrame - bodyStart));
        }
        std::sort(ons.begin(), ons.end());
        taken.clear();
        return ons;
    }

    std::vector<Taken> taken;
    std::unique_ptr<MainWindow> w;
    StepSequencerPanel* panel = nullptr;
    ClipData* clip = nullptr;
    QString kick;
};

} // namespace

TEST_F(StepSound, PaintedStepsPlayWhenTheSongPlays)
{
    paint({0, 4});
    ASSERT_FALSE(engine::isProcessing()) << "cells painted now publish nothing";
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 2.0, 0.0, false));
    publishAndWait();
    ASSERT_EQ(clip->stepLanes.size(), 1);
    const int slot = patternclips::sampleSlotForPath(*w, kick);
    ASSERT_GE(slot, 0) << "the lane's file has an engine slot";
    EXPECT_EQ(engine::sampleSlot(slot).left.size(), 2400u) << "its sample is uploaded";

    const auto songSteps = engine::currentSeqSongStepSnapshot();
    ASSERT_TRUE(songSteps);
    ASSERT_GE(songSteps->hits.size(), 2u);

    const double step = w->patternStepSeconds();
    ASSERT_GT(step, 0.0);
    const double start = clip->timelinePositionSeconds;
    ASSERT_GE(clip->patternSteps, 5);
    std::vector<std::int64_t> expected;
    for (int s : {0, 4})
        if (start + s * step < 2.0)
            expected.push_back(std::llround((start + s * step) * kRate));
    ASSERT_FALSE(expected.empty()) << "the clip starts at " << start << " s";
    EXPECT_EQ(render(2.0, slot), expected);
}

TEST_F(StepSound, PaintedStepsPlayInPatternMode)
{
    // No step snapshot before: the step scheduler does not cover its look-ahead with one.
    w->transportMode = QStringLiteral("pattern");
    // The pattern loops over its steps as the window's play sets its length.
    engine::changePatternLengthBeats(std::max(1, clip->patternSteps) / 4.0);
    // Painted while the engine runs (as its stream does in the window): each cell publishes.
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 2.0, 0.0, true));
    paint({2, 8});
    ASSERT_TRUE(w->isPatternMode());
    const int slot = patternclips::sampleSlotForPath(*w, kick);
    ASSERT_GE(slot, 0);
    const auto steps = engine::currentSeqStepSnapshot();
    ASSERT_TRUE(steps);
    ASSERT_GT(steps->stepCount, 8);
    std::vector<int> on;
    for (const engine::SeqStepHit& hit : steps->hits)
        if (hit.slot == slot)
            on.push_back(hit.step);
    EXPECT_EQ(on, (std::vector<int>{2, 8}));
    EXPECT_NEAR(steps->stepLength, w->patternStepSeconds(), 1e-9);
    EXPECT_EQ(steps->stepCount, std::max(1, clip->patternSteps));
    const double length = steps->stepCount * steps->stepLength;
    std::vector<std::int64_t> expected;
    for (double loop = 0.0; loop < 2.0; loop += length)
        for (int s : {2, 8})
            if (loop + s * steps->stepLength < 2.0)
                expected.push_back(std::llround((loop + s * steps->stepLength) * kRate));
    EXPECT_EQ(render(2.0, slot), expected);
}

// An instrument that names its keys offers them as sound lanes with the pattern's
// notes as steps; a painted sound cell is a note edit that undoes and redoes.
TEST_F(StepSound, AnInstrumentsNoteNamesBecomeSoundLanes)
{
    w->noteNamesBuilder = [](int id) {
        QList<patterncolors::KeyName> names;
        if (id == 900001)
            names = {{36, QStringLiteral("Kick"), QColor()}, {38, QStringLiteral("Snare"), QColor(Qt::red)}};
        return names;
    };
    clip->pluginId = 900001;
    morvellan::Note kickNote;
    kickNote.note = 36;
    kickNote.startStep = 0;
    kickNote.velocity = 127;
    morvellan::Note snareNote = kickNote;
    snareNote.note = 38;
    snareNote.startStep = 4;
    clip->midiNotes = {kickNote, snareNote};
    w->undoStack->clear();
    stepseqwin::refreshLanes(*w);
    settle();

    ASSERT_TRUE(panel->soundsShown()) << "a new pattern and instrument pair shows its sounds";
    ASSERT_EQ(panel->soundLanes.size(), 2);
    EXPECT_EQ(panel->soundLanes[0]->name, QStringLiteral("Kick"));
    EXPECT_EQ(panel->soundLanes[1]->colour, QColor(Qt::red));
    EXPECT_TRUE(panel->soundLanes[0]->steps[0].on);
    EXPECT_FALSE(panel->soundLanes[0]->steps[4].on);
    EXPECT_TRUE(panel->soundLanes[1]->steps[4].on);
    ASSERT_EQ(panel->rows.size(), 2);

    // Step 8 of the snare lane painted: one note more, one undo step.
    StepCellsWidget* cells = panel->rows.at(1)->cells;
    const QPoint at = cells->cellRect(8).center().toPoint();
    QTest::mousePress(cells, Qt::LeftButton, {}, at);
    QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
    settle();
    auto snareSteps = [&] {
        QList<double> out;
        for (const morvellan::Note& n : clip->midiNotes)
            if (n.note == 38)
                out.append(n.startStep);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(snareSteps(), (QList<double>{4, 8}));
    ASSERT_EQ(w->undoStack->count(), 1);
    w->undoStack->undo();
    settle();
    EXPECT_EQ(snareSteps(), QList<double>{4});
    EXPECT_FALSE(panel->soundLanes[1]->steps[8].on) << "the panel follows the undo";
    w->undoStack->redo();
    settle();
    EXPECT_EQ(snareSteps(), (QList<double>{4, 8}));
    EXPECT_TRUE(panel->soundLanes[1]->steps[8].on);

    // The same pair again keeps the user's choice of source.
    panel->useInstrumentSounds(false);
    stepseqwin::refreshLanes(*w);
    EXPECT_FALSE(panel->soundsShown());
    // An instrument without names takes the sound lanes away.
    clip->pluginId = 900002;
    stepseqwin::refreshLanes(*w);
    EXPECT_TRUE(panel->soundLanes.isEmpty());
}

// The window's frame pieces: the editors' frame pulse, the frame profiler, the
// timeline scene's queued calls, the header selection look, the step-playback
// lights of the keyboard and the piano-roll notice of the linear workflows.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/layout/FrameSteps.h"
#include "ui/mainwindow/transport/KeyGlowModel.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/PatternColors.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

#include <memory>

namespace {

// A lane of 16 steps with a single one on; step must lie between 0 and 15.
morvellan::PatternStepLane laneWith(int step, float velocity, int ratchet)
{
    morvellan::PatternStepLane lane;
    lane.steps.resize(16);
    lane.steps[step].on = true;
    lane.steps[step].velocity = velocity;
    lane.steps[step].ratchet = ratchet;
    return lane;
}

TEST(FramePulse, ItsCadenceFollowsTheCapAndTheBlankPeriod)
{
    struct Case {
        double blankMicros;
        int cap;
        // The number of blanks from one pulse to the next. The period is that many blanks in
        // rounded milliseconds: 2 x 16667 us gives 33 and 12 x 16667 us gives 200.
        int divider;
        int periodMs;
    };
    const Case cases[] = {
        { 16667, 0, 1, 17 },   // 60 Hz, no cap
        { 16667, 30, 2, 33 },  // 30 fps on 60 Hz
        { 6944, 0, 1, 7 },     // 144 Hz
        { 16667, 1, 12, 200 }, // at most 12 blanks
        { 0, 0, 1, 17 },       // unmeasured: 60 Hz
    };
    for (const Case& c : cases) {
        const framesteps::PulseCadence got = framesteps::pulseCadence(c.blankMicros, c.cap);
        EXPECT_EQ(got.divider, c.divider) << c.blankMicros << " " << c.cap;
        EXPECT_EQ(got.periodMs, c.periodMs) << c.blankMicros << " " << c.cap;
    }
}

TEST(FramePulse, FramesFireItEveryDividerBlanksOnlyWhileSomethingListens)
{
    MainWindow window;
    // Has to be set before the pulse is published, as the period comes from it: 30 fps on a 60 Hz
    // screen is 33 ms.
    window.frameRateCapFps = 30;
    window.publishFramePulse(16667);
    ASSERT_TRUE(window.framePulseTimer);
    // The timer and its period are offered as properties of the application, where code without
    // access to the window can find them.
    EXPECT_EQ(qApp->property("mvpHostFramePulse").value<QObject*>(), window.framePulseTimer.data());
    EXPECT_EQ(qApp->property("mvpHostFramePulseMs").toInt(), 33);
    EXPECT_EQ(window.framePulseTimer->objectName(), QStringLiteral("mvpHostFramePulse"));
    // Wanted means that something is connected to the timer's timeout.
    EXPECT_FALSE(window.framePulseWanted());

    // Frames run every third blank while the pulse keeps its own divider of 2, so the two counts
    // below can be told apart.
    window.frameDivider = 3;
    const int framesBefore = window.framesRun;
    // The blank count is set by hand, which makes each call stand for one exact blank.
    window.vblankCount = 2;
    window.onVblankFrame(); // nobody listens: no pulse, and no frame yet
    EXPECT_EQ(window.lastPulseCount, 0u);

    QList<std::uint64_t> pulses;
    QObject::connect(window.framePulseTimer.data(), &QTimer::timeout,
                     [&] { pulses << window.vblankCount.load(); });
    EXPECT_TRUE(window.framePulseWanted());
    for (std::uint64_t blank = 3; blank <= 12; ++blank) {
        window.vblankCount = blank;
        window.onVblankFrame();
    }
    // The last pulse count is still 0, so the pulse is overdue at blank 3, the first one with a
    // listener. From there it comes every second blank.
    EXPECT_EQ(pulses, (QList<std::uint64_t> { 3, 5, 7, 9, 11 }));
    EXPECT_EQ(window.framesRun - framesBefore, 4); // blanks 3, 6, 9 and 12
    // No frame may be left waiting once the calls have returned.
    EXPECT_FALSE(window.framePending);
}

TEST(FrameProfilerRecords, EachFrameItsPartsAndEachPaintWhileRecording)
{
    MainWindow window;
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    // The profiler is put in by hand and its clock started, since the start times of frames and
    // paints are read from it.
    window.frameProfiler = std::make_unique<FrameProfiler>();
    FrameProfiler& profiler = *window.frameProfiler;
    profiler.clock.start();
    int hooked = 0;
    profiler.paintHook = [&] { ++hooked; };

    window.vblankCount = 1;
    window.update();
    window.onVblankFrame(); // not recording yet: nothing kept
    EXPECT_TRUE(profiler.frames.empty());
    EXPECT_TRUE(profiler.paints.empty());

    profiler.recording = true;
    // A call queued on the timeline scene lands inside the frame.
    ASSERT_TRUE(window.timeline && window.timeline->scene());
    bool sceneCallRan = false;
    // A queued call waits for the event loop. The test does not run the loop itself afterwards, so
    // the frame has to deliver the call.
    QMetaObject::invokeMethod(window.timeline->scene(), [&] { sceneCallRan = true; }, Qt::QueuedConnection);
    window.update();
    window.vblankCount = 2;
    window.onVblankFrame();
    EXPECT_TRUE(sceneCallRan);
    ASSERT_EQ(profiler.frames.size(), 1u);
    const FrameProfiler::Frame& f = profiler.frames.front();
    EXPECT_GT(f.startNs, 0);
    EXPECT_GT(f.updateUiUs, 0.0);
    // These parts may take no measurable time, so 0 is allowed; only the update is expected to
    // take some.
    EXPECT_GE(f.sceneUs, 0.0);
    EXPECT_GE(f.layoutUs, 0.0);
    EXPECT_GE(f.restUs, 0.0);
    ASSERT_GE(profiler.paints.size(), 1u);
    // The paint belongs to this frame, so it cannot have started before it.
    EXPECT_GE(profiler.paints.front().startNs, f.startNs);
    // The hook runs once for each paint that was kept. The frame before recording must not have
    // called it either, or the count would be higher.
    EXPECT_EQ(hooked, int(profiler.paints.size()));
}

TEST(FrameSteps, TrackHeadersTakeTheirRowsSelectionEachFrame)
{
    MainWindow window;
    QListWidget* list = window.trackHeaderList;
    ASSERT_TRUE(list);
    QList<int> rows;
    // Not every row need carry a track header, so the rows that do are collected first.
    for (int i = 0; i < list->count(); ++i)
        if (qobject_cast<TrackHeaderWidget*>(list->itemWidget(list->item(i))))
            rows << i;
    ASSERT_GE(rows.size(), 2);
    auto header = [&](int row) { return qobject_cast<TrackHeaderWidget*>(list->itemWidget(list->item(row))); };

    // Selected from outside the window's own selection paths.
    list->item(rows[0])->setSelected(true);
    list->item(rows[1])->setSelected(true);
    list->item(rows[1])->setData(Qt::UserRole + 61, 5); // a lane row: its look is not the frame's
    // Selecting the list item does not touch the header by itself; the look follows in updateUi.
    EXPECT_FALSE(header(rows[0])->selected);
    window.updateUi();
    EXPECT_TRUE(header(rows[0])->selected);
    // Row 1 is selected as well, yet its header stays dark because of the lane mark.
    EXPECT_FALSE(header(rows[1])->selected);

    list->clearSelection();
    window.updateUi();
    EXPECT_FALSE(header(rows[0])->selected);
}

TEST(StepPlaybackLights, ARepeatedStepLightsDuringTheFirstHalfOfEachRepeat)
{
    struct Case {
        // Measured in steps: 2.10 is a tenth of the way into step 2.
        double position;
        int expected; // level of note 40
    };
    // Step 2 with three repeats at velocity 0.5 (level 64).
    const Case cases[] = {
        { 2.10, 64 }, { 2.20, 0 }, { 2.40, 64 }, { 2.55, 0 }, { 2.70, 64 }, { 2.95, 0 }, { 3.10, 0 }, { 1.90, 0 },
    };
    // Lane i lights the i-th note of the list passed along, so this lane lights note 40.
    const QList<morvellan::PatternStepLane> lanes { laneWith(2, 0.5f, 3) };
    for (const Case& c : cases) {
        int levels[128] = {};
        // With three repeats the fraction is multiplied by 3, and the part after the point must be
        // below a half. 2.10 gives 0.3 and lights; 2.20 gives 0.6 and is dark; 2.40 gives 1.2,
        // which is 0.2 into the second repeat, and lights.
        framesteps::addStepPlaybackLevels(lanes, { 40 }, c.position, levels);
        EXPECT_EQ(levels[40], c.expected) << c.position;
    }

    // Muted lanes never light; while a lane is soloed only soloed lanes do; a
    // velocity of 0 still lights at 1, repeats above 4 count as 4.
    QList<morvellan::PatternStepLane> mixed { laneWith(0, 1.0f, 1), laneWith(0, 0.0f, 9), laneWith(0, 1.0f, 1) };
    mixed[0].muted = true;
    int levels[128] = {};
    // Lane 1 asks for 9 repeats. At 0.1 that would be 0.9 and dark, but with 4 it is 0.4 and
    // lights, so note 38 shows the limit at work.
    framesteps::addStepPlaybackLevels(mixed, { 36, 38, 42 }, 0.1, levels);
    EXPECT_EQ(levels[36], 0);
    EXPECT_EQ(levels[38], 1);
    EXPECT_EQ(levels[42], 127);
    int stillDark[128] = {};
    framesteps::addStepPlaybackLevels(mixed, { 36, 38, 42 }, 0.2, stillDark); // 9 -> 4 repeats: 0.8 of the second
    EXPECT_EQ(stillDark[38], 0);
    // Lane 1 is not muted and its step is on; the solo on lane 2 alone silences it.
    mixed[2].soloed = true;
    int soloed[128] = {};
    framesteps::addStepPlaybackLevels(mixed, { 36, 38, 42 }, 0.1, soloed);
    EXPECT_EQ(soloed[38], 0);
    EXPECT_EQ(soloed[42], 127);
}

TEST(StepPlaybackLights, ThePlayingPatternLightsTheKeysOfItsSteps)
{
    MainWindow window;
    qint64 now = 9000000;
    // The window reads its time from this clock, so the test decides how much passes between two
    // refreshes.
    window.wallClockMs = [&] { return now; };
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(window, 0, 0.0, false);
    ASSERT_TRUE(clip);
    clip->stepLanes = { laneWith(4, 1.0f, 1) };
    window.showClipInRoll(clip);
    PianoRollView* roll = window.pianoRollView;
    ASSERT_EQ(roll->clip, clip);
    // One lane gives one row, and the row's number is the key that has to light.
    ASSERT_EQ(roll->stepLaneRows().size(), 1);
    const int note = roll->stepLaneRows().front();
    ASSERT_GE(note, 0);
    // The glow model is one shared object, so the keys are read from it and not from the window.
    const KeyGlowModel& glow = KeyGlowModel::instance();

    // A quarter of the way into step 4, which lies in the half that lights for a step with one
    // repeat.
    roll->playheadSeconds = 4.25 * roll->stepSeconds();
    // The playhead already stands on a lit step, so only the stopped state keeps the key dark.
    window.refreshKeyboardGlow(); // stopped: dark
    EXPECT_EQ(glow.keys[note].flags & 1, 0);

    window.patternPlaying = true;
    now += 16;
    window.refreshKeyboardGlow();
    // Bit 0 of the flags is set while the key is lit by the pattern; the other bits are masked
    // out.
    EXPECT_EQ(glow.keys[note].flags & 1, 1);
    EXPECT_EQ(glow.keys[note].peak, 127);

    // Step 5 would also be in its lit half here, so the key goes dark because the step is off and
    // not because of the position.
    roll->playheadSeconds = 5.1 * roll->stepSeconds(); // the next step is off
    now += 16;
    window.refreshKeyboardGlow();
    EXPECT_EQ(glow.keys[note].flags & 1, 0);
    window.patternPlaying = false;
}

TEST(NoteNamesOnFrames, AnInstrumentThatRenamesItsKeysIsAskedAgainWhileTheRollShows)
{
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    QList<patterncolors::KeyName> kit { { 36, QStringLiteral("Kick"), QColor() } };
    int asked = 0;
    // Counts each question and knows one instrument only; any other id gets an empty list.
    window.noteNamesBuilder = [&](int id) {
        ++asked;
        return id == 7 ? kit : QList<patterncolors::KeyName>();
    };
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(window, 0, 0.0, false);
    ASSERT_TRUE(clip);
    // Set before the clip is shown, because showing it is what first asks for the names.
    clip->pluginId = 7;
    window.showClipInRoll(clip);
    PianoRollView* roll = window.pianoRollView;
    EXPECT_EQ(roll->keyboard->highlightedKeys(), (QSet<int> { 36 }));

    // The kit gains a key: while the roll is out of sight nobody asks.
    kit = { { 36, QStringLiteral("Kick"), QColor() }, { 42, QStringLiteral("Hat"), QColor(Qt::yellow) } };
    ASSERT_FALSE(roll->isVisible());
    // Taken after the kit has changed, so the comparison covers just the one update that follows.
    const int whileHidden = asked;
    window.updateUi();
    EXPECT_EQ(asked, whileHidden);
    EXPECT_EQ(roll->keyboard->highlightedKeys(), (QSet<int> { 36 }));

    window.showPianoRollWorkspace();
    QApplication::processEvents();
    ASSERT_TRUE(roll->isVisible());
    // The clip is still the same one, so the new key can only come from asking again during a
    // frame.
    window.updateUi();
    EXPECT_EQ(roll->keyboard->highlightedKeys(), (QSet<int> { 36, 42 }));
    EXPECT_EQ(window.instrumentNoteNames(7).size(), 2);
}

TEST(RollNotice, AnUnplacedPatternIsBlockedUnderTheLinearWorkflowsOnly)
{
    // Declared before the window, so it is still there when the window and its roll are taken
    // down.
    morvellan::ClipData loose; // a pattern that is on no track
    loose.kind = QStringLiteral("pattern");
    loose.id = 777001;
    loose.patternId = QStringLiteral("loose");
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();
    int workflow = 0;
    // The window asks this at each update, so changing the variable and calling updateUi is enough
    // to switch the workflow.
    window.activeWorkflow = [&] { return workflow; };
    window.showPianoRollWorkspace();
    QApplication::processEvents();
    PianoRollView* roll = window.pianoRollView;
    ASSERT_TRUE(roll && roll->grid && roll->gridArea);
    PianoRollGridWidget* grid = roll->grid;
    // Sees what passes the grid's block, which comes later and so filters first.
    struct Probe : QObject {
        QList<QEvent::Type> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            seen << e->type();
            // False lets the event go on, so the probe only watches and changes nothing.
            return false;
        }
    } probe;
    // Qt calls the filter that was installed last first. The probe goes in before the grid is
    // blocked, so whatever the block swallows does not reach it.
    grid->installEventFilter(&probe);

    // Placed half-way through a 4/4 bar at 120 BPM: the grid's phase is 8 steps.
    morvellan::ClipData* placed = patternclips::addMidiPatternClip(window, 0, 1.0, false);
    ASSERT_TRUE(placed);
    placed->kind = QStringLiteral("pattern");
    placed->timelinePositionSeconds = 1.0;
    window.showClipInRoll(placed);
    workflow = 1;
    window.updateUi();
    EXPECT_DOUBLE_EQ(grid->barPhase(), 8.0);
    // The notice may not have been made yet, so a missing one counts as hidden.
    EXPECT_FALSE(window.rollNotice && !window.rollNotice->isHidden());

    window.showClipInRoll(&loose);
    ASSERT_EQ(roll->clip, &loose);
    window.updateUi();
    ASSERT_TRUE(window.rollNotice);
    EXPECT_FALSE(window.rollNotice->isHidden());
    EXPECT_EQ(window.rollNotice->objectName(), QStringLiteral("LinearRollNotice"));
    // A pattern on no track has no place in a bar, so the 8 steps of the placed clip must be
    // dropped.
    EXPECT_DOUBLE_EQ(grid->barPhase(), 0.0);
    EXPECT_TRUE(grid->property("morvellanLinearBlocked").toBool());

    // Clicks and keys stop at the grid; the wheel goes through.
    probe.seen.clear();
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::keyClick(grid, Qt::Key_A);
    EXPECT_FALSE(probe.seen.contains(QEvent::MouseButtonPress));
    EXPECT_FALSE(probe.seen.contains(QEvent::KeyPress));
    QWheelEvent wheel(QPointF(40, 40), grid->mapToGlobal(QPointF(40, 40)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    // Sent straight to the grid and handled before the call returns, so the probe can be read at
    // once.
    QApplication::sendEvent(grid, &wheel);
    EXPECT_TRUE(probe.seen.contains(QEvent::Wheel));

    // The notice sits in the middle of the viewport, at most 460 px wide.
    QWidget* viewport = roll->gridArea->viewport();
    const QRect r = window.rollNotice->geometry();
    // 32 px narrower than the viewport, kept between 180 and 460: a viewport of 400 px gives 368
    // and one of 1000 px gives 460.
    EXPECT_EQ(r.width(), std::clamp(viewport->width() - 32, 180, 460));
    // Whole pixels cannot always split the space evenly, so one pixel either way is accepted.
    EXPECT_NEAR(r.center().x(), viewport->width() / 2, 1);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(roll->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/roll-notice.png")));

    // Back to the default workflow: the notice goes and the grid takes input again.
    workflow = 0;
    window.updateUi();
    EXPECT_TRUE(window.rollNotice->isHidden());
    EXPECT_FALSE(grid->property("morvellanLinearBlocked").toBool());
    // The block is gone completely: the grid is enabled and not just free of the mark.
    EXPECT_TRUE(grid->isEnabled());
    probe.seen.clear();
    // A key release is enough to show that keys pass again.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, {});
    QApplication::sendEvent(grid, &release);
    EXPECT_TRUE(probe.seen.contains(QEvent::KeyRelease));
    // The probe is a local object, so it is taken off the grid before it goes out of scope.
    grid->removeEventFilter(&probe);
    window.showClipInRoll(placed); // the roll lets go of the loose clip before it goes
}

} // namespace

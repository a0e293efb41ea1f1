// The window's heartbeat driven tick by tick with a scripted clock and
// scripted engine counters: the overload toast, the stall rebuilds and the
// message once it stops rebuilding; a busy window does nothing; the window's
// own stack keeps 200 steps.
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/UndoCommands.h"

#include <gtest/gtest.h>

namespace {

// Replaces the window's clock and engine counters. A test changes now and reading between calls of
// updateUi(), so each tick sees exactly the time and blocks it was given.
struct Script
{
    // An arbitrary start, so elapsed time is now minus 1000000.
    std::int64_t now = 1000000;
    MainWindow::HeartbeatReading reading;
    int peakReads = 0;

    void attach(MainWindow& w)
    {
        w.heartbeatClockMs = [this] { return now; };
        w.readHeartbeat = [this](bool withPeaks) {
            MainWindow::HeartbeatReading r = reading;
            // Without peaks both are handed over as 0, so load seen on such a tick can't raise the
            // overload message. Only reads with peaks are counted.
            if (!withPeaks)
                r.loadPeak = r.masterPeak = 0;
            else
                ++peakReads;
            return r;
        };
    }
};

} // namespace

// The load is one percent over the limit and blocks keep arriving, so the only thing to report is
// the overload, and not before it has lasted for a while.
TEST(WindowHeartbeat, AnOverloadWhilePlayingWarnsOnceSettled)
{
    MainWindow w;
    Script s;
    s.attach(w);
    s.reading.engineRunning = s.reading.processing = true;
    s.reading.bufferFrames = 256;
    s.reading.loadPeak = 101;
    w.playing = true;
    w.stopEngineTransport = [] {};
    for (int tick = 0; tick < 60 * 4; ++tick) { // 4 s of 60 Hz ticks, blocks flowing
        s.now += 16;
        // Each tick delivers a block; a standing counter would look like a stall.
        s.reading.blocks += 1;
        w.updateUi();
        // Stops at the first message, so that now still holds the time at which it came.
        if (!w.overloadWatch.history.isEmpty())
            break;
    }
    ASSERT_EQ(w.overloadWatch.history.size(), 1);
    EXPECT_EQ(w.statusText, QStringLiteral("Audio overload: 101% of the 256-sample buffer - raise the buffer size in "
                                           "Settings > Audio if you hear crackling"));
    // With ticks of 16 ms the earliest that can pass is tick 188, at 3008 ms.
    EXPECT_GE(s.now - 1000000, 3000) << "not before the settle time";
    EXPECT_GE(s.peakReads, 6) << "peaks are read on slow passes only";
    EXPECT_LE(s.peakReads, 9);
    EXPECT_EQ(w.watchdogs.rebuilds, 0);
}

// Each gap lets the clock jump 65 s with the engine running and no new block. The first two gaps
// each rebuild the audio, and the third only shows the message.
TEST(WindowHeartbeat, ThreeStallsGiveTwoRebuildsThenTheMessage)
{
    MainWindow w;
    Script s;
    s.attach(w);
    int stops = 0;
    // Stands in for the real stop and counts it, as a rebuild begins by stopping the transport.
    w.stopEngineTransport = [&] { ++stops; };
    s.reading.engineRunning = s.reading.processing = true;
    // Takes a first reading, so that the first gap has an earlier tick to be measured from.
    w.updateUi();
    QStringList seen;
    for (int gap = 0; gap < 3; ++gap) {
        s.now += 65000; // a sleep of the machine: no blocks
        w.updateUi();
        seen.append(w.statusText);
        s.now += 16;
        // One good tick ends the stall, so the next gap counts as a new one. It does not clear the
        // count of rebuilds, or the third gap would rebuild again.
        s.reading.blocks += 1;
        w.updateUi();
    }
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Status: Audio re-initialized after resume"),
                                 QStringLiteral("Status: Audio re-initialized after resume"),
                                 QStringLiteral("Audio device stalled again - not rebuilding automatically. Re-pick "
                                                "the device in Settings > Audio when it is back.")}));
}

// The same jumps as above, but the reading never says that the engine runs. Four gaps are one more
// than it takes to give up, so a wrongly counted stall would show in all three checks.
TEST(WindowHeartbeat, GapsWhileTheEngineIsStoppedAreNoStall)
{
    MainWindow w;
    Script s;
    s.attach(w);
    int stops = 0;
    w.stopEngineTransport = [&] { ++stops; };
    w.updateUi();
    for (int gap = 0; gap < 4; ++gap) {
        s.now += 65000;
        w.updateUi();
    }
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(w.watchdogs.rebuilds, 0);
    EXPECT_FALSE(w.watchdogs.gaveUp);
}

// While busyApplying is set a tick returns before it counts a frame or reads the engine.
TEST(WindowHeartbeat, ABusyWindowDoesNothingAndTheStackKeeps200Steps)
{
    MainWindow w;
    Script s;
    s.attach(w);
    w.busyApplying = true;
    const auto frames = w.framesRun;
    s.reading.loadPeak = 150;
    for (int i = 0; i < 10; ++i) {
        // Steps of a whole second make a slow pass due, so zero peak reads come from the busy flag
        // and not from the timing.
        s.now += 1000;
        w.updateUi();
    }
    EXPECT_EQ(w.framesRun, frames);
    EXPECT_EQ(s.peakReads, 0);

    ASSERT_NE(w.undoStack, nullptr);
    EXPECT_EQ(w.undoStack->undoLimit(), undo::kStackLimit);
    EXPECT_FALSE(w.dirty);
    w.markDirty();
    EXPECT_TRUE(w.dirty);
}

// One lane is used in both directions: first it is played into the plugin, then a moved knob is
// written into it.
TEST(WindowHeartbeat, EachTickPlaysLanesIntoPluginsAndWritesTheArmedLane)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    double position = 0.5;
    QList<std::pair<std::int32_t, double>> sent;
    w.songPositionSeconds = [&] { return position; };
    w.sendPluginParameter = [&](std::int32_t id, std::uint32_t, double v) {
        sent.append({id, v});
        return true;
    };
    Automation::Lane lane;
    lane.laneId = 9;
    lane.target.kind = Automation::PluginParam;
    lane.target.pluginId = 21;
    Automation::Clip clip;
    clip.durationSeconds = 2.0;
    // A straight line from 0 to 1 over 2 s, so position 0.5 plays 0.25.
    clip.points = {{0.0, 0.0}, {2.0, 1.0}};
    lane.clips = {clip};
    w.timeline->automationLanes = {lane};
    w.playing = true;
    w.updateUi();
    w.updateUi();
    ASSERT_EQ(sent.size(), 1) << "the same value is not sent twice";
    EXPECT_DOUBLE_EQ(sent[0].second, 0.25);
    w.transportMode = QStringLiteral("pattern");
    // The line has 0.5 here, a new value, so a lane that still played would send it.
    position = 1.0;
    w.updateUi();
    EXPECT_EQ(sent.size(), 1) << "pattern mode plays no song lanes";
    w.transportMode = QStringLiteral("song");

    double knob = 0.3;
    w.readAutomationTarget = [&](const Automation::Target&) { return std::optional<double>(knob); };
    w.automationWriter.armedLane = 9;
    // Arms at knob 0.3 and only notes that value. A point written now, at 1.0 s, would make four
    // points below instead of three.
    w.updateUi();
    knob = 0.8;
    position = 1.2;
    w.updateUi();
    // The new point lies between the two old ones: (0, 0), (1.2, 0.8), (2, 1).
    const QList<Automation::Point>& points = w.timeline->laneForId(9)->clips[0].points;
    ASSERT_EQ(points.size(), 3);
    EXPECT_DOUBLE_EQ(points[1].t, 1.2);
    EXPECT_DOUBLE_EQ(points[1].v, 0.8);
    // Stopping disarms the lane, so a knob moved later is not written. The window stays dirty
    // because of the point.
    w.playing = false;
    w.updateUi();
    EXPECT_EQ(w.automationWriter.armedLane, 0);
    EXPECT_TRUE(w.dirty);
}

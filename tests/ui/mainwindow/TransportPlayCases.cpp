// Play, pause and restart through a fake engine transport: the status texts,
// the space bar's return to the play-from position, failures, the refusal
// while plug-ins load and the song/pattern switch.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs a real MainWindow against a transport held in memory. The fake records starts, stops and
// seeks and hands them to the window as callbacks; the fixture installs these before a test acts.
// Its position moves only when the window seeks or a test writes it, so tests set it by hand to
// stand for elapsed playback. Results are read back from the window's own fields, such as the
// status text, the return position and the mode. The count-in cases also pump the event loop,
// because there a timer watches the position.
struct FakeTransport
{
    bool playing = false;
    double position = 0.0;
    int starts = 0;
    int stops = 0;
    std::vector<double> seeks;
    // A non-empty text makes the matching call throw before it counts or changes `playing`, so a
    // failed start leaves the fake stopped and a failed stop leaves it running.
    std::string failStart, failStop;

    // The callbacks hold a pointer to this object, so it has to stay at its address for as long as
    // the window may call them.
    transportcalls::Calls calls()
    {
        transportcalls::Calls c;
        c.start = [this] {
            if (!failStart.empty())
                throw std::runtime_error(failStart);
            ++starts;
            playing = true;
        };
        c.stop = [this] {
            if (!failStop.empty())
                throw std::runtime_error(failStop);
            ++stops;
            playing = false;
        };
        c.seek = [this](double s) {
            seeks.push_back(s);
            position = s;
        };
        // Pattern calls are accepted and dropped: pattern cases can check only the start and stop
        // state and the window's own fields.
        c.seekPattern = [](double) {};
        c.switchPatternMode = [](bool) {};
        c.changePatternLengthBeats = [](double) {};
        c.isPlaying = [this] { return playing; };
        c.positionSeconds = [this] { return position; };
        c.releaseAllNotes = [] {};
        return c;
    }
};

class Transport : public ::testing::Test {
protected:
    // The real calls are replaced after the window is built, so construction never touches the
    // fake. Workflow 0 is the one in which the mode test below can enter pattern mode; with 1 and
    // 2 the window falls back to song mode.
    void SetUp() override
    {
        ASSERT_TRUE(w.engineReady);
        w.transportCalls = fake.calls();
        w.activeWorkflow = [] { return 0; };
    }

    // Declared before the window on purpose of lifetime: members are destroyed in reverse order,
    // so the window goes first and its callbacks still point at a living fake.
    FakeTransport fake;
    MainWindow w;
};

TEST_F(Transport, SpaceBarActionStopsWithReturnAndStartsAgainFromPlayFrom)
{
    w.songPlayFromSeconds = 3.0;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    EXPECT_EQ(w.statusText, QStringLiteral("Status: Playing"));
    EXPECT_TRUE(fake.playing);
    EXPECT_TRUE(fake.seeks.empty()); // the space bar starts where the engine stands

    // Stands for playback that has reached 7.5 s. The stop keeps that place in `stopAtSeconds` and
    // the play-from position, 3.0, in `returnToSeconds`; `returnPending` marks the jump as still
    // to be made.
    fake.position = 7.5;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    EXPECT_EQ(w.statusText, QStringLiteral("Status: Stopped"));
    EXPECT_FALSE(fake.playing);
    EXPECT_TRUE(w.returnPending);
    EXPECT_DOUBLE_EQ(w.stopAtSeconds, 7.5);
    EXPECT_DOUBLE_EQ(w.returnToSeconds, 3.0);
    EXPECT_TRUE(w.userStopped);

    // This start uses up the pending return: it makes the only seek of the whole test, to 3.0, and
    // clears the flag.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    EXPECT_EQ(w.statusText, QStringLiteral("Status: Playing"));
    ASSERT_EQ(fake.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(fake.seeks[0], 3.0);
    EXPECT_FALSE(w.returnPending);
    EXPECT_DOUBLE_EQ(w.resumeMarkSeconds, -1.0);
}

// The rows share one window, and only the mode, the two playing flags and the text are set anew
// for each. A new row must therefore not rely on other state, such as a pending return, being
// fresh.
TEST_F(Transport, StatusTextsOfEachOperation)
{
    struct Case {
        const char* name;
        const char* mode;
        // The fake's flag and the window's `patternPlaying` are separate states. A row for a
        // running pattern sets both; restarting then reports "Pattern Restarted", while with both
        // off it reports "Pattern Reset".
        bool enginePlaying;
        bool patternPlaying;
        std::function<void(MainWindow&)> run;
        const char* status;
        // False in the restart rows too: a restart goes back and leaves the engine stopped, it
        // does not start it again.
        bool playingAfter;
    };
    const Case cases[] = {
        { "pause", "song", true, false, [](MainWindow& m) { m.pause(); }, "Status: Paused", false },
        { "button pause", "song", true, false, [](MainWindow& m) { m.toggleUiButtonPlayback(); }, "Status: Paused",
          false },
        { "button play", "song", false, false, [](MainWindow& m) { m.toggleUiButtonPlayback(); }, "Status: Playing",
          true },
        { "play", "song", false, false, [](MainWindow& m) { m.play(); }, "Status: Playing", true },
        { "restart", "song", true, false, [](MainWindow& m) { m.restartPlayback(); }, "Status: Restarted", false },
        { "pattern restart playing", "pattern", true, true, [](MainWindow& m) { m.restartPlayback(); },
          "Status: Pattern Restarted", false },
        { "pattern restart stopped", "pattern", false, false, [](MainWindow& m) { m.restartPlayback(); },
          "Status: Pattern Reset", false },
        { "pattern button play", "pattern", false, false, [](MainWindow& m) { m.toggleUiButtonPlayback(); },
          "Status: Pattern Playing", true },
        { "pattern button pause", "pattern", true, true, [](MainWindow& m) { m.toggleUiButtonPlayback(); },
          "Status: Pattern Paused", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode comes first because entering pattern mode stops a running song and would undo
        // the `playing` flag set on the next line.
        w.setTransportMode(QLatin1String(c.mode));
        fake.playing = c.enginePlaying;
        w.patternPlaying = c.patternPlaying;
        // Neighbouring rows can expect the same text, as the first two do with "Status: Paused".
        // Without clearing, the second could pass on what the first left behind.
        w.statusText.clear();
        c.run(w);
        EXPECT_EQ(w.statusText, QLatin1String(c.status));
        EXPECT_EQ(fake.playing, c.playingAfter);
    }
}

TEST_F(Transport, RestartNearThePlayFromMarkerGoesBackToTheStart)
{
    ASSERT_TRUE(w.timeline);
    // At 4.005 s the playhead is 5 ms from the marker at 4.0, which counts as being on it, so the
    // restart goes to 0.0. At 9.0 it is 5 s away and goes back to the marker.
    const struct {
        double playhead, playFrom, returnTo;
    } cases[] = { { 4.005, 4.0, 0.0 }, { 9.0, 4.0, 4.0 } };
    for (const auto& c : cases) {
        w.timeline->setPlayheadSeconds(w.timeline->xForSeconds(c.playhead));
        w.songPlayFromSeconds = c.playFrom;
        w.restartPlayback();
        EXPECT_DOUBLE_EQ(w.returnToSeconds, c.returnTo) << c.playhead;
        // The marker moves along with the return position: the first row pulls it from 4.0 to 0.0,
        // the second leaves it at 4.0.
        EXPECT_DOUBLE_EQ(w.songPlayFromSeconds, c.returnTo) << c.playhead;
        EXPECT_TRUE(w.returnPending);
    }
}

TEST_F(Transport, EngineFailuresAreReportedWithTheirMessage)
{
    struct Case {
        const char* name;
        bool enginePlaying;
        // Chooses which call throws: true arms the start, false arms the stop, never both. The
        // restart row uses false because restarting a running engine fails in its stop.
        bool failStart;
        std::function<void(MainWindow&)> run;
        const char* status;
    };
    const Case cases[] = {
        { "play", false, true, [](MainWindow& m) { m.play(); }, "Status: Play failed - device gone" },
        { "pause", true, false, [](MainWindow& m) { m.pause(); }, "Status: Pause failed - device gone" },
        { "restart", true, false, [](MainWindow& m) { m.restartPlayback(); }, "Status: Restart failed - device gone" },
        { "space start", false, true, [](MainWindow& m) { m.toggleSpacebarPlayback(); },
          "Status: Transport failed - device gone" },
        { "space stop", true, false, [](MainWindow& m) { m.toggleSpacebarPlayback(); },
          "Status: Transport failed - device gone" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.playing = c.enginePlaying;
        // Both texts are written for each row, so a failure armed by the row before cannot leak
        // into this one.
        fake.failStart = c.failStart ? "device gone" : "";
        fake.failStop = c.failStart ? "" : "device gone";
        c.run(w);
        EXPECT_EQ(w.statusText, QLatin1String(c.status));
    }
}

TEST_F(Transport, StartsAreRefusedWhilePluginsLoadButStopsAreNot)
{
    w.overlayWaiting = true;
    // Three different ways to ask for a start; each is refused and counted once, which gives the 3
    // below.
    w.toggleSpacebarPlayback();
    w.toggleUiButtonPlayback();
    w.play();
    EXPECT_EQ(fake.starts, 0);
    EXPECT_EQ(w.pluginLoadRefusals, 3);

    // With the engine running the same space bar call means stop. It goes through although the
    // overlay flag is still set, and the refusal count stays at 3.
    fake.playing = true;
    w.toggleSpacebarPlayback();
    EXPECT_FALSE(fake.playing);
    EXPECT_EQ(w.statusText, QStringLiteral("Status: Stopped"));
    EXPECT_EQ(w.pluginLoadRefusals, 3);
    w.overlayWaiting = false;
}

TEST_F(Transport, EngineMissingIsReported)
{
    w.engineReady = false;
    // The list compiles because the three methods have the same signature; one with other
    // parameters would need a call of its own.
    for (auto run : { &MainWindow::play, &MainWindow::pause, &MainWindow::toggleSpacebarPlayback }) {
        w.statusText.clear();
        (w.*run)();
        EXPECT_EQ(w.statusText, QStringLiteral("Status: Engine module missing transport API"));
    }
    // Neither a start nor a stop got through, so the readiness check comes before the transport is
    // used.
    EXPECT_EQ(fake.starts + fake.stops, 0);
    w.engineReady = true;
}

TEST_F(Transport, ModeTextsAndTheChangeSignal)
{
    QSignalSpy changes(&w, &MainWindow::transportModeChanged);
    const struct {
        const char* text;
        int workflow;
        const char* mode;
        // The signal is expected only when the mode really changes, so the rows depend on their
        // order. " PAT " is trimmed, read without regard to case and switches song to pattern: 1.
        // "Pattern" then changes nothing: 0. Unknown text means song: 1. Workflows 1 and 2 turn
        // "pattern" into song, which is already set: 0.
        int emitted;
    } cases[] = {
        { " PAT ", 0, "pattern", 1 },
        { "Pattern", 0, "pattern", 0 },
        { "anything", 0, "song", 1 },
        { "pattern", 1, "song", 0 },
        { "pattern", 2, "song", 0 },
        { "pattern", 0, "pattern", 1 },
    };
    for (const auto& c : cases) {
        changes.clear();
        // A copy is captured so that the stored callback does not refer to the row. The last row
        // leaves workflow 0 in place, which the toggles after the loop need to reach pattern mode.
        const int flow = c.workflow;
        w.activeWorkflow = [flow] { return flow; };
        w.setTransportMode(QLatin1String(c.text));
        EXPECT_EQ(w.transportMode, QLatin1String(c.mode)) << c.text;
        EXPECT_EQ(w.patternModeOn, w.transportMode == QLatin1String("pattern")) << c.text;
        EXPECT_EQ(changes.size(), c.emitted) << c.text;
    }
    // Entering pattern mode stops the song and clears the explicit song choice.
    w.setTransportMode(QStringLiteral("song"));
    w.songModeChosen = true;
    fake.playing = true;
    w.toggleTransportMode();
    EXPECT_EQ(w.transportMode, QStringLiteral("pattern"));
    EXPECT_FALSE(fake.playing);
    EXPECT_FALSE(w.songModeChosen);
    // Toggling back to song counts as an explicit choice, so the flag that pattern mode cleared is
    // set again.
    w.toggleTransportMode();
    EXPECT_TRUE(w.songModeChosen);
}

// Runs the event loop until `done` holds or `ms` pass; the statuses seen on the way are kept.
bool waitFor(MainWindow& w, const std::function<bool()>& done, int ms, QStringList* seen = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time and once more on return, so one that becomes true in
    // the last slice still counts as met.
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The status is sampled after each slice and repeats in a row are dropped; a text that
        // comes and goes within one slice is not recorded.
        if (seen && (seen->isEmpty() || seen->back() != w.statusText))
            seen->append(w.statusText);
    }
    return done();
}

class CountIn : public Transport {
protected:
    void SetUp() override
    {
        Transport::SetUp();
        // Records each switch of the click in order, so a test can compare the whole on and off
        // sequence.
        w.setCountInClick = [this](bool on) { clicks.push_back(on); };
        w.metronomeOn = false;
        // At 120 bpm a beat lasts 0.5 s and a 4/4 bar 2 s; the positions in the tests below are
        // built on this.
        w.songTempo = 120.0;
    }
    void TearDown() override
    {
        // Cancels while `clicks` still exists. The members of this class die before the window in
        // the base class, and a count-in still running then would call back into a destroyed
        // vector.
        w.cancelCountIn();
        app::openNativeSettings()->remove(settingskey::countInBars);
    }
    // Goes through the stored settings, which outlive a test, hence the removal in `TearDown`.
    // Call it before the count-in starts.
    void setBars(int bars) { app::openNativeSettings()->setValue(settingskey::countInBars, bars); }

    std::vector<bool> clicks;
    int ran = 0;
};

TEST_F(CountIn, NoBarsRunsAtOnceAndTooManyCountAsEight)
{
    setBars(0);
    w.startCountInThen([this] { ++ran; });
    EXPECT_EQ(ran, 1);
    // The timer pointer may still be null here, as no count-in has needed it yet.
    EXPECT_FALSE(w.countInTimer && w.countInTimer->isActive());
    EXPECT_TRUE(clicks.empty());

    setBars(9);
    // The bar line before 20.5 is at 20 s, and eight bars take 16 s, so there is room for the full
    // count.
    fake.position = 20.5;
    w.startCountInThen([this] { ++ran; });
    // Still 1: with bars to count, the action waits instead of running inside the call.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(w.countInBarsLeft, 8);
    EXPECT_EQ(w.statusText, QStringLiteral("Count-in... 8"));
    ASSERT_TRUE(w.countInTimer);
    EXPECT_TRUE(w.countInTimer->isActive());
    EXPECT_EQ(w.countInTimer->interval(), 8);
    EXPECT_EQ(w.countInTimer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(clicks, std::vector<bool> { true });
    // Cancelling turns the click off and drops the waiting action.
    w.cancelCountIn();
    EXPECT_EQ(clicks, (std::vector<bool> { true, false }));
    EXPECT_EQ(ran, 1);
}

TEST_F(CountIn, CountsDownToTheBarLineThenRunsTheActionWithTheClickOff)
{
    setBars(2);
    fake.position = 4.5; // bars of 2 s at 120 bpm in 4/4: the take starts at 4 s, the count at 0 s
    w.startCountInThen([this] { ++ran; });
    ASSERT_EQ(fake.seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(fake.seeks[0], 0.0);
    EXPECT_DOUBLE_EQ(w.songPlayFromSeconds, 0.0);
    EXPECT_TRUE(fake.playing);

    QStringList seen;
    ASSERT_TRUE(waitFor(w, [&] { return w.countInBarsLeft == 2; }, 5000, &seen));
    // 1.9 s remain until the take at 4 s, less than one bar of 2 s, so one bar is left to count.
    fake.position = 2.1;
    ASSERT_TRUE(waitFor(w, [&] { return w.countInBarsLeft == 1; }, 5000, &seen));
    // Reaching the bar line exactly is enough to end the count and run the action.
    fake.position = 4.0;
    ASSERT_TRUE(waitFor(w, [&] { return ran == 1; }, 5000, &seen));
    EXPECT_EQ(w.countInBarsLeft, 0);
    EXPECT_FALSE(w.countInTimer->isActive());
    EXPECT_EQ(clicks, (std::vector<bool> { true, false }));
    EXPECT_TRUE(seen.contains(QStringLiteral("Count-in... 1")));
    EXPECT_FALSE(seen.contains(QStringLiteral("Count-in... 0")));
}

TEST_F(CountIn, AnEngineThatStandsStillEndsTheCountIn)
{
    setBars(1);
    w.metronomeOn = true; // an own metronome is left alone
    fake.position = 5.0; // the seek to 2 s never moves on
    w.startCountInThen([this] { ++ran; });
    // 15 s is only the upper limit for the window to notice the standstill; the wait ends as soon
    // as the timer stops.
    ASSERT_TRUE(waitFor(w, [&] { return !w.countInTimer->isActive(); }, 15000));
    EXPECT_EQ(w.statusText, QStringLiteral("Count-in cancelled"));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(w.countInBarsLeft, 0);
    EXPECT_TRUE(clicks.empty());
}

} // namespace

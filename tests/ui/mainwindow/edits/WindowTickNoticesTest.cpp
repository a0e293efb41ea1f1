// The rest of the window's tick driven with scripted engine counters: the
// developer slow-down of one plug-in, the notice of an interface that opened
// with two of its inputs, automated mixer values on the strips, the waveform
// frame's pace and the tempo the transport display shows.
// The meter header comes before any Qt header.
#include "engine/meters/Meters.h"

#include "plugins/vst3/PluginFaults.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/StripControls.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Scripted clock and engine counters for the window's heartbeat. A test changes reading and then
// calls slowPass, which lets the window see the new values. The hooks capture this, so a Script
// has to outlive the ticks of its window.
struct Script
{
    std::int64_t now = 1000000;
    MainWindow::HeartbeatReading reading;

    void attach(MainWindow& w)
    {
        w.heartbeatClockMs = [this] { return now; };
        w.readHeartbeat = [this](bool) { return reading; };
        w.stopEngineTransport = [] {};
    }
    /** One tick a slow pass later. */
    void slowPass(MainWindow& w)
    {
        // After 600 ms the next slow pass is due. The block counter rises with the clock, as it
        // does while an engine processes audio.
        now += 600;
        reading.blocks += 30;
        w.updateUi();
    }
};

// The folder is created first because saving an image does not create missing folders. An existing
// folder is no problem for mkpath, so the function can be called repeatedly.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

} // namespace

TEST(WindowTickNotices, TheSlowPluginSwitchHoldsBackTheFirstPluginWhoseNameHoldsIt)
{
    MainWindow w;
    Script s;
    s.attach(w);
    s.reading.engineRunning = s.reading.processing = true;
    w.enginePluginNames = [] {
        return QList<QPair<std::int32_t, QString>>{
            {5, QStringLiteral("Zam:Comp")}, {7, QStringLiteral("Kars Synth")}, {9, QStringLiteral("Kars Bass")}};
    };
    // An empty optional means that the switch is not set at all. The hook reads this variable by
    // reference, so a new value counts from the next slow pass on.
    std::optional<QString> value;
    w.slowPluginSwitch = [&] { return value; };
    QList<QPair<std::int32_t, int>> calls;
    w.setDebugSlowPlugin = [&](std::int32_t id, int ms) { calls.append({id, ms}); };
    w.updateUi();

    struct Case {
        const char* value;
        std::int32_t id;
        int ms;
    };
    // The value is part of a name, optionally followed by a colon and a delay in milliseconds.
    // "BASS:350" splits into BASS and 350 and is found in "Kars Bass", id 9. "kars" fits ids 7 and
    // 9, and the first in the list wins. In "Kars:abc" the name still finds id 7, but the delay is
    // no number and becomes 0.
    const Case cases[] = {
        {"kars", 7, 2000},        // the first match, case ignored, the default delay
        {"BASS:350", 9, 350},     //
        {":Comp", 5, 2000},       // a first-character colon is part of the name
        {"Zam:Comp:120", 5, 120}, // only the last colon splits
        {"Kars:abc", 7, 0},       // a delay of 0 clears the slow-down
        {"Nope:40", 0, 0},        // no match clears it
    };
    for (const Case& c : cases) {
        value = QString::fromLatin1(c.value);
        calls.clear();
        s.slowPass(w);
        // The list was emptied before the pass, so exactly one call is expected. A name without a
        // match still sends id 0 with 0 ms.
        EXPECT_EQ(calls, (QList<QPair<std::int32_t, int>>{{c.id, c.ms}})) << c.value;
    }

    calls.clear();
    // The switch still holds "Nope:40" here, so the stopped engine is the only reason for the
    // silence.
    s.reading.engineRunning = s.reading.processing = false;
    s.slowPass(w);
    EXPECT_TRUE(calls.isEmpty()) << "a stopped engine is left alone";
    s.reading.engineRunning = s.reading.processing = true;
    value.reset();
    s.slowPass(w);
    EXPECT_TRUE(calls.isEmpty()) << "without the switch nothing is slowed";
}

TEST(WindowTickNotices, AnInterfaceOpenedWithTwoInputsIsToldOncePerDeviceAndCanTryAgain)
{
    MainWindow w;
    w.resize(1400, 900);
    Script s;
    s.attach(w);
    s.reading.fallbackInputs = 8;
    s.reading.generation = 3;
    w.updateUi();
    s.slowPass(w);
    EXPECT_EQ(w.lastToast, QStringLiteral("Your interface opened with only 2 of its 8 inputs."));
    ASSERT_TRUE(w.toastAction) << "the toast carries its button";
    w.toastAction();
    EXPECT_EQ(w.statusText, QStringLiteral("Opening the audio interface again"));

    struct Step {
        const char* what;
        std::uint64_t generation;
        int inputs;
        bool headless;
        bool told;
    };
    // The notice comes once for each generation. Generation 3 was told above and stays quiet,
    // while 4 is a new opening and is told. At 5 the two open inputs are all there are. Generation
    // 6 is first seen in an unattended run, which neither shows the notice nor uses it up, so the
    // same 6 is told once the window is back.
    const Step steps[] = {
        {"the same device again", 3, 8, false, false},
        {"the device reopened", 4, 8, false, true},
        {"all inputs open", 5, 2, false, false},
        {"an unattended run", 6, 16, true, false},
        {"back in the window", 6, 16, false, true},
    };
    for (const Step& step : steps) {
        // Emptied before each pass, so a text found afterwards comes from this step.
        w.lastToast.clear();
        s.reading.generation = step.generation;
        s.reading.fallbackInputs = step.inputs;
        w.headless = step.headless;
        s.slowPass(w);
        EXPECT_EQ(!w.lastToast.isEmpty(), step.told) << step.what;
    }
    EXPECT_EQ(w.lastToast, QStringLiteral("Your interface opened with only 2 of its 16 inputs."));
}

TEST(WindowTickNotices, AutomatedVolumeAndPanShowOnTheStripsWhileTheEngineRuns)
{
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    w.openMixer(1);
    QApplication::processEvents();
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer && mixer->isVisible());
    ASSERT_GE(w.trackCount(), 2) << "a new window's tracks";
    MixerStrip* first = mixer->stripWidgetFor(0);
    MixerStrip* second = mixer->stripWidgetFor(1);
    MixerStrip* master = nullptr;
    // The master is found by the flag in its record. A strip's record can be null, so that is
    // tested first.
    for (MixerStrip* strip : mixer->stripWidgets())
        if (strip->stripRecord() && strip->stripRecord()->isMaster)
            master = strip;
    ASSERT_TRUE(first && second && master);

    // The keys are kind and channel. Judged by the checks below, kind 0 is a strip's volume, kind
    // 1 its pan, and kind 12 with channel -1 the master's volume.
    QHash<QPair<int, int>, double> driven{{{0, 0}, 0.5}, {{1, 1}, -0.75}, {{12, -1}, 0.25}};
    QList<QPair<int, int>> asked;
    w.automatedMixerValue = [&](int kind, int channel) -> std::optional<double> {
        asked.append({kind, channel});
        const auto it = driven.constFind({kind, channel});
        return it == driven.constEnd() ? std::nullopt : std::optional<double>(*it);
    };
    w.updateUi();
    EXPECT_TRUE(asked.isEmpty()) << "nothing is read while the engine is stopped";

    // With a song position to read, the window takes the engine as running and starts to ask for
    // automated values.
    w.songPositionSeconds = [] { return 1.0; };
    w.updateUi();
    EXPECT_TRUE(first->volumeAutomated);
    EXPECT_FALSE(first->panAutomated);
    EXPECT_FLOAT_EQ(first->faderWidget->gain(), 0.5f);
    EXPECT_FALSE(second->volumeAutomated);
    EXPECT_TRUE(second->panAutomated);
    EXPECT_FLOAT_EQ(second->panWidget->pan(), -0.75f);
    ASSERT_TRUE(second->panCaption);
    EXPECT_EQ(second->panCaption->text(), QStringLiteral("75% Left")) << "the caption names the automated pan";
    EXPECT_TRUE(master->volumeAutomated);
    EXPECT_FLOAT_EQ(master->faderWidget->gain(), 0.25f);
    // Channels are numbered from 0, so with two tracks only 0 and 1 may be asked for and channel 2
    // would be one too many. The limit is 128 channels.
    EXPECT_FALSE(asked.contains(QPair<int, int>(0, std::min(w.trackCount(), 128)))) << "one channel per track";
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(artefact(QStringLiteral("mixer-automated-values.png"))));

    // The hook reads this table by reference, so from the next tick on it finds no value for any
    // strip.
    driven.clear();
    w.updateUi();
    EXPECT_FALSE(first->volumeAutomated) << "a lane gone ends the automated display";
    EXPECT_FALSE(second->panAutomated);
    EXPECT_FALSE(master->volumeAutomated);
    EXPECT_EQ(second->panCaption->text(), QStringLiteral("Center")) << "back to the strip's own pan";
}

TEST(WindowTickNotices, TheWaveformFrameKeepsItsPaceAndAStoppedPatternShowsNoPlayheadTempo)
{
    MainWindow w;
    ASSERT_TRUE(w.lcdDisplay && w.timeline);
    std::int64_t clock = 5000;
    w.wallClockMs = [&] { return clock; };
    QList<std::int64_t> frames;
    // The first tick draws at 5000. Offsets 5 and 10 come too early, and 16 draws. Offset 20 is
    // only 4 ms later, 33 is 17 ms later and draws, 40 is 7 ms later, and 49 is exactly 16 ms
    // later and draws.
    for (int step : {0, 5, 10, 16, 20, 33, 40, 49}) {
        clock = 5000 + step;
        w.updateUi();
        if (frames.isEmpty() || frames.last() != w.lastWaveformFrameMs)
            frames.append(w.lastWaveformFrameMs);
    }
    EXPECT_EQ(frames, (QList<std::int64_t>{5000, 5016, 5033, 5049})) << "at least 16 ms apart";

    // A tempo change at the song's start makes the tempo at the playhead differ.
    TimelineMarker change;
    change.id = 1;
    change.beats = 0.0;
    change.tempo = 90.0;
    w.timeline->setMarkers({change});
    w.songTempo = 120.0;
    w.updateUi();
    EXPECT_DOUBLE_EQ(w.lcdDisplay->playheadTempo, 90.0);
    w.transportMode = QStringLiteral("pattern");
    w.updateUi();
    // The value -1 tells the display that there is no separate tempo at the playhead, so the
    // marker's 90 no longer shows.
    EXPECT_DOUBLE_EQ(w.lcdDisplay->playheadTempo, -1.0) << "a stopped pattern plays at the song tempo";
}

TEST(WindowTickNotices, OverBudgetBlocksBecomeCallbackStatisticsAndLogLines)
{
    MainWindow w;
    Script s;
    s.attach(w);
    w.enginePluginNames = [] { return QList<QPair<std::int32_t, QString>>{{7, QStringLiteral("Kars Synth")}}; };
    engine::OverrunRecord named;
    named.loadPercent = 130;
    named.deviceFrames = 256;
    named.callbackMicros = 6900;
    named.vst3InProcessMicros = 4000;
    named.inHouseMicros = 300;
    named.slowestCallId = 7;
    named.slowestCallMicros = 4000;
    named.playing = 1;
    engine::OverrunRecord unnamed = named;
    // No plug-in in the name list has id 12, so the log line falls back to "plugin 12".
    unnamed.slowestCallId = 12;
    // A part that took 0 us is left out of the log line, so this record's line shows clap but no
    // vst3.
    unnamed.vst3InProcessMicros = 0;
    unnamed.clapMicros = 5000;
    unnamed.playing = 0;
    int reads = 0;
    w.takeOverruns = [&](engine::OverrunRecord* out, int max) {
        // The two records are handed out on the first read only. Later reads report 0, so the
        // counts below cannot grow by reading the same records again.
        if (reads++ > 0 || max < 2)
            return 0;
        out[0] = named;
        out[1] = unnamed;
        return 2;
    };
    w.updateUi(); // the first tick runs no slow pass, so nothing clears the statistics
    EXPECT_EQ(w.callbackStats.records, 2);
    EXPECT_EQ(w.callbackStats.lines,
              (QStringList{QStringLiteral("+-1ms load=130% frames=256 body=6900us playing=1 worst=Kars Synth (4000us) "
                                          "vst3=4000us stock=300us"),
                           QStringLiteral("+-1ms load=130% frames=256 body=6900us playing=0 worst=plugin 12 (4000us) "
                                          "stock=300us clap=5000us")}));
    // A body of 6900 us at 130% load means a buffer of about 6900 / 1.3 = 5300 us. Half of that is
    // about 2650 us, well below the 4000 us of this plug-in's call.
    EXPECT_EQ(w.callbackStats.byPlugin.value(7).hits, 1) << "4000 us is more than half of the buffer";
    EXPECT_EQ(w.callbackStats.byKind[4].hits, 1) << "clap";
    EXPECT_EQ(w.recordFlow.overloads.count, 2) << "the overload explanation still sees them";
}

TEST(WindowTickNotices, EachTickTakesTheRepaintsIntoThePaintLoad)
{
    MainWindow w;
    Script s;
    s.attach(w);
    // The function returns a reference to the stored value, so the test can set a known start and
    // see here what the tick writes.
    int& load = heartbeat::paintLoad();
    load = 100;
    w.paintCount = 3;
    w.updateUi();
    EXPECT_EQ(w.paintCount, 0) << "the counter is read and cleared";
    EXPECT_EQ(load, 125);
    w.busyApplying = true;
    w.paintCount = 4;
    w.updateUi();
    EXPECT_EQ(load, 125) << "a busy window leaves it";
    // The four repaints stay in the counter and are not lost; a later tick can still take them.
    EXPECT_EQ(w.paintCount, 4);
}

TEST(WindowTickNotices, ASpaceForwardedFromAPluginEditorTogglesPlayback)
{
    MainWindow w;
    Script s;
    s.attach(w);
    // In pattern mode the toggle shows in patternPlaying, so no song transport is needed.
    w.transportMode = QStringLiteral("pattern");
    QList<std::uint32_t> keys;
    w.popEditorKey = [&](std::uint32_t& key) {
        if (keys.isEmpty())
            return false;
        key = keys.takeFirst();
        return true;
    };
    struct Tick {
        QList<std::uint32_t> forwarded;
        bool playing;
    };
    // Key 32 is the space. The first tick has one space among other keys and starts the pattern;
    // an empty tick and key 13 change nothing; the next space stops it. Two spaces in one tick end
    // where they began, at stopped.
    for (const Tick& t : {Tick{{65, 32, 66}, true}, Tick{{}, true}, Tick{{13}, true}, Tick{{32}, false},
                          Tick{{32, 32}, false}}) {
        keys = t.forwarded;
        w.updateUi();
        EXPECT_TRUE(keys.isEmpty()) << "every forwarded key is taken";
        EXPECT_EQ(w.patternPlaying, t.playing) << t.forwarded.size();
    }
}

TEST(WindowTickNotices, NoTickRunsWhileThisThreadIsInsideAPluginCall)
{
    MainWindow w;
    Script s;
    s.attach(w);
    const int before = w.framesRun;
    w.paintCount = 5;
    {
        // This object marks the thread as being inside a plug-in call until the inner block ends.
        // The update after the block therefore runs as usual and takes the repaints that were left
        // waiting.
        PluginCallScope call(7);
        w.updateUi();
        EXPECT_EQ(w.framesRun, before) << "a plug-in pumping the event loop gets no tick";
        EXPECT_EQ(w.paintCount, 5);
    }
    w.updateUi();
    EXPECT_EQ(w.framesRun, before + 1);
    EXPECT_EQ(w.paintCount, 0);
}

TEST(WindowTickNotices, TrackpadScrollWaitsForTheTickAndKeepsThePartBelowAPixel)
{
    MainWindow w;
    Script s;
    s.attach(w);
    ASSERT_TRUE(w.timeline);
    QScrollBar* h = w.timelineHorizontalBar();
    QScrollBar* v = w.timelineVerticalBar();
    h->setRange(0, 5000);
    v->setRange(0, 5000);
    h->setValue(100);
    v->setValue(100);

    // The filter only gathers a trackpad gesture over the timeline.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(-12, -30), QPoint(0, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
    QApplication::sendEvent(w.timelineViewport(), &wheel);
    EXPECT_EQ(h->value(), 100) << "nothing scrolls before the tick";
    EXPECT_EQ(v->value(), 100);
    s.now += 16;
    w.updateUi();
    // The bars move against the wheel's pixel delta: 100 + 12 = 112 across and 100 + 30 = 130
    // down.
    EXPECT_EQ(h->value(), 112);
    EXPECT_EQ(v->value(), 130);
    EXPECT_EQ(w.lastScrollMs, s.now);
    EXPECT_EQ(w.trackpadDx, 0.0);
    EXPECT_EQ(w.trackpadDy, 0.0);

    struct Tick {
        double dx, dy;
        int h, v;
    };
    // Each bar keeps its own remainder; a tick with nothing gathered leaves both alone.
    for (const Tick& t : {Tick{0.6, -0.4, 112, 130}, Tick{0.6, -0.4, 113, 130}, Tick{0.0, -0.4, 113, 129},
                          Tick{2.9, 0.0, 116, 129}, Tick{-1.5, 0.0, 115, 129}}) {
        const std::int64_t scrolledAt = s.now;
        s.now += 16;
        w.trackpadDx = t.dx;
        w.trackpadDy = t.dy;
        w.updateUi();
        EXPECT_EQ(h->value(), t.h) << t.dx << " " << t.dy;
        EXPECT_EQ(v->value(), t.v) << t.dx << " " << t.dy;
        // The scroll time is renewed even on the first of these ticks, where neither bar moves by
        // a whole pixel.
        EXPECT_GT(w.lastScrollMs, scrolledAt);
    }
    const std::int64_t scrolledAt = w.lastScrollMs;
    s.now += 16;
    w.updateUi();
    EXPECT_EQ(w.lastScrollMs, scrolledAt) << "no sums, no scroll time";
}

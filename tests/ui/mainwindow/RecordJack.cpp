// Audio takes end to end on JACK's dummy server with a metronome on the
// engine's inputs: the record button through the count-in to a landed clip,
// loop passes on take lanes, a punch over a clip, two tracks at once, and a
// window that goes while its take is finishing.
#include "../../engine/devices/JackServer.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/takes/TakeRecorder.h"
#include "engine/transport/TransportControl.h"

#include "ui/mainwindow/MainWindow.h"

#include "support/JackEngineInput.h"
#include "support/JackMetronome.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/ProjectState.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <sndfile.h>

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using devtest::JackServer;
using testsupport::connectMetronome;
using testsupport::JackMetronome;

namespace {

/** Runs the loop until the condition holds or the bound passes; notes every status text seen. */
template <typename F>
bool runUntil(MainWindow& w, F condition, int boundMs, QStringList* seen = nullptr)
{
    // The clock starts before the first check, and a condition that already holds returns true
    // without a single pass, so updateUi is then not called at all.
    QElapsedTimer t;
    t.start();
    if (seen)
        seen->append(w.statusText);
    // The bound is only looked at between passes, so one slow pass can overrun it.
    while (!condition() && t.elapsed() < boundMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        w.updateUi();
        // Only a changed text is noted, so the list reads as the sequence of messages. A text set
        // and replaced within one pass is missed.
        if (seen && (seen->isEmpty() || seen->last() != w.statusText))
            seen->append(w.statusText);
        QThread::msleep(4);
    }
    // Asked once more after the loop, so a condition met in the last pass still counts although
    // the time is up. Conditions therefore run several times and must give the same answer when
    // repeated.
    return condition();
}

void runFor(MainWindow& w, int ms)
{
    // A condition that never holds makes runUntil use the whole bound, and its false result
    // carries no meaning here.
    runUntil(w, [] { return false; }, ms);
}

std::unique_ptr<MainWindow> recordingWindow()
{
    auto w = std::make_unique<MainWindow>();
    // At 120 BPM in 4/4 a beat lasts 0.5 s and a bar 2 s; the positions and loop lengths in the
    // cases below rest on that.
    w->applyProjectState(buildProjectFromTemplate(QStringLiteral("builtin:recording"), 120, 4, 4));
    w->timeline->setTempo(120.0);
    return w;
}

QString takesFolder()
{
    return QString::fromStdString(audiodev::takesFolder());
}

void clearTakes()
{
    // A take left by an earlier run could satisfy the checks for "Vocal - Take 1.wav", so the
    // folder is emptied of sounds first.
    QDir dir(takesFolder());
    for (const QString& f : dir.entryList({ QStringLiteral("*.wav") }, QDir::Files))
        dir.remove(f);
}

QString soxi(const QString& flag, const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("soxi"), { flag, path });
    // If soxi is missing or hangs, the wait ends and the returned text does not match, so the
    // comparison fails instead of blocking the run.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/** Frames where a click starts: above 0.05 after at least 0.2 s below it. A click already
    sounding when the file starts is cut and does not count. */
std::vector<sf_count_t> clickOnsets(const QString& path, int* rate)
{
    // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
    SF_INFO info {};
    SNDFILE* f = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    // A file that does not open gives an empty list and leaves *rate alone, so callers set a rate
    // beforehand and check the number of clicks.
    std::vector<sf_count_t> out;
    if (!f)
        return out;
    *rate = info.samplerate;
    std::vector<float> frames(std::size_t(info.frames) * info.channels);
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    // Counts the quiet frames in a row. It starts at 0, so at 48000 Hz nothing can count as an
    // onset before frame 9600.
    sf_count_t quiet = 0;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        // Frames are interleaved; only the first channel is looked at.
        const float v = std::fabs(frames[std::size_t(i) * info.channels]);
        if (v > 0.05f && quiet >= info.samplerate / 5)
            out.push_back(i);
        // A loud frame starts the count again, so the swings within one click do not count as new
        // clicks: the gaps between them are far shorter than 0.2 s.
        quiet = v > 0.05f ? 0 : quiet + 1;
    }
    return out;
}

QList<const morvellan::ClipData*> clipsOn(const MainWindow& w, int track)
{
    QList<const morvellan::ClipData*> out;
    for (const morvellan::ClipData* c : std::as_const(w.timeline->clips))
        if (c && c->trackIndex == track)
            out.append(c);
    // Sorted by start, so an index into the result is the order in time. The pointers are the
    // timeline's own; after an undo the list has to be asked for again.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->timelinePositionSeconds < b->timelinePositionSeconds; });
    return out;
}

void stopTransport(MainWindow& w)
{
    w.transportCalls.stop();
    // The flag is cleared by hand as well, and the short run lets the window take in the stop
    // before its scope ends.
    w.playing = false;
    runFor(w, 100);
}

} // namespace

// All cases share one server, engine and metronome, but each has a window of its own that is gone
// before the next one opens. Settings carry over from case to case: the count-in turned off for
// the loop stays off to the end.
TEST(RecordJack, TakesFromTheRecordButtonLoopPassesPunchesAndTwoTracksLand)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    const testsupport::JackInput up = testsupport::startEngineOnJackInput(server, 240, 2, &why);
    // A server that does not start is a failure, while a stream without input only skips the test.
    ASSERT_NE(up, testsupport::JackInput::ServerFailed) << why;
    if (up == testsupport::JackInput::NoInput)
        GTEST_SKIP() << "the device stream opened without input";
    JackMetronome metro;
    // The port connected on the next line is built from these arguments: the client name after -n
    // and the tempo after -b. They have to change together.
    ASSERT_TRUE(metro.start({ "-n", "recmetro", "-b", "120" }));
    ASSERT_TRUE(connectMetronome("recprobe", "recmetro:120_bpm", -1, &why)) << why;
    auto settings = app::openNativeSettings();
    settings->setValue(settingskey::countInForceClick, false);
    clearTakes();

    // The record button, a bar of count-in, a kept take.
    {
        settings->setValue(settingskey::countInBars, 1);
        auto w = recordingWindow();
        w->setTrackArmed(0, true);
        // From the second bar: the count-in bar before it is heard, the take starts after 0.
        w->transportCalls.seek(2.0);
        QStringList seen;
        Actions::trigger(QStringLiteral("transport.record"));
        // Anchored at both ends, so both latency figures must be there with exactly one decimal.
        const QRegularExpression started(
            QStringLiteral("^Recording audio to Track 1 - [0-9]+\\.[0-9] ms round trip, compensating [0-9]+\\.[0-9] ms$"));
        ASSERT_TRUE(runUntil(*w, [&] { return started.match(w->statusText).hasMatch(); }, 20000, &seen))
            << seen.join(QStringLiteral(" | ")).toStdString();
        // The count-in text has been replaced by the time the wait ends, so it is looked for among
        // the texts noted on the way.
        EXPECT_TRUE(seen.contains(QStringLiteral("Count-in... 1"))) << seen.join(QStringLiteral(" | ")).toStdString();
        // Four seconds hold about eight clicks, which leaves room above the four asked for below.
        runFor(*w, 4000);
        Actions::trigger(QStringLiteral("transport.recordKeep"));
        EXPECT_EQ(w->statusText, QStringLiteral("Take kept"));
        // The shift is optional in the pattern, so a take without one still ends the wait and is
        // then reported by its own check.
        const QRegularExpression landed(
            QStringLiteral("^Recorded clip added to Track 1( \\(shifted [0-9]+\\.[0-9] ms for latency\\))?$"));
        ASSERT_TRUE(runUntil(*w, [&] { return landed.match(w->statusText).hasMatch(); }, 20000)) << w->statusText.toStdString();
        ASSERT_TRUE(runUntil(*w, [&] { return !clipsOn(*w, 0).isEmpty(); }, 20000)) << "decoded and placed";
        EXPECT_TRUE(w->statusText.contains(QStringLiteral("shifted"))) << "the engine's own input compensates";
        const QString file = takesFolder() + QStringLiteral("/Vocal - Take 1.wav");
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(soxi(QStringLiteral("-e"), file), QStringLiteral("Floating Point PCM"));
        EXPECT_EQ(soxi(QStringLiteral("-b"), file), QStringLiteral("32"));
        const auto on = clipsOn(*w, 0);
        ASSERT_EQ(on.size(), 1);
        EXPECT_EQ(on[0]->filePath, file);
        EXPECT_FALSE(w->armedTracks.contains(0));
        // The clicks of a 120 BPM metronome lie half a second apart, to a block.
        int rate = 48000;
        const std::vector<sf_count_t> clicks = clickOnsets(file, &rate);
        // Without this, a silent file would pass, since the spacing loop would have nothing to
        // compare.
        ASSERT_GE(clicks.size(), 4u);
        for (std::size_t i = 1; i < clicks.size(); ++i)
            EXPECT_NEAR(double(clicks[i] - clicks[i - 1]), rate * 0.5, 256.0) << i;
        stopTransport(*w);
    }

    // Three loop passes over bars 1 and 2 land on three take lanes; the third is the comp.
    clearTakes();
    {
        settings->setValue(settingskey::countInBars, 0);
        auto w = recordingWindow();
        w->setTrackArmed(0, true);
        w->timeline->setLoopRange(0.0, 4.0);
        w->timeline->setLoopEnabled(true);
        // Timeline and engine each hold a loop range, so both are given the same two bars.
        engine::setSongLoopRange(0.0, 4.0, true);
        Actions::trigger(QStringLiteral("transport.record"));
        // The count includes the pass under way: it reaches 3 when the third pass begins, about 8
        // s after the start.
        ASSERT_TRUE(runUntil(*w, [&] { return w->recordFlow.loopTakeCount >= 3; }, 40000)) << w->statusText.toStdString();
        EXPECT_EQ(w->statusText, QStringLiteral("Loop recording - take 3 on Track 1"));
        // One and a half seconds of the third pass leave room for the two clicks asked of each
        // take.
        runFor(*w, 1500);
        Actions::trigger(QStringLiteral("transport.record"));
        EXPECT_EQ(w->statusText, QStringLiteral("Loop recording stopped - 3 takes captured"));
        QList<const morvellan::ClipData*> takes;
        ASSERT_TRUE(runUntil(*w, [&] {
            // The condition runs on every pass, so the list starts afresh each time; otherwise the
            // same clips would pile up.
            takes.clear();
            for (const morvellan::ClipData* c : std::as_const(w->timeline->clips))
                if (c && c->takeNumber > 0 && !w->timeline->isCompClip(c))
                    takes.append(c);
            return takes.size() == 3;
        }, 20000));
        QMap<int, int> laneOfTake;
        for (const morvellan::ClipData* c : std::as_const(takes)) {
            EXPECT_EQ(w->timeline->tree.kind(c->trackIndex), TrackTree::TakeLane);
            EXPECT_EQ(w->timeline->tree.parent(c->trackIndex), 0);
            EXPECT_EQ(c->name, QStringLiteral("Take %1").arg(c->takeNumber));
            laneOfTake[c->takeNumber] = c->trackIndex;
        }
        // QMap returns its keys sorted, so this holds whatever order the clips were found in.
        EXPECT_EQ(laneOfTake.keys(), (QList<int> { 1, 2, 3 }));
        // Every pass hears the metronome on the same song beats: a 4 s loop is eight of its
        // clicks, so each click sits at one phase of the 0.5 s beat, to a block.
        double beatPhase = -1.0;
        for (const morvellan::ClipData* c : std::as_const(takes)) {
            int rate = 48000;
            const std::vector<sf_count_t> clicks = clickOnsets(c->filePath, &rate);
            EXPECT_GE(clicks.size(), 2u) << c->takeNumber; // the last pass is cut short by the stop
            for (const sf_count_t at : clicks) {
                // Song time of a click: the clip's start plus the time in the file, less the part
                // of the file before the clip's window. With a clip at 0 s and a window from 0.1
                // s, a click at 0.61 s in the file lies at 0.51 s, phase 0.01.
                const double song = c->timelinePositionSeconds + double(at) / rate - c->sourceWindowStartSeconds;
                const double phase = std::fmod(song, 0.5);
                if (beatPhase < 0.0)
                    beatPhase = phase;
                // The remainder folds the difference into -0.25 to 0.25 s, so phases of 0.499 and
                // 0.001 count as 0.002 apart and not 0.498.
                const double off = std::remainder(phase - beatPhase, 0.5);
                EXPECT_LE(std::fabs(off) * rate, 256.0) << "take " << c->takeNumber << " click at " << song << " s";
            }
        }
        for (int n : { 1, 2, 3 })
            EXPECT_TRUE(QFile::exists(takesFolder() + QStringLiteral("/Vocal - Take %1.wav").arg(n))) << n;
        const CompSegments comp = w->timeline->compSegments(0);
        ASSERT_EQ(comp.size(), 1);
        // The comp covers the whole loop on the lane of take 3, although that pass was stopped
        // early.
        EXPECT_EQ(comp[0], (CompSegment { 0.0, 4.0, laneOfTake.value(3) }));
        // The lane kept for a fourth pass went with the loop.
        EXPECT_EQ(w->timeline->tree.takeLanesOf(0).size(), 3);
        stopTransport(*w);
        // This loop is held by the engine and not by the window, so it would still be on in the
        // punch case.
        engine::setSongLoopRange(0.0, 4.0, false);
    }

    // A punch from 4.5 s to 8.25 s over a clip: replaced exactly there, one undo restores it.
    {
        auto w = recordingWindow();
        w->setTrackArmed(0, true);
        const QString old = takesFolder() + QStringLiteral("/old.wav");
        // Twelve seconds reach past both punch points, so a piece of the old clip remains on
        // either side.
        QProcess::execute(QStringLiteral("sox"), { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), old,
                                                   QStringLiteral("synth"), QStringLiteral("12"), QStringLiteral("sine"),
                                                   QStringLiteral("200") });
        w->ensureTakeAudioLoaded(old);
        // The clip is placed only after its sound has been decoded.
        ASSERT_TRUE(runUntil(*w, [&] { return w->recordFlow.decodingTakes.isEmpty(); }, 20000));
        ASSERT_NE(w->placeAudioClip(old, 0, 0.0, true, false, 0.0), nullptr);
        QUndoStack* stack = w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack;
        // Counted after the old clip was placed, so only the punch itself adds to it.
        const int steps = stack->count();
        w->timeline->setPunchRange(4.5, 8.25);
        w->timeline->setPunchEnabled(true);
        Actions::trigger(QStringLiteral("transport.record"));
        // No second trigger here: the take ends by itself at the punch-out point.
        ASSERT_TRUE(runUntil(*w, [&] { return w->statusText.startsWith(QStringLiteral("Punched take replaced")); }, 30000))
            << w->statusText.toStdString();
        EXPECT_TRUE(w->statusText.startsWith(QStringLiteral("Punched take replaced 4.50 s - 8.25 s on Track 1")))
            << w->statusText.toStdString();
        ASSERT_TRUE(runUntil(*w, [&] { return clipsOn(*w, 0).size() == 3; }, 20000)) << "decoded and placed";
        const auto on = clipsOn(*w, 0);
        ASSERT_EQ(on.size(), 3);
        EXPECT_DOUBLE_EQ(on[0]->timelinePositionSeconds + on[0]->clipLengthSeconds, 4.5);
        EXPECT_DOUBLE_EQ(on[1]->timelinePositionSeconds, 4.5);
        EXPECT_NEAR(on[1]->timelinePositionSeconds + on[1]->clipLengthSeconds, 8.25, 1e-9);
        EXPECT_DOUBLE_EQ(on[2]->timelinePositionSeconds, 8.25);
        EXPECT_EQ(stack->count(), steps + 1);
        // One undo must bring back the single 12 s clip, so the cut, the take and the tail belong
        // to one step.
        stack->undo();
        ASSERT_EQ(clipsOn(*w, 0).size(), 1);
        EXPECT_DOUBLE_EQ(clipsOn(*w, 0)[0]->clipLengthSeconds, 12.0);
        stopTransport(*w);
    }

    // Tracks 5 and 2 together land as one step.
    {
        auto w = recordingWindow();
        // Track 1 is disarmed explicitly so that exactly two tracks take part.
        w->setTrackArmed(0, false);
        w->setTrackArmed(4, true);
        w->setTrackArmed(1, true);
        Actions::trigger(QStringLiteral("transport.record"));
        ASSERT_TRUE(runUntil(*w, [&] { return w->statusText.startsWith(QStringLiteral("Recording audio to 2 tracks")); },
                             20000))
            << w->statusText.toStdString();
        runFor(*w, 1500);
        Actions::trigger(QStringLiteral("transport.recordKeep"));
        ASSERT_TRUE(runUntil(*w, [&] { return w->statusText.startsWith(QStringLiteral("Recorded 2 tracks")); }, 20000))
            << w->statusText.toStdString();
        QUndoStack* stack = w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack;
        EXPECT_EQ(stack->undoText(), QStringLiteral("Record 2 Tracks"));
        EXPECT_EQ(clipsOn(*w, 1).size(), 1);
        EXPECT_EQ(clipsOn(*w, 4).size(), 1);
        stopTransport(*w);
    }

    // The window goes while its take is still finishing.
    {
        auto w = recordingWindow();
        w->setTrackArmed(0, true);
        Actions::trigger(QStringLiteral("transport.record"));
        ASSERT_TRUE(runUntil(*w, [&] { return w->recorder && w->recorder->isActive(); }, 20000));
        runFor(*w, 500);
        w->recorder->stopRecording();
        // No events are processed between the stop and this reset, so the window goes before it
        // can handle the finished take.
        w.reset();
        // The take recorder outlives the window; a listener left set would point at a destroyed
        // object.
        EXPECT_EQ(audiodev::takeRecorder().listener.load(), nullptr);
        // Whatever is still queued is delivered now, with the window already gone.
        QCoreApplication::processEvents();
    }

    settings->remove(settingskey::countInForceClick);
    settings->remove(settingskey::countInBars);
    engine::stopTransport();
    // The engine is a client of the server, so it stops first.
    audiodev::stopEngine();
    server.stop();
}

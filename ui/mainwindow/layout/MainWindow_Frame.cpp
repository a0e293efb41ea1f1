// Frames: the UI tick timer and the vertical-blank frame event both run the
// periodic refresh; parameter edits become undo steps and plug-in states are
// collected before an autosave.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/vst3/PluginFaults.h"
#include "ui/timeline/TimelineView.h"
#include "engine/instances/PluginId.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SequencerThread.h"
#include "ui/mainwindow/transport/KeyGlowModel.h"
#include "ui/mainwindow/patterns/RollAuditionRoad.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "engine/transport/TransportControl.h"
#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Display blanks are counted in vblankCount, and framePending lets at most one frame event wait at
// a time; onVblankFrame then compares the count with the dividers to decide what is due. The tick
// timer steps in when those frames stay away too long. Both end in updateUi, which does its work
// in a fixed order and returns early while a project is being applied. Slow jobs are spread over
// many ticks: parameter edits settle before they are committed, state captures are polled until
// they finish or time out, and the watchdogs compare engine readings between ticks.
constexpr qint64 kStateLimit = qint64(256) * 1024 * 1024;

// Takes the time from the supplied function when one is set, so the delays measured with it follow
// that clock instead of the system's.
qint64 nowMs(const std::function<qint64()>& clock)
{
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Function-local static, so the count is shared by all windows of the process rather than kept per
// window.
int& MainWindow::framesSkippedForInput()
{
    static int skipped = 0;
    return skipped;
}

// Runs the refresh itself when there is no running display clock. With one, it acts as a fallback
// and stays quiet as long as a frame ran recently.
void MainWindow::onUiTickTimer()
{
    if (vblankClock && vblankClock->running()) {
        const double micros = vblankClock->periodMicros();
        const double period = micros > 0 ? micros / 1000.0 : 16.7;
        // Three frame periods, but at least 80 ms. At 16.7 ms and a divider of 1 that is 50 ms,
        // raised to 80; with a divider of 2 it is 100 ms.
        const qint64 quiet = std::max<qint64>(80, qint64(period * 3 * frameDivider));
        if (tickClock.isValid() && tickClock.elapsed() < quiet)
            return;
    }
    // Cleared here as well, so the next blank can post a frame event again even if an earlier one
    // never got to clear the flag.
    framePending = false;
    tickClock.restart();
    updateUi();
}

// Handles one posted frame event. Each way out clears framePending; a path that left it set would
// stop the blank callback from posting further events.
void MainWindow::onVblankFrame()
{
    const std::uint64_t now = vblankCount.load();
    // The distance is counted in blanks since the last pulse, not in events, so blanks that passed
    // during a slow frame still count. The divider is held at 1 or more.
    const bool pulseDue = framePulseWanted() && now - lastPulseCount >= std::uint64_t(std::max(pulseDivider, 1));
    const bool frameDue = now - lastFrameCount >= std::uint64_t(std::max(frameDivider, 1));
    if (!frameDue && !pulseDue) {
        framePending = false;
        return;
    }
    // Input first: a frame waits while key or mouse input is queued, twice at most.
    if (inputWaiting && inputWaiting() && framesSkippedForInput() < 2) {
        // lastFrameCount and lastPulseCount stay untouched here, so the postponed work is still
        // due at the next blank. After two skips the frame runs even with input waiting, which
        // keeps constant mouse movement from freezing the display.
        ++framesSkippedForInput();
        framePending = false;
        return;
    }
    framesSkippedForInput() = 0;
    FrameProfiler* profiler = frameProfiler.get();
    const qint64 startNs = profiler ? profiler->clock.nsecsElapsed() : 0;
    const std::int64_t blankNs = profiler ? lastVblankNs.load() : 0;
    // The editors repaint in step with the display.
    if (pulseDue) {
        lastPulseCount = now;
        framePulseTimer->fire();
    }
    // A pulse without a due frame still gets its layout and paint, but no updateUi, and it does
    // not enter the cost average.
    if (!frameDue) {
        flushLayoutAndPaint();
        framePending = false;
        return;
    }
    lastFrameCount = now;
    // Restarted before the work, so the tick timer sees this frame and holds back.
    tickClock.restart();
    QElapsedTimer cost;
    cost.start();
    updateUi();
    const qint64 updateNs = cost.nsecsElapsed();
    // The timeline scene's queued calls land in this frame.
    if (timeline && timeline->scene())
        QCoreApplication::sendPostedEvents(timeline->scene(), QEvent::MetaCall);
    const qint64 sceneNs = cost.nsecsElapsed() - updateNs;
    qint64 layoutNs = 0;
    const bool recording = profiler && profiler->recording;
    flushLayoutAndPaint(recording ? &layoutNs : nullptr);
    const double us = cost.nsecsElapsed() / 1000.0;
    if (recording) {
        FrameProfiler::Frame f;
        f.startNs = startNs;
        f.updateUiUs = updateNs / 1000.0;
        f.sceneUs = sceneNs / 1000.0;
        f.layoutUs = layoutNs / 1000.0;
        // What the three measured parts leave over, mainly painting. The clamp keeps rounding from
        // giving a negative value.
        f.restUs = std::max(0.0, us - f.updateUiUs - f.sceneUs - f.layoutUs);
        f.vblankNs = blankNs;
        profiler->frames.push_back(f);
    }
    // Running average in microseconds where a new frame weighs one sixteenth: an average of 4000
    // and a frame of 5600 give 4100. The first frame sets it directly, and frames of 100 ms or
    // more are left out so that one long stall does not distort it.
    if (us > 0 && us < 100000)
        averageFrameCostUs = averageFrameCostUs <= 0 ? us : averageFrameCostUs + (us - averageFrameCostUs) * 0.0625;
    // Cleared last, so blanks that arrive while the frame runs are counted but post no second
    // event behind it.
    framePending = false;
}

void MainWindow::updateUi()
{
    // Nothing while a project is applied, nor when a plug-in called on this thread pumps the event loop.
    if (busyApplying || anyPluginCallActive())
        return;
    ++framesRun;
    // Reads and zeroes the paint count in one step, so each tick accounts for the paints since the
    // one before.
    heartbeat::paintLoad() = heartbeat::nextPaintLoad(heartbeat::paintLoad(), std::exchange(paintCount, 0));
    applyPendingScroll();
    commitParameterEdits();
    tickWindowPluginEdits(*this);
    updateMidiDestination();
    drainMidiInput();
    refreshPluginNoteNames();
    refreshKeyboardGlow();
    syncTrackHeaderSelection();
    updateRollNotice(pianoRollView, timeline);
    pollInputWarnings();
    tickRecording();
    // Polled ahead of tickAutosave and only while a collection is open; beginPluginStateCollection
    // sets the flag and the poll clears it.
    if (collectingStates)
        pollPluginStateCollection();
    tickAutosave();
    refreshTrackMeters();
    if (songPositionSeconds || (startsDevices && !deviceless && engine::isProcessing()))
        showAutomatedMixerValues();
    refreshOutputMeter(false);
    refreshLcd();
    if (timeline) {
        // The video cards, then the playhead follow while playing.
        const bool gliding = playheadGlide && playheadGlide->state() == QAbstractAnimation::Running;
        // A target of -1 tells the video cards that no glide is under way.
        timeline->videoTick.glideTargetSeconds = gliding ? glideSeekTarget : -1.0;
        timeline->tickVideoCards();
        // When songPositionSeconds is set it replaces the engine as the source of position, so the
        // engine is not asked whether it plays.
        const bool isPlaying = playing || (!songPositionSeconds && startsDevices && !deviceless && engine::isPlaying());
        if (isPlaying && timeline->followPlayback())
            timeline->followPlayhead();
        else
            timeline->clearFollowState();
    }
    // The song display is held back while the playhead animation is still running.
    if (!(playheadGlide && playheadGlide->state() == QAbstractAnimation::Running))
        runSongDisplay();
    stepseqwin::tick(*this);
    tickClipEditors();
    if (trackChainShown)
        updateTrackChain();
    if (onUpdateUi)
        onUpdateUi();
    sendAutomationToPlugins();
    recordAutomationMoves();
    notifyChangeListeners();
    dispatchExtensionHooks();
    takeEditorKeys();
    runHeartbeatChecks();
    warmReadyCopiesWhenIdle();
}

// Passes the lane values at the current position to the plug-ins. Nothing is sent without lanes,
// without a running engine or substitute position source, or in pattern mode.
void MainWindow::sendAutomationToPlugins()
{
    const bool running = songPositionSeconds || (startsDevices && !deviceless && engine::isProcessing());
    if (!timeline || !running || timeline->automationLanes.isEmpty() || transportMode == QStringLiteral("pattern"))
        return;
    const double position = songPositionSeconds ? songPositionSeconds() : engine::positionSeconds();
    const bool isPlaying = playing || (!songPositionSeconds && engine::isPlaying());
    automationPlayback.pass(timeline->automationLanes, position, isPlaying,
                            [this](std::int32_t id, std::uint32_t param, double value) {
                                // A set sendPluginParameter takes the place of the engine call,
                                // and its result is handed back to the playback pass in the same
                                // way.
                                if (sendPluginParameter)
                                    return sendPluginParameter(id, param, value);
                                return engine::setPluginParamNormalized(id, std::int32_t(param), value);
                            });
}

void MainWindow::recordAutomationMoves()
{
    tickAutomationRecording();
}

// Takes a light reading on each tick for the first watchdog, and a second one with load peaks
// about twice a second for the slow checks.
void MainWindow::runHeartbeatChecks()
{
    const std::int64_t now = heartbeatClockMs ? heartbeatClockMs() : heartbeat::bootClockMs();
    auto read = [this](bool withPeaks) {
        if (readHeartbeat)
            return readHeartbeat(withPeaks);
        HeartbeatReading r;
        // Without a device in use the reading keeps its default values, and the engine is not
        // queried.
        if (!startsDevices || deviceless)
            return r;
        r.engineRunning = r.processing = engine::isProcessing();
        // The block and device counts are read from a processing engine and are zero otherwise.
        r.blocks = r.engineRunning ? engine::processedBlockCount() : 0;
        r.generation = r.engineRunning ? audiodev::deviceChangeCount() : 0;
        if (withPeaks && r.engineRunning) {
            const heartbeat::EnginePeaks peaks = heartbeat::takeEnginePeaks();
            r.loadPeak = peaks.loadPercent;
            r.masterPeak = peaks.masterMilli;
        }
        r.pluginCount = engineInstanceIds ? int(engineInstanceIds().size()) : 0;
        r.bufferFrames = engine::blockFrames();
        r.fallbackInputs = audiodev::fallbackInputCount();
        return r;
    };
    const HeartbeatReading tick = read(false);
    // The watchdog judges from the time, the block count and the device generation. Rebuild goes
    // through recoverStalledDevice, which also stops the transport and drops held notes; GiveUp
    // just tells the user.
    switch (watchdogs.tickA(now, tick.engineRunning, tick.blocks, tick.generation)) {
    case heartbeat::WatchAction::Rebuild:
        recoverStalledDevice();
        break;
    case heartbeat::WatchAction::GiveUp:
        flashStatus(QString::fromLatin1(heartbeat::kStalledAgainText));
        break;
    case heartbeat::WatchAction::None:
        break;
    }
    // The first call only sets the starting point, so the first slow pass comes 500 ms later at
    // the earliest.
    if (lastSlowPassMs < 0)
        lastSlowPassMs = now;
    if (now - lastSlowPassMs < 500)
        return;
    runSlowPassChecks(read(true));
    lastSlowPassMs = now;
}

// Compares load, plug-in count and device progress with what the overload watch and the second
// watchdog remember from earlier passes.
void MainWindow::runSlowPassChecks(const HeartbeatReading& r)
{
    const std::int64_t now = heartbeatClockMs ? heartbeatClockMs() : heartbeat::bootClockMs();
    heartbeat::LoadReading in;
    in.now = now;
    in.pending = r.pendingLoads;
    in.pluginCount = r.pluginCount;
    in.generation = r.generation;
    in.playing = playing || (r.engineRunning && engine::isPlaying());
    in.loadPeak = r.loadPeak;
    in.masterPeak = r.masterPeak;
    in.padWindowVisible = padWindowVisible;
    in.outputCellVisible = outputCellVisible;
    in.warningsOn = overloadWarningsOn;
    in.bufferFrames = r.bufferFrames;
    if (r.engineRunning)
        applySlowPluginSwitch();
    // Remembered so that the reset below can tell whether this check issued a new warning.
    const int warningsBefore = overloadWatch.warnings;
    if (const std::optional<QString> text = overloadWatch.check(in, callbackStats, [this] { return describeOverload(); })) {
        statusText = *text;
        showToast(*text, 4500);
    }
    // The overload statistics start again once the load is back in budget or a warning told them.
    if (overloadWatch.consecutive == 0 || overloadWatch.warnings != warningsBefore)
        recordFlow.overloads = {};
    noticeInputFallback(r);
    // This watchdog counts the engine as alive only when it is both running and processing. Its
    // rebuild reopens the device but leaves transport and held notes alone, unlike the per-tick
    // one.
    switch (watchdogs.passB(now, r.engineRunning && r.processing, r.blocks, r.generation)) {
    case heartbeat::WatchAction::Rebuild:
        rebuildAudioDevice(QString::fromLatin1(heartbeat::kFrozenRebuildText));
        break;
    case heartbeat::WatchAction::GiveUp:
        flashStatus(QString::fromLatin1(heartbeat::kFrozenAgainText));
        break;
    case heartbeat::WatchAction::None:
        break;
    }
}

// Delivers the waiting layout requests before the repaint requests, so widgets paint with their
// settled geometry. A null receiver means the events of that type for all objects of this thread.
// layoutNs, when given, receives the time of the layout part alone.
void MainWindow::flushLayoutAndPaint(qint64* layoutNs)
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (layoutNs)
        *layoutNs = timer.nsecsElapsed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void MainWindow::refreshTickCadence()
{
    // The display clock joins only in the program itself; its frames are posted
    // to the window, one at a time, behind the events already waiting.
    if (!startsDevices || vblankClock)
        return;
    auto clock = std::make_unique<vblank::Clock>();
    QPointer<MainWindow> self(this);
    // The callback works on bare pointers to window members, so these must stay alive as long as
    // the clock can call it.
    std::atomic<std::uint64_t>* count = &vblankCount;
    std::atomic<bool>* pending = &framePending;
    std::atomic<std::int64_t>* stamp = &lastVblankNs;
    const bool started = clock->start([self, count, pending, stamp](std::int64_t) {
        count->fetch_add(1);
        stamp->store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count());
        // The exchange lets just the blank that turns the flag from false to true post an event.
        // If five blanks pass during one slow frame, the count rises by five but no event piles
        // up.
        if (!pending->exchange(true) && self)
            QCoreApplication::postEvent(self.data(), new QEvent(QEvent::Type(frameEventType())),
                                        Qt::LowEventPriority);
    });
    // A clock that fails to start is dropped and vblankClock stays empty, so the tick timer
    // carries the refresh and a later call may try again.
    if (!started)
        return;
    vblankClock = std::move(clock);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    const double measured = vblankClock->periodMicros();
    // The measured period is preferred; without one it is worked out from the screen's rate, so 60
    // Hz gives about 16667 microseconds.
    publishFramePulse(measured > 0 ? measured : 1e6 / rate);
}

// Turns a burst of parameter moves into one undo step by waiting until the plug-in has been quiet
// for half a second.
void MainWindow::commitParameterEdits()
{
    if (parameterEdits.isEmpty())
        return;
    const auto [count, touched] = parameterTouchCounter
        ? parameterTouchCounter()
        : std::pair<std::uint64_t, std::int32_t>(engine::parameterTouchCounter(), engine::lastTouchedPlugin());
    const qint64 now = nowMs(wallClockMs);
    if (count != lastParameterEditCount) {
        // Taken over even while tracking is suspended, so moves made in that time are not mistaken
        // for new edits afterwards.
        lastParameterEditCount = count;
        if (!parameterTrackingSuspended) {
            // The counter names only the plug-in touched last. If that one is not tracked, the
            // move cannot be assigned, and all tracks are stamped.
            if (parameterEdits.contains(touched))
                parameterEdits[touched].lastEditMs = now;
            else
                for (ParameterTrack& track : parameterEdits)
                    track.lastEditMs = now;
        }
    }
    for (auto it = parameterEdits.begin(); it != parameterEdits.end(); ++it) {
        // Zero means no edit is waiting. An edit stamped at 10000 ms is still held at 10499 and
        // committed from 10500 on; clearing the stamp first keeps the same burst from being
        // committed twice.
        if (it->lastEditMs != 0 && now - it->lastEditMs > 499) {
            it->lastEditMs = 0;
            commitPluginStateChange(it.key());
        }
    }
}

// Asks each plug-in to start capturing its state and leaves the fetching to later ticks, so the
// window does not wait here.
void MainWindow::beginPluginStateCollection()
{
    stateCollectionPending.clear();
    collectedStates.clear();
    const QList<std::int32_t> ids = engineInstanceIds ? engineInstanceIds() : QList<std::int32_t>();
    for (std::int32_t id : ids)
        if (id > 0 && beginStateCapture && beginStateCapture(id))
            stateCollectionPending.insert(id);
    // With no capture under way there is nothing to poll, so the snapshot is written at once with
    // an empty set of states.
    if (stateCollectionPending.isEmpty()) {
        if (writeAutosaveSnapshot)
            writeAutosaveSnapshot(collectedStates);
        return;
    }
    collectingStates = true;
    stateCollectionStartMs = nowMs(wallClockMs);
}

// Fetches the finished captures on each tick and writes the snapshot once none is pending or 20
// seconds have passed.
void MainWindow::pollPluginStateCollection()
{
    // A state that cannot be collected keeps the one known last, never an empty one.
    auto lastKnown = [this](std::int32_t id) {
        const auto it = stateBaselines.constFind(id);
        return it == stateBaselines.constEnd() ? QByteArray() : it->bytes;
    };
    // A copy, because the loop removes ids from the set.
    const QList<std::int32_t> pending(stateCollectionPending.begin(), stateCollectionPending.end());
    for (std::int32_t id : pending) {
        qint64 capacity = 65536;
        for (int attempt = 0; attempt < 8; ++attempt) {
            QByteArray buffer(int(capacity), Qt::Uninitialized);
            // The result is a size, or negative: -2 means try again on a later tick, other
            // negative values mean failure. Without a fetch function the result is -1, so the last
            // known state is used.
            const qint64 got = fetchCapturedState ? fetchCapturedState(id, buffer.data(), capacity) : -1;
            if (got == -2)
                break; // not ready: stays pending
            if (got < 0 || got > kStateLimit) {
                collectedStates.insert(id, lastKnown(id));
                stateCollectionPending.remove(id);
                break;
            }
            if (got <= capacity) {
                buffer.truncate(int(got));
                collectedStates.insert(id, buffer);
                stateCollectionPending.remove(id);
                break;
            }
            // The state was larger than the buffer, so the next attempt uses the reported size. A
            // state of 200000 bytes fails at 65536 and fits on the second attempt, unless it has
            // grown meanwhile; after eight attempts the last known state is used.
            capacity = got;
            if (attempt == 7) {
                collectedStates.insert(id, lastKnown(id));
                stateCollectionPending.remove(id);
            }
        }
    }
    if (!stateCollectionPending.isEmpty() && nowMs(wallClockMs) - stateCollectionStartMs < 20000)
        return;
    for (std::int32_t id : std::as_const(stateCollectionPending))
        collectedStates.insert(id, lastKnown(id));
    stateCollectionPending.clear();
    collectingStates = false;
    // Checked again here because the project may have been saved while the states were being
    // collected.
    if ((dirty || projectModified || (undoStack && !undoStack->isClean())) && writeAutosaveSnapshot)
        writeAutosaveSnapshot(collectedStates);
    collectedStates.clear();
}

void MainWindow::rebuildAudioDevice(const QString& reason)
{
    // The device layer reopens the stream; the window tells why.
    flashStatus(reason);
    if (startsDevices && !deviceless)
        audiodev::restartDevice();
}

// A key packs the instrument and the pitch as instrument * 256 + pitch: 1340 is instrument 5,
// pitch 60. Keys below 256 have no instrument and go to the live note queue. Exceptions are
// swallowed so that one failed release does not keep the remaining notes from being released.
void MainWindow::releaseHeldNote(int key)
{
    try {
        if (key / 256 <= 0) {
            if (releaseNote)
                releaseNote(0, key % 256);
            else
                engine::queueLiveNoteOff(key % 256, 0, 0);
        } else if (releaseNote) {
            releaseNote(key / 256, key % 256);
        } else {
            engine::noteOffLive(key / 256, key % 256);
        }
    } catch (...) {
    }
}

// Stops the transport, reopens the device, then releases the held notes and resets the playing
// state. The held sets may be cleared only after the loops, since they tell which notes to
// release.
void MainWindow::recoverStalledDevice()
{
    if (deviceless)
        return;
    try {
        if (stopEngineTransport)
            stopEngineTransport();
        else
            engine::stopTransport();
    } catch (...) {
    }
    rebuildAudioDevice(QStringLiteral("Audio device stalled - rebuilding..."));
    stopSongSamplerNotes();
    for (int key : std::as_const(heldNotes))
        releaseHeldNote(key);
    for (int key : std::as_const(heldInstrumentNotes))
        releaseHeldNote(key);
    heldNotes.clear();
    heldInstrumentNotes.clear();
    heldNoteCount = 0;
    playing = false;
    flashStatus(QStringLiteral("Status: Audio re-initialized after resume"));
}

// Rebuilds the key levels from nothing on each tick: notes sounding in the keyboard's instrument,
// keys held by the user and step playback, then applies them and lets the glow fade.
void MainWindow::refreshKeyboardGlow()
{
    KeyGlowModel& glow = KeyGlowModel::instance();
    glow.clearLevels();
    const std::int32_t id = keyboardInstrument;
    if (id > 0) {
        std::uint8_t pitches[128];
        std::uint8_t velocities[128];
        const int n = std::clamp(engine::soundingNotes(id, pitches, velocities, 128), 0, 128);
        for (int i = 0; i < n; ++i) {
            if (pitches[i] >= 128)
                continue;
            // At least 1, so a sounding note reported with velocity 0 still lights its key.
            const int velocity = std::clamp(int(velocities[i]), 1, 127);
            glow.levels[pitches[i]] = std::max(glow.levels[pitches[i]], velocity);
        }
        for (int key : std::as_const(heldNotes)) {
            if (key / 256 == id && key % 256 < 128)
                glow.levels[key % 256] = std::max(glow.levels[key % 256], 100);
        }
    }
    addStepPlaybackGlow(glow.levels.data());
    glow.applyLevels();
    glow.decay(nowMs(wallClockMs));
    rollaudition::follow(*this);
}

// Position inside the clip, or -1 outside it. The start belongs to the clip and the end does not:
// for a clip at 4 s lasting 2 s, 5.5 gives 1.5 and 6.0 gives -1. A length that is zero, negative
// or not a number also gives -1.
double clipLocalTime(const morvellan::ClipData& clip, double seconds)
{
    if (!(clip.clipLengthSeconds > 0))
        return -1.0;
    const double local = seconds - clip.timelinePositionSeconds;
    return local >= 0 && local < clip.clipLengthSeconds ? local : -1.0;
}

bool MainWindow::isHiddenPluginId(std::int32_t id) const { return hiddenPluginIds.contains(id); }

// Play, pause and restart in song and pattern mode, the space bar and the play
// button, the refusal while a project's plug-ins load and the song/pattern switch.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "engine/instances/PluginId.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sources/SampleVoices.h"
#include "engine/transport/TransportControl.h"
#include "engine/tuning/Tuning.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

using morvellan::ClipData;

namespace transportcalls {

// The position last sent to the engine by seekToPlayFrom, the space bar's return or
// resetSongPosition. It starts at -1, which setPlayStartSeconds cannot store because it clamps at
// 0, so a first play from such a position does seek.
double lastSeekSeconds = -1.0;

// Wraps the engine's transport functions in a table of callables. The transport code below goes
// through this table, so another set of calls can stand in for the engine; some callers also allow
// for an empty entry.
Calls engineCalls()
{
    Calls c;
    c.start = [] { engine::startTransport(); };
    c.stop = [] { engine::stopTransport(); };
    c.seek = [](double s) { engine::seekSeconds(s); };
    c.seekPattern = [](double s) { engine::seekPatternSeconds(s); };
    c.switchPatternMode = [](bool on) { engine::switchPatternMode(on); };
    c.changePatternLengthBeats = [](double beats) { engine::changePatternLengthBeats(beats); };
    c.isPlaying = [] { return engine::isPlaying(); };
    c.positionSeconds = [] { return engine::positionSeconds(); };
    // This entry runs refreshTranspositions, so that engine function decides what releaseSounding
    // does to the notes still sounding.
    c.releaseAllNotes = [] { engine::refreshTranspositions(); };
    return c;
}

} // namespace transportcalls

namespace {

using transportcalls::lastSeekSeconds;

const QString kEngineMissing = QStringLiteral("Status: Engine module missing transport API");

// Tells whether the active workflow is one that setTransportMode keeps in song mode. Without an
// activeWorkflow callback the workflow counts as 0.
bool linearOrSimple(const MainWindow& w)
{
    const int flow = w.activeWorkflow ? w.activeWorkflow() : 0;
    return workflow::linearOrSimple(flow);
}

// Asks the engine itself and not the window's playing flag, which changes only where this code
// sets it. An engine that is not ready, or an empty entry, counts as not playing.
bool enginePlays(MainWindow& w)
{
    return w.engineReady && w.transportCalls.isPlaying && w.transportCalls.isPlaying();
}

// Swallows exceptions so that a stop already under way still finishes its own bookkeeping. Callers
// can use it outside a try block.
void releaseSounding(MainWindow& w)
{
    if (!w.engineReady || !w.transportCalls.releaseAllNotes)
        return;
    try {
        w.transportCalls.releaseAllNotes();
    } catch (...) {
    }
}

// No engine transport: the status line and a toast say so.
bool refuseWithoutEngine(MainWindow& w)
{
    if (w.engineReady)
        return false;
    w.statusText = kEngineMissing;
    w.showToast(kEngineMissing, 4500);
    return true;
}

// Stops the song without touching the button. It does not check the engine or catch a failing
// stop, so callers test engineReady first and call it inside a try. If stop throws, playing keeps
// its old value.
void songPause(MainWindow& w)
{
    w.userStopped = true;
    w.transportCalls.stop();
    w.playing = false;
    releaseSounding(w);
}

// The song stops and the play button and its animation show it.
void songPauseShown(MainWindow& w)
{
    songPause(w);
    w.setPlayButtonState(false);
    w.animatePlayStateChange(false);
}

// A stop that the next start returns from: play resumes at returnTo, the playhead went as far as stopAt.
void markReturn(MainWindow& w, double stopAt, double returnTo)
{
    // For a song started at 8 s and stopped at 20 s, stopAt is 20 and returnTo is 8. The space bar
    // acts on returnPending at its next start, and setPlayStartSeconds can still move
    // returnToSeconds until then.
    w.resumeMarkSeconds = returnTo;
    w.stopAtSeconds = stopAt;
    w.returnToSeconds = returnTo;
    w.stopClock.restart();
    w.returnPending = true;
}

// Seeks only when the play-from point differs from the last seek by more than 0.1 ms. Play after a
// pause with an unmoved play-from point thus sends no seek and does not pull the engine back.
void seekToPlayFrom(MainWindow& w)
{
    if (std::abs(lastSeekSeconds - w.songPlayFromSeconds) > 1e-4) {
        w.transportCalls.seek(w.songPlayFromSeconds);
        lastSeekSeconds = w.songPlayFromSeconds;
    }
}

bool rollHoldsClip(const MainWindow& w)
{
    return w.pianoRollView && w.pianoRollView->clip;
}

// Decides whether play should mean the clip open in the piano roll and not the song. A hand-made
// choice of Arrange, a linear or simple workflow, another page in front or an empty roll each rule
// it out.
bool patternAutoSwitch(MainWindow& w)
{
    return !w.songModeChosen && !linearOrSimple(w) && w.editorPageInFront() && rollHoldsClip(w);
}

// True while a note edit is going on in the visible piano roll. The space bar then does nothing,
// so playback cannot start or stop in the middle of the edit.
bool rollEditInProgress(const MainWindow& w)
{
    return w.centreStack && w.pianoRoll && w.centreStack->currentWidget() == w.pianoRoll && w.pianoRollNoteEditing;
}

bool midiTakeRecording(const MainWindow& w)
{
    return w.midiRecording || w.padRecording;
}

// Pattern-mode rewind: the engine's pattern position goes back to the play-from step.
void rewindPatternToPlayFrom(MainWindow& w)
{
    // Doing nothing in song mode lets stopEnginePlayback call this without checking the mode.
    if (w.transportMode != QLatin1String("pattern") || !w.engineReady)
        return;
    try {
        w.transportCalls.seekPattern(w.patternStartOffset(w.resolvePlayClip()));
    } catch (...) {
    }
}

// Ends a take in a fixed order: endMidiTake runs while the recording flags are still set and
// before playback stops, and a pad take is bounced only after its flag is cleared and the engine
// has been told to stop.
void stopRecordingTake(MainWindow& w)
{
    w.midiTake.takeOwnsPlayback = false;
    if (w.midiRecording || w.padRecording)
        w.endMidiTake();
    w.midiTake.baseline.reset();
    w.stopEnginePlayback();
    w.midiRecording = false;
    if (w.padRecording) {
        w.padRecording = false;
        w.bouncePadTake();
    }
    w.setTransportStatus(QStringLiteral("MIDI recording stopped"));
}

QString failure(const char* what, const std::exception& e)
{
    // Both values go into one arg call, which fills the placeholders in a single pass. With two
    // chained calls, a "%2" inside the first value would be replaced as well.
    return QStringLiteral("Status: %1 failed - %2").arg(QLatin1String(what), QString::fromUtf8(e.what()));
}

} // namespace

// The text is kept in statusText even while there is no label to show it.
void MainWindow::setTransportStatus(const QString& text)
{
    statusText = text;
    if (engineStatusLabel)
        engineStatusLabel->setText(text);
}

// Returns true when the caller must give up because a restore is pending or its overlay is
// waiting. The toggles ask before they animate the button, and only when nothing is running, so a
// press can still stop playback during loading.
bool MainWindow::refuseWhilePluginsLoad()
{
    if (!pendingRestore && !overlayWaiting)
        return false;
    showCenterNotice(QCoreApplication::translate("MainWindow", "Play works as soon as they are in."));
    ++pluginLoadRefusals;
    return true;
}

// Converts the pattern's play-from step to seconds, counting four steps to a beat. At 120 BPM a
// beat lasts 0.5 s and a step 0.125 s, so step 4 gives 0.5 s. A start at or past the end gives 0:
// step 16 of a 16-step clip begins at the top. The tempo is held to at least 1, which avoids a
// division by zero.
double MainWindow::patternStartOffset(const ClipData* clip) const
{
    if (!clip)
        return 0.0;
    const double a = std::max(patternPlayFromSteps, 0.0);
    const int n = std::max(1, clip->patternSteps);
    if (a >= n)
        return 0.0;
    const double secondsPerBeat = 60.0 / std::max(songTempo, 1.0);
    return a * std::max(secondsPerBeat * 0.25, 1e-6);
}

// Starts the song from the play-from point, or the open pattern when patternAutoSwitch says so.
// The refusals come first, so a refused press changes no transport state, and an armed take takes
// over the start completely.
void MainWindow::play()
{
    if (refuseWhilePluginsLoad())
        return;
    if (refuseWithoutEngine(*this))
        return;
    if (startArmedMidiTakeIfAny())
        return; // the count-in starts the take
    rebuildAssetSlotMap();
    // The snapshot is published here only if the pattern flag changed. The song path publishes
    // again just before it starts.
    const bool before = playPatternFlag;
    playPatternFlag = isPatternMode();
    if (playPatternFlag != before)
        publishSequencerSnapshot();
    if (patternAutoSwitch(*this)) {
        // The mode has to change first, because setTransportMode resets patternPlaying to false
        // and startPlayback then sets it to true.
        setTransportMode(QStringLiteral("pattern"));
        startPlayback();
        setTransportStatus(QStringLiteral("Status: Playing pattern"));
        return;
    }
    try {
        // The seek and the fresh snapshot come before start, so the first thing heard is the
        // current content at the right place. If a call throws, playing is not set.
        seekToPlayFrom(*this);
        publishSequencerSnapshot();
        transportCalls.start();
        playing = true;
        setTransportStatus(QStringLiteral("Status: Playing"));
    } catch (const std::exception& e) {
        flashStatus(failure("Play", e));
    }
}

void MainWindow::pause()
{
    if (refuseWithoutEngine(*this))
        return;
    try {
        songPauseShown(*this);
        setTransportStatus(QStringLiteral("Status: Paused"));
    } catch (const std::exception& e) {
        flashStatus(failure("Pause", e));
    }
}

// Stops, and moves the start back in two stages: first to the play-from point, then to the
// beginning. Despite the status text, nothing starts playing here.
void MainWindow::restartPlayback()
{
    if (transportMode == QLatin1String("pattern")) {
        // Must be read before stopEnginePlayback clears it. A press while playing only stops,
        // which already rewinds to the play-from step; a press while stopped also sets that step
        // to 0.
        const bool was = patternPlaying;
        stopEnginePlayback();
        patternStepShown = -1;
        if (was) {
            setTransportStatus(QStringLiteral("Status: Pattern Restarted"));
        } else {
            patternPlayFromSteps = 0.0;
            setPlayAt(0.0, true);
            rewindPatternToPlayFrom(*this);
            setTransportStatus(QStringLiteral("Status: Pattern Reset"));
        }
        setPlayButtonState(false);
        return;
    }
    if (refuseWithoutEngine(*this))
        return;
    try {
        songPause(*this);
        if (returnPending) {
            returnPending = false;
            resumeMarkSeconds = -1.0;
        }
        // Compares the playhead with the play-from point. With play-from at 8 and the playhead at
        // 20, markReturn gets 20 and 8. With the playhead at 8.005, inside the 0.01 s tolerance,
        // the play-from point drops to 0 and the next start is at the beginning.
        const double b = timeline ? timeline->playheadSeconds() : 0.0;
        double c = songPlayFromSeconds;
        if (std::abs(b - c) <= 0.01) {
            songPlayFromSeconds = 0.0;
            c = 0.0;
        }
        setPlayButtonState(false);
        markReturn(*this, b, c);
        setTransportStatus(QStringLiteral("Status: Restarted"));
    } catch (const std::exception& e) {
        flashStatus(failure("Restart", e));
    }
}

// The space bar stops and returns: a stop marks the play-from point, and the next press starts
// there again. The checks run in order: note edit, loading plug-ins, a running take, pattern mode,
// then the song.
void MainWindow::toggleSpacebarPlayback()
{
    if (rollEditInProgress(*this))
        return;
    const bool running = patternPlaying || enginePlays(*this);
    if (!running && refuseWhilePluginsLoad())
        return;
    // While a take is being recorded and something plays, the key ends the take instead of
    // toggling playback.
    if (midiTakeRecording(*this) && running) {
        stopRecordingTake(*this);
        return;
    }
    if (transportMode == QLatin1String("pattern")) {
        if (patternPlaying) {
            stopEnginePlayback();
            animatePlayStateChange(false);
        } else {
            startPlayback();
            animatePlayStateChange(true);
        }
        return;
    }
    if (!engineReady) {
        flashStatus(kEngineMissing);
        return;
    }
    if (!enginePlays(*this) && patternAutoSwitch(*this)) {
        setTransportMode(QStringLiteral("pattern"));
        startPlayback();
        animatePlayStateChange(true);
        setTransportStatus(QStringLiteral("Status: Playing pattern"));
        return;
    }
    try {
        if (enginePlays(*this)) {
            // The position is read before the stop, while the engine still reports where it is
            // playing, and becomes the stop mark.
            const double d = transportCalls.positionSeconds();
            songPauseShown(*this);
            markReturn(*this, d, std::max(songPlayFromSeconds, 0.0));
            setTransportStatus(QStringLiteral("Status: Stopped"));
            return;
        }
        // Carries out the return left by an earlier stop. The timeline, playheadSeconds, the
        // engine and lastSeekSeconds move together; if one lagged, the display or the next
        // seekToPlayFrom would work from an old position.
        if (returnPending) {
            returnPending = false;
            const double to = std::max(returnToSeconds, 0.0);
            if (timeline)
                timeline->setPlayheadSeconds(timeline->xForSeconds(to));
            playheadSeconds = to;
            transportCalls.seek(returnToSeconds);
            lastSeekSeconds = returnToSeconds;
            resumeMarkSeconds = -1.0;
        }
        publishSequencerSnapshot();
        transportCalls.start();
        playing = true;
        animatePlayStateChange(true);
        setTransportStatus(QStringLiteral("Status: Playing"));
    } catch (const std::exception& e) {
        flashStatus(failure("Transport", e));
    }
}

// Negative times become 0. A pending return is moved too, so the next space bar start uses the new
// point and not the one marked at the stop.
void MainWindow::setPlayStartSeconds(double seconds)
{
    songPlayFromSeconds = std::max(seconds, 0.0);
    if (returnPending)
        returnToSeconds = songPlayFromSeconds;
}

// Puts the song back at 0 and drops a pending return. The window's own state is reset even without
// an engine.
void MainWindow::resetSongPosition()
{
    songPlayFromSeconds = 0.0;
    returnPending = false;
    resumeMarkSeconds = -1.0;
    playheadSeconds = 0.0;
    if (timeline)
        timeline->setPlayheadSeconds(timeline->xForSeconds(0.0));
    if (!engineReady)
        return;
    try {
        if (transportCalls.seek)
            transportCalls.seek(0.0);
        // Reached only if the seek did not throw, so a failed seek is not recorded as done.
        lastSeekSeconds = 0.0;
    } catch (...) {
    }
}

// The play button's version of the toggle. Unlike the space bar, it pauses the song without
// calling markReturn, and it starts through play(), which seeks only if the play-from point has
// moved.
void MainWindow::toggleUiButtonPlayback()
{
    const bool running = patternPlaying || enginePlays(*this);
    if (!running && refuseWhilePluginsLoad())
        return;
    if (midiTakeRecording(*this) && running) {
        stopRecordingTake(*this);
        return;
    }
    if (transportMode == QLatin1String("pattern")) {
        if (!patternPlaying) {
            startPlayback();
            setTransportStatus(QStringLiteral("Status: Pattern Playing"));
            animatePlayStateChange(true);
        } else {
            stopEnginePlayback();
            setTransportStatus(QStringLiteral("Status: Pattern Paused"));
            animatePlayStateChange(false);
        }
        return;
    }
    if (refuseWithoutEngine(*this))
        return;
    try {
        if (enginePlays(*this)) {
            songPauseShown(*this);
            setTransportStatus(QStringLiteral("Status: Paused"));
        } else {
            play();
            animatePlayStateChange(true);
        }
    } catch (const std::exception& e) {
        flashStatus(failure("Transport", e));
    }
}

void MainWindow::toggleTransportMode()
{
    if (transportMode == QLatin1String("song")) {
        setTransportMode(QStringLiteral("pattern"));
    } else {
        songModeChosen = true;
        setTransportMode(QStringLiteral("song"));
    }
}

// Accepts "pattern" or "pat" in any case and with spaces around it, so " PAT " works; other text
// means song. Entering either mode stops playback, and asking for the current mode returns before
// anything changes or a signal is sent.
void MainWindow::setTransportMode(const QString& mode)
{
    const QString t = mode.trimmed().toLower();
    QString m = (t == QLatin1String("pattern") || t == QLatin1String("pat")) ? QStringLiteral("pattern")
                                                                             : QStringLiteral("song");
    // Linear and simple workflows have no pattern mode, so the request turns into song. If song is
    // already active, the next test ends the call.
    if (m == QLatin1String("pattern") && linearOrSimple(*this))
        m = QStringLiteral("song");
    if (m == transportMode)
        return;
    if (m == QLatin1String("song")) {
        // Stored before stopEnginePlayback, whose rewind tests this field: it sees song mode and
        // leaves the pattern position alone.
        transportMode = m;
        patternModeOn = false;
        stopEnginePlayback();
        if (engineReady) {
            try {
                transportCalls.switchPatternMode(false);
            } catch (...) {
            }
        }
    } else {
        transportMode = m;
        songModeChosen = false;
        patternModeOn = true;
        if (engineReady) {
            try {
                // Playback is stopped and its notes released before the engine changes mode, so
                // the song does not run on into the pattern.
                if (transportCalls.isPlaying()) {
                    transportCalls.stop();
                    playing = false;
                    releaseSounding(*this);
                }
                transportCalls.switchPatternMode(true);
            } catch (...) {
            }
        }
        patternPlaying = false;
    }
    if (arrangeModeButton && patternModeButton) {
        const bool pattern = m == QLatin1String("pattern");
        // setChecked would emit toggled for each half. The blockers hold until the end of this
        // block, so listeners do not see the moment when both halves or neither are checked.
        const QSignalBlocker a(arrangeModeButton);
        const QSignalBlocker b(patternModeButton);
        arrangeModeButton->setChecked(!pattern);
        patternModeButton->setChecked(pattern);
    }
    syncTransportModeTrack();
    songPlaying = false;
    if (playButton)
        setPlayButtonState(false);
    stopAuditionNotes();
    // Sent last, so receivers find the mode, the switch and the play button already in agreement.
    emit transportModeChanged(m);
}

// Starts the pattern from its play-from step. Engine failures are swallowed here, so callers get
// no error to report.
void MainWindow::startPlayback()
{
    if (refuseWhilePluginsLoad())
        return;
    startArmedMidiTakeIfAny();
    // Set before the engine test, so without an engine the pattern still counts as running and the
    // next toggle goes to stopEnginePlayback.
    patternPlaying = true;
    patternStepShown = -1;
    followedNotes.clear();
    followedNoteKeys.clear();
    followedInstrument = 0;
    ClipData* clip = resolvePlayClip();
    if (!engineReady)
        return;
    if (clip)
        try {
            // The length is given in beats at a quarter beat per step: 16 steps make 4 beats, and
            // an empty clip counts as one step, or 0.25. Without a clip the engine keeps its
            // length.
            transportCalls.changePatternLengthBeats(std::max(1, clip->patternSteps) * 0.25);
        } catch (...) {
        }
    try {
        // The snapshot, pattern mode and start position are all in place before start, so playback
        // does not begin with old notes or in song mode.
        publishSequencerSnapshot();
        transportCalls.switchPatternMode(true);
        const double offset = patternStartOffset(clip);
        if (offset > 1e-9)
            transportCalls.seekPattern(offset);
        transportCalls.start();
        playing = true;
    } catch (...) {
    }
}

// Sends a note-off for each followed note but leaves the list filled; stopEnginePlayback clears it
// afterwards. The try sits inside the loop, so one failure does not keep the remaining notes from
// being released.
void MainWindow::releaseFollowedNotes()
{
    for (int v : std::as_const(followedNotes)) {
        try {
            // One number holds the plug-in and the note as plug-in * 256 + note. 828 is 3 * 256 +
            // 60, so it releases note 60 on plug-in 3, while a plain 60 goes to the live queue.
            if (v < 256)
                engine::queueLiveNoteOff(v & 255, 0, 0);
            else
                engine::noteOffLive(engine::PluginId(v / 256), v & 255);
        } catch (...) {
        }
    }
}

// The common stop for pattern playback, takes and the switch to song mode. It can be called when
// nothing is playing. The followed notes are released before the lists are cleared, since the
// lists are the record of what to release.
void MainWindow::stopEnginePlayback()
{
    patternPlaying = false;
    releaseFollowedNotes();
    followedNotes.clear();
    followedNoteKeys.clear();
    followedInstrument = 0;
    if (engineReady) {
        try {
            transportCalls.stop();
        } catch (...) {
        }
        // Runs even if stop threw, so the window does not go on claiming that it plays.
        playing = false;
        releaseSounding(*this);
    }
    // Comes after the stop, so a running engine cannot move on from the rewound position before
    // the display is brought in line with it.
    rewindPatternToPlayFrom(*this);
    resyncPatternPosition();
}

void MainWindow::warmUpEngine()
{
    if (!engineReady)
        return;
    // 10 ms of silence, so the first real sample finds the sampler's path warm.
    const std::vector<float> silence(441, 0.0f);
    // A failure is ignored, because playback does not depend on this call having worked.
    try {
        engine::setKeyboardSampleFloat(silence.data(), silence.size(), 1, 44100, 60);
    } catch (...) {
    }
}

// The record button and what lies between it and a running audio take: the
// tracks it records, the input device, the count-in, the latency note, and
// the ways a take ends (the button, keep, discard, playback stopping).
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/TransportControl.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/transport/RecordChoiceDialog.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

// A region counts as set only when its end lies more than 0.0001 s after its start. Equal or
// reversed ends, such as 4.0 and 4.0, count as no region.
bool regionSet(double a, double b)
{
    return b - a > 0.0001;
}

// Moves the engine's song end out to 86400 s, which is 24 hours. An engine error is swallowed, so
// it does not keep the take from starting.
void liftSongEnd()
{
    try {
        engine::setSongEndSeconds(86400.0);
    } catch (...) {
    }
}

// Both remembered positions are written before the engine is asked, so they hold the new place
// even if the seek throws.
void seekTo(MainWindow& w, double seconds)
{
    w.songPlayFromSeconds = seconds;
    transportcalls::lastSeekSeconds = seconds;
    try {
        w.transportCalls.seek(seconds);
    } catch (...) {
    }
}

int rowKind(const MainWindow& w, int row)
{
    return w.timeline ? w.timeline->tree.kind(row) : -1;
}

/** The track's live instrument; a test's seam answers for the mixer and the engine. */
std::int32_t instrumentOn(const MainWindow& w, int track)
{
    return w.trackInstrumentPluginId ? w.trackInstrumentPluginId(track) : w.liveTrackInstrument(track);
}

} // namespace

// An armed MIDI take counts although nothing is being played in yet. Pad recording is not part of
// the test, which is why the discard path checks padRecording separately.
bool MainWindow::isRecordingAnything() const
{
    return (recorder && recorder->isActive()) || recordingAudio || midiRecording || midiArmed;
}

// Leaves out rows taken out of the tree and, in the linear and simple workflows, tracks with a
// live instrument, since those record MIDI. The result is sorted because the record button starts
// the take on its first entry, the lowest track. It can be empty even when tracks are armed.
QList<int> MainWindow::armedAudioTracks()
{
    const int workflow = activeWorkflow ? activeWorkflow() : 0;
    QList<int> out;
    for (int t : std::as_const(armedTracks)) {
        if (workflow::linearOrSimple(workflow) && instrumentOn(*this, t) >= 1)
            continue;
        if (rowKind(*this, t) == TrackTree::TakenOut)
            continue;
        out.append(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Picks in a fixed order: the device named in the settings, but only with cross-driver capture on,
// then the default device, then the first in the list. A wanted name that matches nothing falls
// through to the default. Returns -1 when there are no devices.
int MainWindow::chooseRecordInputDevice()
{
    const bool cross = app::openNativeSettings()->value(settingskey::crossDriverCapture, false).toBool();
    if (recorder)
        recorder->setCrossDriverCapture(cross);
    const std::vector<audiodev::TakeInputDevice> devices
        = listRecordInputDevices ? listRecordInputDevices() : audiodev::listTakeInputDevices();
    if (devices.empty())
        return -1;
    if (cross) {
        const QString wanted = app::openNativeSettings()->value(settingskey::audioInputDeviceName, QString()).toString();
        if (!wanted.isEmpty())
            for (const audiodev::TakeInputDevice& d : devices)
                if (QString::fromStdString(audiodev::deviceLabel(d.index)) == wanted)
                    return d.index;
    }
    for (const audiodev::TakeInputDevice& d : devices)
        if (d.isDefault)
            return d.index;
    return devices.front().index;
}

// One button starts, cancels and stops, so the order of the tests decides what a click means: a
// count-in first, then a punch still waiting, a running audio take, an armed MIDI take, a running
// MIDI take. Only when none applies does the click start something, from the armed tracks or
// through the dialog.
void MainWindow::onRecordButtonClicked()
{
    if (!recorder)
        return;
    const bool anything = isRecordingAnything();
    const bool counting = countInBarsLeft > 0 || countInAction;
    auto cancelCount = [this] {
        cancelCountIn();
        cancelPunchWatch();
        // The loop walks a copy, because setTrackArmed may change armedTracks while it runs.
        for (int t : QList<int>(armedTracks.begin(), armedTracks.end()))
            setTrackArmed(t, false);
        flashStatus(QStringLiteral("Count-in cancelled"));
    };
    if (!anything) {
        // Tested before the plug-in check, so a count-in can still be cancelled while plug-ins are
        // loading.
        if (counting) {
            cancelCount();
            return;
        }
        if (refuseWhilePluginsLoad())
            return;
    }
    if (counting) {
        cancelCount();
        return;
    }
    if (recordFlow.punchTimer && recordFlow.punchTimer->isActive() && !recordFlow.punchedIn) {
        cancelPunchWatch();
        // The take that ran ahead of punch-in goes with the watch.
        if (recorder->isActive() && recordFlow.punchRun > 0) {
            // The run is marked before stopRecording, so a report of its end already finds it
            // listed as discarded.
            recordFlow.silentDiscards.insert(recordFlow.punchRun);
            recordFlow.discardedRuns.insert(recordFlow.punchRun);
            recordFlow.punchRuns.remove(recordFlow.punchRun);
            recorder->stopRecording();
            recordingAudio = false;
        }
        for (int t : QList<int>(armedTracks.begin(), armedTracks.end()))
            setTrackArmed(t, false);
        flashStatus(QStringLiteral("Punch cancelled"));
        return;
    }
    if (recorder->isActive()) {
        cancelPunchWatch();
        // Both values are read before cancelLoopRecording, as the message needs them as they stood
        // during the loop: 1 gives "1 take captured", 3 gives "3 takes captured".
        const bool looping = recordFlow.loopOn;
        const int takes = recordFlow.loopTakeCount;
        cancelLoopRecording();
        recorder->stopRecording();
        recordingAudio = false;
        if (looping)
            flashStatus(QStringLiteral("Loop recording stopped - %1 take%2 captured")
                            .arg(takes)
                            .arg(takes == 1 ? QString() : QStringLiteral("s")));
        else
            flashStatus(QStringLiteral("Recording stopped"));
        return;
    }
    if (midiArmed && !midiRecording) {
        disarmPadRecording(QString());
        flashStatus(QStringLiteral("Recording cancelled"));
        return;
    }
    if (midiRecording) {
        // Here endMidiTake runs while midiRecording is still true; the discard path clears the
        // flag and the held notes first.
        endMidiTake();
        midiRecording = false;
        disarmPadRecording(QString());
        midiTake.baseline.reset();
        flashStatus(QStringLiteral("MIDI recording stopped"));
        return;
    }
    if (!armedTracks.isEmpty()) {
        // With several tracks armed, the lowest one decides between MIDI and audio. If tracks 2
        // and 5 are armed and 2 holds an instrument in a linear or simple workflow, the click
        // records MIDI on 2.
        const int g = *std::min_element(armedTracks.begin(), armedTracks.end());
        const int workflow = activeWorkflow ? activeWorkflow() : 0;
        if (workflow::linearOrSimple(workflow) && instrumentOn(*this, g) >= 1) {
            // An instrument track records what is played into a pattern on it.
            midiTake.recordTrack = g;
            beginMidiRecording();
            // The target track is set just for the call above; back at -1, it cannot steer a MIDI
            // recording begun later from the dialog.
            midiTake.recordTrack = -1;
            return;
        }
        recordFlow.captureRows = armedAudioTracks();
        // Happens when every armed track was filtered out; the lowest armed one is then recorded
        // all the same.
        if (recordFlow.captureRows.isEmpty())
            recordFlow.captureRows = { g };
        startAudioRecordingOnTrack(recordFlow.captureRows.first());
        return;
    }
    RecordChoiceDialog dialog(this);
    const bool inputDevice = (inputs.simulated || audiodev::hasAudioInput()) && inputChannelsNow() > 1;
    const QVariant remembered = inputDevice ? rememberedInputChoice() : QVariant();
    // The dialog asks for an input only if there is a choice to make, meaning more than one input
    // channel, and no remembered answer.
    const bool inputStep = inputDevice && !remembered.isValid();
    if (inputStep) {
        resetInputMeters();
        dialog.setInputStep(inputFeed());
        ++inputs.watchers; // levels are gathered while the dialog asks, though no track is armed
    }
    const int kind = [&] {
        // The count goes down again however the dialog call ends, an exception included, and only
        // if it went up above.
        const auto unwatch = qScopeGuard([&] { inputs.watchers -= inputStep ? 1 : 0; });
        return runRecordChoice ? runRecordChoice(dialog) : (dialog.exec(), dialog.kind());
    }();
    if (kind == 2) {
        beginMidiRecording();
        return;
    }
    // Kind 1 is an audio take and kind 2, handled above, a MIDI one. Any other value ends the
    // click without recording.
    if (kind != 1)
        return;
    int target = 0;
    // Without a punch region, the take goes to the first row with no clip ending after the
    // playhead. With the playhead at 8.0, a clip from 4.0 lasting 6.0 ends at 10.0 and makes row 0
    // busy, while one ending at 8.0 on row 1 is within the 0.001 margin, so row 1 is chosen. A
    // clip lying wholly later also makes its row busy. If all rows are busy, or a punch region is
    // set, the target stays 0.
    if (!(timeline && timeline->punchEnabled() && regionSet(timeline->punchInSeconds(), timeline->punchOutSeconds()))
        && timeline) {
        const double playhead = transportCalls.positionSeconds();
        const int rows = std::max(timeline->rowCount(), 1);
        target = 0;
        for (int t = 0; t < rows; ++t) {
            bool busy = false;
            for (const morvellan::ClipData* c : std::as_const(timeline->clips))
                if (c && c->trackIndex == t && c->timelinePositionSeconds + c->clipLengthSeconds > playhead + 0.001)
                    busy = true;
            if (!busy) {
                target = t;
                break;
            }
        }
    }
    if (inputStep) {
        const int code = dialog.selectedCode();
        setTrackInput(target, code, false);
        // Code 0 is applied to the track but not remembered, so the question comes again next
        // time.
        if (dialog.rememberChecked() && code != 0)
            rememberInputChoice(code);
    } else if (remembered.isValid()) {
        setTrackInput(target, remembered.toInt(), false);
    }
    recordFlow.captureRows = { target };
    startAudioRecordingOnTrack(target);
}

// Prepares a take and leaves the actual start to the count-in. The rows come from
// recordFlow.captureRows, which callers fill beforehand; if the given track is not among them, the
// list is replaced by that track alone.
void MainWindow::startAudioRecordingOnTrack(int track)
{
    if (!recorder || refuseWhilePluginsLoad())
        return;
    if (!recordFlow.captureRows.contains(track))
        recordFlow.captureRows = { track };
    const int rows = int(recordFlow.captureRows.size());
    blackbox::noteText((rows == 1 ? QStringLiteral("record audio on track %1").arg(track + 1)
                                  : QStringLiteral("record audio on %1 tracks").arg(rows))
                           .toStdString());
    audiodev::setInputAllowed(true);
    const int device = chooseRecordInputDevice();
    if (device < 0) {
        flashStatus(QStringLiteral("No audio input device available"));
        return;
    }
    // Arming waits until a device has been found, so a failure above leaves the tracks as they
    // were.
    for (int t : std::as_const(recordFlow.captureRows))
        setTrackArmed(t, true);
    std::function<void()> next;
    // A punch region wins over a loop when both are set. In either case the playhead moves to the
    // start of the region before the count-in, and the continuation captures device and track by
    // value because it may run after this method has returned.
    if (timeline && timeline->punchEnabled() && regionSet(timeline->punchInSeconds(), timeline->punchOutSeconds())) {
        seekTo(*this, timeline->punchInSeconds());
        next = [this, device, track] { beginPunchWatch(device, track); };
    } else if (timeline && timeline->loopEnabled() && regionSet(timeline->loopStartSeconds(), timeline->loopEndSeconds())) {
        seekTo(*this, timeline->loopStartSeconds());
        next = [this, device, track] { beginLoopRecording(device, track); };
    } else {
        next = [this, device, track] { engageAudioCapture(device, track); };
    }
    startCountInThen(std::move(next));
}

// The plain start, with neither punch nor loop. Capture opens before playback begins, and the
// position is read before both, so the take and the transport share one start.
void MainWindow::engageAudioCapture(int paDeviceIndex, int track)
{
    if (!recorder)
        return;
    liftSongEnd();
    const double start = transportCalls.positionSeconds();
    if (!recordFlow.captureRows.contains(track))
        recordFlow.captureRows = { track };
    if (!startTakeCapture(paDeviceIndex, recordFlow.captureRows, start)) {
        // A single track is disarmed when the start fails; a group stays armed, the same split
        // that disarmAfterTake makes.
        if (recordFlow.captureRows.size() == 1)
            setTrackArmed(recordFlow.captureRows.first(), false);
        return;
    }
    if (!transportCalls.isPlaying()) {
        // Going back to the position read above makes playback begin exactly where the take was
        // told it starts.
        seekTo(*this, start);
        play();
    }
    QString note;
    if (recorder->usesEngineInput() && audiodev::hasAudioInput()) {
        // The round trip is input plus output latency, so 5.0 and 7.5 ms show as 12.5 ms. The
        // compensation is a separate value given in seconds, hence the factor 1000: 0.012 shows as
        // 12.0 ms.
        const double roundTrip = audiodev::inputLatencyMs() + audiodev::outputLatencyMs();
        note = QStringLiteral(" - %1 ms round trip, compensating %2 ms")
                   .arg(roundTrip, 0, 'f', 1)
                   .arg(audiodev::recordingOffsetSeconds() * 1000.0, 0, 'f', 1);
    } else if (recorder->usesEngineInput()) {
        note = QStringLiteral(" - no duplex input; take position is uncompensated (restart Morvellan for latency "
                              "compensation + monitoring)");
    } else {
        note = QStringLiteral(" - separate input device");
    }
    const int rows = int(recordFlow.captureRows.size());
    flashStatus(rows <= 1 ? QStringLiteral("Recording audio to Track %1%2").arg(track + 1).arg(note)
                         : QStringLiteral("Recording audio to %1 tracks%2").arg(rows).arg(note));
}

// Opens the recorder for the given rows and sets the window's recording state only once that has
// worked. On failure it reports the error and returns false with recordingAudio unchanged.
bool MainWindow::startTakeCapture(int paDeviceIndex, const QList<int>& rows, double startSeconds)
{
    if (!recorder || rows.isEmpty())
        return false;
    QList<RecordTakeTrack> take;
    for (int i = 0; i < rows.size(); ++i) {
        // The row that receives the take and the track whose input it uses can differ. With rows
        // {5} and captureRows {2}, the take lands on row 5 but records the input chosen for track
        // 2. A track without a choice uses 0.
        const int owner = i < recordFlow.captureRows.size() ? recordFlow.captureRows[i] : rows[i];
        take.append({ rows[i], inputs.choices.value(owner, 0) });
    }
    QList<float> peaks;
    // Input levels go along only when several rows are recorded. The list then has 64 entries
    // whatever count says, the unfilled ones being zero; for a single row it is empty.
    if (rows.size() > 1) {
        float levels[64] = {};
        int count = 0;
        fillHeldInputLevels(levels, 64, &count);
        peaks = QList<float>(levels, levels + 64);
    }
    QString error;
    if (!recorder->startTake(paDeviceIndex, take, startSeconds, peaks, &error)) {
        flashStatus(error.isEmpty() ? QStringLiteral("Could not open the input device")
                                   : QStringLiteral("Could not start recording: %1").arg(error));
        return false;
    }
    recordingAudio = true;
    // Capture may open before playback runs. Starting from false keeps tickRecording from taking
    // that gap for a stopped transport.
    recordFlow.playbackSeen = false;
    inputs.captureRoutes.clear();
    if (rows.size() > 1) {
        for (int i = 0; i < recordFlow.captureRows.size() && i < take.size(); ++i) {
            int first = 0, count = 0;
            if (recorder->takeRoute(i, &first, &count) && count >= 1) {
                const int track = recordFlow.captureRows[i];
                // Packs the route into one number: twice the first value, plus 1 when the route
                // has a single channel. A first of 2 gives 4 with two channels and 5 with one.
                inputs.captureRoutes.insert(track, first * 2 + (count == 1 ? 1 : 0));
                pushTrackInputRoute(track);
            }
        }
    }
    return true;
}

// Ends whatever is running and keeps it. tickRecording calls this too, when playback stops under
// an audio take. The watches are cancelled first, so neither punch nor loop is still in charge
// when the recorder stops.
void MainWindow::stopRecordingKeepTake()
{
    cancelPunchWatch();
    cancelLoopRecording();
    if (recorder && recorder->isActive()) {
        // Cleared before the stop, so an earlier discard request does not apply to the take being
        // kept.
        recordFlow.discardPending = false;
        recorder->stopRecording();
    }
    recordingAudio = false;
    if (midiRecording || padRecording)
        endMidiTake();
    midiRecording = false;
    if (padRecording) {
        // Lowered before the bounce, so bouncePadTake already sees pad recording as over.
        padRecording = false;
        bouncePadTake();
    }
    disarmPadRecording(QString());
    midiTake.baseline.reset();
    flashStatus(QStringLiteral("Take kept"));
}

// An armed MIDI take with nothing recorded is dropped without asking. Otherwise the user confirms
// first, and recording goes on during the question, so the recorder is looked at again after the
// answer and not before.
void MainWindow::stopRecordingDiscardTake()
{
    if (midiArmed && !midiRecording) {
        disarmPadRecording(QStringLiteral("Recording cancelled"));
        return;
    }
    if (!isRecordingAnything() && !padRecording)
        return;
    bool yes = false;
    if (askDiscardTake) {
        yes = askDiscardTake();
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Morvellan"),
                        QStringLiteral("Are you sure you would like to discard your recording?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(QStringLiteral("Recording continues while this is open. Discarding cannot be undone."));
        // No is the default, so pressing Enter in the box keeps the recording going.
        box.setDefaultButton(QMessageBox::No);
        yes = box.exec() == QMessageBox::Yes;
    }
    if (!yes) {
        flashStatus(QStringLiteral("Still recording - Enter keeps the take"));
        return;
    }
    if (recorder && recorder->isActive()) {
        cancelPunchWatch();
        cancelLoopRecording();
        // Only the running take's files go: later reports of earlier runs still land.
        const qint64 run = recorder->runNumber();
        // As with a cancelled punch, the run is marked before the stop so that its report is
        // recognised.
        recordFlow.discardedRuns.insert(run);
        recordFlow.punchRuns.remove(run);
        recorder->stopRecording();
    }
    recordingAudio = false;
    const bool midiTakeRan = midiRecording || padRecording;
    if (midiTakeRan) {
        // The order matters: held notes and pad hits are emptied before endMidiTake so it has none
        // left to finish, the baseline is restored after it so that its changes are undone too,
        // and only then is the baseline dropped.
        midiTake.held.clear();
        padTake.hits.clear(); // a discarded pad take is not bounced
        midiRecording = false;
        padRecording = false;
        endMidiTake();
        disarmPadRecording(QString());
        restoreMidiTakeBaseline();
        midiTake.baseline.reset();
        flashStatus(QStringLiteral("Take discarded"));
    }
    midiArmed = false;
    // The message of an audio take comes when the files have gone (see the landing).
}

// A single recorded track is disarmed after its take, while a group stays armed for the next one.
void MainWindow::disarmAfterTake(const QList<int>& owners)
{
    if (owners.size() == 1)
        setTrackArmed(owners.first(), false);
}

void MainWindow::tickRecording()
{
    if (midiRecording)
        extendPatternWhileRecording();
    if (recorder && recorder->isActive()) {
        if (transportCalls.isPlaying()) {
            // A take ends by itself only after playback has been seen running and then found
            // stopped. During a count-in a stopped transport does not count.
            recordFlow.playbackSeen = true;
        } else if (recordFlow.playbackSeen && countInBarsLeft == 0 && !countInAction) {
            recordFlow.playbackSeen = false;
            stopRecordingKeepTake();
        }
    }
    checkSystemAudioDeviceChange();
    reconnectPreferredAudioDevice();
    gatherOverloadStats();
    // The shown pattern's colour and key names follow its tracks, instrument and pads.
    if (pianoRollView && pianoRollView->clip)
        refreshPatternColors();
}

// Creates the recorder once; later calls return at once, so the signals are not connected twice.
// The window is its parent and deletes it.
void MainWindow::wireRecorder()
{
    if (recorder)
        return;
    recorder = new RecorderController(this);
    connect(recorder, &RecorderController::clipReady, this, &MainWindow::onRecordedClipReady);
    connect(recorder, &RecorderController::clipRelocated, this, &MainWindow::relocateAudioPath);
    connect(recorder, &RecorderController::recordingStarted, this, [this](int track, double startSeconds) {
        if (!timeline || !recorder)
            return;
        const QList<RecorderController::GhostTake>& ghosts = recorder->ghosts();
        // A row without a colour gives an invalid QColor instead of reading past the list.
        auto colour = [this](int row) { return row >= 0 && row < trackColors.size() ? trackColors[row] : QColor(); };
        timeline->beginRecordingGhost(track, startSeconds, colour(track));
        // Starts at 1 because beginRecordingGhost has already made the first ghost. The timeline
        // thus holds them in the recorder's order, which the peak updates below rely on when they
        // address a ghost by index.
        for (int i = 1; i < ghosts.size(); ++i)
            timeline->addRecordingGhostTrack(ghosts[i].row, colour(ghosts[i].row));
    });
    connect(recorder, &RecorderController::ghostPeaksUpdated, this, [this] {
        if (!timeline || !recorder)
            return;
        const QList<RecorderController::GhostTake>& ghosts = recorder->ghosts();
        if (ghosts.isEmpty()) {
            timeline->clearRecordingGhost();
            return;
        }
        // The recorder's own rate is used when it supplies one, otherwise the engine's.
        const int rate = recorder->sampleRate ? recorder->sampleRate() : engine::sampleRate();
        for (int i = 0; i < ghosts.size(); ++i)
            timeline->updateRecordingGhost(i, QVector<float>(ghosts[i].peaks.begin(), ghosts[i].peaks.end()), rate);
    });
    connect(recorder, &RecorderController::recordingStopped, this, [this] {
        if (timeline)
            timeline->clearRecordingGhost();
    });
    showRecordOptionsMenu = [this](const QPoint& at) { runRecordOptionsMenu(at); };
}

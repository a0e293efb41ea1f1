// Loop recording (one take per pass on fresh take lanes, the last pass as the
// comp) and punch recording (the take runs with the watch and lands trimmed to
// the punch region, whose old audio is cut away as one undo step).
#include "engine/meters/Meters.h"

#include "ui/mainwindow/MainWindow.h"

#include "engine/devices/AudioDevices.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/transport/RecorderControllerPunch.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QLabel>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace {

// Runs loop and punch recording by polling the transport from 4 ms timers, with the session state
// shared in recordFlow. For loops, beginLoopRecording starts playback and opens the first pass;
// when the timer sees the wrap count change, it stops the recorder and has openNextTakePass start
// the next take, until cancelLoopRecording stops the timer and sets the comp. For punches,
// beginPunchWatch copies the region and starts capture early, its timer flips punchedIn and stops
// the recorder past punch-out, and applyPunchReplace later carves the copied region. Playback has
// to start before the wrap baseline or the punch position is read.
void say(MainWindow& w, const QString& text)
{
    w.statusText = text;
    w.showToast(text, 4500);
}

// Starts playback at the given time, but a transport that is already rolling keeps its own
// position and seconds is ignored.
void startPlaybackAt(MainWindow& w, double seconds)
{
    // The song end moves out to 86400 s, 24 hours, even when playback is already running, because
    // this comes before the early return. A failure here does not stop the recording from
    // starting.
    try {
        engine::setSongEndSeconds(86400.0);
    } catch (...) {
    }
    if (w.transportCalls.isPlaying())
        return;
    w.songPlayFromSeconds = seconds;
    transportcalls::lastSeekSeconds = seconds;
    try {
        w.transportCalls.seek(seconds);
    } catch (...) {
    }
    w.play();
}

// Returns the timer kept in slot, created on first use with the window as its parent and reused by
// later sessions.
QTimer* preciseTimer(MainWindow& w, QTimer*& slot)
{
    if (!slot) {
        slot = new QTimer(&w);
        slot->setTimerType(Qt::PreciseTimer);
        slot->setInterval(4);
    }
    // Drops the handler of the previous session. Without this, each new start would add another
    // lambda to the same timeout.
    slot->disconnect();
    return slot;
}

// A lane index can go stale between passes, so kind and parent are checked again here. A null view
// or a lane of -1 gives false.
bool isTakeLaneOf(const TimelineView* v, int lane, int owner)
{
    return v && lane >= 0 && v->tree.kind(lane) == TrackTree::TakeLane && v->tree.parent(lane) == owner;
}

// Seconds to keep recording after punch-out: the input offset held to 0..2, plus a 0.05 margin. An
// offset of 0.12 gives 0.17, a negative one gives 0.05 and one of 3 gives 2.05.
double punchTail()
{
    return std::clamp(audiodev::recordingOffsetSeconds(), 0.0, 2.0) + 0.05;
}

// A wrap counter set on the window takes precedence over the engine's own count.
std::uint32_t loopWrapCountNow(const MainWindow& w)
{
    return w.loopWrapCount ? w.loopWrapCount() : engine::songWrapCount();
}

} // namespace

// ---- Take lanes.

QSet<int> MainWindow::sessionTakeLanes() const
{
    // Collects the lanes this session has numbered, is recording into or holds ready. takeLaneFor
    // has to skip them, since a lane whose take has not landed yet still looks empty. Slots of -1
    // hold no lane and are left out.
    QSet<int> lanes;
    for (auto it = recordFlow.laneTakeNumbers.begin(); it != recordFlow.laneTakeNumbers.end(); ++it)
        lanes.insert(it.key());
    for (int l : recordFlow.currentLanes)
        if (l >= 0)
            lanes.insert(l);
    for (int l : recordFlow.preparedLanes)
        if (l >= 0)
            lanes.insert(l);
    return lanes;
}

// Finds the first take lane of owner that holds no clip and is not excluded, or turns a new row
// into one. Returns -1 when the owner is unknown, the row limit is reached or the row cannot
// become a lane.
int MainWindow::takeLaneFor(int owner, const QSet<int>& excluded)
{
    TimelineView* v = timeline;
    if (!v || !v->tree.contains(owner))
        return -1;
    for (int lane : v->tree.takeLanesOf(owner)) {
        if (excluded.contains(lane))
            continue;
        bool empty = true;
        for (const morvellan::ClipData* c : std::as_const(v->clips))
            if (c && c->trackIndex == lane)
                empty = false;
        if (empty)
            return lane;
    }
    // When no window track can be added, the timeline itself grows by one row, up to kMaxTracks.
    int row = addWindowTrack(*this);
    if (row < 0) {
        row = v->trackCount();
        if (row >= TrackTree::kMaxTracks)
            return -1;
        v->setRowCount(row + 1);
    }
    if (!v->tree.contains(row) || !v->tree.canBecomeTakeLaneOf(row, owner))
        return -1;
    // Kind and parent are both written before the order is rebuilt and listeners are told, so they
    // see a finished lane.
    v->tree.kinds[row] = TrackTree::TakeLane;
    v->tree.parents[row] = owner;
    v->tree.rebuildOrder();
    v->onTracksChanged();
    emit v->takesChanged(owner);
    return row;
}

// ---- Loop recording.

void MainWindow::beginLoopRecording(int paDeviceIndex, int track)
{
    if (!recorder || !timeline || timeline->loopEndSeconds() - timeline->loopStartSeconds() <= 0.0001)
        return;
    RecordFlowState& f = recordFlow;
    // A set of rows that already includes this track is kept, which is how several tracks record
    // together; otherwise the track records alone.
    if (!f.captureRows.contains(track))
        f.captureRows = { track };
    f.loopDevice = paDeviceIndex;
    f.loopTakeCount = 0;
    f.currentLanes = QList<int>(f.captureRows.size(), -1);
    f.preparedLanes = QList<int>(f.captureRows.size(), -1);
    // Set before the first pass opens, because cancelLoopRecording does its lane work only while
    // this is on.
    f.loopOn = true;
    f.laneTakeNumbers.clear();
    startPlaybackAt(*this, timeline->loopStartSeconds());
    // Read after playback has started, so that earlier wraps do not count as the end of the first
    // pass.
    f.loopWrapBaseline = loopWrapCountNow(*this);
    if (!openNextTakePass()) {
        cancelLoopRecording();
        return;
    }
    QTimer* t = preciseTimer(*this, f.loopTimer);
    connect(t, &QTimer::timeout, this, [this] {
        RecordFlowState& s = recordFlow;
        const std::uint32_t now = loopWrapCountNow(*this);
        // Only a difference matters, not its size: two wraps between two ticks still open one new
        // pass.
        if (now == s.loopWrapBaseline)
            return;
        s.loopWrapBaseline = now;
        // The running take is closed before the next one opens on its own lanes.
        if (recorder)
            recorder->stopRecording();
        recordingAudio = false;
        if (!openNextTakePass()) {
            cancelLoopRecording();
            say(*this, QStringLiteral("Loop recording stopped - no free channels for another take"));
        }
    });
    t->start();
}

// Picks one lane per captured row, numbers the pass and starts capture into those lanes. It
// returns false when a row gets no lane or capture does not start, and both callers answer that by
// cancelling.
bool MainWindow::openNextTakePass()
{
    RecordFlowState& f = recordFlow;
    if (!recorder || !timeline)
        return false;
    const int n = int(f.captureRows.size());
    if (n == 0)
        return false;
    if (f.currentLanes.size() != n)
        f.currentLanes = QList<int>(n, -1);
    if (f.preparedLanes.size() != n)
        f.preparedLanes = QList<int>(n, -1);
    QList<int> chosen;
    for (int i = 0; i < n; ++i) {
        const int owner = f.captureRows[i];
        int lane = f.preparedLanes[i];
        // The prepared lane is used up here, and the deferred step below refills the slot for the
        // next pass.
        f.preparedLanes[i] = -1;
        if (!isTakeLaneOf(timeline, lane, owner)) {
            // Lanes chosen earlier in this loop are not yet in currentLanes, so they are added by
            // hand to keep two rows from sharing one.
            QSet<int> excluded = sessionTakeLanes();
            for (int c : std::as_const(chosen))
                excluded.insert(c);
            lane = takeLaneFor(owner, excluded);
            if (lane < 0)
                return false;
        }
        chosen.append(lane);
    }
    // Counted once all rows have a lane, so a pass that fails for lack of lanes uses no number and
    // currentLanes still names the pass before it.
    ++f.loopTakeCount;
    f.currentLanes = chosen;
    for (int lane : std::as_const(chosen))
        f.laneTakeNumbers.insert(lane, f.loopTakeCount);
    if (!startTakeCapture(f.loopDevice, chosen, transportCalls.positionSeconds()))
        return false;
    say(*this, n == 1 ? QStringLiteral("Loop recording - take %1 on Track %2").arg(f.loopTakeCount).arg(f.captureRows.first() + 1)
                      : QStringLiteral("Loop recording - take %1 on %2 tracks").arg(f.loopTakeCount).arg(n));
    // The next pass's lanes are made once control is back in the event loop, so that work does not
    // delay this pass. The session may have been cancelled by then, hence the loopOn check.
    QTimer::singleShot(0, this, [this] {
        RecordFlowState& s = recordFlow;
        if (!s.loopOn)
            return;
        for (int i = 0; i < s.captureRows.size() && i < s.preparedLanes.size(); ++i)
            if (s.preparedLanes[i] < 0)
                s.preparedLanes[i] = takeLaneFor(s.captureRows[i], sessionTakeLanes());
    });
    return true;
}

// Can be called repeatedly: after the first call loopOn is off and just the timer stop is
// repeated. It clears the lanes prepared for a pass that never came and makes the current lanes
// the comp over the whole loop. The recorder is not touched here.
void MainWindow::cancelLoopRecording()
{
    RecordFlowState& f = recordFlow;
    if (f.loopTimer)
        f.loopTimer->stop();
    if (!f.loopOn)
        return;
    f.loopOn = false;
    if (timeline) {
        for (int i = 0; i < f.preparedLanes.size(); ++i)
            if (timeline->tree.kind(f.preparedLanes[i]) == TrackTree::TakeLane)
                timeline->clearTakeLane(f.preparedLanes[i]);
        for (int i = 0; i < f.captureRows.size() && i < f.currentLanes.size(); ++i) {
            const int owner = f.captureRows[i];
            if (f.loopTakeCount > 0 && isTakeLaneOf(timeline, f.currentLanes[i], owner))
                timeline->setCompRanges(owner, { CompSegment { timeline->loopStartSeconds(), timeline->loopEndSeconds(),
                                                               f.currentLanes[i] } });
        }
    }
    f.preparedLanes = QList<int>(f.preparedLanes.size(), -1);
    f.currentLanes = QList<int>(f.currentLanes.size(), -1);
}

// ---- Punch recording.

void MainWindow::beginPunchWatch(int paDeviceIndex, int track)
{
    if (!recorder || !timeline)
        return;
    RecordFlowState& f = recordFlow;
    f.punchDevice = paDeviceIndex;
    f.punchTrack = track;
    f.punchedIn = false;
    // The region is copied, so moving it on the timeline during the take changes neither the
    // timer's limits nor what applyPunchReplace cuts.
    f.punchIn = timeline->punchInSeconds();
    f.punchOut = timeline->punchOutSeconds();
    f.punchTakePending = false;
    f.punchRun = 0;
    startPlaybackAt(*this, transportCalls.positionSeconds());
    // The take starts with the watch, so nothing of the region is lost to the
    // timer's granularity; the landing keeps exactly punch-in to punch-out.
    if (transportCalls.positionSeconds() < f.punchOut) {
        engageAudioCapture(paDeviceIndex, track);
        if (!recorder->isActive()) {
            cancelPunchWatch();
            return;
        }
        // The region is filed under the run number, so it can be found for this particular take
        // even after a later watch has changed punchIn and punchOut.
        f.punchRun = recorder->runNumber();
        f.punchTakePending = true;
        f.punchRuns.insert(f.punchRun, { f.punchIn, f.punchOut });
    }
    QTimer* t = preciseTimer(*this, f.punchTimer);
    connect(t, &QTimer::timeout, this, [this] {
        RecordFlowState& s = recordFlow;
        const double p = transportCalls.positionSeconds();
        const int rows = int(s.captureRows.size());
        if (s.punchedIn) {
            // The take runs on past punch-out by the input's latency, so the compensated
            // file still reaches punch-out; the landing trims it there.
            if (p >= s.punchOut + punchTail()) {
                s.punchTimer->stop();
                s.punchedIn = false;
                if (recorder)
                    recorder->stopRecording();
                recordingAudio = false;
                setTransportStatus(QStringLiteral("Punched out"));
            }
            return;
        }
        // Reached when the playhead gets past the region without a tick inside it, for example
        // when playback starts beyond punch-out or jumps from 7.9 to 10.2 over a region of 8 to
        // 10.
        if (p >= s.punchOut) {
            s.punchTimer->stop();
            s.punchedIn = false;
            // punchRun stays 0 when the watch began past punch-out and no take was started, so
            // there is nothing to discard. Otherwise the run is marked before the recorder stops,
            // so the mark is in place when the run ends.
            if (recorder && recorder->isActive() && s.punchRun > 0) {
                // Nothing of the region was recorded: the take goes without a word.
                s.discardedRuns.insert(s.punchRun);
                s.silentDiscards.insert(s.punchRun);
                s.punchRuns.remove(s.punchRun);
                recorder->stopRecording();
                recordingAudio = false;
            }
            s.punchTakePending = false;
            if (rows == 1)
                setTrackArmed(s.captureRows.first(), false);
            say(*this, QStringLiteral("Punch region passed - nothing recorded"));
            return;
        }
        if (p >= s.punchIn) {
            // Capture may have ended during the lead-in, and then there is no take to punch into.
            if (!recorder || !recorder->isActive()) {
                cancelPunchWatch();
                return;
            }
            s.punchedIn = true;
            setTransportStatus(rows <= 1 ? QStringLiteral("Punched in on Track %1").arg(s.punchTrack + 1)
                                         : QStringLiteral("Punched in on %1 tracks").arg(rows));
        }
    });
    t->start();
    setTransportStatus(QStringLiteral("Punch armed - waiting for punch-in"));
}

void MainWindow::cancelPunchWatch()
{
    if (recordFlow.punchTimer)
        recordFlow.punchTimer->stop();
    recordFlow.punchedIn = false;
}

void MainWindow::applyPunchReplace(int track)
{
    if (!timeline)
        return;
    QList<morvellan::ClipData> before, after;
    if (!recordregion::carvePunchRegion(timeline, track, recordFlow.punchIn, recordFlow.punchOut, &before, &after))
        return;
    QUndoStack* stack = timeline->undoStack() ? timeline->undoStack() : undoStack;
    // Pushing runs the command's redo at once and hands its ownership to the stack.
    if (stack)
        stack->push(new recordregion::ReplaceRegionCommand(timeline, before, after, QStringLiteral("Punch Record")));
    refreshZoomLimits();
}

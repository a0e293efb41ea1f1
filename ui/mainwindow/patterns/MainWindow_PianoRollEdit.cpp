// The window's services for a pattern edited in the piano roll: finding the
// clip of an undo step, follow-ups after an edit, looping the clip, a clip at
// the playhead, lengthening a clip for a note past its end, the roll's track
// choices, the track context and the clip tabs of one track.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "model/ClipData.h"
#include "model/ClipProps.h"
#include "model/MeterMap.h"
#include "model/PatternClipRules.h"
#include "model/PluginState.h"
#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QScopedValueRollback>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

// Accepts null, so callers can test a pointer and its kind in one go.
bool isPattern(const ClipData* c)
{
    return c && c->kind == QLatin1String("pattern");
}

// Four steps make a beat, so a clip starting at beat 8 is at song step 32.
double songStepOf(const TimelineView& view, const ClipData& c)
{
    return view.tempoMap().beatsAt(c.timelinePositionSeconds) * 4.0;
}

/** The instrument a track plays: the seam's answer, else the mixer's instrument of the track while it is
    loaded, else the first loaded instrument (or the pads) a pattern clip on it names. */
std::int32_t trackInstrument(const MainWindow& w, const TimelineView& view, int track)
{
    if (w.trackInstrumentPluginId)
        return w.trackInstrumentPluginId(track);
    // Reached when no trackInstrumentPluginId callback is set; a set callback has the last word,
    // even with an answer of 0.
    if (const std::int32_t own = w.liveTrackInstrument(track); own > 0)
        return own;
    if (!engine::isProcessing())
        return 0;
    for (const ClipData* c : view.clips)
        if (isPattern(c) && c->trackIndex == track
            && (c->pluginId == engine::kPadSamplerTarget || engine::pluginExists(c->pluginId)))
            return c->pluginId;
    return 0;
}

// Used both when the roll's tracks are listed and when a clip is made, so the two agree on which
// lanes take clips.
bool clipsAcceptedOn(const TimelineView& view, int track)
{
    const int kind = view.laneKind(track);
    return kind != 1 && kind != 2 && kind != 4;
}

/** Counts as the same part as `roll`: same track, not repeating a shorter pattern, the same
    instrument (or sample), and the first placement of its pattern on the track. */
bool linkedTo(const TimelineView& view, const ClipData& roll, const ClipData& c)
{
    if (!isPattern(&c) || c.trackIndex != roll.trackIndex)
        return false;
    // Measured from the clip's own position, because the same number of steps can last longer or
    // shorter where the tempo differs. The small margin below keeps rounding from making a clip of
    // exactly one pattern length look repeated.
    const double patternSeconds = view.secondsForQuarterBeats(c.timelinePositionSeconds, std::max(c.patternSteps, 1));
    if (c.patternLoops && c.clipLengthSeconds > patternSeconds + 1e-6)
        return false;
    // Once either clip has an instrument the ids decide; sample paths are compared when neither
    // has one.
    if (roll.pluginId > 0 || c.pluginId > 0) {
        if (roll.pluginId != c.pluginId)
            return false;
    } else if (roll.samplePath != c.samplePath) {
        return false;
    }
    // Without a pattern id there are no other placements to compare with.
    if (c.patternId.isEmpty())
        return true;
    // An earlier placement of the same pattern on the track rules this one out. At equal positions
    // the lower id wins: of clips 7 and 9 both at 4.0 seconds, 7 counts as linked and 9 does not.
    for (const ClipData* o : view.clips)
        if (o != &c && isPattern(o) && o->trackIndex == c.trackIndex && o->patternId == c.patternId
            && (o->timelinePositionSeconds < c.timelinePositionSeconds
                || (o->timelinePositionSeconds == c.timelinePositionSeconds && o->id < c.id)))
            return false;
    return true;
}

/** A clip's notes in song steps, repeated every pattern length, cut to the clip. */
QList<morvellan::Note> ghostNotes(const ClipData& c, double start)
{
    QList<morvellan::Note> out;
    const int steps = std::max(c.patternSteps, 1);
    const double offset = std::max(c.patternOffsetSteps, 0.0);
    // A repeat distance of 0 marks a clip that does not loop, and the inner loop then stops after
    // one pass.
    const double g = c.patternLoops ? steps : 0.0;
    for (const morvellan::Note& n : c.midiNotes)
        for (int j = 0; j < 4096; ++j) {
            // The note's start within the clip on pass j. With 16 steps, offset 4, and a looping
            // note at step 2 of length 4, pass 0 gives -2 and shows steps 0 to 2, pass 1 gives 14
            // and is cut to 14 to 16, and pass 2 gives 30, which ends the loop.
            const double e = j * g + n.startStep - offset;
            if (e >= steps)
                break;
            if (e + n.lengthSteps > 0.0) {
                morvellan::Note ghost = n;
                ghost.startStep = start + std::max(e, 0.0);
                // The first term takes off what lies before the clip's start, the second what runs
                // past its end.
                ghost.lengthSteps = std::min(n.lengthSteps + std::min(e, 0.0), steps - std::max(e, 0.0));
                if (ghost.lengthSteps > 0.0)
                    out.append(ghost);
            }
            if (g <= 0.0)
                break;
        }
    return out;
}

/** A new instance from the plug-in's captured file and state, placed nowhere yet; 0 when it fails. */
std::int32_t copyPluginInstance(MainWindow& w, std::int32_t id, const QString& role)
{
    PluginController* controller = w.pluginController();
    morvellan::PluginState state;
    // Without a controller, or when the state cannot be captured, nothing is loaded.
    if (!controller || !controller->capturePluginState(id, pluginui::instanceDisplayName(id), state))
        return 0;
    state.role = role;
    // The captured state still describes where the source instance sits. Channel, slot, tab and
    // routes are reset so that the copy does not claim the same place.
    state.mixerChannel = -1;
    state.slotIndex = -1;
    state.tabOpen = false;
    state.tabActive = false;
    state.outputRoutes.clear();
    return std::max(w.loadProjectPlugin(state), 0);
}

bool linearOrSimple(const MainWindow& w)
{
    const int n = patternclips::workflowNumber(w);
    return workflow::linearOrSimple(n);
}

} // namespace

// Looks by clip id first, then for the first placement of the pattern, then among the definition
// clips. An undo step therefore still finds the pattern after its original placement has gone.
ClipData* MainWindow::patternClip(int clipId, const QString& patternId) const
{
    TimelineView* view = timeline.data();
    if (!view)
        return nullptr;
    // An id that is 0, unknown or not a pattern clip falls through to the search by pattern id.
    if (clipId != 0)
        if (ClipItem* item = view->clipItemForId(clipId); item && isPattern(item->clip))
            return item->clip;
    if (ClipData* placed = patternclips::firstClipOfPattern(*this, patternId))
        return placed;
    // A pattern not on the timeline is edited through its definition clip.
    return detachedPatternClips.value(patternId).get();
}

void MainWindow::showClipInRoll(ClipData* clip)
{
    if (!pianoRollView || !isPattern(clip))
        return;
    patternclips::setActiveClip(*this, clip);
    pianoRollView->showPattern(clip, QStringLiteral("midi_notes"));
    // The connection is unique, so showing one clip after another does not make the slot run
    // several times per change.
    if (TimelineView* view = timeline.data())
        connect(view, &TimelineView::loopRegionChanged, this, &MainWindow::mirrorTimelineLoopIntoRoll,
                Qt::UniqueConnection);
    // Called directly because the signal reports later changes, not the loop the timeline has
    // already.
    mirrorTimelineLoopIntoRoll();
    refreshPatternColors();
    refreshRollPatternChoosers();
}

// Copies the timeline's loop into the roll, converted from seconds to song steps. It applies while
// the roll shows the pattern in its song context.
void MainWindow::mirrorTimelineLoopIntoRoll()
{
    PianoRollView* roll = pianoRollView;
    TimelineView* view = timeline.data();
    if (!roll || !view || !roll->inContext)
        return;
    // The flag is raised while the roll is being set and falls back to its former value on
    // leaving, so code that checks it can tell this copy from a loop the user draws in the roll.
    const QScopedValueRollback<bool> quiet(passingLoopToPianoRoll, true);
    const double a = view->loopStartSeconds(), b = view->loopEndSeconds();
    const bool longEnough = b - a > 1e-4;
    // At a steady 120 beats per minute, a loop from 2 to 4 seconds is beats 4 to 8 and becomes
    // steps 16 to 32.
    if (longEnough)
        roll->setLoopRange(view->tempoMap().beatsAt(a) * 4.0, view->tempoMap().beatsAt(b) * 4.0);
    else
        roll->clearLoop();
    // A loop of 0.0001 seconds or less counts as off, even when the timeline has looping enabled.
    roll->loopOn = longEnough && view->loopEnabled();
}

// The pointer is looked up by address in the timeline's list before anything is read through it,
// so one whose clip has left the timeline is ignored. Definition clips are not in that list and
// are ignored too.
void MainWindow::switchRollToClip(void* clip)
{
    auto* picked = static_cast<ClipData*>(clip);
    if (picked && timeline && timeline->clips.contains(picked))
        showClipInRoll(picked);
}

bool MainWindow::editorPageInFront() const
{
    if (!pianoRollView || !pianoRollView->isShowingPattern())
        return false;
    // In workflow 2 the rollInFront flag answers; in the others it is the page the centre stack
    // shows.
    if (patternclips::workflowNumber(*this) == 2)
        return rollInFront;
    return centreStack && centreStack->currentWidget() == pianoRollView;
}

void MainWindow::markRollInFront()
{
    // The toolbar is refreshed on the change to front, not on each repeated call.
    if (rollInFront)
        return;
    rollInFront = true;
    updateEditingToolbar();
}

// Normally the clip's own step count, at least 1. For a length-locked clip whose library pattern
// is a one-shot sample, the larger of the two counts is used: 16 on the clip and 32 in the library
// give 32.
int MainWindow::patternStepCount(const ClipData& clip) const
{
    const int s = std::max(clip.patternSteps, 1);
    if (!clip.patternLengthLocked)
        return s;
    const auto it = patterns.find(clip.patternId);
    if (it == patterns.end() || !it->second.sampleOneShot)
        return s;
    return std::max({ s, it->second.steps, 1 });
}

double MainWindow::stepSpanSeconds(double position, double count) const
{
    if (TimelineView* view = timeline.data())
        return view->secondsForQuarterBeats(position, count);
    // Without a timeline the position plays no part and the song tempo holds throughout: at 120, 8
    // steps last 1 second. A tempo below 1 counts as 1, which also avoids dividing by zero.
    return count * std::max(60.0 / std::max(songTempo, 1.0) * 0.25, 1e-6);
}

// Plays one step lane's sample once, through the lane's own mixer channel. It does nothing while
// plug-ins load, for an index outside the lanes, or for a lane without a sample.
void MainWindow::auditionStepLane(const ClipData* clip, int laneIndex, int velocity)
{
    if (refuseWhilePluginsLoad() || !clip || laneIndex < 0 || laneIndex >= clip->stepLanes.size())
        return;
    const morvellan::PatternStepLane& lane = clip->stepLanes[laneIndex];
    if (lane.assetPath.isEmpty() || !patternclips::ensureSlotUploaded(*this, lane.assetPath))
        return;
    // The upload above has to succeed first. The slot is looked up by the path as stored, then by
    // its cleaned form, since the two spellings can differ for one file.
    int slot = patternclips::sampleSlotForPath(*this, lane.assetPath);
    if (slot < 0)
        slot = patternclips::sampleSlotForPath(*this, QDir::cleanPath(lane.assetPath));
    if (slot < 0)
        return;
    // Velocities outside 1 to 127 are pulled in, so 0 still triggers at 1.
    const int v = std::clamp(velocity, 1, 127);
    if (triggerLaneSample)
        triggerLaneSample(slot, v, lane.mixerChannel, 1.0f);
    else
        engine::triggerSampleSlot(slot, v, lane.mixerChannel, 1.0f);
}

int MainWindow::queueLiveNoteIfRunning(int pitch, int velocity)
{
    if (!engine::isProcessing())
        return velocity;
    return engine::queueLiveNoteOn(pitch, velocity, 0, 0, 0.0, false, -1) ? 1 : 0;
}

// The sample takes the place of the instrument: the plug-in id is set to 0 before the clip is
// synced to the library.
void MainWindow::usePatternSample(ClipData* clip, const QString& path)
{
    if (!clip)
        return;
    clip->samplePath = QDir::cleanPath(path);
    clip->pluginId = 0;
    syncPatternToLibrary(*clip);
}

// Stores the instrument and sample while the pattern has no notes; once it has some, an entry
// stored earlier is left as it was.
void MainWindow::rememberPatternInstrument(const ClipData* clip)
{
    if (!clip || clip->patternId.isEmpty() || !clip->midiNotes.isEmpty())
        return;
    patternInstruments.insert(clip->patternId, { clip->pluginId, clip->samplePath });
}

// ---- after an edit ----

void MainWindow::afterPatternEdit(bool suppress)
{
    if (suppress)
        return;
    // While the song plays, the zoom limits are refreshed in place of a full relayout of the
    // clips.
    if (transportMode == QLatin1String("song") && playing) {
        refreshZoomLimits();
        return;
    }
    if (timeline)
        timeline->relayoutClips();
}

void MainWindow::refreshPatternClip(ClipData* clip)
{
    if (!clip || !timeline)
        return;
    // Synced before the loop below, so that the items take their geometry after the library has
    // the edit. In that loop a clip without a pattern id matches itself alone; otherwise all clips
    // with an empty id would count as one pattern.
    syncPatternToLibrary(*clip);
    // The pattern's placements follow a length the edit gave them.
    for (ClipItem* item : timeline->clipItems())
        if (item->clip && (item->clip == clip || (!clip->patternId.isEmpty() && item->clip->patternId == clip->patternId))) {
            item->syncGeometry();
            item->update();
        }
}

void MainWindow::refreshClipItem(ClipData* clip)
{
    refreshPatternClip(clip);
}

// Syncs and redraws the placements before the new snapshot is published. It does not mark the
// project dirty, which is left to callers such as onRollStepLanesChanged.
void MainWindow::stepLanesChanged(ClipData* clip)
{
    if (!clip)
        return;
    refreshPatternClip(clip);
    publishSequencerSnapshot();
    if (clip->patternSteps > 0)
        refreshZoomLimits();
}

void MainWindow::onRollStepLanesChanged(ClipData* clip)
{
    if (!clip)
        return;
    stepLanesChanged(clip);
    markDirty();
}

// Puts a whole set of lanes back, replacing the present ones rather than merging with them. The
// clip is found by id or by pattern, and nothing happens when neither leads to one.
void MainWindow::applyStepLanes(int clipId, const QString& patternId, const QList<morvellan::PatternStepLane>& lanes)
{
    ClipData* clip = patternClip(clipId, patternId);
    if (!clip)
        return;
    clip->stepLanes = lanes;
    // The step count is fitted before the refresh, so the library, the placements and the snapshot
    // get the length that suits the new lanes.
    morvellan::fitStepsToContent(*clip, songMetreNumerator, songMetreDenominator);
    stepLanesChanged(clip);
    if (pianoRollView)
        pianoRollView->onPatternEdited(clip);
}

void MainWindow::notifyRollNotesChanged(bool gestureActive)
{
    // Nothing is done while a drag or similar gesture is under way; the call after it ends does
    // the work once.
    if (gestureActive)
        return;
    if (pianoRollView && pianoRollView->clip)
        refreshPatternClip(pianoRollView->clip);
    if (transportMode == QLatin1String("song") && playing)
        refreshZoomLimits();
    else if (timeline)
        timeline->relayoutClips();
    publishSequencerSnapshot();
}

double MainWindow::clipSecondsForSteps(double seconds, double steps) const
{
    return stepSpanSeconds(seconds, steps);
}

bool MainWindow::isClipOnTrack(const ClipData* clip) const
{
    // Membership is tested before the track index is read, so a pointer to a clip that has left
    // the timeline is not followed. The cast is there because the list holds non-const pointers.
    return clip && timeline && timeline->clips.contains(const_cast<ClipData*>(clip)) && clip->trackIndex >= 0;
}

bool MainWindow::isPlacedClip(const ClipData* clip) const
{
    return isClipOnTrack(clip);
}

// True when looping is on and both loop edges lie within a millisecond of the clip's edges. For a
// clip from 2 to 6 seconds, a loop starting at 2.0005 matches and one starting at 2.01 does not.
bool MainWindow::isClipLooped(const ClipData* clip) const
{
    TimelineView* view = timeline.data();
    if (!clip || !view || !view->loopEnabled())
        return false;
    const double a = clip->timelinePositionSeconds, b = a + clip->clipLengthSeconds;
    return std::abs(view->loopStartSeconds() - a) <= 0.001 && std::abs(view->loopEndSeconds() - b) <= 0.001;
}

// A clip with a sample and no instrument is refused; one with neither passes, so an empty pattern
// waiting for an instrument counts.
bool MainWindow::isPlayablePatternClip(const ClipData* clip) const
{
    return clip && isPattern(clip) && !clip->patternId.isEmpty() && clip->trackIndex >= 0
           && (clip->pluginId > 0 || clip->samplePath.isEmpty());
}

// ---- operations the roll starts ----

void MainWindow::loopPatternClip(ClipData* clip)
{
    TimelineView* view = timeline.data();
    if (!clip || !view)
        return;
    // Works as a toggle: asking again for the clip that is looped turns looping off and leaves the
    // range in place.
    if (isClipLooped(clip)) {
        view->setLoopEnabled(false);
        flashStatus(QStringLiteral("Loop off"));
        return;
    }
    // The range is set before looping is enabled, so it is not switched on over the previous
    // range.
    view->setLoopRange(clip->timelinePositionSeconds, clip->timelinePositionSeconds + clip->clipLengthSeconds);
    view->setLoopEnabled(true);
    flashStatus(QStringLiteral("Looping %1").arg(clip->name));
}

// Opens a clip of the track in the roll: the one under the playhead, else the one the roll already
// shows if it is on this track, else the track's earliest. A new clip is made when the track has
// no pattern clip.
void MainWindow::newClipAtPlayhead(int track)
{
    TimelineView* view = timeline.data();
    if (!view || track < 0 || !clipsAcceptedOn(*view, track))
        return;
    // An untouched clip made by the last call goes first.
    dropUnusedNewClip();
    // Reset here so that a value above -1 afterwards means this call pushed an undo step for a new
    // clip.
    newRollClipUndoIndex = -1;
    const double t = view->playheadSeconds();
    ClipData* open = nullptr;
    ClipData* earliest = nullptr;
    for (ClipData* c : view->clips) {
        if (!isPattern(c) || c->trackIndex != track)
            continue;
        // The end is exclusive: with clips at 0 to 2 and 2 to 4 seconds, a playhead at 2 opens the
        // second. The margin on the start absorbs rounding in the clip's position.
        if (!open && c->timelinePositionSeconds - 1e-6 <= t && t < c->timelinePositionSeconds + c->clipLengthSeconds)
            open = c;
        if (!earliest || c->timelinePositionSeconds < earliest->timelinePositionSeconds)
            earliest = c;
    }
    ClipData* current = pianoRollView ? pianoRollView->clip : nullptr;
    if (!open && current && current->trackIndex == track && view->clips.contains(current))
        open = current;
    if (!open)
        open = earliest;
    const QString name = trackName(track).isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : trackName(track);
    if (!open) {
        // The new clip starts with the bar around the playhead: in 4/4, beat 6 gives a start at
        // beat 4. The tiny addition keeps a playhead that rounding left just short of a bar line
        // from falling into the bar before.
        const BarInfo bar = view->meterMap().barAt(view->tempoMap().beatsAt(t) + 1e-9);
        const double start = std::max(view->tempoMap().secondsAt(bar.startBeats), 0.0);
        ClipData* made = patternclips::trackAcceptsClips(*this, track)
                             ? patternclips::addMidiPatternClip(*this, track, start, false)
                             : nullptr;
        if (!made || made->trackIndex != track) {
            flashStatus(QStringLiteral("This track cannot hold a clip"));
            return;
        }
        if (undoStack) {
            auto* add = new AddClipCommand(view, *made);
            add->setText(QStringLiteral("Make Clip"));
            undoStack->push(add);
        }
        // The undo index is read after the push, so it names the state with the new clip in it.
        newRollClipId = made->id;
        newRollClipUndoIndex = undoStack ? undoStack->index() : -1;
        flashStatus(trackInstrument(*this, *view, track) > 0
                        ? QStringLiteral("A new clip on %1 at the playhead: write notes in it").arg(name)
                        : QStringLiteral("A new clip on %1: choose an instrument for the track to hear it").arg(name));
        open = made;
    }
    rollTrackIndex = track;
    showClipInRoll(open);
    if (pianoRollView)
        pianoRollView->rebuildTrackCombo();
}

// Finds the clip that should take a note at song step x and lengthens it when the note lies past
// its end. Among the joined, linked clips starting at or before x it takes the one that ends last.
// If there is none, it returns the earliest joined clip unchanged, or null when there is no such
// clip.
ClipData* MainWindow::resizeClipToFit(ClipData* clip, double x)
{
    TimelineView* view = timeline.data();
    if (!clip || !view)
        return nullptr;
    double limit = 1e300;
    ClipData* candidate = nullptr;
    ClipData* lengthen = nullptr;
    double candidateStart = 1e300, lengthenEnd = -1e300;
    for (ClipData* c : view->clips) {
        if (!isPattern(c) || c->trackIndex != clip->trackIndex || c->heldOut)
            continue;
        const double o = songStepOf(*view, *c);
        const double end = o + std::max(c->patternSteps, 1);
        // The nearest clip starting after x caps the growth, whether it is joined or not, so
        // lengthening does not run over it.
        if (o > x + 1e-9)
            limit = std::min(limit, o);
        // The edited clip always takes part; others do when buildClipTabs has put their ids in
        // clipTabJoined.
        const bool joined = c == clip || clipTabJoined.contains(c->id);
        if (!joined || !linkedTo(*view, *clip, *c))
            continue;
        if (o < candidateStart) {
            candidateStart = o;
            candidate = c;
        }
        if (o <= x + 1e-9 && end > lengthenEnd) {
            lengthenEnd = end;
            lengthen = c;
        }
    }
    ClipItem* item = lengthen ? view->clipItemForId(lengthen->id) : nullptr;
    if (!item)
        return candidate;
    const BarInfo bar = view->meterMap().barAt(x * 0.25 + 1e-9);
    // Grows to the end of the bar that holds x. In 4/4, a 16-step clip at step 0 with x at 20
    // falls in the bar from beat 4 to 8 and would end at step 32; another clip starting at step 24
    // holds it to 24.
    const double nextBar = (bar.startBeats + bar.lengthBeats) * 4.0;
    const double newEnd = std::min(nextBar, limit);
    // Rounded up to whole steps, less a small margin so that 32.0000001 gives 32 and not 33.
    const int steps = int(std::ceil(newEnd - songStepOf(*view, *lengthen) - 1e-6));
    if (lengthen->patternSteps < steps) {
        // Captured before the first change, because the undo step pushed at the end needs the
        // clip's former values.
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*lengthen);
        lengthen->patternSteps = steps;
        lengthen->patternBeats = steps * 0.25;
        lengthen->patternLengthLocked = true;
        // Worked out from the clip's own position, so the length in seconds fits the tempo there.
        lengthen->clipLengthSeconds = view->secondsForQuarterBeats(lengthen->timelinePositionSeconds, steps);
        item->resync();
        view->relayoutClips();
        syncPatternToLibrary(*lengthen);
        if (auto it = patterns.find(lengthen->patternId); it != patterns.end()) {
            it->second.steps = steps;
            it->second.beats = steps * 0.25;
        }
        if (undoStack)
            undoStack->push(new ClipPropsCommand(view, lengthen->id, before, morvellan::ClipProps::capture(*lengthen),
                                                 QStringLiteral("Lengthen Clip")));
    }
    return lengthen;
}

// Gives the clip's track the instrument p and returns the id the track now plays, or 0 when
// nothing was assigned. An instance that already plays on another track is copied, so the two
// tracks do not share one.
std::int32_t MainWindow::pickPatternInstrument(ClipData* clip, std::int32_t p)
{
    MixerView* mixer = mixerView();
    if (!linearOrSimple(*this) || !isPattern(clip) || clip->patternId.isEmpty() || clip->trackIndex < 0 || !mixer
        || p <= 0)
        return 0;
    const int d = clip->trackIndex;
    // A negative result means no track has the instance; then, or when it is this track's own, it
    // is used directly.
    const int e = mixer->instrumentTrackOf(p);
    const auto nameOf = [this](int track) {
        const QString name = trackName(track);
        return name.isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : name;
    };
    const bool copied = e >= 0 && e != d;
    if (copied) {
        const QString role = QStringLiteral("instrument");
        const std::int32_t copy = clonePluginInstance ? clonePluginInstance(p, role) : copyPluginInstance(*this, p, role);
        if (copy <= 0)
            return 0;
        // From here on p is the copy, so the mixer, the message and the returned id refer to it
        // and not to the source.
        p = copy;
    }
    const QString instrument = pluginui::instanceDisplayName(p);
    // If the mixer refuses, the instance made by copyPluginInstance is unloaded again. One made by
    // the clonePluginInstance callback is not unloaded here.
    if (!mixer->setTrackInstrument(d, p, instrument)) {
        // A copy no track took goes again.
        if (copied && !clonePluginInstance && pluginController())
            pluginController()->unloadPlugin(p);
        return 0;
    }
    flashStatus(copied ? QStringLiteral("%1 now plays its own %2 (a copy of the one on %3)")
                             .arg(nameOf(d), instrument, nameOf(e))
                       : QStringLiteral("%1 now plays %2").arg(nameOf(d), instrument));
    publishSequencerSnapshot();
    if (pianoRollView)
        pianoRollView->applyWorkflowHeader();
    return p;
}

QList<MainWindow::RollTrackChoice> MainWindow::rollTrackChoices() const
{
    QList<RollTrackChoice> out;
    TimelineView* view = timeline.data();
    if (!view)
        return out;
    // Follows the order in which the timeline displays its tracks; plain index order stands in
    // when that list is empty.
    QList<int> order = view->tree.displayOrder;
    if (order.isEmpty())
        for (int i = 0; i < view->trackCount(); ++i)
            order.append(i);
    for (int track : order) {
        if (!clipsAcceptedOn(*view, track))
            continue;
        // A track is offered when it has a pattern clip or an instrument. The clips are checked
        // first, which spares the instrument lookup for tracks that have one.
        const bool holds = std::any_of(view->clips.begin(), view->clips.end(),
                                       [track](const ClipData* c) { return isPattern(c) && c->trackIndex == track; });
        if (!holds && trackInstrument(*this, *view, track) <= 0)
            continue;
        const QString name = trackName(track);
        out.append({ track, name.isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : name, view->trackColour(track) });
    }
    return out;
}

QList<std::pair<int, QString>> MainWindow::noteTrackList() const
{
    QList<std::pair<int, QString>> out;
    for (const RollTrackChoice& t : rollTrackChoices())
        out.append({ t.index, t.name });
    return out;
}

// Describes every pattern clip on the clip's track as a region in song steps, for showing the
// pattern in its surroundings. The output arguments are written at the very end, so a false result
// leaves them untouched.
bool MainWindow::trackContextFor(const ClipData& clip, double& origin, double& end, QList<ClipTabSource>& regions,
                                 QColor& colour)
{
    TimelineView* view = timeline.data();
    if (!linearOrSimple(*this) || !view || !isPattern(&clip) || !view->clips.contains(const_cast<ClipData*>(&clip))
        || clip.trackIndex < 0)
        return false;
    QList<ClipTabSource> found;
    double last = 0.0;
    for (ClipData* c : view->clips) {
        if (!isPattern(c) || c->trackIndex != clip.trackIndex)
            continue;
        ClipTabSource r;
        r.start = songStepOf(*view, *c);
        r.end = r.start + std::max(c->patternSteps, 1);
        // The song step where step 0 of the pattern falls: a clip at step 32 that starts 4 steps
        // into its pattern gives 28.
        r.offset = r.start - std::max(c->patternOffsetSteps, 0.0);
        r.name = c->name.isEmpty() ? QStringLiteral("Clip") : c->name;
        r.current = c == &clip;
        r.linked = linkedTo(*view, clip, *c);
        r.clip = c;
        // Ghost notes are for clips that are neither the edited one nor linked to it.
        if (!r.current && !r.linked)
            r.ghosts = ghostNotes(*c, r.start);
        last = std::max(last, r.end);
        found.append(r);
    }
    const double o = songStepOf(*view, clip) - std::max(clip.patternOffsetSteps, 0.0);
    // Refused when a region ends past step 7680, or when the pattern's step 0 would fall before
    // the start of the song.
    if (last > 7680.0 || o < 0.0)
        return false;
    // The sort is stable, so clips with the same start stay in the timeline's order.
    std::stable_sort(found.begin(), found.end(), [](const ClipTabSource& a, const ClipTabSource& b) {
        return a.start < b.start;
    });
    origin = o;
    end = last;
    regions = found;
    colour = view->trackColour(clip.trackIndex);
    return true;
}

// Like trackContextFor, but limited to the clips joined with the edited one, which it first works
// out from the selection. The joined set is kept between calls, and resizeClipToFit reads it.
bool MainWindow::buildClipTabs(ClipData* clip, double& origin, double& end, QList<ClipTabSource>& tabs,
                               QColor& colour)
{
    TimelineView* view = timeline.data();
    if (!linearOrSimple(*this) || !view || !isPattern(clip) || !view->clips.contains(clip) || clip->trackIndex < 0)
        return false;
    bool selected = false;
    QSet<int> selectedOnTrack;
    for (ClipItem* item : view->clipItems())
        if (item->isSelected() && item->clip) {
            if (item->clip == clip)
                selected = true;
            if (isPattern(item->clip) && item->clip->trackIndex == clip->trackIndex)
                selectedOnTrack.insert(item->clip->id);
        }
    // If the clip is selected, the selected pattern clips on its track become the set. If not, the
    // old set survives as long as the same clip is still the anchor and belongs to it; switching
    // to another unselected clip starts afresh.
    if (selected)
        clipTabJoined = selectedOnTrack;
    else if (!(clipTabAnchorId == clip->id && clipTabJoined.contains(clip->id)))
        clipTabJoined.clear();
    clipTabAnchorId = clip->id;
    // The clip itself joins in every case, so the set is not empty after this. It is updated
    // before the range check below and so changes even when the call returns false.
    clipTabJoined.insert(clip->id);

    QList<ClipTabSource> out;
    double last = 0.0;
    for (ClipData* c : view->clips) {
        if (!isPattern(c) || c->trackIndex != clip->trackIndex || c->heldOut || !clipTabJoined.contains(c->id))
            continue;
        ClipTabSource t;
        t.start = songStepOf(*view, *c);
        t.end = t.start + std::max(c->patternSteps, 1);
        t.offset = t.start - std::max(c->patternOffsetSteps, 0.0);
        t.name = c->name.isEmpty() ? QStringLiteral("Clip") : c->name;
        t.current = c == clip;
        // The edited clip is marked current and not linked, whereas trackContextFor tests it for a
        // link as well.
        t.linked = !t.current && linkedTo(*view, *clip, *c);
        t.clip = c;
        if (!t.current && !t.linked)
            t.ghosts = ghostNotes(*c, t.start);
        last = std::max(last, t.end);
        out.append(t);
    }
    const double o = songStepOf(*view, *clip) - std::max(clip->patternOffsetSteps, 0.0);
    if (last > 7680.0 || o < 0.0)
        return false;
    std::stable_sort(out.begin(), out.end(), [](const ClipTabSource& a, const ClipTabSource& b) {
        return a.start < b.start;
    });
    // Written after the checks, so callers keep their former values on false.
    origin = o;
    end = last;
    tabs = out;
    colour = view->trackColour(clip->trackIndex);
    return true;
}

// Recording MIDI onto a track under the linear and simple workflows: the
// track and the pattern clip a take goes into, the clip growing bar by bar
// ahead of the playhead, "Make Clip", naming a clip after its track, the
// empty new clip that goes again, and a clip's length locked into its pattern.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mainwindow/transport/MidiTakeTimes.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QComboBox>
#include <QGraphicsScene>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

// Finds or makes the pattern clip a MIDI take records into and keeps that clip, its pattern
// library entry and the piano roll in step. promptForRecordTrack settles the track and then the
// clip at the playhead; during the take growRecordingClip lengthens the clip and passes the new
// length on through lockPatternLength before the sequencer snapshot is published. makeClipAt
// creates a clip by the same route as an undoable step. newRollClipId marks a fresh clip that
// dropUnusedNewClip removes if it is still empty, and choosing that clip for a take clears the
// mark.
bool isPatternClip(const ClipData* c) { return c && c->kind == QLatin1String("pattern"); }

// Step lanes alone do not make a clip used: with no notes or events, it counts as empty until at
// least one step is on.
bool isEmptyClip(const ClipData& c)
{
    if (!c.midiNotes.isEmpty() || !c.midiEvents.isEmpty())
        return false;
    for (const morvellan::PatternStepLane& lane : c.stepLanes)
        for (const morvellan::LaneStep& step : lane.steps)
            if (step.on)
                return false;
    return true;
}

// The bar position of t (bars from 0), floored after a nudge.
double barFloor(const TimelineView& view, double t)
{
    // Without the nudge, a time on bar 3 that computes as 2.9999999999 would floor to bar 2.
    return std::floor(view.barsAtSeconds(t) + 1e-9);
}

// Start of the bar holding t, never before zero. In 4/4 at 120 BPM a bar lasts 2 s, so 5.3 s gives
// bar 2 and returns 4.0 s.
double barStart(const TimelineView& view, double t)
{
    return std::max(0.0, view.secondsAtBars(barFloor(view, t)));
}

QString trackLabel(const MainWindow& w, int track)
{
    const QString name = w.trackName(track);
    return name.isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : name;
}

bool holdsNonPatternClip(const TimelineView& view, int track)
{
    for (const ClipData* c : view.clips)
        if (c && c->trackIndex == track && !isPatternClip(c))
            return true;
    return false;
}

} // namespace

// The track comes from the first source that yields one: the take's own setting, an armed track
// with a live instrument, the track of the clip in the piano roll, then a dialog. Returns null
// when the dialog is cancelled or no track can be added.
ClipData* MainWindow::promptForRecordTrack()
{
    TimelineView* view = timeline.data();
    if (!view)
        return nullptr;
    int track = midiTake.recordTrack;
    if (track < 0) {
        QList<int> armed(armedTracks.cbegin(), armedTracks.cend());
        // Sorted so that the lowest armed track with an instrument wins.
        std::sort(armed.begin(), armed.end());
        for (int t : std::as_const(armed))
            if (liveTrackInstrument(t) > 0) {
                track = t;
                break;
            }
    }
    ClipData* shown = pianoRollView ? pianoRollView->clip : nullptr;
    // The piano roll's clip is trusted only while the timeline still lists it; the pointer is
    // compared before it is read.
    if (shown && !view->clips.contains(shown))
        shown = nullptr;
    if (track < 0 && shown && patternclips::trackAcceptsClips(*this, shown->trackIndex))
        track = shown->trackIndex;
    if (track < 0) {
        QList<int> candidates;
        QStringList labels;
        const int count = std::max(view->trackCount(), 1);
        for (int t = 0; t < count; ++t) {
            if (!patternclips::trackAcceptsClips(*this, t))
                continue;
            const bool live = liveTrackInstrument(t) > 0;
            if (!live && holdsNonPatternClip(*view, t))
                continue; // an audio track without instrument
            candidates.append(t);
            labels.append(trackLabel(*this, t) + (live ? QString() : QStringLiteral("  (no instrument yet)")));
        }
        QStringList shownLabels = labels;
        // The choice is looked up by its text further down, so equal names must be told apart. Two
        // tracks called Keys in rows 0 and 3 become "Keys  (Track 1)" and "Keys  (Track 4)".
        // Counting runs on the untouched labels, so the first suffix does not hide the second
        // duplicate.
        for (int i = 0; i < labels.size(); ++i)
            if (labels.count(labels[i]) > 1)
                shownLabels[i] += QStringLiteral("  (Track %1)").arg(candidates[i] + 1);
        QStringList entries = shownLabels;
        entries.append(QStringLiteral("<New track>"));
        int preselected = -1;
        const QList<int> selected = selectedTrackIdsInOrder();
        if (!selected.isEmpty())
            preselected = int(candidates.indexOf(selected.first()));
        // Runs when nothing is selected or the selected track is not a candidate, and takes the
        // first one with a live instrument.
        for (int i = 0; preselected < 0 && i < candidates.size(); ++i)
            if (liveTrackInstrument(candidates[i]) > 0)
                preselected = i;
        // With no candidates at all, entry 0 is the new-track entry.
        if (preselected < 0)
            preselected = 0;

        uisheet::detail::InputSheet sheet(this, QStringLiteral("Record MIDI"), QStringLiteral("Record on which track?"),
                                          SheetIconKind::List);
        sheet.setObjectName(QStringLiteral("recordTrackSheet"));
        auto* combo = new QComboBox;
        combo->setObjectName(QStringLiteral("recordTrackChoice"));
        combo->setEditable(false);
        combo->addItems(entries);
        combo->setCurrentIndex(preselected);
        sheet.addEditor(combo);
        if (sheet.exec() != QDialog::Accepted)
            return nullptr;
        // The new-track entry is in entries but not in shownLabels, so choosing it gives -1 here.
        const qsizetype at = shownLabels.indexOf(combo->currentText());
        if (at < 0) {
            track = addWindowTrack(*this);
            if (track < 0)
                return nullptr;
        } else {
            track = candidates[at];
        }
        if (liveTrackInstrument(track) <= 0) {
            QPointer<MainWindow> self(this);
            // Queued so that the clip is found and returned first; the instrument chooser opens
            // from the event loop.
            QTimer::singleShot(0, this, [self, track] {
                if (self)
                    self->chooseTrackInstrument(track);
            });
        }
    }

    const double t = recordPlayheadSeconds();
    ClipData* under = nullptr;
    ClipData* empty = nullptr;
    // One scan finds both the clip under the playhead and an empty clip to reuse. The first match
    // holds unless the clip shown in the piano roll also qualifies, which then replaces it. A clip
    // from 4 to 8 s is under the playhead at 4 but not at 8.
    for (ClipData* c : std::as_const(view->clips)) {
        if (!isPatternClip(c) || c->trackIndex != track)
            continue;
        const double start = c->timelinePositionSeconds;
        if (start - 1e-6 <= t && t < start + c->clipLengthSeconds - 1e-6 && (!under || c == shown))
            under = c;
        if (isEmptyClip(*c) && (!empty || c == shown))
            empty = c;
    }
    ClipData* result = under ? under : empty;
    if (!result) {
        result = patternclips::addMidiPatternClip(*this, track, barStart(*view, t), false);
        if (result) {
            syncPatternInstruments();
            nameClipAfterTrack(result);
        }
        return result;
    }
    // An empty clip elsewhere on the track is moved to the playhead's bar instead of adding
    // another one.
    if (result == empty && result != under) {
        result->timelinePositionSeconds = barStart(*view, t);
        if (ClipItem* item = view->clipItemForId(result->id))
            item->syncGeometry();
        view->relayoutClips();
    }
    if (result->id == newRollClipId)
        newRollClipId = 0; // taken for the take: not dropped later
    return result;
}

// Keeps the recording clip reaching to the end of the bar after the playhead's. It lengthens the
// clip in whole bars and does not shorten it.
void MainWindow::growRecordingClip()
{
    TimelineView* view = timeline.data();
    if (!midiRecording || !miditake::songMode(*this) || !view)
        return;
    ClipData* clip = patternclips::activeClip(*this);
    if (!isPatternClip(clip) || !view->clips.contains(clip))
        return;
    ClipItem* item = view->clipItemForId(clip->id);
    if (!item)
        return;
    try {
        const double p = recordPlayheadSeconds();
        const double start = clip->timelinePositionSeconds;
        if (start > p + 1e-6)
            return;
        // With the playhead in bar 5, counted from 0, the clip has to reach the start of bar 7.
        const double end = view->secondsAtBars(barFloor(*view, p) + 2.0);
        if (start + clip->clipLengthSeconds >= end - 1e-6)
            return;
        // Sixteenth steps in one bar: 4/4 gives 16, while 3/4 and 6/8 both give 12.
        const int m = std::max(1, int(std::lround(double(songMetreNumerator) * 4.0 / std::max(1, songMetreDenominator) * 4.0)));
        const double offset = std::max(0.0, clip->patternOffsetSteps);
        const double sixteenths = (view->tempoMap().beatsAt(end) - view->tempoMap().beatsAt(start)) * 4.0;
        const int k = int(std::ceil(sixteenths + offset - 1e-6));
        // Rounds k up to a whole bar. With m = 16, k = 33 gives 48 - 0 = 48, and k = 32 gives 47 -
        // 15 = 32.
        const int steps = k + m - 1 - ((k + m - 1) % m);
        if (clip->patternSteps >= steps)
            return;
        clip->patternSteps = steps;
        clip->patternBeats = steps * 0.25;
        clip->patternLengthLocked = true;
        // The steps skipped by the pattern offset lie before the clip's start and add no length:
        // 48 steps with an offset of 4 last 44 sixteenths.
        clip->clipLengthSeconds = view->secondsForQuarterBeats(start, double(steps) - offset);
    } catch (...) {
        return; // a tempo or metre lookup that fails leaves the clip as it was
    }
    item->syncGeometry();
    view->relayoutClips();
    // The library entry gets the new length before the snapshot is published, so the two do not
    // disagree.
    syncPatternToLibrary(*clip);
    lockPatternLength(clip);
    publishSequencerSnapshot();
    if (pianoRollView && pianoRollView->clip == clip && pianoRollView->grid
        && pianoRollView->grid->lengthSteps() < clip->patternSteps)
        pianoRollView->grid->setLengthSteps(clip->patternSteps);
}

// Copies the clip's step count into its library entry and marks that length as locked and settled.
// An entry already locked at this length is left alone.
void MainWindow::lockPatternLength(const ClipData* clip)
{
    if (!clip || clip->patternId.isEmpty())
        return;
    const auto it = patterns.find(clip->patternId);
    if (it == patterns.end())
        return;
    morvellan::PatternLibraryEntry& entry = it->second;
    const int s = std::max(1, clip->patternSteps);
    if (s == entry.steps && entry.lengthLocked)
        return;
    // Scaled while entry.steps still holds the old count: 4 s over 16 steps becomes 6 s over 24.
    // Setting the steps first would make the ratio 1.
    entry.durationSeconds = entry.durationSeconds * s / std::max(1, entry.steps);
    entry.steps = s;
    entry.beats = s * 0.25;
    entry.lengthLocked = true;
    entry.lengthSettled = true;
}

ClipData* MainWindow::makeClipAt(int track, double seconds)
{
    TimelineView* view = timeline.data();
    if (!view || track < 0 || !patternclips::trackAcceptsClips(*this, track))
        return nullptr;
    ClipData* made = patternclips::addMidiPatternClip(*this, track, barStart(*view, seconds), false);
    if (!made)
        return nullptr;
    syncPatternInstruments();
    nameClipAfterTrack(made);
    if (undoStack) {
        // Built after the clip is named, so the command is given the clip under its final name.
        auto* add = new AddClipCommand(view, *made);
        add->setText(QStringLiteral("Make Clip"));
        undoStack->push(add);
    }
    return made;
}

// The name also goes to the pattern library, and the timeline item and piano roll are repainted to
// show it.
void MainWindow::nameClipAfterTrack(ClipData* clip)
{
    if (!clip || clip->trackIndex < 0)
        return;
    clip->name = trackLabel(*this, clip->trackIndex);
    syncPatternToLibrary(*clip);
    if (timeline)
        if (ClipItem* item = timeline->clipItemForId(clip->id))
            item->update();
    if (pianoRollView)
        pianoRollView->update();
}

void MainWindow::dropUnusedNewClip()
{
    // The mark is cleared at once, so a later call does nothing, whatever happens below.
    const int id = std::exchange(newRollClipId, 0);
    TimelineView* view = timeline.data();
    if (id == 0 || !view || !undoStack)
        return;
    ClipItem* item = view->clipItemForId(id);
    if (!item || !item->clip || !isEmptyClip(*item->clip))
        return;
    // The piano roll lets go of the clip before it is removed.
    if (pianoRollView && pianoRollView->clip == item->clip)
        pianoRollView->showPattern(nullptr);
    // An unchanged index means that nothing was pushed or undone since the clip was made, so a
    // single undo takes back just the clip.
    if (undoStack->index() == newRollClipUndoIndex && undoStack->canUndo()) {
        undoStack->undo();
        return;
    }
    // Edited since: deleted the way a user would, the rest of the selection kept.
    QGraphicsScene* scene = view->scene();
    // Guarded pointers, because an item may be destroyed during the deletion before its selection
    // is restored.
    QList<QPointer<ClipItem>> kept;
    if (scene)
        for (QGraphicsItem* selected : scene->selectedItems())
            if (auto* clipItem = dynamic_cast<ClipItem*>(selected); clipItem && clipItem != item)
                kept.append(clipItem);
    if (scene)
        scene->clearSelection();
    item->setSelected(true);
    view->deleteSelectedClips();
    for (const QPointer<ClipItem>& again : std::as_const(kept))
        if (again && again->scene())
            again->setSelected(true);
}

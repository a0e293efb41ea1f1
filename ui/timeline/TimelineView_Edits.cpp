// Edits of the timeline view that reach the undo stack: clip positions and
// mutes, group moves, comp ranges, markers, tempo changes and the song tempo,
// automation points; and the gesture commits of a clip item.
#include "ui/timeline/TimelineView.h"

#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineEditCommands.h"

#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {
// qFuzzyCompare() is relative and fails when one value is 0. Adding 1 moves the comparison away
// from zero, so 0 and 1e-13 count as equal.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }
}

// Writes the position straight to the clip and records no undo step, so that is left to the
// caller. Negative starts become 0, and with 3 tracks lane 7 becomes 2. An unknown id is ignored.
void TimelineView::setClipPosition(int id, double start, int lane)
{
    ClipItem* item = clipItemForId(id);
    if (!item || !item->clip)
        return;
    item->clip->timelinePositionSeconds = std::max(start, 0.0);
    item->clip->trackIndex = std::clamp(lane, 0, std::max(0, m_trackCount - 1));
    item->syncGeometry();
    relayoutClips();
    if (m_host)
        m_host->ensureTrackColorForClip(item->clip);
    viewport()->update();
}

void TimelineView::syncPatternClip(morvellan::ClipData* clip)
{
    if (clip && m_host)
        m_host->syncPatternToLibrary(clip);
}

// Returns whether the clip was found, not whether anything changed: a clip already in the wanted
// state gives true and adds no undo step.
bool TimelineView::setClipMuted(int id, bool muted)
{
    ClipItem* item = clipItemForId(id);
    if (!item || !item->clip)
        return false;
    morvellan::ClipData& clip = *item->clip;
    if (clip.isMuted == muted)
        return true;
    // Captured before either flag is touched, so undo also restores mutedUntilInstrument.
    const morvellan::ClipProps before = morvellan::ClipProps::capture(clip);
    clip.isMuted = muted;
    clip.mutedUntilInstrument = false;
    relayoutClips();
    item->update();
    // QUndoStack runs a command's redo() on push, so the command meets a clip that already holds
    // the new state.
    if (QUndoStack* stack = undoStack())
        stack->push(new ClipPropsCommand(this, id, before, morvellan::ClipProps::capture(clip),
                                         muted ? QStringLiteral("Mute Clip") : QStringLiteral("Unmute Clip")));
    return true;
}

// Turns a finished group drag into one undo step. groupMove holds the start and track each clip
// had before the drag, while the clips already carry the new ones. A group of one records nothing
// here, but the group state is cleared in every case.
void TimelineView::commitGroupMove()
{
    if (groupMove.size() > 1) {
        QUndoStack* stack = undoStack();
        bool moved = false;
        for (const GroupMoveEntry& e : std::as_const(groupMove))
            if (e.item && e.item->clip
                && (!fuzzyEqual(e.item->clip->timelinePositionSeconds, e.start) || e.item->clip->trackIndex != e.track))
                moved = true;
        // Opening the macro only after a real move avoids an empty undo step. Once one clip has
        // moved, each entry with a live clip gets a command, including those that stayed put.
        if (stack && moved) {
            stack->beginMacro(QStringLiteral("Move Clips"));
            for (const GroupMoveEntry& e : std::as_const(groupMove))
                if (e.item && e.item->clip)
                    stack->push(new MoveClipCommand(this, assignClipId(e.item->clip), e.start, e.track,
                                                    e.item->clip->timelinePositionSeconds, e.item->clip->trackIndex));
            stack->endMacro();
        }
        relayoutClips();
        if (m_host)
            m_host->refreshZoomLimits();
    }
    groupMove.clear();
    groupLeader = nullptr;
}

// Keeps a copy of the owner's segments for commitCompEdit() to compare with. An owner without
// segments yields an empty list. A second call before the commit replaces the copy.
void TimelineView::beginCompEdit(int ownerTrack)
{
    m_compEditRunning = true;
    m_compOwner = ownerTrack;
    m_compBefore = m_comp.value(ownerTrack);
}

// Compares m_comp with the copy from beginCompEdit(), so the gesture must have written its result
// there. The rebuild and the signal happen even when nothing changed; only the undo step depends
// on a difference.
void TimelineView::commitCompEdit()
{
    if (!m_compEditRunning)
        return;
    m_compEditRunning = false;
    // The edit state is reset before the signal goes out, so a nested commit finds nothing to do.
    const int owner = std::exchange(m_compOwner, -1);
    const CompSegments before = std::exchange(m_compBefore, {});
    const CompSegments after = owner >= 0 ? m_comp.value(owner) : CompSegments {};
    // Segments are compared in order. Takes must match exactly, and times within 1 ms, so a shift
    // of 0.0004 s adds no undo step.
    bool equal = before.size() == after.size();
    for (int i = 0; equal && i < before.size(); ++i)
        equal = before[i].take == after[i].take && std::abs(before[i].start - after[i].start) < 0.001
            && std::abs(before[i].end - after[i].end) < 0.001;
    rebuildCompClips(owner);
    emit takesChanged(owner);
    if (!equal)
        if (QUndoStack* stack = undoStack())
            stack->push(new CompEditCommand(this, owner, before, after));
}

// Replaces the owner's segments without an undo step. An empty list removes the entry altogether;
// otherwise a normalized copy is stored and the caller's list stays as it was.
void TimelineView::setCompRanges(int ownerTrack, const CompSegments& segments)
{
    if (ownerTrack < 0)
        return;
    if (segments.isEmpty()) {
        m_comp.remove(ownerTrack);
    } else {
        CompSegments tidy = segments;
        normalizeCompSegments(tidy);
        m_comp.insert(ownerTrack, tidy);
    }
    rebuildCompClips(ownerTrack);
    emit takesChanged(ownerTrack);
}

// Establishes what the other marker methods rely on: no negative beats, order by beat, and
// positive ids. It records no undo step; editMarkers() is the way in for that.
void TimelineView::setMarkers(const TimelineMarkers& markers)
{
    TimelineMarkers sorted = markers;
    for (TimelineMarker& m : sorted)
        m.beats = std::max(m.beats, 0.0);
    // The sort comes before the numbering, so new markers get ids in time order. Being stable, it
    // keeps the given order for markers with the same beat and id.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TimelineMarker& a, const TimelineMarker& b) {
        return a.beats < b.beats || (a.beats == b.beats && a.id < b.id);
    });
    int top = 0;
    for (const TimelineMarker& m : sorted)
        top = std::max(top, m.id);
    // Numbering continues above the highest id in use. Ids 5, 0, 0 become 5, 6, 7, and a list of
    // only zeros starts at 1. Positive ids are kept.
    int fresh = std::max(1, top + 1);
    for (TimelineMarker& m : sorted)
        if (m.id <= 0)
            m.id = fresh++;
    m_markers = sorted;
    // The maps are rebuilt before the signal, so its receivers already see the new tempo.
    rebuildTempoAndMetreMaps();
    emit markersChanged();
    viewport()->update();
}

// With an undo stack, the change is left to the command, which the stack runs on push. Without
// one, the markers are set directly.
void TimelineView::editMarkers(const TimelineMarkers& markers, const QString& text)
{
    if (QUndoStack* stack = undoStack())
        stack->push(new MarkersEditCommand(this, m_markers, markers, text));
    else
        setMarkers(markers);
}

// Removes the markers of group 1 and stops warped clips from following the song tempo, all as one
// undo step. Without such markers it leaves the clips alone too.
void TimelineView::removeSongTempo()
{
    TimelineMarkers reduced = m_markers;
    const qsizetype removed = reduced.removeIf([](const TimelineMarker& m) { return m.group == 1; });
    if (removed == 0)
        return;
    const QString text = QStringLiteral("Remove the Song Tempo");
    QUndoStack* stack = undoStack();
    if (stack)
        stack->beginMacro(text);
    bool any = false;
    for (ClipItem* item : std::as_const(m_items)) {
        morvellan::ClipData* c = item->clip;
        // Only clips that follow the tempo with warp on and at least two warp markers are changed;
        // others keep their flag.
        if (!c || !c->followsSongTempo || !c->warp.on || c->warp.markers.size() < 2)
            continue;
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*c);
        c->followsSongTempo = false;
        item->syncGeometry();
        item->update();
        any = true;
        if (stack)
            stack->push(new ClipPropsCommand(this, assignClipId(c), before, morvellan::ClipProps::capture(*c), text));
    }
    if (any)
        relayoutClips();
    // This push falls inside the macro opened above. Undo runs in reverse, so the markers come
    // back before the clips follow them again.
    editMarkers(reduced, text);
    if (stack)
        stack->endMacro();
}

// Returns the id of the marker that carries the change. Out-of-range input is corrected, not
// refused: a tempo of 5 becomes 20, 1500 becomes 999, and NaN or infinity becomes 120. Shape -2
// becomes 0 and 7 becomes 3.
int TimelineView::addTempoChange(double beats, double tempo, int shape)
{
    beats = std::max(beats, 0.0);
    shape = shape < 1 ? 0 : std::min(shape, 3);
    tempo = std::isfinite(tempo) ? std::clamp(tempo, 20.0, 999.0) : 120.0;
    // Works on a copy, so that editMarkers() can still record the untouched m_markers as the
    // earlier state.
    TimelineMarkers next = m_markers;
    TimelineMarker& m = markerAtBeat(next, beats, nextMarkerId());
    m.tempo = tempo;
    m.tempoShape = shape;
    const int id = m.id;
    editMarkers(next, QStringLiteral("Add Tempo Change"));
    return id;
}

// Finds the last marker at or before the beat that has a tempo, or null. With tempos at beats 0
// and 16 and a plain marker at 8, beat 10 gives the one at 0. The pointer refers into m_markers,
// so do not keep it across setMarkers().
const TimelineMarker* TimelineView::tempoMarkerAt(double beats) const
{
    const TimelineMarker* found = nullptr;
    for (const TimelineMarker& m : m_markers) {
        // Stopping early relies on the order from setMarkers(). The small tolerance lets a marker
        // on the same beat count despite rounding.
        if (m.beats > beats + 1e-9)
            break;
        if (m.tempo > 0.0)
            found = &m;
    }
    return found;
}

// Counts group 1, the same markers removeSongTempo() takes out, not every marker with a tempo.
int TimelineView::countTempoChanges() const
{
    return int(std::count_if(m_markers.begin(), m_markers.end(), [](const TimelineMarker& m) { return m.group == 1; }));
}

// Sends one signal for the three flags together, and none when they all stay the same.
void TimelineView::setSongTempoView(bool tabsHidden, bool locked, bool rowShown)
{
    if (tabsHidden == m_tabsHidden && locked == m_tempoLocked && rowShown == m_songTempoRow)
        return;
    m_tabsHidden = tabsHidden;
    m_tempoLocked = locked;
    m_songTempoRow = rowShown;
    emit songTempoViewChanged();
}

// Replaces the whole point list as given, with no sorting and no undo step here. An unknown lane
// or a clip index out of range is ignored.
void TimelineView::setAutomationPoints(int laneId, int clipIndex, const QList<Automation::Point>& points)
{
    Automation::Lane* lane = laneForId(laneId);
    if (!lane || clipIndex < 0 || clipIndex >= lane->clips.size())
        return;
    lane->clips[clipIndex].points = points;
    syncFromModel();
    updateAutomationRows();
    if (m_host)
        m_host->markChanged();
}

// Records a finished gesture on this clip and, where there is one, on its fade partner. The copies
// hold the state before the gesture, and the clips already hold the result.
void ClipItem::commitGestureEdit(const QString& text)
{
    // The copies and the partner id are taken out before any early return, so the next gesture
    // cannot pick up old ones.
    std::unique_ptr<morvellan::ClipData> before = std::move(fadeClipCopy);
    std::unique_ptr<morvellan::ClipData> partnerBefore = std::move(fadePartnerCopy);
    const int partnerId = std::exchange(fadePartnerId, 0);
    QUndoStack* stack = view ? view->undoStack() : nullptr;
    if (!before || !clip || !stack)
        return;
    const morvellan::ClipProps was = morvellan::ClipProps::capture(*before);
    const morvellan::ClipProps now = morvellan::ClipProps::capture(*clip);
    const bool changed = !(was == now);
    // Looked up by id, so a partner that no longer exists gives null and only this clip is
    // recorded.
    ClipItem* partner = partnerBefore && partnerId ? view->clipItemForId(partnerId) : nullptr;
    morvellan::ClipProps partnerWas, partnerNow;
    bool partnerChanged = false;
    if (partner && partner->clip) {
        partnerWas = morvellan::ClipProps::capture(*partnerBefore);
        partnerNow = morvellan::ClipProps::capture(*partner->clip);
        partnerChanged = !(partnerWas == partnerNow);
    }
    const int id = view->assignClipId(clip);
    if (changed) {
        // The macro is needed only when both clips changed, so that a single undo reverts the
        // pair. One changed clip gets a plain command.
        if (partnerChanged)
            stack->beginMacro(text);
        stack->push(new ClipPropsCommand(view, id, was, now, text));
        if (partnerChanged) {
            stack->push(new ClipPropsCommand(view, partnerId, partnerWas, partnerNow, text));
            stack->endMacro();
        }
    } else if (partnerChanged) {
        stack->push(new ClipPropsCommand(view, partnerId, partnerWas, partnerNow, text));
    }
}

// Records a finished resize once: the pending flag is cleared on entry, so a second call does
// nothing.
void ClipItem::commitResize(bool stretched)
{
    if (!std::exchange(resizePending, false) || !clip || !view)
        return;
    QUndoStack* stack = view->undoStack();
    if (!stack)
        return;
    const morvellan::ClipProps was = morvellan::ClipProps::capture(edgeCopy);
    const morvellan::ClipProps now = morvellan::ClipProps::capture(*clip);
    const bool propsDiffer = !(was == now);
    // The start is compared separately from the properties. Dragging the left edge from 4.0 to 3.5
    // s sets this, while a right-edge drag leaves the start at 4.0 and needs no move command.
    const bool moved = !fuzzyEqual(clip->timelinePositionSeconds, edgeStartThen);
    if (!propsDiffer && !moved)
        return;
    const QString text = stretched ? QStringLiteral("Stretch Clip") : QStringLiteral("Resize Clip");
    const int id = view->assignClipId(clip);
    if (moved)
        stack->beginMacro(text);
    if (propsDiffer)
        stack->push(new ClipPropsCommand(view, id, was, now, text));
    if (moved) {
        stack->push(new MoveClipCommand(view, id, edgeStartThen, edgeLaneThen, clip->timelinePositionSeconds,
                                        clip->trackIndex));
        stack->endMacro();
    }
    edgeCopy = morvellan::ClipData();
    edgeCopyValid = false;
}

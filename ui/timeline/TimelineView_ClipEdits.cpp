// Clip edits of the timeline view that act on several clips or on the view's
// own state: group moves and edge drags, the erase stroke, the comp swipe,
// the private clipboard with paste and delete, the keys, automatic crossfades
// and moving one clip.
#include "ui/timeline/TimelineView.h"

#include "model/ClipProps.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QKeySequence>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// qFuzzyCompare is relative, so near zero it would call 0 and 1e-13 different. Adding one to both
// sides turns it into an absolute tolerance around zero.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }
bool isAudio(const morvellan::ClipData* clip) { return clip && clip->kind == QLatin1String("audio"); }
double endOf(const morvellan::ClipData* c) { return c->timelinePositionSeconds + c->clipLengthSeconds; }
// Positive is the shared time, zero means the clips just touch, negative is the gap between them.
// Spans 0 to 4 and 3 to 6 give 4 - 3 = 1; spans 0 to 2 and 5 to 6 give 2 - 5 = -3.
double overlapOf(const morvellan::ClipData* a, const morvellan::ClipData* b)
{
    return std::min(endOf(a), endOf(b)) - std::max(a->timelinePositionSeconds, b->timelinePositionSeconds);
}

} // namespace

// ---- Gestures across a selection.

void TimelineView::beginGroupMove(ClipItem* item)
{
    // The old group goes first, so a press that forms no new group leaves an empty list, on which
    // moveGroup returns at once.
    groupMove.clear();
    groupLeader = nullptr;
    QList<ClipItem*> selected;
    for (QGraphicsItem* g : scene()->selectedItems())
        if (auto* c = dynamic_cast<ClipItem*>(g); c && c->clip)
            selected.append(c);
    // A group needs at least two selected clips, and the grabbed one must be among them; otherwise
    // the press concerns a single clip.
    if (selected.size() < 2 || !selected.contains(item))
        return;
    groupLeader = item;
    // The comma expression gives the clip its id on the way to recording its start. Start and
    // track are kept as they stood at the press, because moveGroup works from these values.
    for (ClipItem* c : std::as_const(selected))
        groupMove.append({ c, (assignClipId(c->clip), c->clip->timelinePositionSeconds), c->clip->trackIndex });
}

// The delta is the whole travel since the press, not a step since the last call: each call places
// the clips anew from the recorded starts and tracks, so rounding and snapping don't pile up.
void TimelineView::moveGroup(QPointF delta, bool verticalOnly)
{
    if (groupMove.size() < 2 || !groupLeader)
        return;
    double L = 0.0;
    int T = 0;
    int lowest = INT_MAX, highest = INT_MIN;
    double earliest = 1e300;
    // One pass finds the leader's origin and the outer bounds of the group, which limit how far
    // the group may travel as a block.
    for (const GroupMoveEntry& e : std::as_const(groupMove)) {
        if (e.item == groupLeader) {
            L = e.start;
            T = e.track;
        }
        lowest = std::min(lowest, e.track);
        highest = std::max(highest, e.track);
        earliest = std::min(earliest, e.start);
    }
    double dt = 0.0;
    if (!verticalOnly) {
        // Only the leader is snapped, and the others take over its travel, so their spacing
        // survives. With the leader at 1.3 and a travel of 0.5, a snap from 1.8 to 2.0 makes dt
        // 0.7 for the whole group.
        dt = m_secondsPerPixel * delta.x();
        if (gridStepSeconds() > 0.0)
            dt = snapSeconds(L + dt) - L;
    }
    // The travel is cut so that the earliest clip stops at zero. With it at 1.0 and dt at -3.0, dt
    // becomes -3.0 + 2.0 = -1.0. Clamping each clip alone would squash the group against the
    // start.
    if (earliest + dt < 0.0)
        dt -= earliest + dt;
    // The same margin as in laneTopForTrack, so the vertical travel is added to the top edge of
    // the leader's clip, not of its row.
    const double margin = m_solidClips ? 1.0 : 8.0;
    const TimelineRows::Row* row = trackRows.trackRow(T);
    const int target = trackRows.trackAtY((row ? row->top : 0) + margin + delta.y());
    // The track shift is limited by the outermost tracks, which keeps the clips' vertical
    // arrangement. With clips on tracks 1 and 3 of five, k stays between -1 and 1.
    const int k = std::clamp(target - T, -lowest, m_trackCount - 1 - highest);
    for (const GroupMoveEntry& e : std::as_const(groupMove)) {
        if (!e.item || !e.item->clip)
            continue;
        e.item->clip->timelinePositionSeconds = std::max(0.0, e.start + dt);
        e.item->clip->trackIndex = std::clamp(e.track + k, 0, m_trackCount - 1);
        e.item->syncGeometry();
    }
    // Nothing is restaged for the engine here; relayoutClips does that, and it also holds back its
    // re-rendering of warped clips while groupMove has two entries or more.
    m_layoutDirty = true;
}

void TimelineView::beginGroupEdgeDrag(ClipItem* item, const QString& edge, bool stretch, double pressSceneX)
{
    // Partners of an earlier drag are dropped before the early return, so dragging an unselected
    // clip moves no others along.
    edgePartners.clear();
    if (!item || !item->isSelected())
        return;
    for (QGraphicsItem* g : scene()->selectedItems()) {
        auto* c = dynamic_cast<ClipItem*>(g);
        // The grabbed clip is left out because only the others are partners. Clips with a
        // freezeOfTrack of zero or more and detached clips keep their edges.
        if (!c || c == item || !c->clip || c->clip->freezeOfTrack >= 0 || c->clip->detached)
            continue;
        // Each partner starts with the same edge, mode and press position as the grabbed clip, so
        // all measure the pointer's travel from one point.
        c->beginEdgeDrag(edge, stretch, pressSceneX);
        edgePartners.append(c);
    }
}

void TimelineView::eraseUnderPointer(QPointF scenePos)
{
    m_eraseRunning = true;
    // The view's items() takes viewport coordinates, hence the way back from the scene. It lists
    // the topmost item first, so the clip that is seen on top is the one erased.
    const QPoint at = mapFromScene(scenePos);
    for (QGraphicsItem* g : items(at)) {
        auto* c = dynamic_cast<ClipItem*>(g);
        if (!c || !c->clip || c->clip->freezeOfTrack >= 0 || m_erased.contains(c))
            continue;
        // Noted before the deletion, so a clip is tried at most once in a stroke even if its item
        // is still found under the pointer. The return then limits each call to one clip, and
        // clips stacked below wait for the next call.
        m_erased.insert(c);
        deleteClip(c);
        return;
    }
}

void TimelineView::endEraseStroke()
{
    m_eraseRunning = false;
    // The set lasts for one stroke only. A clip that undo brings back can then be erased by the
    // next one.
    m_erased.clear();
}

void TimelineView::assignCompRange(int ownerTrack, double a, double b, int takeLane)
{
    if (ownerTrack < 0)
        return;
    // The swipe may run in either direction, so the ends are put in order, and time before zero is
    // cut off. Ranges of a millisecond or less change nothing.
    double lo = std::max(0.0, std::min(a, b));
    const double hi = std::max(a, b);
    if (hi - lo <= 0.001)
        return;
    CompSegments out;
    // Existing segments give way to the new range: those outside it stay whole, those crossing it
    // keep only what sticks out. Take 1 on 0 to 10 with take 2 swiped over 3 to 5 becomes take 1
    // on 0 to 3, take 2 on 3 to 5 and take 1 on 5 to 10.
    for (const CompSegment& s : m_comp.value(ownerTrack)) {
        if (s.end <= lo + 0.001 || s.start >= hi - 0.001) {
            out.append(s);
            continue;
        }
        // Both tests can hold for one segment, which then leaves a piece on either side.
        // Remainders of a millisecond or less are dropped.
        if (s.start < lo - 0.001)
            out.append({ s.start, lo, s.take });
        if (s.end > hi + 0.001)
            out.append({ hi, s.end, s.take });
    }
    out.append({ lo, hi, takeLane });
    // The new range was appended last, so the list is put back in time order. Neighbours with the
    // same take are not joined here; normalizeCompSegments does that.
    std::sort(out.begin(), out.end(), [](const CompSegment& x, const CompSegment& y) { return x.start < y.start; });
    m_comp.insert(ownerTrack, out);
}

// ---- The clipboard.

void TimelineView::copySelection()
{
    // Copies by value, so a clip can be edited or deleted afterwards without the clipboard holding
    // a dangling pointer.
    QList<morvellan::ClipData> copies;
    for (QGraphicsItem* g : scene()->selectedItems())
        if (auto* c = dynamic_cast<ClipItem*>(g); c && c->clip)
            copies.append(*c->clip);
    // An empty selection leaves the earlier clipboard as it was.
    if (copies.isEmpty())
        return;
    // selectedItems() comes in no particular order, while pasteClipsAt takes the first entry as
    // its time anchor, so the earliest clip must lead.
    std::stable_sort(copies.begin(), copies.end(), [](const morvellan::ClipData& a, const morvellan::ClipData& b) {
        return a.timelinePositionSeconds < b.timelinePositionSeconds;
    });
    m_clipboard = copies;
    if (m_host)
        m_host->flashStatus(QStringLiteral("Copied %1 clip(s)").arg(m_clipboard.size()));
}

void TimelineView::cutSelection()
{
    copySelection();
    // With nothing selected the clipboard may still hold older copies; deleteSelectedClips then
    // finds no selection either and returns.
    if (!m_clipboard.isEmpty())
        deleteSelectedClips();
}

void TimelineView::copyClipToClipboard(const morvellan::ClipData* clip)
{
    if (!clip)
        return;
    m_clipboard.clear();
    m_clipboard.append(*clip);
    if (m_host)
        m_host->flashStatus(QStringLiteral("Copied 1 clip"));
}

int TimelineView::clipLaneNear(int lane) const
{
    // A negative kind passes as well, so a track for which the tree gives no kind of its own still
    // takes clips.
    auto takesClips = [this](int t) {
        const int k = tree.kind(t);
        return k < 0 || k == TrackTree::Ordinary || k == TrackTree::TakeLane;
    };
    if (takesClips(lane))
        return lane;
    // The search follows the order on screen, not the track numbers, and tries everything below
    // before anything above. With the order 0, 3, 1 and track 3 refusing clips, track 1 is chosen
    // before track 0.
    const QList<int>& order = tree.displayOrder;
    const int at = order.indexOf(lane);
    if (at < 0)
        return lane;
    for (int i = at + 1; i < order.size(); ++i)
        if (takesClips(order[i]))
            return order[i];
    for (int i = at - 1; i >= 0; --i)
        if (takesClips(order[i]))
            return order[i];
    // No track takes clips, so the caller gets its own lane back and must not read the result as
    // proof that the lane fits.
    return lane;
}

void TimelineView::pasteClipsAt(double time, int lane)
{
    if (m_clipboard.isEmpty())
        return;
    // The earliest copied clip lands on the given time and the rest keep their distance to it. A
    // negative lane means that the clips return to their own tracks.
    const double anchor = m_clipboard.first().timelinePositionSeconds;
    int offset = 0;
    if (lane >= 0) {
        int smallest = INT_MAX;
        for (const morvellan::ClipData& c : std::as_const(m_clipboard))
            smallest = std::min(smallest, int(c.trackIndex));
        // The lowest copied track number lands on the given lane. Clips from tracks 2 and 4 pasted
        // at lane 5 get the offset 3 and go to 5 and 7.
        offset = lane - smallest;
    }
    QUndoStack* stack = undoStack();
    bool shared = false;
    for (const morvellan::ClipData& c : std::as_const(m_clipboard))
        shared = shared || (m_host && m_host->countsAsSharedPattern(&c));
    // A single clip needs a macro too when it shares its pattern: anything that forking pushes on
    // the stack then undoes together with the paste.
    const bool macro = stack && (m_clipboard.size() > 1 || shared);
    if (macro)
        stack->beginMacro(m_clipboard.size() > 1 ? QStringLiteral("Paste Clips") : QStringLiteral("Paste Clip"));
    scene()->clearSelection();
    // The loop runs over its own copy, since the calls in it reach into the host and the view and
    // could replace the clipboard meanwhile.
    const QList<morvellan::ClipData> board = m_clipboard;
    for (const morvellan::ClipData& source : board) {
        morvellan::ClipData copy = source;
        // Zero is the unassigned id, for which assignClipId hands out a new one. With the source's
        // id kept, clipItemForId would find only the first of the two clips.
        copy.id = 0;
        // Clips copied from 4 and 6 and pasted at 10 land on 10 and 12.
        copy.timelinePositionSeconds = std::max(0.0, source.timelinePositionSeconds - anchor + std::max(time, 0.0));
        // Clamped to the existing tracks first, then moved to a nearby track that takes clips.
        copy.trackIndex = clipLaneNear(std::clamp(int(source.trackIndex) + offset, 0, std::max(0, m_trackCount - 1)));
        ClipItem* item = commandclips::recreate(this, copy);
        if (!item || !item->clip)
            continue;
        // The fork comes before the command is built, because the command is made from the clip as
        // it stands and must carry the forked pattern.
        if (m_host)
            m_host->forkPatternForCopy(item->clip);
        item->setSelected(true);
        // push() runs the command's redo() at once, while the clip from recreate already exists;
        // the command has to allow for that.
        if (stack)
            stack->push(new AddClipCommand(this, *item->clip));
    }
    if (macro)
        stack->endMacro();
    relayoutClips();
    if (m_host) {
        m_host->refreshZoomLimits();
        m_host->flashStatus(QStringLiteral("Pasted %1 clip(s)").arg(m_clipboard.size()));
    }
}

double TimelineView::playheadLineSeconds() const
{
    if (!m_playhead)
        return 0.0;
    // The playhead line is placed in pixels: at x 200 with 0.01 seconds per pixel it stands at 2
    // seconds. Without a playhead, pasting goes to the start.
    return std::max(0.0, std::max(0.0, m_playhead->line().x1()) * m_secondsPerPixel);
}

void TimelineView::pasteAtPlayhead() { pasteClipsAt(playheadLineSeconds(), -1); }

void TimelineView::deleteSelectedClips()
{
    // Guarded pointers, because deleting one clip runs hooks and host code that may take another
    // item with it. Items not in m_items, such as asset items, are passed over.
    QList<QPointer<ClipItem>> selected;
    for (QGraphicsItem* g : scene()->selectedItems())
        if (auto* c = dynamic_cast<ClipItem*>(g); c && m_items.contains(c))
            selected.append(c);
    if (selected.isEmpty())
        return;
    QUndoStack* stack = undoStack();
    const bool macro = stack && selected.size() > 1;
    // deleteClip opens a macro of its own for each clip; nested in this one, they undo as a single
    // step.
    if (macro)
        stack->beginMacro(QStringLiteral("Delete Clips"));
    for (const QPointer<ClipItem>& c : std::as_const(selected))
        if (c)
            deleteClip(c);
    if (macro)
        stack->endMacro();
}

void TimelineView::deleteClip(ClipItem* item)
{
    if (!item || !m_items.contains(item) || !item->clip)
        return;
    morvellan::ClipData* clip = item->clip;
    // The id must be set before the copy is taken, so that the command can find this clip again by
    // its id.
    assignClipId(clip);
    QUndoStack* stack = undoStack();
    if (!stack) {
        // Without an undo stack the clip just leaves; the neighbours' automatic fades are not
        // refreshed on this path.
        removeClipItem(item);
        return;
    }
    ClipPropsSnapshot snapshot(this);
    const int lane = clip->trackIndex;
    // The lane is recorded before anything changes, so that pushChanges has the neighbours' old
    // fades to compare with.
    snapshot.captureLane(lane);
    const morvellan::ClipData copy = *clip;
    stack->beginMacro(QStringLiteral("Delete Clip"));
    // The command removes the clip, so from here on only the copy and the saved lane are used. It
    // must run before refreshCrossfades, which would otherwise still find the clip as a partner.
    stack->push(new DeleteClipCommand(this, copy));
    if (refreshCrossfades(lane)) {
        // Inside the macro, so one undo brings back the clip and its neighbours' fades. The
        // relayout then sends the shortened fades to the engine.
        snapshot.pushChanges(stack, QStringLiteral("Crossfade"));
        relayoutClips();
    }
    stack->endMacro();
}

void TimelineView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelectedClips();
    } else if (event->matches(QKeySequence::Copy)) {
        copySelection();
    } else if (event->matches(QKeySequence::Cut)) {
        cutSelection();
    } else if (event->matches(QKeySequence::Paste)) {
        pasteAtPlayhead();
    } else {
        // Other keys go to the base class, which decides itself whether the event is accepted;
        // hence the return before accept().
        QGraphicsView::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- Crossfades.

double TimelineView::makeCrossfade(morvellan::ClipData* left, morvellan::ClipData* right, double overlap)
{
    if (!left || !right || overlap <= 0.0001)
        return 0.0;
    // A fade takes at most half of the shorter clip, which leaves room for one at its other end.
    // An overlap of 0.8 between clips of 4 and 1 seconds gives fades of 0.5.
    overlap = std::min(overlap, 0.5 * std::min(left->clipLengthSeconds, right->clipLengthSeconds));
    if (overlap <= 0.0001)
        return 0.0;
    // Marked automatic only when the overlap lengthens the fade. A longer fade set by hand keeps
    // its flag, so refreshCrossfades won't clear it later. The test has to come before the max
    // below, after which it could not hold.
    if (overlap > left->fadeOutSeconds)
        left->fadeOutAuto = true;
    if (overlap > right->fadeInSeconds)
        right->fadeInAuto = true;
    left->fadeOutSeconds = std::max(left->fadeOutSeconds, overlap);
    right->fadeInSeconds = std::max(right->fadeInSeconds, overlap);
    left->fadeOutCurve = 1;
    right->fadeInCurve = 1;
    left->fadeOutBend = 0.0;
    right->fadeInBend = 0.0;
    return overlap;
}

void TimelineView::autoCrossfade(morvellan::ClipData* clip)
{
    if (!isAudio(clip) || isCompClip(clip))
        return;
    // Every overlapping audio clip on the lane gets its own crossfade with this one, not just the
    // one with the largest overlap.
    bool any = false;
    for (morvellan::ClipData* other : std::as_const(clips)) {
        if (other == clip || !isAudio(other) || isCompClip(other) || other->trackIndex != clip->trackIndex)
            continue;
        const double o = overlapOf(clip, other);
        if (o <= 0.0001)
            continue;
        // With equal starts this is false, so the other clip counts as the left one and fades out.
        const bool clipFirst = clip->timelinePositionSeconds < other->timelinePositionSeconds;
        // Both clips are captured before the change, so only items whose properties really differ
        // are repainted.
        const morvellan::ClipProps a = morvellan::ClipProps::capture(*clip), b = morvellan::ClipProps::capture(*other);
        if (clipFirst)
            makeCrossfade(clip, other, o);
        else
            makeCrossfade(other, clip, o);
        if (!(morvellan::ClipProps::capture(*other) == b))
            if (ClipItem* item = clipItemForId(other->id))
                item->update();
        any = any || !(morvellan::ClipProps::capture(*clip) == a);
    }
    if (any)
        if (ClipItem* item = clipItemForId(clip->id))
            item->update();
    // Runs even when no fade changed; it is the step that restages the clips and so carries new
    // fades to the engine.
    relayoutClips();
    viewport()->update();
}

morvellan::ClipData* TimelineView::crossfadePartner(const morvellan::ClipData* clip, int side, double* overlap) const
{
    // The result is zeroed first, so callers read a defined overlap on the early return as well.
    if (overlap)
        *overlap = 0.0;
    if (!isAudio(clip))
        return nullptr;
    morvellan::ClipData* best = nullptr;
    double bestOverlap = 0.0;
    for (morvellan::ClipData* other : clips) {
        if (other == clip || !isAudio(other) || other->trackIndex != clip->trackIndex)
            continue;
        const double o = overlapOf(clip, other);
        if (o <= 0.0001)
            continue;
        // Side 0 looks for a partner at the clip's start, any other side for one at its end. Clips
        // with equal starts see each other on side 0 only.
        const bool earlier = other->timelinePositionSeconds <= clip->timelinePositionSeconds;
        if ((side == 0) != earlier)
            continue;
        // The longest overlap wins, and on a tie the clip that comes first in the list.
        if (o > bestOverlap) {
            best = other;
            bestOverlap = o;
        }
    }
    if (overlap)
        *overlap = bestOverlap;
    return best;
}

bool TimelineView::refreshCrossfades(int lane)
{
    bool changed = false;
    // Clears automatic fades whose partner has gone; fades set by hand stay. An automatic fade
    // that still has a partner keeps its length even if the overlap has changed. Undo and
    // restaging are left to the caller, which learns from the result whether anything changed.
    for (morvellan::ClipData* clip : std::as_const(clips)) {
        if (!isAudio(clip) || clip->trackIndex != lane || isCompClip(clip))
            continue;
        bool touched = false;
        if (clip->fadeInAuto && !crossfadePartner(clip, 0)) {
            clip->fadeInSeconds = 0.0;
            clip->fadeInCurve = 0;
            clip->fadeInBend = 0.0;
            clip->fadeInAuto = false;
            touched = true;
        }
        if (clip->fadeOutAuto && !crossfadePartner(clip, 1)) {
            clip->fadeOutSeconds = 0.0;
            clip->fadeOutCurve = 0;
            clip->fadeOutBend = 0.0;
            clip->fadeOutAuto = false;
            touched = true;
        }
        if (touched) {
            assignClipId(clip);
            if (ClipItem* item = clipItemForId(clip->id))
                item->update();
            changed = true;
        }
    }
    return changed;
}

void TimelineView::matchCrossfade(morvellan::ClipData* clip, int side)
{
    morvellan::ClipData* partner = crossfadePartner(clip, side);
    if (!partner)
        return;
    // The copied fade may not be longer than either clip: a fade-out of 3 seconds against a
    // partner of 2 seconds gives a fade-in of 2.
    const double limit = std::min(clip->clipLengthSeconds, partner->clipLengthSeconds);
    if (side == 1) {
        partner->fadeInSeconds = std::clamp(clip->fadeOutSeconds, 0.0, std::max(0.0, limit));
        partner->fadeInCurve = clip->fadeOutCurve;
        partner->fadeInBend = clip->fadeOutBend;
        // The partner now mirrors a chosen fade, so it no longer counts as automatic and
        // refreshCrossfades leaves it alone.
        partner->fadeInAuto = false;
    } else {
        partner->fadeOutSeconds = std::clamp(clip->fadeInSeconds, 0.0, std::max(0.0, limit));
        partner->fadeOutCurve = clip->fadeInCurve;
        partner->fadeOutBend = clip->fadeInBend;
        partner->fadeOutAuto = false;
    }
    assignClipId(partner);
    if (ClipItem* item = clipItemForId(partner->id))
        item->update();
}

morvellan::ClipData* TimelineView::autoCrossfadeNewClip(int lane, const std::function<morvellan::ClipData*()>& place)
{
    ClipPropsSnapshot snapshot(this);
    // Captured before the callback runs, so the snapshot holds the neighbours' fades from before
    // the new clip overlaps them.
    snapshot.captureLane(lane);
    morvellan::ClipData* placed = place ? place() : nullptr;
    // Fades are made only for a clip that really entered the registry. The placed pointer is
    // returned either way, null included.
    if (placed && clips.contains(placed)) {
        autoCrossfade(placed);
        if (QUndoStack* stack = undoStack())
            snapshot.pushChanges(stack, QStringLiteral("Crossfade"));
    }
    return placed;
}

bool TimelineView::moveClip(int id, double start, int lane)
{
    ClipItem* item = clipItemForId(id);
    if (!item || !item->clip)
        return false;
    morvellan::ClipData* clip = item->clip;
    lane = std::clamp(lane, 0, std::max(0, m_trackCount - 1));
    start = std::max(0.0, start);
    // Already in place counts as success and leaves no empty step on the undo stack; false means
    // only that the id has no clip.
    if (fuzzyEqual(start, clip->timelinePositionSeconds) && lane == clip->trackIndex)
        return true;
    const double oldStart = clip->timelinePositionSeconds;
    const int oldLane = clip->trackIndex;
    ClipPropsSnapshot snapshot(this);
    // Both lanes are captured before the move: the old one may lose a crossfade and the new one
    // may gain one.
    snapshot.captureLane(oldLane);
    snapshot.captureLane(lane);
    QUndoStack* stack = undoStack();
    if (stack) {
        stack->beginMacro(QStringLiteral("Move Clip"));
        stack->push(new MoveClipCommand(this, id, oldStart, oldLane, start, lane));
    } else {
        setClipPosition(id, start, lane);
    }
    if (!item->isPattern) {
        // Stale fades are cleared before new ones are made. The other way round, a fade left from
        // the old partner would still be longer than the new overlap and hold its length.
        refreshCrossfades(oldLane);
        if (lane != oldLane)
            refreshCrossfades(lane);
        autoCrossfade(clip);
    }
    relayoutClips();
    if (stack) {
        // After the fades have settled and before the macro closes, so a single undo restores
        // position and fades together.
        snapshot.pushChanges(stack, QStringLiteral("Crossfade"));
        stack->endMacro();
    }
    viewport()->update();
    return true;
}

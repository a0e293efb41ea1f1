// Edits that cut clips: the cut tool, audio and pattern splits, carving a
// range out of a lane; the pencil's stamp and the grid floor it uses; and the
// comp clips built from the take lanes' segments.
#include "ui/timeline/TimelineView.h"

#include "model/ClipProps.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"

#include <QGraphicsScene>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// qFuzzyCompare scales its tolerance by the smaller value, so nothing but 0 itself would match 0.
// Adding 1 to both sides lets 0 and 1e-13 count as equal, which matters for stamps at the very
// start.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }

/** The source time t seconds after a clip's start, read forwards. */
double sourceAt(const morvellan::ClipData& clip, double t)
{
    // A warped clip maps time itself. Otherwise the stretch is divided out: at a factor of 2 with
    // the window starting at 3, 4 seconds into the clip is 4 / 2 + 3 = 5 in the source.
    if (clip.warp.isActive())
        return clip.sourceSecondsAt(t);
    return t / clip.stretchFactor() + clip.sourceWindowStartSeconds;
}

/** Where in the source a piece [from, to] of a clip begins: a reversed clip
    plays its source backwards, so its later pieces start earlier in the source. */
double pieceSourceOffset(const morvellan::ClipData& clip, double from, double to)
{
    const double start = clip.timelinePositionSeconds;
    // Take a clip at 10, 8 seconds long, unstretched and with its window at 0, cut at 13. Forwards
    // the pieces begin at 0 and 3 in the source; reversed they begin at 5 and 0. The clip's
    // current start, length and window are read here, so callers must ask before they change them.
    if (clip.reversed)
        return sourceAt(clip, start + clip.clipLengthSeconds - to);
    return sourceAt(clip, from - start);
}

constexpr const char* kSnappedToEdge = "Cut snapped to the clip's edge - switch the magnet off to cut here";

} // namespace

// ---- Splits.

void TimelineView::cutClipAt(ClipItem* item, double x)
{
    if (!item || !m_items.contains(item) || !item->clip)
        return;
    // The pattern split does its own snapping, so it gets the raw pixel position.
    if (item->isPattern) {
        patternSplitAt(item, x);
        return;
    }
    const double start = item->clip->timelinePositionSeconds;
    // Snapping is done on the timeline, not within the clip, so the start is added first and taken
    // off again for the split.
    const double cut = snapSeconds(start + x * m_secondsPerPixel);
    if (!audioSplitAt(item, cut - start) && m_host && gridStepSeconds() > 0.0)
        m_host->flashStatus(QString::fromLatin1(kSnappedToEdge));
}

// Cuts at an offset in seconds from the clip's start, snapped beforehand by the caller. The
// existing clip becomes the left piece and keeps its id; the right piece is a new clip.
bool TimelineView::audioSplitAt(ClipItem* item, double offset)
{
    if (!item || !m_items.contains(item) || item->isPattern || !item->clip)
        return false;
    morvellan::ClipData* clip = item->clip;
    // Each piece must be at least 6 pixels wide and 0.04 seconds long. At 0.01 seconds per pixel
    // the limit is 0.06; at 0.001 it is 0.04.
    const double shortest = std::max(6.0 * m_secondsPerPixel, 0.04);
    const double length = clip->clipLengthSeconds;
    if (offset < shortest || length - offset < shortest)
        return false;
    const double oldStart = clip->timelinePositionSeconds;
    const double oldOffset = clip->sourceWindowStartSeconds;
    // Both source offsets are worked out while the clip still has its full length, since for a
    // reversed clip they are counted from its end.
    const double cutAt = pieceSourceOffset(*clip, oldStart, oldStart + offset) ;
    const double rightOffset = pieceSourceOffset(*clip, oldStart + offset, oldStart + length);
    assignClipId(clip);
    // Copied after the id is assigned and before any change, so the undo command holds the uncut
    // clip under the id it keeps.
    const morvellan::ClipData whole = *clip;

    clip->clipLengthSeconds = offset;
    // Forwards, the left piece starts where the clip did. Reversed, it plays the later part of the
    // source, so its window has to move.
    clip->sourceWindowStartSeconds = clip->reversed ? cutAt : oldOffset;
    item->conformToSource();
    item->syncGeometry();

    morvellan::ClipData right = *clip;
    // Id 0 keeps the copy from sharing the left piece's id.
    right.id = 0;
    right.timelinePositionSeconds = oldStart + offset;
    right.clipLengthSeconds = length - offset;
    right.sourceWindowStartSeconds = rightOffset;
    ClipItem* rightItem = commandclips::recreate(this, right);
    if (!rightItem)
        return false;
    rightItem->conformToSource();
    rightItem->syncGeometry();
    updateEmptyHint();
    relayoutClips();
    // Pushed last, when both pieces have their final values. QUndoStack::push calls the command's
    // redo at once, at a point where the split is already in place.
    if (QUndoStack* stack = undoStack())
        stack->push(new SplitClipCommand(this, whole, *clip, *rightItem->clip));
    return true;
}

// Cuts a pattern clip at a pixel offset. Apart from the lengths in seconds, both pieces need their
// lengths in beats and steps, and the right one must carry on at the step where the left one
// stops.
void TimelineView::patternSplitAt(ClipItem* item, double x)
{
    if (!item || !item->clip)
        return;
    morvellan::ClipData* clip = item->clip;
    const double start = clip->timelinePositionSeconds;
    const double length = clip->clipLengthSeconds;
    const double b = snapSeconds(start + x * m_secondsPerPixel) - start;
    const double tempo = std::clamp(m_tempo > 0.0 ? m_tempo : 120.0, 20.0, 999.0);
    // The shortest piece is a quarter of a beat at the view's tempo: 0.125 seconds at 120. A tempo
    // that is not above 0 counts as 120.
    const double piece = std::max(60.0 / tempo, 0.000001) * 0.25;
    if (!(b >= piece && length - b >= piece)) {
        if (m_host && gridStepSeconds() > 0.0)
            m_host->flashStatus(QString::fromLatin1(kSnappedToEdge));
        return;
    }
    assignClipId(clip);
    const morvellan::ClipData whole = *clip;
    // Beats are read from the tempo map at both ends and at the cut, so a tempo change inside the
    // clip is shared out correctly between the pieces.
    const double B0 = m_tempoMap.beatsAt(start), Bb = m_tempoMap.beatsAt(start + b),
                 B1 = m_tempoMap.beatsAt(start + length);
    // Uses four steps to the beat, so 1.5 beats give 6 steps, and goes no lower than a quarter
    // beat or one step. The length is locked and the growth marks cleared, so the piece keeps the
    // length of the cut.
    auto setLength = [](morvellan::ClipData& c, double beats) {
        c.patternBeats = std::max(beats, 0.25);
        c.patternSteps = std::max(1, int(std::lround(c.patternBeats * 4.0)));
        c.patternLengthLocked = true;
        c.patternGrownFromSteps = 0;
        c.patternGrownToSteps = 0;
    };
    clip->clipLengthSeconds = b;
    setLength(*clip, Bb - B0);
    item->syncGeometry();

    morvellan::ClipData right = *clip;
    right.id = 0;
    right.timelinePositionSeconds = start + b;
    right.clipLengthSeconds = length - b;
    setLength(right, B1 - Bb);
    // With the cut 2 beats in and the clip already offset by 3 steps, the right piece starts at
    // step 2 * 4 + 3 = 11.
    right.patternOffsetSteps = std::max(0.0, (Bb - B0) * 4.0 + clip->patternOffsetSteps);

    QUndoStack* stack = undoStack();
    const bool shared = m_host && m_host->countsAsSharedPattern(&right);
    // Forking may put commands of its own on the stack. The macro joins them with the split into
    // one undo step, and the endMacro below has the same condition, so the two pair up even if no
    // right piece was made.
    if (shared && stack)
        stack->beginMacro(QStringLiteral("Split Clip"));
    ClipItem* rightItem = commandclips::recreate(this, right);
    if (rightItem && rightItem->clip) {
        // Forked before the split command copies the right clip, so that redo brings back the
        // forked state.
        if (shared)
            m_host->forkPatternForCopy(rightItem->clip);
        rightItem->syncGeometry();
    }
    updateEmptyHint();
    relayoutClips();
    if (m_host)
        m_host->refreshZoomLimits();
    if (stack && rightItem && rightItem->clip)
        stack->push(new SplitClipCommand(this, whole, *clip, *rightItem->clip));
    if (shared && stack)
        stack->endMacro();
}

// Clears a time range from the audio clips of one lane and returns how many it touched. No undo is
// pushed here: removed receives each touched clip as it was and added what is left of it, and
// either list may be null. Comp clips and other kinds stay as they are.
int TimelineView::carveRegion(int lane, double from, double to, QList<morvellan::ClipData>* removed,
                              QList<morvellan::ClipData>* added)
{
    if (to <= from + 0.000001)
        return 0;
    int count = 0;
    // Works from a copy of the list, because removing and recreating clips changes the real one
    // during the loop.
    const QList<morvellan::ClipData*> snapshot = clips;
    for (morvellan::ClipData* clip : snapshot) {
        if (!clip || clip->trackIndex != lane || clip->kind != QLatin1String("audio") || isCompClip(clip))
            continue;
        const double start = clip->timelinePositionSeconds, end = start + clip->clipLengthSeconds;
        // Clips that only meet the edge of the range, within a microsecond, are left alone.
        if (!(end > from + 0.000001 && start < to - 0.000001))
            continue;
        assignClipId(clip);
        if (removed)
            removed->append(*clip);
        ++count;
        ClipItem* item = clipItemForId(clip->id);
        if (start >= from - 0.000001 && end <= to + 0.000001) {
            removeClipItem(item);
            continue;
        }
        // The range lies inside the clip: carving 3 to 5 out of a clip from 0 to 10 leaves 0 to 3
        // in the old clip and 5 to 10 in a new one. The new piece and both offsets are taken
        // before the old clip is shortened.
        if (start < from && end > to) {
            morvellan::ClipData after = *clip;
            after.id = 0;
            after.timelinePositionSeconds = to;
            after.clipLengthSeconds = end - to;
            after.sourceWindowStartSeconds = pieceSourceOffset(*clip, to, end);
            const double keptOffset = pieceSourceOffset(*clip, start, from);
            clip->clipLengthSeconds = from - start;
            clip->sourceWindowStartSeconds = keptOffset;
            if (item) {
                item->conformToSource();
                item->syncGeometry();
            }
            ClipItem* afterItem = commandclips::recreate(this, after);
            if (afterItem) {
                afterItem->conformToSource();
                afterItem->syncGeometry();
            }
            if (added) {
                added->append(*clip);
                if (afterItem && afterItem->clip)
                    added->append(*afterItem->clip);
            }
            continue;
        }
        if (start < from) {
            const double keptOffset = pieceSourceOffset(*clip, start, from);
            clip->clipLengthSeconds = from - start;
            clip->sourceWindowStartSeconds = keptOffset;
        } else {
            // The range covers the clip's start: carving 2 to 6 from a clip at 4 to 10 leaves 6 to
            // 10. The offset comes first, as it depends on the old start and length.
            const double keptOffset = pieceSourceOffset(*clip, to, end);
            clip->timelinePositionSeconds = to;
            clip->clipLengthSeconds = end - to;
            clip->sourceWindowStartSeconds = keptOffset;
        }
        if (item) {
            item->conformToSource();
            item->syncGeometry();
        }
        if (added)
            added->append(*clip);
    }
    if (count > 0) {
        updateEmptyHint();
        relayoutClips();
        viewport()->update();
    }
    return count;
}

// ---- The grid floor and the pencil.

double TimelineView::floorToGrid(double t) const
{
    if (!(gridStepSeconds() > 0.0))
        return t;
    // The tiny push forward keeps a time meant to lie on a grid line from falling into the cell
    // before it through rounding.
    const double b = m_tempoMap.beatsAt(std::max(t, 0.0)) + 0.000000001;
    const BarInfo bar = m_meterMap.barAt(b);
    const Grid g = gridFor(bar);
    const double step = g.cellBeats * g.barsPerCell;
    double result = 0.0;
    // Cells shorter than a bar are counted from the bar's own start, so the grid begins afresh at
    // each bar line. In a bar starting at beat 8 with a step of 0.5, beat 9.7 goes down to 9.5.
    if (g.barsPerCell <= 1 && step < bar.lengthBeats - 0.000000001) {
        const double s = bar.startBeats;
        result = m_tempoMap.secondsAt(s + std::floor((b - s) / step + 0.000001) * step);
    } else {
        const std::int64_t n = std::max(1, g.barsPerCell);
        // Goes down to a multiple of n bars: with n = 4, bar 6 gives 4. The double modulo keeps
        // the remainder positive for negative bar numbers, and the result is then held at 0 or
        // above.
        std::int64_t index = bar.number - (((bar.number % n) + n) % n);
        index = std::max<std::int64_t>(index, 0);
        result = m_tempoMap.secondsAt(m_meterMap.barBounds(index).startBeats);
    }
    return std::max(result, 0.0);
}

// The whole part is the bar number and the fraction the way through that bar: beat 9 in a 4-beat
// bar 2 that starts at beat 8 gives 2.25. secondsAtBars is the reverse.
double TimelineView::barsAtSeconds(double seconds) const
{
    const double b = m_tempoMap.beatsAt(seconds);
    const BarInfo bar = m_meterMap.barAt(b);
    return double(bar.number) + (b - bar.startBeats) / std::max(bar.lengthBeats, 1e-9);
}

double TimelineView::secondsAtBars(double bars) const
{
    const double n = std::floor(bars);
    const BarInfo bar = m_meterMap.barBounds(std::int64_t(n));
    return m_tempoMap.secondsAt(bar.startBeats + (bars - n) * bar.lengthBeats);
}

void TimelineView::stampArmedAt(QPointF pos)
{
    if (!m_host || !m_host->hasArmedSource())
        return;
    const int lane = std::clamp(trackRows.trackAtY(pos.y()), 0, std::max(0, m_trackCount - 1));
    const double snap = gridStepSeconds();
    double time = std::max(0.0, pos.x() * m_secondsPerPixel);
    if (snap > 0.0)
        time = floorToGrid(time);
    if (m_hasLastStamp && lane == m_lastStampLane && fuzzyEqual(time, m_lastStampTime))
        return;
    m_hasLastStamp = true;
    // Remembered before the checks below, so a cell that is refused is not tried again on each
    // move while the pointer stays in it.
    m_lastStampLane = lane;
    m_lastStampTime = time;
    // Half a grid step: with a step of 0.5, a clip on this lane starting within 0.25 seconds of
    // the spot blocks the stamp.
    const double tolerance = snap > 0.0 ? snap * 0.5 : 0.02;
    for (const morvellan::ClipData* clip : std::as_const(clips)) {
        if (!clip || clip->trackIndex != lane)
            continue;
        const double start = clip->timelinePositionSeconds, end = start + clip->clipLengthSeconds;
        if (std::abs(start - time) <= tolerance || (m_noStampInside && start + 0.0001 < time && time < end - 0.0001))
            return;
    }
    autoCrossfadeNewClip(lane, [this, lane, time] { return m_host->placeArmedAt(lane, time); });
}

// ---- Comp clips.

void TimelineView::rebuildCompClips(int t)
{
    if (t < 0 || t >= m_trackCount)
        return;
    bool any = false;
    // Runs backwards because removeAt shifts the later items down. A comp clip is listed in clips,
    // m_items and m_compClips and must leave all three; the item is deleted before the clip it
    // points to.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        ClipItem* item = m_items[i];
        morvellan::ClipData* clip = item->clip;
        if (!clip || clip->trackIndex != t || !m_compClips.contains(clip))
            continue;
        clips.removeAll(clip);
        m_items.removeAt(i);
        scene()->removeItem(item);
        delete item;
        m_compClips.remove(clip);
        delete clip;
        any = true;
    }
    if (any)
        markClipsChanged();
    const CompSegments segments = m_comp.value(t);
    if (segments.isEmpty()) {
        if (any) {
            updateEmptyHint();
            relayoutClips();
            viewport()->update();
        }
        return;
    }
    struct Made { morvellan::ClipData* clip; int segment; };
    QList<Made> made;
    // Taken before the loop, which appends new comp clips to the real list.
    const QList<morvellan::ClipData*> takes = clips;
    for (int s = 0; s < segments.size(); ++s) {
        const CompSegment& seg = segments[s];
        if (seg.take < 0)
            continue;
        // Segments that meet within a millisecond are each extended by 0.01 seconds across the
        // join. Segments 0 to 4 and 4 to 8 become 0 to 4.01 and 3.99 to 8, and the 0.02 of overlap
        // is what the crossfade loop below works on. A piece still cannot reach past its take.
        const bool joinsPrevious = s > 0 && std::abs(segments[s - 1].end - seg.start) <= 0.001;
        const bool joinsNext = s + 1 < segments.size() && std::abs(segments[s + 1].start - seg.end) <= 0.001;
        for (morvellan::ClipData* take : takes) {
            if (!take || take->trackIndex != seg.take || take->kind != QLatin1String("audio") || m_compClips.contains(take))
                continue;
            const double takeEnd = take->timelinePositionSeconds + take->clipLengthSeconds;
            const double from = std::max(take->timelinePositionSeconds, seg.start - (joinsPrevious ? 0.01 : 0.0));
            const double length = std::min(seg.end + (joinsNext ? 0.01 : 0.0), takeEnd) - from;
            if (length <= 0.001)
                continue;
            auto* comp = new morvellan::ClipData(*take);
            comp->id = 0;
            comp->trackIndex = t;
            comp->timelinePositionSeconds = from;
            comp->clipLengthSeconds = length;
            comp->sourceWindowStartSeconds = pieceSourceOffset(*take, from, from + length);
            // The take's own fades belong to its full length, not to the piece cut from it.
            comp->fadeInSeconds = 0.0;
            comp->fadeOutSeconds = 0.0;
            comp->fadeInAuto = comp->fadeOutAuto = false;
            m_compClips.insert(comp, take->id);
            auto* item = new ClipItem(comp, this);
            clips.append(comp);
            m_items.append(item);
            scene()->addItem(item);
            item->conformToSource();
            item->syncGeometry();
            made.append({ comp, s });
        }
    }
    for (int i = 0; i < made.size(); ++i)
        for (int j = i + 1; j < made.size(); ++j) {
            // Takes overlapping within one segment get no crossfade; this is for joins between
            // segments.
            if (made[i].segment == made[j].segment)
                continue;
            morvellan::ClipData* a = made[i].clip;
            morvellan::ClipData* b = made[j].clip;
            const double overlap = std::min(a->timelinePositionSeconds + a->clipLengthSeconds,
                                            b->timelinePositionSeconds + b->clipLengthSeconds)
                - std::max(a->timelinePositionSeconds, b->timelinePositionSeconds);
            if (overlap <= 1e-4)
                continue;
            if (b->timelinePositionSeconds < a->timelinePositionSeconds)
                std::swap(a, b);
            makeCrossfade(a, b, overlap);
        }
    markClipsChanged();
    updateEmptyHint();
    relayoutClips();
    viewport()->update();
}

void TimelineView::rebuildAllCompClips()
{
    for (int t = 0; t < m_trackCount; ++t)
        rebuildCompClips(t);
}

void TimelineView::clearTakeLane(int lane)
{
    if (tree.kind(lane) != TrackTree::TakeLane)
        return;
    // Read before the lane becomes an ordinary track below, while it still counts as a take lane.
    const int owner = tree.takeLaneOwner(lane);
    const QList<ClipItem*> items = m_items;
    for (ClipItem* item : items)
        if (item->clip && item->clip->trackIndex == lane && !m_compClips.contains(item->clip))
            removeClipItem(item);
    // Segments naming this lane are dropped from the comps of all tracks, and before the owner's
    // comp is rebuilt, so that the rebuild no longer looks for takes here.
    for (auto it = m_comp.begin(); it != m_comp.end(); ++it)
        it->removeIf([lane](const CompSegment& s) { return s.take == lane; });
    tree.setKind(lane, TrackTree::Ordinary);
    if (tree.contains(lane))
        tree.parents[lane] = -1;
    tree.rebuildOrder();
    afterHierarchyChange();
    relayoutClips();
    emit trackHierarchyChanged();
    if (owner >= 0) {
        rebuildCompClips(owner);
        emit takesChanged(owner);
    }
}

void TimelineView::flattenComp(int t)
{
    if (t < 0 || m_comp.value(t).isEmpty())
        return;
    // Copied by value, because the rebuild below deletes the comp clips. With the segments removed
    // first, that rebuild only deletes and makes nothing new.
    QList<morvellan::ClipData> copies;
    for (const morvellan::ClipData* clip : std::as_const(clips))
        if (clip && clip->trackIndex == t && m_compClips.contains(clip)) {
            morvellan::ClipData copy = *clip;
            copy.id = 0;
            copies.append(copy);
        }
    const QList<int> lanes = tree.takeLanesOf(t);
    m_comp.remove(t);
    rebuildCompClips(t);
    for (int lane : lanes)
        clearTakeLane(lane);
    // Recreated last, as ordinary clips that m_compClips does not list, so later rebuilds of the
    // track leave them alone.
    for (const morvellan::ClipData& copy : std::as_const(copies))
        commandclips::recreate(this, copy);
    relayoutClips();
    emit takesChanged(t);
}

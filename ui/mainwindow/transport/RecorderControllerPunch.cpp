/*
 * Cuts a time range out of one track's audio clips and provides the undo step for it.
 * carvePunchRegion edits the view at once and appends the old and new clip states to two lists.
 * Those lists are meant for ReplaceRegionCommand, which swaps them by clip id, so the ids in them
 * must match what the view holds.
 */
#include "ui/mainwindow/transport/RecorderControllerPunch.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

namespace recordregion {
namespace {

// Clips that only touch the region's border within a microsecond count as outside it, so rounding
// does not produce sliver pieces.
constexpr double kEdge = 0.000001;

void removeAll(TimelineView* v, const QList<morvellan::ClipData>& clips)
{
    for (const morvellan::ClipData& c : clips)
        if (v->clipItemForId(c.id))
            commandclips::remove(v, c.id);
}

void addAll(TimelineView* v, const QList<morvellan::ClipData>& clips)
{
    for (const morvellan::ClipData& c : clips)
        commandclips::recreate(v, c);
    v->relayoutClips();
}

} // namespace

bool carvePunchRegion(TimelineView* view, int track, double in, double out, QList<morvellan::ClipData>* before,
                      QList<morvellan::ClipData>* after)
{
    if (!view || out <= in + kEdge)
        return false;
    // The clips are copied before any removal, because removing them changes the view's list that
    // is being walked.
    QList<morvellan::ClipData> touched;
    for (const morvellan::ClipData* c : std::as_const(view->clips))
        if (c && c->trackIndex == track && c->kind == QLatin1String("audio")
            && c->timelinePositionSeconds < out - kEdge
            && c->timelinePositionSeconds + c->clipLengthSeconds > in + kEdge)
            touched.append(*c);
    if (touched.isEmpty())
        return false;
    QList<morvellan::ClipData> made;
    for (const morvellan::ClipData& c : std::as_const(touched)) {
        const double start = c.timelinePositionSeconds;
        const double end = start + c.clipLengthSeconds;
        before->append(c);
        commandclips::remove(view, c.id);
        if (start >= in - kEdge && end <= out + kEdge)
            continue;
        // A clip from 2 s to 10 s with a region of 4 s to 6 s leaves a head of 2 s and a tail at 6
        // s, 4 s long, whose source window starts 4 s later. The head keeps the id, so the tail
        // takes 0 to avoid sharing it.
        if (start < in && end > out) {
            morvellan::ClipData head = c;
            head.clipLengthSeconds = in - start;
            morvellan::ClipData tail = c;
            tail.id = 0;
            tail.timelinePositionSeconds = out;
            tail.sourceWindowStartSeconds = c.sourceWindowStartSeconds + (out - start);
            tail.clipLengthSeconds = end - out;
            made.append(head);
            made.append(tail);
        } else if (start < in) {
            morvellan::ClipData head = c;
            head.clipLengthSeconds = in - start;
            made.append(head);
        } else {
            morvellan::ClipData tail = c;
            tail.timelinePositionSeconds = out;
            tail.sourceWindowStartSeconds = c.sourceWindowStartSeconds + (out - start);
            tail.clipLengthSeconds = end - out;
            made.append(tail);
        }
    }
    for (const morvellan::ClipData& c : std::as_const(made)) {
        ClipItem* item = commandclips::recreate(view, c);
        // The state is read back from the created item, so the list holds the id the view really
        // uses.
        if (item && item->clip)
            after->append(*item->clip);
    }
    view->relayoutClips();
    return true;
}

ReplaceRegionCommand::ReplaceRegionCommand(TimelineView* view, QList<morvellan::ClipData> before,
                                           QList<morvellan::ClipData> after, const QString& text)
    : QUndoCommand(text)
    , m_view(view)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void ReplaceRegionCommand::undo()
{
    if (!m_view)
        return;
    // A shortened clip has the same id in both lists; clearing both sets first keeps an id from
    // appearing twice.
    removeAll(m_view, m_after);
    removeAll(m_view, m_before);
    addAll(m_view, m_before);
}

void ReplaceRegionCommand::redo()
{
    // QUndoStack calls redo when the command is pushed, and the cut is already done by then.
    if (std::exchange(m_first, false) || !m_view)
        return;
    removeAll(m_view, m_before);
    addAll(m_view, m_after);
}

} // namespace recordregion

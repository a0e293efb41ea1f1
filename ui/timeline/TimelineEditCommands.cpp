#include "ui/timeline/TimelineEditCommands.h"

#include "ui/mainwindow/TimelineCommands.h"
#include "ui/timeline/ClipItem.h"

#include <QUndoStack>

#include <utility>

SplitClipCommand::SplitClipCommand(TimelineView* view, const morvellan::ClipData& whole, const morvellan::ClipData& left,
                                   const morvellan::ClipData& right)
    : QUndoCommand(QStringLiteral("Split Clip")), m_view(view), m_whole(whole), m_left(left), m_right(right)
{
}

void SplitClipCommand::redo()
{
    if (std::exchange(m_skip, false) || !m_view)
        return;
    m_view->removeClipById(m_whole.id);
    m_view->createClipFromData(m_left, false);
    m_view->createClipFromData(m_right, false);
    m_view->relayoutClips();
}

void SplitClipCommand::undo()
{
    if (!m_view)
        return;
    m_view->removeClipById(m_right.id);
    m_view->removeClipById(m_left.id);
    m_view->createClipFromData(m_whole, false);
    m_view->relayoutClips();
}

DeleteClipCommand::DeleteClipCommand(TimelineView* view, const morvellan::ClipData& clip)
    : QUndoCommand(QStringLiteral("Delete Clip")), m_view(view), m_clip(clip)
{
}

void DeleteClipCommand::redo()
{
    if (m_view)
        m_view->removeClipById(m_clip.id);
}

void DeleteClipCommand::undo()
{
    if (!m_view)
        return;
    m_view->createClipFromData(m_clip, false);
    m_view->relayoutClips();
}

CompEditCommand::CompEditCommand(TimelineView* view, int ownerTrack, const CompSegments& before, const CompSegments& after)
    : QUndoCommand(QStringLiteral("Comp Takes")), m_view(view), m_owner(ownerTrack), m_before(before), m_after(after)
{
}

void CompEditCommand::redo()
{
    if (std::exchange(m_skip, false) || !m_view)
        return;
    m_view->setCompRanges(m_owner, m_after);
}

void CompEditCommand::undo()
{
    if (m_view)
        m_view->setCompRanges(m_owner, m_before);
}

MarkersEditCommand::MarkersEditCommand(TimelineView* view, const TimelineMarkers& before, const TimelineMarkers& after,
                                       const QString& text)
    : QUndoCommand(text), m_view(view), m_before(before), m_after(after)
{
}

void MarkersEditCommand::redo()
{
    if (m_view)
        m_view->setMarkers(m_after);
}

void MarkersEditCommand::undo()
{
    if (m_view)
        m_view->setMarkers(m_before);
}

AutomationPointsCommand::AutomationPointsCommand(TimelineView* view, int laneId, int clipIndex,
                                                 const QList<Automation::Point>& before,
                                                 const QList<Automation::Point>& after, const QString& text)
    : QUndoCommand(text), m_view(view), m_laneId(laneId), m_clipIndex(clipIndex), m_before(before), m_after(after)
{
}

void AutomationPointsCommand::redo()
{
    if (m_view)
        m_view->replaceAutomationPoints(m_laneId, m_clipIndex, m_after);
}

void AutomationPointsCommand::undo()
{
    if (m_view)
        m_view->replaceAutomationPoints(m_laneId, m_clipIndex, m_before);
}

void ClipPropsSnapshot::captureLane(int lane)
{
    if (!view || lanes.contains(lane))
        return;
    lanes.insert(lane);
    for (morvellan::ClipData* clip : std::as_const(view->clips)) {
        if (!clip || clip->trackIndex != lane || clip->kind != QLatin1String("audio"))
            continue;
        const int id = view->assignClipId(clip);
        if (!props.contains(id))
            props.insert(id, morvellan::ClipProps::capture(*clip));
    }
}

int ClipPropsSnapshot::pushChanges(QUndoStack* stack, const QString& text)
{
    int pushed = 0;
    if (!view || !stack)
        return 0;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        ClipItem* item = view->clipItemForId(it.key());
        if (!item || !item->clip)
            continue;
        const morvellan::ClipProps now = morvellan::ClipProps::capture(*item->clip);
        if (now == it.value())
            continue;
        stack->push(new ClipPropsCommand(view, it.key(), it.value(), now, text));
        ++pushed;
    }
    return pushed;
}

void editClipWithUndo(morvellan::ClipData* clip, ClipItem* item, TimelineView* view, const QString& text,
                      const std::function<void()>& edit, bool refreshContent)
{
    if (!clip || !view || !view->clips.contains(clip))
        return;
    const int id = view->assignClipId(clip);
    const morvellan::ClipProps before = morvellan::ClipProps::capture(*clip);
    if (edit)
        edit();
    if (!refreshContent) {
        view->relayoutClips();
        if (item)
            item->update();
    } else if (item) {
        item->refreshContent();
        item->syncGeometry();
    }
    if (!view->clips.contains(clip))
        return;
    const morvellan::ClipProps after = morvellan::ClipProps::capture(*clip);
    if (!(after == before))
        if (QUndoStack* stack = view->undoStack())
            stack->push(new ClipPropsCommand(view, id, before, after, text));
}

/*
 * Makes clip edits undoable by keeping a clip's id and values, with the view behind a QPointer, so
 * a command left on the undo stack looks the clip up afresh and does nothing once the view is
 * gone. The add and property commands record work already done and let the redo of their own push
 * pass; a move does its work in that redo.
 */
#include "ui/timeline/ClipCommands.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <utility>

AddClipCommand::AddClipCommand(TimelineView* view, const morvellan::ClipData& clip)
    : QUndoCommand(QStringLiteral("Add Clip")), m_view(view), m_clip(clip)
{
}

void AddClipCommand::redo()
{
    // QUndoStack::push calls redo at once. The exchange stands first so that the flag is used up
    // even when the view is gone.
    if (std::exchange(m_skip, false) || !m_view)
        return;
    commandclips::recreate(m_view, m_clip);
    m_view->relayoutClips();
}

void AddClipCommand::undo()
{
    if (m_view)
        commandclips::remove(m_view, m_clip.id);
}

ClipPropsCommand::ClipPropsCommand(TimelineView* view, int clipId, const morvellan::ClipProps& before,
                                   const morvellan::ClipProps& after, const QString& text)
    : QUndoCommand(text), m_view(view), m_id(clipId), m_before(before), m_after(after)
{
}

void ClipPropsCommand::redo()
{
    if (std::exchange(m_skip, false))
        return;
    apply(m_after);
}

void ClipPropsCommand::undo() { apply(m_before); }

void ClipPropsCommand::apply(const morvellan::ClipProps& state)
{
    ClipItem* item = m_view ? m_view->clipItemForId(m_id) : nullptr;
    if (!item || !item->clip)
        return;
    state.applyTo(*item->clip);
    // Content comes before geometry: a clip without a stored length takes the content's, and
    // syncGeometry turns that length into the width.
    item->refreshContent();
    item->syncGeometry();
    m_view->relayoutClips();
    item->update();
    if (item->isPattern)
        m_view->syncPatternClip(item->clip);
}

MoveClipCommand::MoveClipCommand(TimelineView* view, int clipId, double oldStart, int oldLane, double newStart,
                                 int newLane)
    : QUndoCommand(QStringLiteral("Move Clip")), m_view(view), m_id(clipId), m_oldStart(oldStart), m_oldLane(oldLane),
      m_newStart(newStart), m_newLane(newLane)
{
}

void MoveClipCommand::redo()
{
    if (m_view)
        m_view->setClipPosition(m_id, m_newStart, m_newLane);
}

void MoveClipCommand::undo()
{
    if (m_view)
        m_view->setClipPosition(m_id, m_oldStart, m_oldLane);
}

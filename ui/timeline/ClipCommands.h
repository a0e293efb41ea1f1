#pragma once
// The timeline's clip commands: adding a clip, a clip's properties, a clip's
// move. [[ gui_thread ]]

#include "model/ClipData.h"
#include "model/ClipProps.h"

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class TimelineView;

/** Stores a copy of the added clip; the first redo does nothing, later redos
    re-create the clip under its id, undo removes it. */
class AddClipCommand : public QUndoCommand
{
public:
    AddClipCommand(TimelineView* view, const morvellan::ClipData& clip);
    void redo() override;
    void undo() override;

private:
    QPointer<TimelineView> m_view;
    morvellan::ClipData m_clip;
    bool m_skip = true;
};

/** A clip's properties before and after an edit that has already been made. */
class ClipPropsCommand : public QUndoCommand
{
public:
    ClipPropsCommand(TimelineView* view, int clipId, const morvellan::ClipProps& before,
                     const morvellan::ClipProps& after, const QString& text);
    void redo() override;
    void undo() override;
    /** Writes a state into the clip of that id and refreshes the view; nothing when the clip is gone. */
    void apply(const morvellan::ClipProps& state);
    int clipId() const { return m_id; }

private:
    QPointer<TimelineView> m_view;
    int m_id = 0;
    morvellan::ClipProps m_before;
    morvellan::ClipProps m_after;
    bool m_skip = true;
};

/** Moves a clip to a start and lane; pushing it makes the move. */
class MoveClipCommand : public QUndoCommand
{
public:
    MoveClipCommand(TimelineView* view, int clipId, double oldStart, int oldLane, double newStart, int newLane);
    void redo() override;
    void undo() override;
    int clipId() const { return m_id; }

private:
    QPointer<TimelineView> m_view;
    int m_id = 0;
    double m_oldStart = 0.0;
    int m_oldLane = 0;
    double m_newStart = 0.0;
    int m_newLane = 0;
};

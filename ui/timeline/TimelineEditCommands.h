#pragma once
// The timeline's own undo commands. Split and comp edits are made first and
// then recorded (their first redo does nothing); deleting, marker edits and
// automation point edits are made by pushing them. None merges with another.
// Each addresses clips by id and does nothing for a clip that is gone.
// [[ gui_thread ]]

#include "model/AutomationState.h"
#include "model/ClipData.h"
#include "model/ClipProps.h"
#include "ui/timeline/TimelineMarker.h"
#include "ui/timeline/TimelineView.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUndoCommand>

#include <functional>

class ClipItem;
class QUndoStack;

class SplitClipCommand : public QUndoCommand
{
public:
    SplitClipCommand(TimelineView* view, const morvellan::ClipData& whole, const morvellan::ClipData& left,
                     const morvellan::ClipData& right);
    void redo() override;
    void undo() override;

private:
    QPointer<TimelineView> m_view;
    morvellan::ClipData m_whole, m_left, m_right;
    bool m_skip = true;
};

class DeleteClipCommand : public QUndoCommand
{
public:
    DeleteClipCommand(TimelineView* view, const morvellan::ClipData& clip);
    void redo() override;
    void undo() override;

private:
    QPointer<TimelineView> m_view;
    morvellan::ClipData m_clip;
    int m_index = -1; // the clip's place in the view's clip list when deleted
};

class CompEditCommand : public QUndoCommand
{
public:
    CompEditCommand(TimelineView* view, int ownerTrack, const CompSegments& before, const CompSegments& after);
    void redo() override;
    void undo() override;

private:
    QPointer<TimelineView> m_view;
    int m_owner = -1;
    CompSegments m_before, m_after;
    bool m_skip = true;
};

class MarkersEditCommand : public QUndoCommand
{
public:
    MarkersEditCommand(TimelineView* view, const TimelineMarkers& before, const TimelineMarkers& after, const QString& text);
    void redo() override;
    void undo() override;

private:
    QPointer<TimelineView> m_view;
    TimelineMarkers m_before, m_after;
};

class AutomationPointsCommand : public QUndoCommand
{
public:
    AutomationPointsCommand(TimelineView* view, int laneId, int clipIndex, const QList<Automation::Point>& before,
                            const QList<Automation::Point>& after, const QString& text);
    void redo() override;
    void undo() override;

private:
    QPointer<TimelineView> m_view;
    int m_laneId = 0;
    int m_clipIndex = -1;
    QList<Automation::Point> m_before, m_after;
};

/** The properties of whole lanes' audio clips before an edit that may change
    their crossfades; pushChanges records what changed since. */
struct ClipPropsSnapshot
{
    explicit ClipPropsSnapshot(TimelineView* v) : view(v) {}
    void captureLane(int lane);
    /** One ClipPropsCommand per remembered clip that changed; their count. */
    int pushChanges(QUndoStack* stack, const QString& text);

    TimelineView* view = nullptr;
    QSet<int> lanes;
    QHash<int, morvellan::ClipProps> props;
};

/** Runs one edit of a clip and records it when its properties changed. */
void editClipWithUndo(morvellan::ClipData* clip, ClipItem* item, TimelineView* view, const QString& text,
                      const std::function<void()>& edit, bool refreshContent);

/** Clips that undo and redo bring back into the view. The view keeps plain
    pointers; these clips belong to a holder that lives as long as the view, and
    each is freed once a step has taken it out again and its item is gone. */
namespace commandclips {
/** Re-creates a clip in the view under its id; the holder owns the new clip. */
ClipItem* recreate(TimelineView* view, const morvellan::ClipData& clip);
/** Takes the clip of that id out of the view; frees it when the holder owns it. */
void remove(TimelineView* view, int clipId);
/** Whether the view's holder owns the clip. */
bool owns(const TimelineView* view, const morvellan::ClipData* clip);
/** How many clips the view's holder owns now. */
int heldCount(const TimelineView* view);
} // namespace commandclips

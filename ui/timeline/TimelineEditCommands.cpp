/*
 * Undo steps for timeline edits, with the helpers that record them. Each command keeps copies of
 * the state before and after and reaches the view through a QPointer, so a step does nothing once
 * the view is gone. Splitting and deleting rebuild clips through commandclips, whose holder, a
 * child of the view, owns the rebuilt clips because the view's list holds plain pointers.
 * ClipPropsSnapshot and editClipWithUndo instead compare clip properties from before and after an
 * edit and push a ClipPropsCommand only where they differ.
 */
#include "ui/timeline/TimelineEditCommands.h"

#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"

#include <QUndoStack>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

SplitClipCommand::SplitClipCommand(TimelineView* view, const morvellan::ClipData& whole, const morvellan::ClipData& left,
                                   const morvellan::ClipData& right)
    : QUndoCommand(QStringLiteral("Split Clip")), m_view(view), m_whole(whole), m_left(left), m_right(right)
{
}

void SplitClipCommand::redo()
{
    // QUndoStack::push calls redo at once, while the split is already in the view. The exchange
    // clears the flag, so this first call is skipped and later ones do the work.
    if (std::exchange(m_skip, false) || !m_view)
        return;
    // The whole goes before the halves come: removal is by id, so if a half carried the whole's
    // id, removing later could take out the half. undo keeps the same order.
    commandclips::remove(m_view, m_whole.id);
    commandclips::recreate(m_view, m_left);
    commandclips::recreate(m_view, m_right);
    m_view->relayoutClips();
}

void SplitClipCommand::undo()
{
    if (!m_view)
        return;
    commandclips::remove(m_view, m_right.id);
    commandclips::remove(m_view, m_left.id);
    commandclips::recreate(m_view, m_whole);
    m_view->relayoutClips();
}

DeleteClipCommand::DeleteClipCommand(TimelineView* view, const morvellan::ClipData& clip)
    : QUndoCommand(QStringLiteral("Delete Clip")), m_view(view), m_clip(clip)
{
    // Runs before the push deletes anything, so the clip is still listed. The search is by id
    // because clip may be a copy; without a match m_index stays -1 and undo leaves the clip where
    // recreate put it.
    if (view)
        for (int i = 0; i < view->clips.size(); ++i)
            if (view->clips[i] && view->clips[i]->id == clip.id)
                m_index = i;
}

void DeleteClipCommand::redo()
{
    if (m_view)
        commandclips::remove(m_view, m_clip.id);
}

void DeleteClipCommand::undo()
{
    if (!m_view)
        return;
    ClipItem* item = commandclips::recreate(m_view, m_clip);
    // Back at its place in the clip list, so the clips number as they did before the delete.
    const int at = item ? m_view->clips.indexOf(item->clip) : -1;
    // The size already counts the re-created clip, so the last place passes: of three clips the
    // one at 2 is deleted, undo makes three again, and 2 < 3 allows the move.
    if (at >= 0 && m_index >= 0 && m_index < m_view->clips.size())
        m_view->clips.move(at, m_index);
    m_view->relayoutClips();
}

// Both directions set the owner track's complete segments, not a difference between them.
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

// There is no skip flag here: the push itself puts the new markers in place, so the caller must
// not need to have set them.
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

// Runs on the push too, which is what applies the edited points.
void AutomationPointsCommand::redo()
{
    if (m_view)
        m_view->setAutomationPoints(m_laneId, m_clipIndex, m_after);
}

void AutomationPointsCommand::undo()
{
    if (m_view)
        m_view->setAutomationPoints(m_laneId, m_clipIndex, m_before);
}

// Has to run before the edit, once for each lane the edit may touch.
void ClipPropsSnapshot::captureLane(int lane)
{
    // A lane already captured is left alone, so a second call during a long edit cannot replace
    // the starting state.
    if (!view || lanes.contains(lane))
        return;
    lanes.insert(lane);
    for (morvellan::ClipData* clip : std::as_const(view->clips)) {
        if (!clip || clip->trackIndex != lane || clip->kind != QLatin1String("audio") || view->isCompClip(clip))
            continue;
        // Keyed by id instead of pointer, so pushChanges can look the clip up again after the
        // edit.
        const int id = view->assignClipId(clip);
        // A clip that moved here from a lane captured earlier keeps its first state.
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
        // A clip removed since the capture is passed over.
        ClipItem* item = view->clipItemForId(it.key());
        if (!item || !item->clip)
            continue;
        const morvellan::ClipProps now = morvellan::ClipProps::capture(*item->clip);
        if (now == it.value())
            continue;
        // The stack takes ownership. Each push is an undo step of its own unless the caller has
        // opened a macro on the stack.
        stack->push(new ClipPropsCommand(view, it.key(), it.value(), now, text));
        ++pushed;
    }
    return pushed;
}

// The edit runs right here, between two captures of the clip's properties; the view is refreshed
// before the second one.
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
    // The edit or the refresh may have taken the clip out, so the pointer is looked up in the list
    // before it is read again.
    if (!view->clips.contains(clip))
        return;
    const morvellan::ClipProps after = morvellan::ClipProps::capture(*clip);
    // Without an undo stack the edit stays in effect but is not recorded.
    if (!(after == before))
        if (QUndoStack* stack = view->undoStack())
            stack->push(new ClipPropsCommand(view, id, before, after, text));
}

namespace {

// Owns the clips that steps re-created in one view; a child of the view.
class CommandClipHolder : public QObject
{
public:
    explicit CommandClipHolder(QObject* view) : QObject(view) { setObjectName(QStringLiteral("commandClips")); }

    void adopt(morvellan::ClipData* clip) { m_clips.emplace_back(clip); }
    // Compares addresses without reading the clip.
    bool owns(const morvellan::ClipData* clip) const
    {
        return std::any_of(m_clips.begin(), m_clips.end(), [clip](const auto& c) { return c.get() == clip; });
    }
    void release(const morvellan::ClipData* clip)
    {
        std::erase_if(m_clips, [clip](const auto& c) { return c.get() == clip; });
    }
    int count() const { return int(m_clips.size()); }

private:
    std::vector<std::unique_ptr<morvellan::ClipData>> m_clips;
};

CommandClipHolder* holderOf(const TimelineView* view, bool create)
{
    if (!view)
        return nullptr;
    // The class has no Q_OBJECT, so the type does not narrow the search beyond QObject. The name
    // is what finds the holder, and no other direct child of the view may use it.
    auto* holder = view->findChild<CommandClipHolder*>(QStringLiteral("commandClips"), Qt::FindDirectChildrenOnly);
    // Only recreate asks for a holder to be made; the queries and remove accept that there is
    // none.
    if (!holder && create)
        holder = new CommandClipHolder(const_cast<TimelineView*>(view));
    return holder;
}

} // namespace

namespace commandclips {

ClipItem* recreate(TimelineView* view, const morvellan::ClipData& clip)
{
    if (!view)
        return nullptr;
    ClipItem* item = view->createClipFromData(clip, false);
    if (item && item->clip)
        holderOf(view, true)->adopt(item->clip);
    return item;
}

void remove(TimelineView* view, int clipId)
{
    if (!view)
        return;
    ClipItem* item = view->clipItemForId(clipId);
    if (!item) {
        view->removeClipById(clipId);
        return;
    }
    // Fetched before the removal, after which the item may be on its way out.
    morvellan::ClipData* clip = item->clip;
    view->removeClipById(clipId);
    CommandClipHolder* holder = holderOf(view, false);
    // A clip the holder does not own, or that the view still lists, is not freed here. Using the
    // holder as the connection's context drops the connection if the view goes first; the holder
    // then frees its clips itself.
    if (!holder || !holder->owns(clip) || view->clips.contains(clip))
        return;
    // The item goes later; the clip with it, so nothing reads a freed clip.
    QObject::connect(item, &QObject::destroyed, holder, [holder, clip] { holder->release(clip); });
}

bool owns(const TimelineView* view, const morvellan::ClipData* clip)
{
    const CommandClipHolder* holder = holderOf(view, false);
    return holder && holder->owns(clip);
}

int heldCount(const TimelineView* view)
{
    const CommandClipHolder* holder = holderOf(view, false);
    return holder ? holder->count() : 0;
}

} // namespace commandclips

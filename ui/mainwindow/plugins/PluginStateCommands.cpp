/*
 * Runs two undo steps whose change is in place before they are pushed. Both start with their flag
 * set, so the redo that QUndoStack::push runs does nothing; a completed undo clears the flag and
 * so arms the next redo. Plug-in states go out through a writer function, automation lanes through
 * the timeline, which is held weakly and may be gone by then.
 */
#include "ui/mainwindow/plugins/PluginStateCommands.h"

#include "plugins/PluginStateEntries.h"
#include "ui/timeline/TimelineView.h"

namespace {

bool apply(std::int32_t id, const QByteArray& bytes)
{
    engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             std::int32_t(bytes.size()));
    return true;
}

} // namespace

PluginStateChangeCommand::PluginStateChangeCommand(std::int32_t id, const QString& name, QByteArray before,
                                                   QByteArray after)
    : PluginStateChangeCommand(QStringLiteral("Change %1 Settings").arg(name), id, std::move(before),
                               std::move(after), apply)
{
}

PluginStateChangeCommand::PluginStateChangeCommand(const QString& text, std::int32_t id, QByteArray before,
                                                   QByteArray after, Writer writer)
    : QUndoCommand(text), m_id(id), m_before(std::move(before)), m_after(std::move(after)),
      m_writer(std::move(writer))
{
}

void PluginStateChangeCommand::undo()
{
    if (m_writer)
        m_writer(m_id, m_before);
    m_applied = false;
}

void PluginStateChangeCommand::redo()
{
    if (m_applied)
        return; // the first redo: the change is in the plug-in already
    if (m_writer)
        m_writer(m_id, m_after);
    m_applied = true;
}

// The text reads lane.name before m_lane takes the lane by move, as the base class is initialised
// first.
AddAutomationLaneCommand::AddAutomationLaneCommand(TimelineView* timeline, Automation::Lane lane, const QString& text)
    : QUndoCommand(text.isEmpty() ? QStringLiteral("Add automation: %1").arg(lane.name) : text),
      m_timeline(timeline), m_lane(std::move(lane))
{
}

void AddAutomationLaneCommand::undo()
{
    if (!m_timeline)
        return;
    // Taken before the removal, so that edits made to the lane since the push come back with redo.
    if (const Automation::Lane* now = m_timeline->laneForId(m_lane.laneId))
        m_lane = *now;
    // If nothing was removed the flag stays set, and the next redo does not add the lane a second
    // time.
    if (m_timeline->removeAutomationLane(m_lane.laneId))
        m_added = false;
}

void AddAutomationLaneCommand::redo()
{
    if (m_added || !m_timeline)
        return;
    if (m_timeline->addAutomationLaneWithId(m_lane)) {
        m_added = true;
        m_timeline->syncFromModel();
    }
}

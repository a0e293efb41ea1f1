/*
 * Undo steps for a plug-in's settings and for an added automation lane. The settings step holds
 * the state bytes from before and after and sends one or the other to the engine by plug-in id;
 * the lane step holds a copy of the lane and edits the timeline's list directly.
 */
#include "ui/mainwindow/PluginStateCommands.h"

#include "plugins/PluginStateEntries.h"
#include "ui/timeline/TimelineView.h"

PluginStateChangeCommand::PluginStateChangeCommand(std::int32_t id, const QString& name, QByteArray before,
                                                   QByteArray after)
    : QUndoCommand(QStringLiteral("Change %1 Settings").arg(name)), m_id(id), m_before(std::move(before)),
      m_after(std::move(after))
{
}

namespace {

void apply(std::int32_t id, const QByteArray& bytes)
{
    engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             std::int32_t(bytes.size()));
}

} // namespace

void PluginStateChangeCommand::undo()
{
    apply(m_id, m_before);
    // Lets the next redo send the new state instead of returning early.
    m_applied = false;
}

void PluginStateChangeCommand::redo()
{
    if (m_applied)
        return; // the first redo: the change is in the plug-in already
    apply(m_id, m_after);
    m_applied = true;
}

// The base class is initialised first, so the name is read before the lane is moved from.
AddAutomationLaneCommand::AddAutomationLaneCommand(TimelineView* timeline, Automation::Lane lane)
    : QUndoCommand(QStringLiteral("Add automation: %1").arg(lane.name)), m_timeline(timeline), m_lane(std::move(lane))
{
}

void AddAutomationLaneCommand::undo()
{
    if (!m_timeline)
        return;
    auto& lanes = m_timeline->automationLanes;
    // The lane is searched by id because its position may have shifted since it was added.
    for (qsizetype i = 0; i < lanes.size(); ++i)
        if (lanes[i].laneId == m_lane.laneId) {
            lanes.removeAt(i);
            break;
        }
}

void AddAutomationLaneCommand::redo()
{
    if (m_timeline)
        m_timeline->automationLanes.append(m_lane);
}

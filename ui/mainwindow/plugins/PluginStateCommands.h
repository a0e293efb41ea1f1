#pragma once
// Undo steps of plug-in settings and automation lanes.

#include "model/AutomationState.h"

#include <QByteArray>
#include <QPointer>
#include <QUndoCommand>

#include <cstdint>
#include <functional>

class TimelineView;

/** "Change %1 Settings": an instance's state before and after a change. The
    change is already applied when the step is pushed. */
class PluginStateChangeCommand : public QUndoCommand
{
public:
    /** Writes a state into the instance; false when it could not. */
    using Writer = std::function<bool(std::int32_t, const QByteArray&)>;
    PluginStateChangeCommand(std::int32_t id, const QString& name, QByteArray before, QByteArray after);
    void undo() override;
    void redo() override;

protected:
    /** The same step under its own text, the states written through `writer` (null: none written). */
    PluginStateChangeCommand(const QString& text, std::int32_t id, QByteArray before, QByteArray after, Writer writer);

private:
    std::int32_t m_id;
    QByteArray m_before;
    QByteArray m_after;
    Writer m_writer;
    bool m_applied = true;
};

/** "Add automation: %1" (or the given text): a lane already on the timeline when
    the step is pushed, so the first redo does nothing; undo takes it away by id,
    redo puts it back under the same id. */
class AddAutomationLaneCommand : public QUndoCommand
{
public:
    AddAutomationLaneCommand(TimelineView* timeline, Automation::Lane lane, const QString& text = QString());
    void undo() override;
    void redo() override;

private:
    QPointer<TimelineView> m_timeline;
    Automation::Lane m_lane;
    bool m_added = true;
};

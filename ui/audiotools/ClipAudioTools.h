#pragma once
// The audio tools' side of the clip menu: the bounce link kept as an undo
// step, and the file name of a new bounce. [[ gui_thread ]]

#include "ui/audiotools/BounceLinks.h"

#include <QPointer>
#include <QUndoCommand>

class TimelineView;

namespace audiotools {

/** A bounce link (and its mixer route) given to a clip that already has it; undo
    takes it away and puts the route it had back. */
class BounceLinkCommand : public QUndoCommand
{
public:
    BounceLinkCommand(TimelineView* view, int clipId, const PendingBounce& link, int routeBefore);
    void redo() override;
    void undo() override;

private:
    void apply(const PendingBounce& link);

    QPointer<TimelineView> m_view;
    int m_id = 0;
    PendingBounce m_link;
    int m_routeBefore = -1;
    bool m_skip = true;
};

/** A new bounce file for a name that no file has yet (two renders in one second get two files). */
QString freshBounceFilePath(const QString& name);

} // namespace audiotools

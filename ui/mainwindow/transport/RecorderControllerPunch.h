#pragma once
// Cutting a punch region out of a track's audio clips, and the undo step that
// swaps the clips' states before and after. [[ gui_thread ]]

#include "model/ClipData.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUndoCommand>

class TimelineView;

namespace recordregion {

/** Cuts [in, out] out of the audio clips of a track: clips inside go, a clip over the
    whole region is split, clips over one edge are shortened or moved. The states of
    the changed clips before and after are appended; false when nothing changed. */
bool carvePunchRegion(TimelineView* view, int track, double in, double out, QList<morvellan::ClipData>* before,
                      QList<morvellan::ClipData>* after);

/** Undo puts the before clips back; redo (after the first, which is already done) the after clips. */
class ReplaceRegionCommand : public QUndoCommand
{
public:
    ReplaceRegionCommand(TimelineView* view, QList<morvellan::ClipData> before, QList<morvellan::ClipData> after,
                         const QString& text);
    void undo() override;
    void redo() override;

private:
    QPointer<TimelineView> m_view;
    QList<morvellan::ClipData> m_before;
    QList<morvellan::ClipData> m_after;
    bool m_first = true;
};

} // namespace recordregion

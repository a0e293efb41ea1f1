#pragma once
// What the clip editor's panel and control strip ask of the window they sit
// in: the song key menu, a track's colour, a lane for a clip's automation and
// the clips' effect chains. The main window is its only implementation; the
// editor without one (tests, benchmarks) leaves those parts out. [[ gui_thread ]]

#include "model/ClipData.h"

#include <QColor>
#include <QList>
#include <QString>

class QPoint;
class QUndoCommand;
namespace Automation { struct Target; }

class ClipEditorHost
{
public:
    virtual ~ClipEditorHost() = default;
    /** The song key menu at a point on the screen. */
    virtual void showProjectKeyMenu(const QPoint& globalPos) = 0;
    /** An invalid colour outside the colour list. */
    virtual QColor trackColorAt(int index) const = 0;
    /** A lane for the target on the track, tied to the clip; false when none was made. */
    virtual bool createAutomationLane(const Automation::Target& target, int owner, int clipUid) = 0;
    /** Gives the clip the chain at once. */
    virtual void setClipEffects(int clipId, const QList<morvellan::ClipEffectEntry>& chain) = 0;
    /** The step from one chain of the clip to another, made already: its first redo does nothing. */
    virtual QUndoCommand* clipEffectsCommand(int clipId, const QList<morvellan::ClipEffectEntry>& before,
                                             const QList<morvellan::ClipEffectEntry>& after, const QString& text) = 0;
};

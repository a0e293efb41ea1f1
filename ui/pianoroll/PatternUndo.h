#pragma once
// What a pattern edit compares and records: note, event and step-lane list
// equality, the plug-in id remap of an applied state, and the undo step of a
// pattern's step lanes. GUI thread only.

#include "model/PatternState.h"
#include "model/StepLanes.h"
#include "ui/pianoroll/PianoRollHost.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUndoCommand>

#include <cstdint>

namespace patternundo {

/** Same count and, in order, every stored field equal (the editor's note id is not stored). */
bool notesEqual(const QList<morvellan::Note>& a, const QList<morvellan::Note>& b);
/** The same notes in any order. */
bool notesEqualIgnoringOrder(const QList<morvellan::Note>& a, const QList<morvellan::Note>& b);
/** Same count and, in order, the same parameter, position (exact), value and plug-in id. */
bool eventsEqual(const QList<morvellan::MidiCcPoint>& a, const QList<morvellan::MidiCcPoint>& b);
/** Same lanes and steps by on flag, velocity, ratchet and probability; other lane fields are not compared. */
bool stepLanesEqual(const QList<morvellan::PatternStepLane>& a, const QList<morvellan::PatternStepLane>& b);

inline constexpr std::int32_t kPendingFirst = 1980000000;
inline constexpr std::int32_t kPendingLast = 1989999999;
/** A placeholder id of a plug-in being restored becomes its real id when the table has one. */
std::int32_t translatePluginId(std::int32_t id, const QMap<std::int32_t, std::int32_t>* table);

/** The name a step lane is known by in the roll: its sample path. */
QString laneName(const morvellan::PatternStepLane& lane);

} // namespace patternundo

/** A pattern's step lanes before and after a change that is already made: the
    first redo only arms it; later steps put the lanes back through the window. */
class StepLanesEditCommand : public QUndoCommand
{
public:
    StepLanesEditCommand(PianoRollHost* window, int clipId, const QString& patternId,
                         QList<morvellan::PatternStepLane> before, QList<morvellan::PatternStepLane> after,
                         const QString& text);
    void undo() override;
    void redo() override;
    /** Finds the clip again (id, else pattern id), puts the lanes in and lets the window follow. */
    void apply(const QList<morvellan::PatternStepLane>& lanes);

private:
    PianoRollHostGuard m_window;
    int m_clip = 0;
    QString m_pattern;
    QList<morvellan::PatternStepLane> m_before;
    QList<morvellan::PatternStepLane> m_after;
    bool m_skipRedo = true;
};

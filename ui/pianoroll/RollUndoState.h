#pragma once
// The roll's side of a pattern edit's undo step: the recorded state of a note
// and event list, putting a recorded state back into the roll, and whether a
// note starts inside a pattern clip's window. GUI thread only.

#include "model/ClipData.h"
#include "ui/shared/UndoCommands.h"
#include "ui/pianoroll/NoteListOps.h"

#include <QList>
#include <QString>

class QObject;

namespace rollundo {

PatternEditCommand::State stateOf(const QList<NoteData>& notes, const QList<morvellan::MidiCcPoint>& events);
/** Hands a recorded state to the roll it belongs to; anything else is ignored. */
void applyRollState(QObject* roll, int clipId, const QString& patternId, const PatternEditCommand::State& state);
/** The note starts inside the clip's window (offset to offset plus length, at least one step). */
bool inClipWindow(const morvellan::ClipData& c, const NoteData& n);

} // namespace rollundo

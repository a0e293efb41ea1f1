#pragma once
// The start screen's scan for sessions to recover.

#include "model/SessionFolder.h"

#include <QList>
#include <QString>

namespace recovery {

/** The session folders under `root` that no live session of this process owns,
    whose lock no process holds and that hold a non-empty snapshot, with the
    facts of their summary ("Untitled" for an empty project name). Unheld folders
    saved more than 30 days ago are deleted instead. [[ gui_thread ]] */
QList<Candidate> findCandidates(const QString& root);

/** Whether another process holds the folder's "session.lock". */
bool lockHeldElsewhere(const QString& folder);

} // namespace recovery

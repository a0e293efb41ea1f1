#pragma once
// The start screen's scan for sessions to recover: it tidies the recovery area
// (old, empty and broken session folders go) and returns what can be
// recovered, newest first. [[ gui_thread ]]

#include "model/SessionFolder.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace recovery {

/** MORVELLAN_DEV_RECOVERY_DIR as it was on first use when not empty, else the
    recovery folder; kept for the life of the process. */
QString sessionsRoot();

/** The recoverable sessions under `root`, newest first by `savedAt`. Skips
    this process's own sessions and folders whose lock a running program
    holds (another host's held lock with files older than 30 days is swept);
    deletes folders without a non-empty snapshot and those saved more than
    30 days before `now`. Symbolic links are never followed. */
QList<Candidate> loadCandidates(const QString& root, const QDateTime& now);
QList<Candidate> loadCandidates();
/** Same as loadCandidates(): the sessions under sessionsRoot() now. */
inline QList<Candidate> scanCandidates()
{
    return loadCandidates();
}
/** loadCandidates(root, now). */
QList<Candidate> findCandidates(const QString& root);

/** For a folder whose lock could not be taken: deletes it when the lock names
    another, non-empty host and the snapshot (else the lock) was modified
    before `cutoff`. */
void sweepLockedSession(const QString& folder, const QDateTime& cutoff);

/** Whether another process holds the folder's "session.lock". */
bool lockHeldElsewhere(const QString& folder);

} // namespace recovery

#pragma once
// Learning from loads: slow-load records, the first-time notices and the
// accounting of copies that went unused. [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <cstdint>

namespace readycopy {

/** After a load of the file: records a slow load (3,000 ms or more) and queues its notice once. */
void recordSlowLoad(const QString& path, std::int64_t loadMs, std::int64_t addedBytes);
/** After a passed safety test: queues the notice of a recorded slow loader once. */
void considerAnnouncing(const QString& path);
/** Removes and returns the first queued notice's path key, or empty. */
QString nextToWarm();
/** The queued notices (path keys). */
QStringList& announcementQueue();
QString announcementText(const QString& path);
/** Drops from plugins/readyPending the plug-ins a live instance has loaded. */
void reconcilePending();
/** Counts the last session's unused copies, once per process. */
void settleLastSession();
/** The developer-session test and five-minute mark of a normal session. */
void sessionTick();

/** Tests: forget the queue and the once flags. */
void resetSlowLoadStateForTests();

} // namespace readycopy

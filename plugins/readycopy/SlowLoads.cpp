/*
 * Remembers which plug-ins load slowly, queues the ones to announce and prepare, and counts the
 * sessions in which a ready copy went unused. recordSlowLoad and considerAnnouncing fill a queue
 * in memory that nextToWarm empties, while a list in the settings prevents repeat announcements.
 * reconcilePending takes plug-ins now in use off the pending list. settleLastSession, once per
 * process, turns what the last session left there into unused counts. sessionTick brings that
 * about after five minutes and marks the current session as one that counts.
 */
#include "plugins/readycopy/SlowLoads.h"

#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/vst3/Vst3Module.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QSettings>

namespace readycopy {

namespace {

struct SlowLoadState
{
    QStringList queue;
    bool settled = false;
    bool tickDecided = false;
    bool developerSession = false;
    bool tickDone = false;
    qint64 firstTickMs = 0;
};

SlowLoadState& slowState()
{
    static SlowLoadState s;
    return s;
}

bool wanted(const QString& path)
{
    return isReadyPinned(path) || isReadyAlways(path);
}

// The settings entry outlives the process and the queue does not, so a plug-in still queued at
// exit is not announced again by later sessions.
void announce(const QString& path)
{
    editList(QStringLiteral("plugins/readyAnnounced"), path, true);
    slowState().queue << pluginPathKey(path);
}

bool announced(const QString& path)
{
    return settingListHasPath(QStringLiteral("plugins/readyAnnounced"), path);
}

} // namespace

QStringList& announcementQueue()
{
    return slowState().queue;
}

void recordSlowLoad(const QString& path, std::int64_t loadMs, std::int64_t addedBytes)
{
    if (path.isEmpty())
        return;
    normalizeSettings();
    // Must be read before the stores below, which create the record; afterwards no load would look
    // newly slow.
    const bool recorded = hasSlowLoadRecord(path);
    const bool want = wanted(path);
    const bool slow = loadMs >= 3000;
    const bool newlySlow = slow && !recorded;
    if (!recorded && !slow && !want)
        return;
    // A plug-in already on record gets a fresh time even from a quick load, while its load time
    // below changes only with a slow one. After 8,000 ms and then 500 ms the record still says
    // 8,000.
    if (recorded || slow)
        storeMapValue(QStringLiteral("plugins/slowLoads"), path, QDateTime::currentMSecsSinceEpoch());
    if (slow)
        storeMapValue(QStringLiteral("plugins/slowLoadMs"), path, qint64(loadMs));
    if (addedBytes > 0 && (slow || want)) {
        const qint64 stored =
            pluginSetting(QSettings().value(QStringLiteral("plugins/slowLoadBytes")).toMap(), path).toLongLong();
        // A slow load replaces the stored size; a quick one can only raise it. With 500 MB stored,
        // a quick load that added 300 MB changes nothing.
        if (slow || addedBytes > stored)
            storeMapValue(QStringLiteral("plugins/slowLoadBytes"), path, qint64(addedBytes));
    }
    // Being loaded counts as use, so the run of unused sessions starts again from zero.
    recordUnusedCopy(path, 0);
    if (newlySlow && !want && !isReadyRemoved(path) && mayUse(path) && effectiveKeepSlowReady() &&
        fitsRamBudget(path) && !announced(path))
        announce(path);
}

// For plug-ins that already have a slow record, which recordSlowLoad does not announce.
void considerAnnouncing(const QString& path)
{
    if (!hasSlowLoadRecord(path) || isReadyPinned(path) || isReadyAlways(path) || isReadyRemoved(path) ||
        settingListHasPath(QStringLiteral("plugins/readyExcluded"), path))
        return;
    if (!effectiveKeepSlowReady() || !fitsRamBudget(path) || announced(path))
        return;
    announce(path);
}

QString nextToWarm()
{
    if (slowState().queue.isEmpty())
        return QString();
    return slowState().queue.takeFirst();
}

QString announcementText(const QString& path)
{
    const QString name = QFileInfo(QDir::fromNativeSeparators(path)).completeBaseName();
    const std::int64_t t = slowLoadMs(path);
    // Rounds to the nearest second: 3,400 ms reads as 3 seconds and 3,500 ms as 4. Without a
    // recorded time the text says "a while".
    const QString took = t < 1 ? QStringLiteral("a while") : QStringLiteral("%1 seconds").arg((t + 500) / 1000);
    const double m = double(readyCopyCostBytes(path)) / 1048576.0;
    QString memory;
    // The fallback cost of 2 GiB is 2048 here and reads "about 2.0 GB". Below 1000 the figure goes
    // to the nearest ten, so 347 becomes 350, and anything under 5 is shown as 10 instead of 0.
    if (m >= 1000.0) {
        memory = QStringLiteral("about %1 GB").arg(m / 1024.0, 0, 'f', 1);
    } else {
        qint64 rounded = qint64(m / 10.0 + 0.5) * 10;
        if (rounded == 0)
            rounded = 10;
        memory = QStringLiteral("about %1 MB").arg(rounded);
    }
    return QStringLiteral("%1 took %2 to open, so Morvellan will now prepare it in the background after launch. "
                          "Next time, it opens almost instantly. While prepared, it uses %3 of memory.")
        .arg(name, took, memory);
}

void reconcilePending()
{
    QSettings settings;
    QStringList pending = settings.value(QStringLiteral("plugins/readyPending")).toStringList();
    bool removed = false;
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (qsizetype i = pending.size() - 1; i >= 0; --i) {
        if (vst3host::isPluginModuleInUse(pending[i].toUtf8().constData())) {
            recordUnusedCopy(pending[i], 0);
            pending.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        QSettings().setValue(QStringLiteral("plugins/readyPending"), pending);
}

void settleLastSession()
{
    if (slowState().settled)
        return;
    slowState().settled = true;
    normalizeSettings();
    QSettings settings;
    const bool counts = settings.value(QStringLiteral("plugins/readySessionCounts")).toBool();
    // The mark is used up by one settlement. A session that ended before sessionTick set it adds
    // nothing to the counts, though its pending list is still cleared below.
    settings.remove(QStringLiteral("plugins/readySessionCounts"));
    if (counts) {
        // A plug-in with a slow-load record goes back to 0; another one left pending goes up by
        // one, for example from 2 to 3.
        for (const QString& p : settings.value(QStringLiteral("plugins/readyPending")).toStringList())
            recordUnusedCopy(p, hasSlowLoadRecord(p) ? 0 : unusedCount(p) + 1);
    }
    QSettings().setValue(QStringLiteral("plugins/readyPending"), QStringList());
}

void sessionTick()
{
    SlowLoadState& s = slowState();
    // Decided on the first tick and kept. One of these variables, or an argument starting with two
    // dashes, keeps the session out of the counts; argument 0 is the program itself and is
    // skipped.
    if (!s.tickDecided) {
        s.tickDecided = true;
        for (const char* v : {"MORVELLAN_DEV_OPEN_PROJECT", "MORVELLAN_DEV_ADD_PLUGIN", "MORVELLAN_DEV_RECOVERY_DIR",
                              "MORVELLAN_READY_COPIES", "MORVELLAN_LOAD_TIMING"}) {
            if (qEnvironmentVariableIsSet(v))
                s.developerSession = true;
        }
        const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (args[i].startsWith(QStringLiteral("--")))
                s.developerSession = true;
        }
    }
    if (s.developerSession || s.tickDone)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first tick only notes the time, so the five minutes run from there and not from process
    // start.
    if (s.firstTickMs == 0) {
        s.firstTickMs = now;
        return;
    }
    if (now - s.firstTickMs > 299999) {
        // Settling has to come first: it reads and removes the mark, and would otherwise take this
        // session's mark for the last one's.
        settleLastSession();
        QSettings().setValue(QStringLiteral("plugins/readySessionCounts"), true);
        s.tickDone = true;
    }
}

void resetSlowLoadStateForTests()
{
    slowState() = SlowLoadState();
}

} // namespace readycopy

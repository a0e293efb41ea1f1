/*
 * Hands out one small thread pool for background jobs and gathers repaint requests into batches.
 * The first request after a flush starts a 15 ms timer, later ones join the same list, and the
 * flush updates each widget that still lives once. List and flag have no lock, so both stay on the
 * GUI thread.
 */
#include "ui/browser/library/FactCache.h"

#include <QTimer>

QThreadPool* sharedImagePool()
{
    static QPointer<QThreadPool> pool;
    if (!pool && QCoreApplication::instance()) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
        pool->setExpiryTimeout(10000);
    }
    return pool.data();
}

namespace library {

namespace {

QList<QPointer<QWidget>>& repaintList()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

bool& flushScheduled()
{
    static bool scheduled = false;
    return scheduled;
}

void flush()
{
    flushScheduled() = false;
    // The list is swapped out before the loop, so a request made from now on starts a new batch.
    const QList<QPointer<QWidget>> widgets = std::exchange(repaintList(), {});
    QSet<QWidget*> done;
    for (const QPointer<QWidget>& w : widgets) {
        if (!w || done.contains(w.data()))
            continue;
        done.insert(w.data());
        w->update();
    }
}

} // namespace

void queueRepaint(const QList<QPointer<QWidget>>& widgets)
{
    repaintList().append(widgets);
    if (flushScheduled() || !QCoreApplication::instance())
        return;
    flushScheduled() = true;
    QTimer::singleShot(15, QCoreApplication::instance(), [] { flush(); });
}

} // namespace library

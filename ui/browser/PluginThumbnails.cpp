/*
 * Decodes pictures on a small thread pool and keeps the results in memory, by path. A request
 * marks its path as pending and starts a task; the task reads and shrinks the picture, then posts
 * land to the application's thread, where the result is stored and the listeners are called. The
 * shared state is touched only there, not by the tasks, so it has no lock.
 */
#include "ui/browser/PluginThumbnails.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMap>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace thumbnailLoader {

namespace {

struct Loader
{
    QThreadPool pool;
    QSet<QString> pending;
    QHash<QString, double> aspects;
    QHash<QString, QImage> images;
    int generation = 1;
    int requests = 0;
    QMap<int, std::function<void(const QString&)>> listeners;
    int nextListener = 0;

    Loader()
    {
        // A third of the cores, at least 1 and at most 3: 2 cores give 1, 8 give 2.
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 3, 1, 3));
        pool.setExpiryTimeout(4000);
        pool.setThreadPriority(QThread::LowPriority);
    }
};

Loader& loader();

// Decodes still running when the application goes are waited for (bounded),
// so none runs on while the program's statics are torn down.
void waitAtExit()
{
    loader().pool.waitForDone(2000);
}

Loader& loader()
{
    static Loader* l = [] {
        auto* made = new Loader; // never deleted: its pool is drained by waitAtExit
        if (QCoreApplication::instance())
            qAddPostRoutine(waitAtExit);
        return made;
    }();
    return *l;
}

} // namespace

void requestDecode(const QString& path)
{
    Loader& l = loader();
    if (path.isEmpty() || l.pending.contains(path))
        return;
    l.pending.insert(path);
    double r = qApp ? qApp->devicePixelRatio() : 1.0;
    r = std::max(1.0, r);
    const QSize target(int(std::ceil(250 * r)), int(std::ceil(88 * r)));
    const int gen = l.generation;
    // The pool starts tasks with a higher number first, so the latest request overtakes those
    // still waiting.
    const int priority = ++l.requests;
    l.pool.start(
        [path, target, gen] {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            double aspect = -1.0;
            QImage image;
            if (size.isValid() && size.height() > 0) {
                aspect = double(size.width()) / size.height();
                const QSize scaled = size.scaled(target, Qt::KeepAspectRatio);
                // Only ever shrinks: at ratio 1, a 1280 x 800 picture is read as 140 x 88. The
                // aspect comes from the full size.
                if (scaled.width() < size.width())
                    reader.setScaledSize(scaled);
                image = reader.read();
                if (image.isNull())
                    aspect = -1.0;
            }
            // Posted to the application object, which outlives every browser widget.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [path, image, aspect, gen] { land(path, image, aspect, gen); },
                                          Qt::QueuedConnection);
        },
        priority);
}

void land(const QString& path, const QImage& image, double aspect, int gen)
{
    Loader& l = loader();
    // A result from before a reset is dropped whole, so it cannot clear the pending mark of a
    // newer request.
    if (gen != l.generation)
        return;
    l.pending.remove(path);
    l.aspects.insert(path, aspect);
    if (!image.isNull())
        l.images.insert(path, image);
    // A copy, so a listener may add or remove listeners while the loop runs.
    const auto listeners = l.listeners;
    for (const auto& f : listeners)
        if (f)
            f(path);
}

int addLandingListener(std::function<void(const QString&)> listener)
{
    Loader& l = loader();
    const int id = ++l.nextListener;
    l.listeners.insert(id, std::move(listener));
    return id;
}

void removeLandingListener(int id)
{
    loader().listeners.remove(id);
}

double aspectOr(const QString& path, double fallback)
{
    return loader().aspects.value(path, fallback);
}

QImage decodedImage(const QString& path)
{
    Loader& l = loader();
    auto it = l.images.constFind(path);
    if (it != l.images.constEnd())
        return *it;
    // An unknown path reads as 0 and is requested; a path found unreadable has -1 and is not tried
    // again.
    if (l.aspects.value(path, 0.0) >= 0.0)
        requestDecode(path);
    return {};
}

int generation()
{
    return loader().generation;
}

void waitForDecodes()
{
    loader().pool.waitForDone();
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

void reset()
{
    Loader& l = loader();
    l.pool.waitForDone();
    // Results already posted carry the old number, so land ignores them.
    ++l.generation;
    l.pending.clear();
    l.aspects.clear();
    l.images.clear();
}

} // namespace thumbnailLoader

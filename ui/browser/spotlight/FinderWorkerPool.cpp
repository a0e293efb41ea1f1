/*
 * Turns a picture file into a rounded image of an exact pixel size in two stages, a decode job and
 * then a scale job, whose results come back through queued calls to the pool object.
 * requestPicture returns a cached result, or starts the missing stage and returns null.
 * sourceDecoded then starts the scales that waited for that source, and pictureReady stores a
 * scaled result. Both end by calling the listeners, which is a view's cue to ask again. The
 * caches, maps and sets have no lock, so the jobs work on captured copies and use the pool itself
 * just as the target of the queued call.
 */
#include "ui/browser/spotlight/FinderWorkerPool.h"

#include "platform/ThreadPriority.h"
#include "plugins/scan/FolderListing.h"
#include "ui/browser/spotlight/SpotlightKit.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFinishedCapacity = 163840; // 160 MiB in KiB
constexpr int kSourceCapacity = 98304;    // 96 MiB in KiB

/** Lowers the job's thread to a below-normal priority for its run and puts it back: pool threads are reused. */
struct LoweredPriority {
    LoweredPriority() : saved(platform::currentThreadPriority()) { platform::setCurrentThreadNice(10); }
    ~LoweredPriority() { platform::restoreThreadPriority(saved); }
    platform::ThreadPrioritySnapshot saved;
};

} // namespace

FinderWorkerPool::FinderWorkerPool() : FinderWorkerPool(threadLimit(QThread::idealThreadCount())) {}

FinderWorkerPool::FinderWorkerPool(int maxThreads)
    : m_finished(kFinishedCapacity), m_sources(kSourceCapacity)
{
    m_threads.setMaxThreadCount(std::max(1, maxThreads));
    // Idle threads end after 4000 ms, so a burst of pictures leaves no threads waiting around.
    m_threads.setExpiryTimeout(4000);
}

FinderWorkerPool::~FinderWorkerPool()
{
    // Jobs still queued never start; running ones finish before the queued results are dropped with this object.
    m_threads.clear();
    // A running job still posts its result to this object, so it has to end before the members go
    // away.
    m_threads.waitForDone();
}

// Integer division keeps most cores free for other work: 4 cores give 1 thread, 8 give 2, and 12
// or more give 3.
int FinderWorkerPool::threadLimit(int idealThreadCount)
{
    return std::clamp(idealThreadCount / 3, 1, 3);
}

// The prefix keeps a source's decode key apart from the finished keys, which share the
// m_inProgress set with it.
QString FinderWorkerPool::progressKey(const QString& source)
{
    return QStringLiteral("F|") + source;
}

// Size and radius are in device pixels: "a.png" at 150 x 75 with radius 9 becomes
// "a.png|150x75|9". Another size or radius is therefore another cache entry.
QString FinderWorkerPool::finishedKey(const QString& source, const QSize& pixels, int radius)
{
    return source + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x')
           + QString::number(pixels.height()) + QLatin1Char('|') + QString::number(radius);
}

// Cost in KiB, the unit of the capacities. A 200 x 100 picture at 4 bytes a pixel takes 80000
// bytes and costs 78; the floor of 1 keeps tiny pictures from counting as free.
int FinderWorkerPool::cost(const QImage& picture)
{
    return int(std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
}

void FinderWorkerPool::setCapacities(int finishedKiB, int sourceKiB)
{
    // Lowering a capacity evicts at once, until the cache fits the new limit.
    m_finished.setMaxCost(finishedKiB);
    m_sources.setMaxCost(sourceKiB);
}

QImage FinderWorkerPool::cachedPicture(const QString& finished)
{
    // The lookup also marks the entry as recently used. The returned QImage shares the pixels, so
    // it stays valid if the cache later evicts its own object.
    const QImage* hit = m_finished.object(finished);
    return hit ? *hit : QImage();
}

QImage FinderWorkerPool::cachedSource(const QString& source)
{
    const QImage* hit = m_sources.object(source);
    return hit ? *hit : QImage();
}

// Logical measures become device pixels here: 100 x 50 with radius 6 at ratio 1.5 asks for 150 x
// 75 with radius 9. arrivedAt is written on a cache hit alone, so the caller must set its own
// starting value.
QImage FinderWorkerPool::requestPicture(const QString& source, const QSizeF& size, double ratio, double radius,
                                        qint64* arrivedAt)
{
    // A source that failed to decode stays in m_failed for the life of the pool, so a repaint does
    // not read the bad file again.
    if (source.isEmpty() || m_failed.contains(source))
        return QImage();
    const QSize pixels(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
    if (pixels.isEmpty())
        return QImage();
    const int pixelRadius = int(std::lround(ratio * radius));
    const QString finished = finishedKey(source, pixels, pixelRadius);
    if (const QImage* hit = m_finished.object(finished)) {
        if (arrivedAt)
            *arrivedAt = m_arrived.value(finished, 0);
        return *hit;
    }
    if (m_inProgress.contains(finished))
        return QImage();
    const QImage decoded = cachedSource(source);
    if (!decoded.isNull()) {
        startScale(finished, decoded, pixels, pixelRadius, ratio);
    } else {
        // The request is queued before the load starts. If the source is already being decoded,
        // startSourceLoad returns early and this entry joins the waiting list, so several sizes
        // share one decode.
        m_inProgress.insert(finished);
        m_waiting[source].append({ finished, pixels, pixelRadius, ratio });
        startSourceLoad(source);
    }
    return QImage();
}

void FinderWorkerPool::run(const QString& key, std::function<void()> job)
{
    // The hook is copied here, so the worker thread does not read the member.
    const auto hook = jobHook;
    // The rising job number serves as the priority, and QThreadPool starts higher priorities
    // first. The newest queued request thus overtakes older ones.
    m_threads.start(QRunnable::create([key, hook, job = std::move(job)] {
                        LoweredPriority lowered;
                        if (hook)
                            hook(key);
                        job();
                    }),
                    ++m_jobs);
}

void FinderWorkerPool::startSourceLoad(const QString& source)
{
    const QString progress = progressKey(source);
    if (m_inProgress.contains(progress) || m_sources.contains(source))
        return;
    m_inProgress.insert(progress);
    ++m_decodes;
    run(progress, [this, source, progress] {
        const QImage picture = decodeSource(source);
        // Without an application object there is no event loop to deliver the result, so it is
        // dropped.
        if (QCoreApplication::instance() == nullptr)
            return;
        QMetaObject::invokeMethod(
            this, [this, source, progress, picture] { sourceDecoded(source, progress, picture); }, Qt::QueuedConnection);
    });
}

void FinderWorkerPool::startScale(const QString& finished, const QImage& source, const QSize& pixels, int radius,
                                  double ratio)
{
    m_inProgress.insert(finished);
    ++m_scales;
    run(finished, [this, finished, source, pixels, radius, ratio] {
        const QImage picture = scalePicture(source, pixels, radius, ratio);
        if (QCoreApplication::instance() == nullptr)
            return;
        QMetaObject::invokeMethod(
            this, [this, finished, picture] { pictureReady(finished, picture); }, Qt::QueuedConnection);
    });
}

void FinderWorkerPool::sourceDecoded(const QString& source, const QString& progress, const QImage& picture)
{
    m_inProgress.remove(progress);
    // The waiting keys leave the in-progress set before the outcome is looked at. On failure they
    // would otherwise stay there for good, and on success the check below would skip every one of
    // them.
    const QList<Waiting> waiting = m_waiting.take(source);
    for (const Waiting& w : waiting)
        m_inProgress.remove(w.finished);
    if (picture.isNull()) {
        m_failed.insert(source);
    } else {
        m_natural.insert(source, picture.size());
        m_sources.insert(source, new QImage(picture), cost(picture));
        for (const Waiting& w : waiting) {
            if (m_finished.object(w.finished) != nullptr || m_inProgress.contains(w.finished))
                continue;
            // Uses the picture in hand, not the cache: QCache deletes an object at once when its
            // cost exceeds the capacity.
            startScale(w.finished, picture, w.pixels, w.radius, w.ratio);
        }
    }
    notifyPictureListeners();
}

void FinderWorkerPool::pictureReady(const QString& finished, const QImage& picture)
{
    m_inProgress.remove(finished);
    m_finished.insert(finished, new QImage(picture), cost(picture));
    // Evicted pictures leave their arrival times behind, so the table is emptied once it passes
    // 1024 entries. Pictures still cached then report 0 as their arrival.
    if (m_arrived.size() > 1024)
        m_arrived.clear();
    m_arrived.insert(finished, spotlight::clockMs());
    notifyPictureListeners();
}

int FinderWorkerPool::addPictureListener(std::function<void()> listener)
{
    const int id = ++m_listenerIds;
    m_listeners.insert(id, std::move(listener));
    return id;
}

void FinderWorkerPool::removePictureListener(int id)
{
    m_listeners.remove(id);
}

void FinderWorkerPool::notifyPictureListeners()
{
    // A listener may add or remove listeners.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners)
        if (listener)
            listener();
}

QImage FinderWorkerPool::decodeSource(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The scaled size is set before reading. A 3200 x 1100 file gets s = min(0.5, 1.0) and is read
    // at 1600 x 550. When the format reports no size, the picture is read in full.
    if (size.isValid() && (size.width() > 1600 || size.height() > 1100)) {
        const double s = std::min(1600.0 / size.width(), 1100.0 / size.height());
        reader.setScaledSize(QSize(std::max(1, int(size.width() * s)), std::max(1, int(size.height() * s))));
    }
    QImage picture = reader.read();
    if (!picture.isNull())
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

QImage FinderWorkerPool::scalePicture(const QImage& S, const QSize& pixels, int radius, double ratio)
{
    const int w = pixels.width();
    const int h = pixels.height();
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!S.isNull() && w > 0 && h > 0) {
        const int sw = S.width();
        const int sh = S.height();
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
        p.setClipPath(clip);
        // The larger of the two ratios makes the source cover the target. Rounding up, with w and
        // h as the floor, leaves no uncovered strip at the edges.
        const double k = std::max(double(h) / sh, double(w) / sw);
        const QSize V(std::max(w, int(std::ceil(sw * k))), std::max(h, int(std::ceil(sh * k))));
        // 1200 x 300 into 200 x 150 has aspect 4 against a limit of 1.53. V is 600 x 150, and
        // shrinking to 25 x 6 and back blurs the backdrop. The whole source then lies over it as a
        // band 50 high, starting at y 50.
        if (double(sw) / sh > double(w) / h * 1.15) {
            const QImage small = S.scaled(std::max(1, V.width() / 24), std::max(1, V.height() / 24),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QImage backdrop = small.scaled(V, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            p.drawImage(QPoint((w - V.width()) / 2, (h - V.height()) / 2), backdrop);
            p.fillRect(QRect(0, 0, w, h), QColor(0, 0, 0, 150));
            const int bandHeight = std::max(1, int(std::lround(double(sh) * w / sw)));
            p.drawImage(QPoint(0, (h - bandHeight) / 2),
                        S.scaled(w, bandHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else {
            // Centred across but aligned to the top, so a tall source loses its lower part: 400 x
            // 400 into 200 x 100 scales to 200 x 200 and shows the upper half.
            p.drawImage(QPoint((w - V.width()) / 2, 0), S.scaled(V, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        p.setClipping(false);
        QPen edge(QColor(255, 255, 255, 22), 1);
        edge.setCapStyle(Qt::SquareCap);
        edge.setJoinStyle(Qt::BevelJoin);
        p.setPen(edge);
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel outline exactly on the outermost pixels.
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    }
    // Set after painting, because a painter on an image with a ratio would scale the pixel
    // coordinates used above.
    out.setDevicePixelRatio(ratio);
    return out;
}

FinderWorkerPool& finderWorkerPool()
{
    // Never destroyed: no result outlives the application object. Its jobs end with the application,
    // before static objects they use go away.
    static FinderWorkerPool* const pool = [] {
        auto* p = new FinderWorkerPool;
        // A post routine is a plain function pointer and cannot capture p, so it reaches the pool
        // through the accessor.
        qAddPostRoutine([] { finderWorkerPool().finishJobs(); });
        return p;
    }();
    return *pool;
}

void clearPluginListingCache()
{
    pluginscan::dropFolderListings();
}

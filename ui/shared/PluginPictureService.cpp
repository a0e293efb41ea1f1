/*
 * Decodes picture files on a small thread pool and keeps the scaled results in a memory cache. A
 * request that misses queues decodeJob, which posts its result to the application's thread, where
 * deliver stores it and calls the listeners. The maps, the cache and the generation number are
 * used without locks, so only the static decode functions may run on the pool.
 */
#include "ui/shared/PluginPictureService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QRunnable>

#include <algorithm>
#include <cmath>

PluginPictureService::PluginPictureService()
{
    // Half the processor's threads, held between 1 and 4: 2 threads give 1, 6 give 3 and 16 give
    // 4.
    m_pool.setMaxThreadCount(std::max(1, std::min(4, QThread::idealThreadCount() / 2)));
}

PluginPictureService::~PluginPictureService()
{
    m_pool.waitForDone();
}

QSize PluginPictureService::targetSizeFor(double ratio)
{
    const double r = std::max(1.0, ratio);
    // Rounding up keeps fractional ratios from falling short: 1.25 gives 313 by 110.
    return { int(std::ceil(250.0 * r)), int(std::ceil(88.0 * r)) };
}

int PluginPictureService::costOf(const QImage& image)
{
    return std::max(1, int(image.sizeInBytes() / 1024));
}

QImage PluginPictureService::request(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (const QImage* hit = images.object(path))
        return *hit;
    // A negative aspect marks a failed decode, which is not tried again until forget removes the
    // mark. A picture merely evicted from the cache has a positive aspect and is decoded anew.
    if (aspects.value(path, 0.0) < 0.0)
        return {};
    if (!inFlight.contains(path)) {
        inFlight.insert(path);
        const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        const QSize target = targetSizeFor(gui ? gui->devicePixelRatio() : 1.0);
        ++requestCounter;
        ++queuedDecodes;
        const std::uint32_t gen = generation;
        // The growing counter serves as the priority, so the newest requests run first; the mask
        // keeps it a non-negative int.
        m_pool.start([path, target, gen] { decodeJob(path, target, gen); }, int(requestCounter & 0x7fffffff));
    }
    return {};
}

QImage PluginPictureService::decodeFile(const QString& path, QSize target, double* aspect)
{
    QImageReader reader(path);
    // The format is found from the content, so a wrong file suffix does no harm.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull() || image.height() <= 0) {
        *aspect = -1.0;
        return {};
    }
    *aspect = double(image.width()) / double(image.height());
    // Only shrinks, keeping proportions: 500 by 500 in a 250 by 88 target becomes 88 by 88. The
    // aspect was taken from the unscaled picture.
    if (image.width() > target.width() || image.height() > target.height())
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void PluginPictureService::decodeJob(const QString& path, QSize target, std::uint32_t generation)
{
    double aspect = -1.0;
    const QImage image = decodeFile(path, target, &aspect);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [path, image, aspect, generation] { pluginPictureCache().deliver(path, image, aspect, generation); },
        Qt::QueuedConnection);
}

void PluginPictureService::deliver(const QString& path, const QImage& image, double aspect, std::uint32_t gen)
{
    // Cleared before the generation test, so that a dropped result does not block later requests
    // for the path.
    inFlight.remove(path);
    if (gen != generation)
        return;
    aspects.insert(path, aspect);
    // The cache owns the new image and may delete it when the total cost passes its limit, which
    // is why request returns a copy.
    if (!image.isNull())
        images.insert(path, new QImage(image), costOf(image));
    // A copy: callbacks may add or remove listeners while the walk goes on.
    const QMap<int, Listener> listeners = m_listeners;
    for (const Listener& listener : listeners)
        if (listener)
            listener(path);
}

void PluginPictureService::forget(const QString& path)
{
    images.remove(path);
    aspects.remove(path);
    // The generation is shared by all paths, so decodes still running for other files are dropped
    // as well.
    ++generation;
}

int PluginPictureService::addListener(Listener listener)
{
    const int token = m_nextToken++;
    m_listeners.insert(token, std::move(listener));
    return token;
}

void PluginPictureService::removeListener(int token)
{
    m_listeners.remove(token);
}

PluginPictureService& pluginPictureCache()
{
    static PluginPictureService service;
    return service;
}

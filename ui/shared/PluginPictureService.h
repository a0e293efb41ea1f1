#pragma once
// The process-wide decoder of plug-in picture files for the plug-in lists and
// tiles: files are decoded and scaled on the service's own pool, the results
// come back to the GUI thread, are kept in a memory cache and announced to
// listeners, which then ask again and find the picture. A change of the
// generation (a picture file replaced) drops results of older decodes.
// [[ gui_thread ]] except `decodeJob`.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>

class PluginPictureService
{
public:
    using Listener = std::function<void(const QString& path)>;

    PluginPictureService();
    ~PluginPictureService();

    /** The picture of the file, null while it decodes or when it cannot be decoded. */
    QImage request(const QString& path);
    /** Files a finished decode and tells every listener; older generations are dropped. */
    void deliver(const QString& path, const QImage& image, double aspect, std::uint32_t generation);
    /** Drops the file's picture and failure mark and starts a new generation. */
    void forget(const QString& path);

    int addListener(Listener listener);
    void removeListener(int token);

    /** Pool side: reads, scales to fit the target and converts the file, then posts the result. */
    static void decodeJob(const QString& path, QSize target, std::uint32_t generation);
    /** The decoded picture scaled to fit the target, premultiplied ARGB; the aspect of the file, -1 when unreadable. */
    static QImage decodeFile(const QString& path, QSize target, double* aspect);
    /** (ceil 250 r, ceil 88 r) device pixels for the ratio r, at least 1. */
    static QSize targetSizeFor(double ratio);
    /** The image's size in KiB, at least 1. */
    static int costOf(const QImage& image);

    /** Aspect ratios of decoded files; negative for a failed decode. */
    QHash<QString, double> aspects;
    QSet<QString> inFlight;
    QCache<QString, QImage> images { 65536 };
    std::uint32_t requestCounter = 0;
    std::uint32_t generation = 0;
    /** Tests: decodes queued over the service's life. */
    int queuedDecodes = 0;

    QThreadPool* pool() { return &m_pool; }

private:
    QThreadPool m_pool;
    QMap<int, Listener> m_listeners;
    int m_nextToken = 1;
};

/** The one picture service of the process. */
PluginPictureService& pluginPictureCache();

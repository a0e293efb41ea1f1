#pragma once
// Cover pictures of packs and folders: read at the exact device size and
// centre-cropped, cached per path, size and cover generation, loaded on the
// shared image pool when the painter can wait, newest request first.
// [[ gui_thread ]]

#include "ui/browser/library/FactCache.h"

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

/** The background picture loader: finished pictures under a capacity (the map
    is emptied when full), one load per key in flight, waiters repainted in
    batches when it lands. */
class ImageLoader
{
public:
    explicit ImageLoader(int capacity) : m_cache(capacity) {}

    /** The finished picture, or null while it loads (the notify widget is then repainted). */
    const QImage* request(const QString& key, QObject* notify, std::function<QImage()> load);
    /** Stores a finished picture under the capacity rule. */
    void insert(const QString& key, const QImage& image);

    int size() const { return int(m_cache.values.size()); }
    bool inFlight(const QString& key) const { return m_cache.pending.contains(key); }
    void clear() { m_cache.values.clear(); }

private:
    BackgroundFactCache<QImage> m_cache;
};

/** The loader of cover pictures (200 pictures). */
ImageLoader& coverLoader();

/** One picture read scaled to cover `deviceSize` (EXIF orientation applied) and
    cropped to its centre; null when it cannot be read. */
QImage loadCoverImage(const QString& path, const QSize& deviceSize);

namespace soundpacks {

/** A cover picture as a pixmap of the exact device size for `size` at `ratio`,
    cached (400 pixmaps, emptied when full). With `notify` the picture is read in
    the background and null comes back until it is there; without, it is read now. */
QPixmap coverPixmap(const QString& path, const QSize& size, double ratio, QObject* notify = nullptr);

/** The cached cover pixmaps, for tests. */
int coverPixmapCacheSize();
void clearCoverPixmapCache();

} // namespace soundpacks

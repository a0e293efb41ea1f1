/*
 * Turns picture files into cropped, device-sized cover pixmaps through two caches. coverPixmap
 * looks in the pixmap cache first, then either asks the shared loader for a decoded image or, with
 * nobody to notify, decodes it on the spot. Both caches use the same key, which includes the cover
 * generation, so a new generation makes the old entries unreachable.
 */
#include "ui/browser/library/CoverPictures.h"

#include "ui/browser/library/LibraryFolders.h"

#include <QHash>
#include <QImageReader>
#include <QWidget>

#include <climits>
#include <cmath>

namespace {

constexpr int kPixmapCapacity = 400;
constexpr int kImageCapacity = 200;

QHash<QString, QPixmap>& pixmapCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

// Rounds to whole device pixels, so 150 at ratio 1.25 is 187.5 and becomes 188. Limits are applied
// before the cast because converting an out-of-range double to int is undefined.
int deviceLength(int logical, double ratio)
{
    const double v = std::round(double(logical) * ratio);
    return v >= double(INT_MAX) ? INT_MAX : v <= double(INT_MIN) ? INT_MIN : int(v);
}

} // namespace

// The returned pointer leads into the cache itself, so copy the picture before anything is stored
// or cleared. A notify object that is not a widget is passed on as null.
const QImage* ImageLoader::request(const QString& key, QObject* notify, std::function<QImage()> load)
{
    if (auto it = m_cache.values.constFind(key); it != m_cache.values.constEnd())
        return &*it;
    if (!m_cache.get(key, qobject_cast<QWidget*>(notify), std::move(load)))
        return nullptr;
    auto it = m_cache.values.constFind(key);
    return it == m_cache.values.constEnd() ? nullptr : &*it;
}

void ImageLoader::insert(const QString& key, const QImage& image)
{
    m_cache.store(key, image);
}

ImageLoader& coverLoader()
{
    static ImageLoader loader(kImageCapacity);
    return loader;
}

QImage loadCoverImage(const QString& path, const QSize& device)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty() || device.isEmpty())
        return {};
    // Scales until both sides cover the target, then cuts the middle: a 400x200 source for 100x100
    // is read as 200x100 and cropped from x = 50.
    reader.setScaledSize(source.scaled(device, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QRect cut((image.width() - device.width()) / 2, (image.height() - device.height()) / 2, device.width(),
                    device.height());
    // Copying beyond the edge would pad the result with blank pixels, so the cut is limited to the
    // picture.
    return image.copy(cut.intersected(image.rect()));
}

namespace soundpacks {

QPixmap coverPixmap(const QString& path, const QSize& size, double ratio, QObject* notify)
{
    if (path.isEmpty() || size.isEmpty())
        return {};
    const QSize device(deviceLength(size.width(), ratio), deviceLength(size.height(), ratio));
    const QString key = path + QLatin1Char('|') + QString::number(device.width()) + QLatin1Char('x')
        + QString::number(device.height()) + QLatin1Char('#') + QString::number(userlib::coverGeneration());
    QHash<QString, QPixmap>& cache = pixmapCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage image;
    if (notify) {
        const QImage* ready = coverLoader().request(key, notify, [path, device] { return loadCoverImage(path, device); });
        // Nothing is cached while the load runs, so the next paint asks again.
        if (!ready)
            return {};
        image = *ready;
    } else {
        image = loadCoverImage(path, device);
    }
    QPixmap pixmap;
    // An unreadable picture is cached as a null pixmap, which saves trying it again on each paint.
    if (!image.isNull()) {
        pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(ratio);
    }
    // The hash keeps no order of use, so a full cache is emptied instead of dropping its oldest
    // entry.
    if (cache.size() >= kPixmapCapacity)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

int coverPixmapCacheSize()
{
    return int(pixmapCache().size());
}

void clearCoverPixmapCache()
{
    pixmapCache().clear();
}

} // namespace soundpacks

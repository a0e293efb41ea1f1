/*
 * Turns a wallpaper picture file into a pixmap ready to paint, in two cached stages. pixmapFor
 * keys the first on path, file time, file size and blur, and the second on device size, ratio,
 * colour, strength and fit, so a new strength recomposes without decoding again. A new source key
 * empties the scaled key, which makes the second stage follow the first. Each stage keeps just its
 * latest result, so callers alternating between two sizes recompose at each switch.
 */
#include "ui/timeline/WallpaperCache.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass of radius r along rows, then columns; edges repeat the border pixel.
void boxPass(QImage& img, int r)
{
    const int w = img.width(), h = img.height();
    // A copy of the current row or column, so that the window still reads unblurred values after
    // set has overwritten the image.
    std::vector<QRgb> line(std::max(w, h));
    auto run = [&](int n, auto get, auto set) {
        for (int i = 0; i < n; ++i)
            line[i] = get(i);
        int sr = 0, sg = 0, sb = 0;
        auto at = [&](int i) { return line[std::clamp(i, 0, n - 1)]; };
        for (int i = -r; i <= r; ++i) {
            const QRgb p = at(i);
            sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        const int d = 2 * r + 1;
        // The sums slide along instead of being added up anew, so the cost per pixel does not grow
        // with r. With r = 1 and reds 0, 30, 60 the first sum is 0 + 0 + 30, giving 10; then a 0
        // leaves and 60 enters, giving 90 / 3 = 30.
        for (int i = 0; i < n; ++i) {
            set(i, qRgb(sr / d, sg / d, sb / d));
            const QRgb out = at(i - r), in = at(i + r + 1);
            sr += qRed(in) - qRed(out), sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
        }
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        run(w, [row](int i) { return row[i]; }, [row](int i, QRgb v) { row[i] = v; });
    }
    for (int x = 0; x < w; ++x)
        run(h, [&img, x](int i) { return reinterpret_cast<const QRgb*>(img.constScanLine(i))[x]; },
            [&img, x](int i, QRgb v) { reinterpret_cast<QRgb*>(img.scanLine(i))[x] = v; });
}

} // namespace

QImage WallpaperCache::loadPicture(const Wallpaper& wallpaper)
{
    QImageReader reader(wallpaper.picture);
    reader.setAutoTransform(true);
    const int limit = wallpaper.blur > 0.02 ? 720 : 2560;
    QSize size = reader.size();
    // The reader reports and scales the stored size, before the rotation. A stored 4000 x 3000
    // turned by 90 degrees shows as 3000 x 4000, fits the limit as 1920 x 2560 and goes back to
    // the reader as 2560 x 1920.
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    if (size.isValid() && std::max(size.width(), size.height()) > limit) {
        QSize scaled = size.scaled(limit, limit, Qt::KeepAspectRatio);
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage img = reader.read();
    if (img.isNull())
        return {};
    // Catches pictures whose size the reader could not tell before decoding.
    if (std::max(img.width(), img.height()) > limit)
        img = img.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // boxPass reads the rows as 32-bit QRgb words, so the format has to be settled before it runs.
    img = img.convertToFormat(QImage::Format_RGB32);
    // The radius follows the decoded size: a long side of 720 at blur 0.6 gives 15.12, so 15.
    // Three box passes come close to a Gaussian blur.
    const int radius = int(std::lround(std::max(img.width(), img.height()) * wallpaper.blur * 0.035));
    if (radius > 0)
        for (int i = 0; i < 3; ++i)
            boxPass(img, radius);
    return img;
}

QPixmap WallpaperCache::compose(const QImage& picture, const Wallpaper& wallpaper, QSize device, double ratio,
                                const QColor& base)
{
    QImage out(device, QImage::Format_RGB32);
    out.fill(base);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (wallpaper.fit == 1) {
        // The lower bound of 1 keeps the loops below advancing; a tile of size 0 would never reach
        // the edge.
        const QImage tile = picture.scaled(std::max(1, int(std::lround(picture.width() * ratio * 0.5))),
                                           std::max(1, int(std::lround(picture.height() * ratio * 0.5))),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < device.height(); y += tile.height())
            for (int x = 0; x < device.width(); x += tile.width())
                p.drawImage(x, y, tile);
    } else {
        // The picture fills the device and overhangs on one axis, so the centring offset is zero
        // or negative: 1000 x 500 on 400 x 400 becomes 800 x 400, drawn at x = -200.
        const QImage cover = picture.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage((device.width() - cover.width()) / 2, (device.height() - cover.height()) / 2, cover);
    }
    QColor veil = base;
    veil.setAlphaF(float(std::clamp(1.0 - wallpaper.strength, 0.0, 1.0)));
    p.fillRect(out.rect(), veil);
    p.end();
    QPixmap pix = QPixmap::fromImage(out);
    pix.setDevicePixelRatio(ratio);
    return pix;
}

QPixmap WallpaperCache::pixmapFor(const Wallpaper& wallpaper, QSize size, double ratio, const QColor& base)
{
    if (wallpaper.picture.isEmpty() || size.isEmpty())
        return {};
    const QFileInfo info(wallpaper.picture);
    const QString source = wallpaper.picture + QLatin1Char('|')
                           + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
                           + QString::number(info.size()) + QLatin1Char('|') + QString::number(wallpaper.blur, 'f', 3);
    if (source != m_sourceKey) {
        m_sourceKey = source;
        // A failed decode is kept under its key too, so an unreadable file is not tried again on
        // each call, only once its key changes.
        m_decoded = loadPicture(wallpaper);
        ++decodes;
        m_scaledKey.clear();
    }
    if (m_decoded.isNull())
        return {};
    // Rounded up so the pixmap covers the last partial device pixel: 101 at ratio 1.25 is 126.25,
    // so 127.
    const QSize device(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
    const QString scaled = QString::number(device.width()) + QLatin1Char('x') + QString::number(device.height())
                           + QLatin1Char('|') + QString::number(ratio, 'g', 6) + QLatin1Char('|') + base.name()
                           + QLatin1Char('|') + QString::number(wallpaper.strength, 'f', 3) + QLatin1Char('|')
                           + QString::number(wallpaper.fit);
    if (scaled != m_scaledKey) {
        m_scaledKey = scaled;
        m_composed = compose(m_decoded, wallpaper, device, ratio, base);
        ++compositions;
    }
    return m_composed;
}

void WallpaperCache::clear()
{
    m_sourceKey.clear();
    m_scaledKey.clear();
    m_decoded = QImage();
    m_composed = QPixmap();
}

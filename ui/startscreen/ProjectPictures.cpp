/*
 * Finds, decodes and paints the pictures of recent projects: a thumbnail, a cover and a small
 * sketch of the song's clips. Picture files are named by a hash of the project path, so the same
 * path leads to the same file without an index. A thumbnail is cropped, warped in perspective
 * until it fills its target and kept in QPixmapCache, while a cover is cut to a square and painted
 * as a rounded badge in the corner. PictureLoader is a separate route that decodes on pool threads
 * and hands each result back on the application's thread, where its cache is read and written.
 */
#include "ui/startscreen/ProjectPictures.h"

#include "model/RecentProjects.h"
#include "model/WinPath.h"
#include "services/diag/DiagnosticsFolder.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QThreadPool>
#include <QTransform>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using startscreen::role;

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// The largest part of the image with the aspect ratio, centred.
QRectF centredAspect(const QSizeF& source, double aspect)
{
    // Starts from the full width and falls back to the full height if that is too tall. A 400x300
    // source gives 400x200 at (0, 50) for aspect 2, and 300x300 at (50, 0) for aspect 1.
    double w = source.width();
    double h = w / aspect;
    if (h > source.height()) {
        h = source.height();
        w = h * aspect;
    }
    return { (source.width() - w) / 2.0, (source.height() - h) / 2.0, w, h };
}

// The corners run clockwise from the top left, the same order as in tiltedCardOutline; quadToQuad
// pairs corners by index, so the two must agree.
QPolygonF rectQuad(const QRectF& r)
{
    return QPolygonF({ r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft() });
}

} // namespace

QString projectThumbsFolder()
{
    return diag::diagnosticsFolder() + QStringLiteral("/project-thumbs");
}

// An empty key means the path has no picture, and the path functions below pass that on as an
// empty path. Changing any step here gives other file names, and pictures already on disk would no
// longer be found.
QString projectPictureKey(const QString& projectPath)
{
    if (projectPath.trimmed().isEmpty())
        return {};
    QString key = RecentProjects::entryKey(projectPath);
    if (key.isEmpty())
        return {};
    // Where the path ignores case, two spellings of one project must lead to the same picture.
    if (winpath::isCaseInsensitive(key))
        key = key.toLower();
    // The hash turns a path of any length into 32 hex digits that can be used as a file name.
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString projectThumbPath(const QString& projectPath)
{
    const QString key = projectPictureKey(projectPath);
    return key.isEmpty() ? QString() : projectThumbsFolder() + QLatin1Char('/') + key + QStringLiteral(".png");
}

QString projectCoverPath(const QString& projectPath)
{
    const QString key = projectPictureKey(projectPath);
    return key.isEmpty() ? QString() : projectThumbsFolder() + QLatin1Char('/') + key + QStringLiteral("-cover.png");
}

// Reads "1|rows|row,start,end,flag;...", with start and end in thousandths of the width.
// "1|4|2,250,500,1" gives 4 rows and one pattern clip in row 2 from 0.25 to 0.5. A bad header
// gives an empty sketch, while a bad clip is skipped and the rest kept.
SongSketch parseSongSketch(const QString& text)
{
    SongSketch sketch;
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() != 3 || fields[0] != QLatin1String("1"))
        return {};
    bool ok = false;
    const int rows = fields[1].toInt(&ok);
    if (!ok || rows <= 0)
        return {};
    sketch.rows = rows;
    for (const QString& item : fields[2].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(','));
        if (parts.size() != 4)
            continue;
        SongSketch::Clip clip;
        // Text that is not a number reads as 0. Clamping keeps the row inside the sketch, so
        // drawing needs no check of its own.
        clip.row = std::clamp(parts[0].toInt(), 0, rows - 1);
        clip.start = std::clamp(parts[1].toDouble() / 1000.0, 0.0, 1.0);
        clip.end = std::clamp(parts[2].toDouble() / 1000.0, 0.0, 1.0);
        clip.pattern = parts[3].toInt() != 0;
        // Tested after clamping, so a clip wholly past the end goes too: 1200 to 1500 becomes 1.0
        // to 1.0 and is dropped.
        if (clip.start >= clip.end)
            continue;
        sketch.clips.append(clip);
    }
    return sketch;
}

void drawSongSketch(QPainter& painter, const QRectF& r, const QString& text, bool highlighted)
{
    const SongSketch sketch = parseSongSketch(text);
    if (sketch.clips.isEmpty()) {
        painter.save();
        QFont f = painter.font();
        // pointSizeF is -1 for a font set in pixels; the lower bound of 6 covers that as well as
        // very small fonts.
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2.0));
        painter.setFont(f);
        painter.setPen(role(PaletteRole::textMuted));
        painter.drawText(r, Qt::AlignCenter, QCoreApplication::translate("StartScreen", "No preview yet"));
        painter.restore();
        return;
    }
    // The 5-pixel margins on both sides would leave no width for the bars.
    if (r.width() <= 10)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    // With a height of 100 and 4 rows the pitch is 82 / 4 = 20.5 and the bar height 10, so row 2
    // starts at 9 + 41 + 5.25 = 55.25 below the top. With many rows the bars stay 2 high and may
    // overlap.
    const double pitch = (r.height() - 18) / std::max(sketch.rows, 1);
    const double barH = std::max(std::min(pitch - 2, 10.0), 2.0);
    const int alpha = highlighted ? 210 : 90;
    for (const SongSketch::Clip& c : sketch.clips) {
        const double x = r.left() + 5 + c.start * (r.width() - 10);
        const double y = r.top() + 9 + c.row * pitch + (pitch - barH) / 2;
        // Very short clips keep a width of 1.5 so that they remain visible.
        const double w = std::max((c.end - c.start) * (r.width() - 10), 1.5);
        painter.setBrush(withAlpha(role(c.pattern ? PaletteRole::patternBorder : PaletteRole::clipFill), alpha));
        painter.drawRect(QRectF(x, y, w, barH));
    }
    painter.restore();
}

// Projects a card of half-width 1 and half-height `aspect` (height over width), turned about three
// axes, onto a plane. The result has four points in rectQuad's order, or none when it cannot be
// projected.
QPolygonF tiltedCardOutline(double aspect)
{
    // Written as a negation so that NaN is turned away too.
    if (!(aspect > 0))
        return {};
    const double a = aspect;
    const double rad = M_PI / 180.0;
    // The distance from eye to card for a 52-degree field of view, about 2.05. A point at z = 0 is
    // scaled by f / f = 1, so the tilt alone changes the card's size.
    const double f = 1.0 / std::tan(26.0 * rad);
    const std::array<QVector3D, 4> corners = { QVector3D(-1, -a, 0), QVector3D(1, -a, 0), QVector3D(1, a, 0),
                                               QVector3D(-1, a, 0) };
    QPolygonF projected;
    for (QVector3D p : corners) {
        // About the viewing axis, then the horizontal axis, then the vertical axis.
        const double cz = std::cos(-3.0 * rad), sz = std::sin(-3.0 * rad);
        double x = p.x() * cz - p.y() * sz, y = p.x() * sz + p.y() * cz, z = p.z();
        const double cx = std::cos(-10.5 * rad), sx = std::sin(-10.5 * rad);
        // Both results need the old y and z, so they go into temporaries before either is
        // overwritten.
        const double y2 = y * cx - z * sx, z2 = y * sx + z * cx;
        y = y2;
        z = z2;
        const double cy = std::cos(21.0 * rad), sy = std::sin(21.0 * rad);
        // A positive turn lowers z towards the right edge, which brings that side nearer and makes
        // it larger.
        const double x3 = x * cy + z * sy, z3 = -x * sy + z * cy;
        x = x3;
        z = z3;
        // A corner at or behind the eye has no usable projection; the empty result sends
        // warpTargetQuad to its flat rectangle.
        if (z + f < 0.001)
            return {};
        projected << QPointF(x * f / (z + f), y * f / (z + f));
    }
    return projected;
}

// Finds about the smallest scale at which the tilted card still covers the whole target, so no
// empty corners show. Each case without a solution returns the plain rectangle, which means no
// tilt.
QPolygonF warpTargetQuad(const QSize& target)
{
    const double w = target.width();
    const double h = target.height();
    const QRectF whole(0, 0, w, h);
    if (w <= 0 || h <= 0)
        return rectQuad(whole);
    const QPolygonF projected = tiltedCardOutline(h / w);
    if (projected.size() != 4)
        return rectQuad(whole);
    const QRectF box = projected.boundingRect();
    if (box.width() <= 0 || box.height() <= 0)
        return rectQuad(whole);
    const QPointF from = box.center();
    const QPointF to = whole.center();
    // Scales about the centre of the outline's bounding box and puts that centre on the target's
    // centre.
    auto placed = [&](double s) {
        QPolygonF q;
        for (const QPointF& p : projected)
            q << (p - from) * s + to;
        return q;
    };
    // The outline is convex, so holding all four corners of the target means holding the whole
    // target.
    auto covers = [&](double s) {
        const QPolygonF q = placed(s);
        for (const QPointF& c : { whole.topLeft(), whole.topRight(), whole.bottomRight(), whole.bottomLeft() })
            if (!q.containsPoint(c, Qt::OddEvenFill))
                return false;
        return true;
    };
    // At this scale the bounding box just fits inside the target, so it serves as the lower end of
    // the search. Growing by 1.5 up to 12 times reaches about 130 times that scale before giving
    // up.
    const double s0 = std::min(w / box.width(), h / box.height());
    double hi = s0;
    bool found = covers(hi);
    for (int i = 0; i < 12 && !found; ++i) {
        hi *= 1.5;
        found = covers(hi);
    }
    if (!found)
        return rectQuad(whole);
    double lo = s0;
    // `hi` takes only scales that passed the test, so it covers the target at every step; 24
    // halvings shrink the gap by a factor of about 16 million.
    for (int i = 0; i < 24; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (covers(mid))
            hi = mid;
        else
            lo = mid;
    }
    // The search ends with the outline almost touching a corner; the extra 1 % moves the image's
    // soft edge beyond it.
    return placed(hi * 1.01);
}

QPolygonF warpSourceQuad(const QSizeF& source, const QSize& target)
{
    // Crops to the target's proportions so that the warp does not stretch the picture. The target
    // height must not be zero, which warpThumbnail checks beforehand.
    return rectQuad(centredAspect(source, double(target.width()) / target.height()));
}

QImage warpThumbnail(const QImage& source, const QSize& target, double ratio)
{
    // A null source comes back null, which drawProjectThumbnail reads as a failed load.
    if (source.isNull() || target.isEmpty())
        return source;
    // The image is made in device pixels: a 200x120 target at ratio 1.5 becomes 300x180. The ratio
    // is set before the painter starts, so all drawing below uses logical coordinates.
    const int pw = std::max(1, static_cast<int>(std::lround(target.width() * ratio)));
    const int ph = std::max(1, static_cast<int>(std::lround(target.height() * ratio)));
    QImage out(pw, ph, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPolygonF from = warpSourceQuad(source.size(), target);
    const QPolygonF to = warpTargetQuad(target);
    QTransform t;
    if (QTransform::quadToQuad(from, to, t)) {
        p.setTransform(t);
        p.drawImage(QPointF(0, 0), source);
    } else {
        // quadToQuad fails for quads without a usable mapping; the whole picture is then stretched
        // flat over the target.
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(target)), source);
    }
    return out;
}

// Returns false when there is nothing to show, so the caller can paint something else in that
// place.
bool drawProjectThumbnail(QPainter& painter, const QRectF& rect, const QString& thumbPath, bool present,
                          double ratio)
{
    if (thumbPath.isEmpty())
        return false;
    const QSize size = rect.size().toSize();
    // Size and ratio are part of the key because the warp is worked out for them; the same file at
    // another size gets an entry of its own.
    const QString key = QStringLiteral("mvproj-thumb:%1|warp%2x%3@%4")
                            .arg(thumbPath)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        const QImage warped = warpThumbnail(QImage(thumbPath), size, ratio);
        if (warped.isNull())
            return false;
        pm = QPixmap::fromImage(warped);
        if (!pm.isNull())
            QPixmapCache::insert(key, pm);
    }
    if (pm.isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Multiplying keeps a fade the caller has already set on the painter.
    if (!present)
        painter.setOpacity(painter.opacity() * 0.42);
    painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    painter.restore();
    return true;
}

QImage coverSquare(const QImage& source, int side)
{
    if (source.isNull() || side <= 0)
        return {};
    // The shorter side is scaled to `side` and the excess cut off evenly: 300x200 with side 100
    // becomes 150x100, copied from x = 25.
    const QImage scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

QRectF coverBadgeRect(const QRectF& pictureRect, int size)
{
    // The gap to the corner grows with the badge but is at least 4: size 54 gives 6, size 30 gives
    // 4.
    const int inset = std::max(4, size / 9);
    return { pictureRect.right() - inset - size, pictureRect.bottom() - inset - size, double(size), double(size) };
}

void drawCoverBadge(QPainter& painter, const QRectF& pictureRect, const QString& coverPath, bool present,
                    int size, double ratio, const QPixmap* ready)
{
    if (coverPath.isEmpty() || size <= 0)
        return;
    const int device = std::max(1, static_cast<int>(std::lround(size * ratio)));
    QPixmap pm;
    // A ready pixmap saves both the cache lookup and decoding the file during painting.
    if (ready && !ready->isNull()) {
        pm = *ready;
    } else {
        const QString key = QStringLiteral("mvproj-cover:%1@%2").arg(coverPath).arg(device);
        if (!QPixmapCache::find(key, &pm)) {
            // An unreadable cover leaves `pm` null and uncached; drawRoundedPicture then paints
            // its placeholder in the badge.
            pm = QPixmap::fromImage(coverSquare(QImage(coverPath), device));
            if (!pm.isNull())
                QPixmapCache::insert(key, pm);
        }
    }
    const QRectF badge = coverBadgeRect(pictureRect, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!present)
        painter.setOpacity(painter.opacity() * 0.42);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    // A dark rim 2 pixels wider than the badge sets it off from the picture behind. It is painted
    // first, and the thin bright outline last, so that the cover does not hide the outline.
    painter.drawRoundedRect(badge.adjusted(-2, -2, 2, 2), 5, 5);
    drawRoundedPicture(painter, badge, pm, 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(role(PaletteRole::textBright), 40), 1.0));
    painter.drawRoundedRect(badge, 3, 3);
    painter.restore();
}

void drawRoundedPicture(QPainter& painter, const QRectF& rect, const QPixmap& pixmap, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!pixmap.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(rect, radius, radius);
        // Intersecting keeps a clip the caller has set; replacing it could let the picture paint
        // outside that area.
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The crop is in the pixmap's own pixels. The lower bound of 1 avoids dividing by a zero
        // height.
        const QRectF src = centredAspect(QSizeF(pixmap.size()), rect.width() / std::max(1.0, rect.height()));
        painter.drawPixmap(rect, pixmap, src);
    } else {
        painter.setBrush(role(PaletteRole::surfaceRaised));
        painter.setPen(QPen(role(PaletteRole::borderSubtle), 1.0, Qt::DashLine));
        painter.drawRoundedRect(rect, radius, radius);
        const double arm = 0.16 * std::min(rect.width(), rect.height());
        const QPointF c = rect.center();
        painter.setPen(QPen(role(PaletteRole::textMuted), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }
    painter.restore();
}

namespace recentshelf {

PictureLoader::PictureLoader(int maxWidth, QObject* parent)
    : QObject(parent)
    , m_maxWidth(maxWidth)
{
}

// Returns at once: the cached picture, or a null image while the file is being decoded. The caller
// asks again after onArrived. Call it on the application's thread, since the cache and the loading
// set have no lock.
QImage PictureLoader::image(const QString& path)
{
    if (path.isEmpty())
        return {};
    if (auto it = m_cache.constFind(path); it != m_cache.constEnd())
        return *it;
    // Repeated paints ask for the same path many times; one decode per path is enough.
    if (m_loading.contains(path))
        return {};
    m_loading.insert(path);
    // The loader may be destroyed while a decode runs. The worker uses copies of the path and
    // width, and `self` is tested back on the application's thread.
    QPointer<PictureLoader> self(this);
    const int maxWidth = m_maxWidth;
    QThreadPool::globalInstance()->start([self, path, maxWidth] {
        QImage img(path);
        // Larger pictures are shrunk to save memory, smaller ones are not blown up. QImage is used
        // here because QPixmap belongs to the GUI thread.
        if (!img.isNull() && img.width() > maxWidth)
            img = img.scaledToWidth(maxWidth, Qt::SmoothTransformation);
        if (!img.isNull())
            img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Queued to the application object, which outlives a single loader, so that deliver runs
        // on the thread that owns the cache.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, img] {
                if (self)
                    self->deliver(path, img);
            },
            Qt::QueuedConnection);
    });
    return {};
}

// Also true after a failed decode, since deliver stores null images too. This tells "still
// loading" from "no picture", which image() alone cannot.
bool PictureLoader::settled(const QString& path) const
{
    return path.isEmpty() || m_cache.contains(path);
}

void PictureLoader::deliver(const QString& path, const QImage& image)
{
    m_loading.remove(path);
    // A null image is stored as well, so a broken file is not decoded again on each request.
    m_cache.insert(path, image);
    // The cache and the revision are updated before the callback, so code run by onArrived already
    // sees the new picture and number.
    ++m_revision;
    if (onArrived)
        onArrived();
}

} // namespace recentshelf

/*
 * Gives the search overlay's views their shared frame timing, colour blending and generated
 * pictures. A view owns a Pulse and kicks it when something has to move; the pulse then calls the
 * view's step with a bounded dt until the step answers false. The shimmer derives its position
 * from clockMs instead, so it keeps no state but needs repaints to move. Grey copies and card art
 * live in static caches shared by the whole process, and the card art key includes themeKey
 * because palette colours are baked into the pixels.
 */
#include "ui/browser/spotlight/SpotlightKit.h"

#include "ui/browser/PluginCatalogue.h"
#include "ui/kit/UiMotion.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QCache>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace spotlight {

Pulse::Pulse(QWidget* owner, std::function<bool(double dt)> step) : m_owner(owner), m_step(std::move(step)) {}

// The listener captures this, so it must be unregistered before the object goes.
Pulse::~Pulse()
{
    if (m_listener != 0)
        unregisterChangeListener(m_listener);
}

// 16 ms gives 0.016; 0 ms is raised to 0.001 so a step always advances, and a 300 ms stall is cut
// to 0.05 so the animation does not leap.
double Pulse::clampedStep(qint64 elapsedMs)
{
    return std::clamp(double(elapsedMs) / 1000.0, 0.001, 0.05);
}

void Pulse::kick()
{
    if (m_listener != 0 || !m_owner)
        return;
    m_timer.restart();
    m_listener = registerChangeListener(m_owner, [this] {
        const double dt = clampedStep(m_timer.restart());
        // m_listener is still set while the step runs, so a kick made inside it does nothing; the
        // step has to answer true to go on.
        if (m_step && m_step(dt))
            return;
        // The member is cleared first so that running() is false and a later kick can register
        // again. Nothing of the lambda is used after the unregistering, which may destroy it.
        const int id = m_listener;
        m_listener = 0;
        unregisterChangeListener(id);
    });
}

qint64 clockMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

QString themeKey()
{
    const ThemePalette& p = currentPalette();
    return QString::number(p[PaletteRole::panelBg].rgba(), 16) + QString::number(p[PaletteRole::textStandard].rgba(), 16)
           + QString::number(p[PaletteRole::accent].rgba(), 16);
}

QColor mixColors(const QColor& a, const QColor& b, double t)
{
    // A t outside 0 to 1 extrapolates, so each channel is clamped to what setRgbF accepts.
    const auto mix = [t](float x, float y) { return std::clamp(x + (y - x) * float(t), 0.0f, 1.0f); };
    QColor out;
    out.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                mix(a.alphaF(), b.alphaF()));
    return out;
}

void paintStar(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    // The qualified name matters: an unqualified call would find this function and recurse.
    pluginbrowser::paintStar(painter, rect, colour);
}

void paintShimmer(QPainter& painter, const QRectF& rect, double radius)
{
    const ThemePalette& p = currentPalette();
    const QColor base = spotlight::mixColors(p[PaletteRole::panelBgAlt], p[PaletteRole::textMuted], 0.05);
    const QColor high = spotlight::mixColors(p[PaletteRole::panelBgAlt], p[PaletteRole::textMuted], 0.13);
    const double phase = std::fmod(double(clockMs()) / 1300.0, 1.0);
    // The band's centre runs from -0.3 to 1.3 and reaches 0.22 to either side, so the sweep starts
    // and ends wholly outside the rectangle and the wrap shows no jump.
    const double m = phase * 1.6 - 0.3;
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, base);
    g.setColorAt(1, base);
    for (const auto& [at, colour] : { std::pair{ m - 0.22, base }, std::pair{ m, high }, std::pair{ m + 0.22, base } })
        if (at > 0.0 && at < 1.0)
            g.setColorAt(at, colour);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

QImage greyImage(const QImage& picture)
{
    static QHash<qint64, QImage> cache;
    const auto found = cache.constFind(picture.cacheKey());
    if (found != cache.constEnd())
        return *found;
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb px = line[x];
            // The weights add up to 32, so the shift by 5 divides by their sum and white stays
            // 255. A weighted mean of premultiplied channels cannot exceed alpha, which keeps the
            // pixel valid.
            const int v = (11 * qRed(px) + 16 * qGreen(px) + 5 * qBlue(px)) >> 5;
            line[x] = qRgba(v, v, v, qAlpha(px));
        }
    }
    grey.setDevicePixelRatio(picture.devicePixelRatio());
    // Emptied as a whole rather than by age; a dropped picture is simply converted again on its
    // next request.
    if (cache.size() > 400)
        cache.clear();
    cache.insert(picture.cacheKey(), grey);
    return grey;
}

void wheelScroll(double& position, double& target, double maximum, const QWheelEvent* event, double stepPerNotch)
{
    if (!event)
        return;
    if (event->pixelDelta().y() != 0) {
        // Precise scrolling starts from position, not target, and so drops whatever distance was
        // still to be eased. A negative maximum counts as 0.
        position = target = std::clamp(position - event->pixelDelta().y(), 0.0, std::max(0.0, maximum));
        return;
    }
    // One notch is 120 units: with a step of 60, one notch up takes a target of 100 to 40.
    target = std::clamp(target - event->angleDelta().y() / 120.0 * stepPerNotch, 0.0, std::max(0.0, maximum));
}

QRectF fitAspect(const QRectF& box, const QSizeF& size)
{
    // Also keeps the divisions below from meeting a zero width or height.
    if (size.isEmpty())
        return box;
    // The tighter side decides: 200 x 100 in a 100 x 60 box gets min(0.6, 0.5) and becomes 100 x
    // 50.
    const double scale = std::min(box.height() / size.height(), box.width() / size.width());
    const double w = size.width() * scale;
    const double h = size.height() * scale;
    return QRectF(std::round(box.center().x() - w / 2.0), box.top(), std::round(w), std::round(h));
}

QImage placeholderArt(const QString& name, const QSizeF& size, double devicePixelRatio, double radius)
{
    const QSize px(int(std::lround(size.width() * devicePixelRatio)), int(std::lround(size.height() * devicePixelRatio)));
    if (px.isEmpty())
        return QImage();
    // Costs are in KiB, so the limit is 48 MiB of pixels.
    static QCache<QString, QImage> cache(49152);
    const QString key = name + QLatin1Char('|') + QString::number(px.width()) + QLatin1Char('x')
                        + QString::number(px.height()) + QLatin1Char('|') + QString::number(radius, 'g', 6) + themeKey();
    if (const QImage* hit = cache.object(key))
        return *hit;
    QImage art(px, QImage::Format_ARGB32_Premultiplied);
    art.setDevicePixelRatio(devicePixelRatio);
    art.fill(Qt::transparent);
    const ThemePalette& p = currentPalette();
    {
        QPainter painter(&art);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen edge(QColor(255, 255, 255, 16), 1);
        edge.setCapStyle(Qt::SquareCap);
        edge.setJoinStyle(Qt::BevelJoin);
        painter.setPen(edge);
        painter.setBrush(spotlight::mixColors(p[PaletteRole::panelBgAlt], p[PaletteRole::textMuted], 0.06));
        painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius, radius);
        if (size.height() > 30) {
            // A ninth of the height, but 11 when that is below 12: height 180 gives 20, height 90
            // gives 11.
            const int s = int(size.height() / 9) >= 12 ? int(size.height() / 9) : 11;
            painter.setFont(makeUiFont(s, 300, true));
            painter.setPen(p[PaletteRole::textMuted]);
            painter.drawText(QRectF(0, 0, size.width(), size.height()).adjusted(12, 8, -12, -8),
                             Qt::AlignCenter | Qt::TextWordWrap, name);
        }
    }
    // The cache owns its own QImage and may delete it at once if it costs too much, so the local
    // image is what gets returned.
    cache.insert(key, new QImage(art), std::max<qsizetype>(1, art.sizeInBytes() / 1024));
    return art;
}

} // namespace spotlight

// The four edges ease separately, so the size follows from them and may change on the way.
QRectF uikit::approachRect(const QRectF& current, const QRectF& target, double dt, double tau)
{
    QRectF r;
    r.setLeft(uikit::approach(current.left(), target.left(), dt, tau, 0.25));
    r.setTop(uikit::approach(current.top(), target.top(), dt, tau, 0.25));
    r.setRight(uikit::approach(current.right(), target.right(), dt, tau, 0.25));
    r.setBottom(uikit::approach(current.bottom(), target.bottom(), dt, tau, 0.25));
    return r;
}

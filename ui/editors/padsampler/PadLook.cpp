/*
 * Builds the fonts, background pixmaps, glyphs and text formats that give the pad sampler its
 * look. Both font makers end in finishFont, and displayFont first asks dotFontFamily, which
 * searches once and remembers the answer. The three backdrop functions start from a transparent
 * pixmap made by blank, draw in logical pixels and return a finished image for the caller to keep.
 * The draw functions paint straight onto the caller's painter and restore its state afterwards.
 */
#include "ui/editors/padsampler/PadLook.h"

#include "ui/theme/UiFonts.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace padlook {

// The alpha is clamped to 0..255, so 300 gives 255 and -5 gives 0.
QColor withAlpha(const QColor& c, int alpha)
{
    QColor out = c;
    out.setAlpha(std::clamp(alpha, 0, 255));
    return out;
}

QString dotFontFamily()
{
    // The lambda runs on the first call only, and its result is kept even when it is empty. That
    // first call needs a running QGuiApplication, since font lookups depend on it.
    static const QString family = [] {
        registerAppFonts();
        // Matching on the prefix also accepts family names that carry a suffix after "Doto". The
        // bundled file is loaded only when no such family is registered yet.
        for (const QString& f : appFontFamilies())
            if (f.startsWith(QStringLiteral("Doto")))
                return f;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Doto-Variable.ttf"));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
        // An empty name makes displayFont choose its monospace families instead.
        return QString();
    }();
    return family;
}

namespace {

void finishFont(QFont& f, double pixelSize, int weight)
{
    // Font pixel sizes are whole numbers, so 12.5 becomes 13; the floor of 6 also keeps zero or
    // negative sizes away from Qt.
    f.setPixelSize(std::max(6, int(std::lround(pixelSize))));
    // Qt accepts weights from 1 to 1000.
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setHintingPreference(QFont::PreferVerticalHinting);
}

} // namespace

QFont displayFont(double pixelSize, int weight)
{
    QFont f;
    const QString family = dotFontFamily();
    // "Consolas" is not on Linux systems; DejaVu Sans Mono stands in after it.
    f.setFamilies(family.isEmpty() ? QStringList { QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono") }
                                   : QStringList { family });
    // The hint guides Qt's substitution when none of the listed families is installed.
    f.setStyleHint(QFont::Monospace);
    finishFont(f, pixelSize, weight);
    return f;
}

QFont labelFont(double pixelSize, int weight)
{
    registerAppFonts();
    QFont f;
    f.setFamilies({ QStringLiteral("Montserrat"), QStringLiteral("DejaVu Sans") });
    finishFont(f, pixelSize, weight);
    return f;
}

namespace {

QPixmap blank(const QSize& size, double dpr)
{
    // Converts logical to device pixels: 250 x 48 at a ratio of 1.25 gives 313 x 60. At least one
    // pixel each way avoids a null pixmap, which cannot be painted on.
    QPixmap pm(std::max(1, int(std::lround(size.width() * dpr))), std::max(1, int(std::lround(size.height() * dpr))));
    // With the ratio set, painters on this pixmap work in logical coordinates. The fill is needed
    // because a new pixmap's content is undefined, and it keeps the area outside rounded corners
    // clear.
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

// One pixel is left free at the left, top and right and two at the bottom, where the bezels draw
// their light lower rim.
QRectF innerRect(const QSize& size) { return QRectF(1, 1, size.width() - 2, size.height() - 3); }

} // namespace

QPixmap panelBackdrop(const QSize& size, double dpr)
{
    QPixmap pm = blank(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width(), h = size.height();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, lookPanelTop);
    g.setColorAt(0.55, lookPanelMid);
    g.setColorAt(1, lookPanelBottom);
    p.fillRect(QRect(0, 0, w, h), g);
    // Faint vertical streaks on every second column. The 32-bit product wraps, and two of its high
    // bits give an alpha from 3 to 6: column 0 gets 3, column 2 gets 6. The result depends on x
    // alone, so a redraw or a resize keeps the same grain.
    for (int x = 0; x < w; x += 2) {
        const std::uint32_t hash = std::uint32_t(x) * 4265048497u;
        const int alpha = int((hash >> 27) & 3u) + 3;
        p.fillRect(QRectF(x, 0, 1, h), QColor(255, 255, 255, alpha));
    }
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 14));
    const QPointF screws[4] = { { 9, 9 }, { w - 9.0, 9 }, { 9, h - 9.0 }, { w - 9.0, h - 9.0 } };
    for (int i = 0; i < 4; ++i) {
        const QPointF c = screws[i];
        // The gradient centre sits up and to the left of the screw, so it looks lit from there.
        QRadialGradient rg(c - QPointF(1.2, 1.2), 5);
        rg.setColorAt(0, QColor(112, 117, 125));
        rg.setColorAt(1, QColor(42, 45, 50));
        p.setBrush(rg);
        p.setPen(QPen(QColor(0, 0, 0, 140), 1));
        p.drawEllipse(c, 4.5, 4.5);
        // Each slot is turned differently: 20, 57, 94 and 131 degrees.
        const double a = (37.0 * i + 20.0) * M_PI / 180.0;
        const QPointF d(3 * std::cos(a), 3 * std::sin(a));
        p.setPen(QPen(QColor(0, 0, 0, 170), 1.1));
        p.drawLine(c - d, c + d);
    }
    return pm;
}

QPixmap screenBezel(const QSize& size, double dpr, double radius)
{
    QPixmap pm = blank(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = innerRect(size);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 16), 1));
    // Drawn one pixel low and then covered by the glass, so only a thin light line remains under
    // the bottom edge.
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, lookScreenTop);
    g.setColorAt(1, lookScreenBottom);
    QPainterPath glass;
    glass.addRoundedRect(r, radius, radius);
    p.setBrush(g);
    p.setPen(QPen(QColor(8, 9, 10), 1));
    p.drawPath(glass);
    // Clipping starts after the outline is drawn; it keeps the shadow and glare inside the rounded
    // corners without cutting the outline in half.
    p.setClipPath(glass);
    // An inner shadow of seven one-pixel rows whose alpha falls from 120 to 24.
    for (int i = 0; i < 7; ++i)
        p.fillRect(QRectF(r.left(), r.top() + i, r.width(), 1), QColor(0, 0, 0, 120 - 16 * i));
    // Both directions scale with the height, so the glare keeps its slant however wide the screen
    // is.
    QLinearGradient glare(r.topLeft(), QPointF(r.left() + 0.9 * r.height(), r.top() + 1.4 * r.height()));
    glare.setColorAt(0, QColor(255, 255, 255, 12));
    glare.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r, glare);
    return pm;
}

// Built in the same order as screenBezel, but with a flat fill, no glare and an eight-row shadow
// fading from 110 to 19.
QPixmap wellBezel(const QSize& size, double dpr, double radius)
{
    QPixmap pm = blank(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = innerRect(size);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 13), 1));
    p.drawRoundedRect(r.translated(0, 1), radius, radius);
    QPainterPath well;
    well.addRoundedRect(r, radius, radius);
    p.setBrush(lookWellFill);
    p.setPen(QPen(QColor(9, 10, 11), 1));
    p.drawPath(well);
    p.setClipPath(well);
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRectF(r.left(), r.top() + i, r.width(), 1), QColor(0, 0, 0, 110 - 13 * i));
    return pm;
}

// Uses the font already set on the painter. The halo is four faint copies shifted by 0.8 pixels,
// and the sharp text goes on last so that they cannot blur it.
void drawGlowText(QPainter& p, const QRectF& rect, int alignment, const QString& text, const QColor& colour,
                  int glowAlpha)
{
    if (text.isEmpty())
        return;
    p.save();
    p.setPen(withAlpha(colour, glowAlpha));
    for (const QPointF d : { QPointF(-0.8, 0), QPointF(0.8, 0), QPointF(0, -0.8), QPointF(0, 0.8) })
        p.drawText(rect.translated(d), alignment, text);
    p.setPen(colour);
    p.drawText(rect, alignment, text);
    p.restore();
}

void drawDropGlyph(QPainter& p, const QPointF& c, double size, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The line width follows the size but never drops below 1.2: size 40 gives 3, size 10 gives
    // 1.2.
    p.setPen(QPen(colour, std::max(0.075 * size, 1.2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double h = size / 2;
    const QPointF tray[4] = { { c.x() - h, c.y() + 0.15 * h }, { c.x() - h, c.y() + 0.75 * h },
                              { c.x() + h, c.y() + 0.75 * h }, { c.x() + h, c.y() + 0.15 * h } };
    p.drawPolyline(tray, 4);
    // The shaft ends just above the arrow tip at 0.37 h, and both stay clear of the tray floor at
    // 0.75 h.
    p.drawLine(QPointF(c.x(), c.y() - 0.95 * h), QPointF(c.x(), c.y() + 0.35 * h));
    const QPointF head[3] = { { c.x() - 0.42 * h, c.y() - 0.05 * h }, { c.x(), c.y() + 0.37 * h },
                              { c.x() + 0.42 * h, c.y() - 0.05 * h } };
    p.drawPolyline(head, 3);
    p.restore();
}

void drawLoopGlyph(QPainter& p, const QPointF& c, double size, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = size / 2;
    p.setPen(QPen(colour, std::max(0.065 * size, 1.2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // 36 intervals need 37 points, which puts 12 intervals in each third of the glyph.
    QPointF pts[37];
    for (int k = 0; k <= 36; ++k) {
        const double t = k / 36.0;
        // f runs from 0 to 1 within each third and drives the decay, so the curve shows three hits
        // that each die away. The sine makes six cycles in all, two per third, and so crosses the
        // centre line where a new hit starts.
        const double f = 3 * t - std::floor(3 * t);
        pts[k] = QPointF(c.x() - h + 2 * h * t, c.y() - std::sin(12 * M_PI * t) * std::exp(-4 * f) * 0.62 * h);
    }
    p.drawPolyline(pts, 37);
    p.setPen(QPen(colour, std::max(0.05 * size, 1.0), Qt::DashLine, Qt::FlatCap));
    for (int j = 1; j <= 2; ++j) {
        const double x = c.x() - h + (2 * h / 3) * j;
        p.drawLine(QPointF(x, c.y() - 0.85 * h), QPointF(x, c.y() + 0.85 * h));
    }
    p.restore();
}

QString noteName(int note)
{
    static const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The range test also protects the table, since a negative remainder would index before its
    // start. Note 61 gives "C#4" and note 0 gives "C-1".
    if (note < 0 || note > 127)
        return QStringLiteral("--");
    return QStringLiteral("%1%2").arg(QLatin1String(names[note % 12])).arg(note / 12 - 1);
}

QString formatDuration(double seconds)
{
    if (seconds < 1.0)
        return QStringLiteral("%1 ms").arg(seconds * 1000.0, 0, 'f', 0);
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 2);
}

QString formatMs(double ms) { return QStringLiteral("%1 ms").arg(ms, 0, 'f', ms < 10.0 ? 1 : 0); }

} // namespace padlook

/*
 * Turns colours into lightness values and blends, and builds the small shapes drawn on the note
 * grid. ensureContrast flattens the foreground onto the background, measures both with
 * perceivedLightness and, if they are too close, searches for the smallest sufficient blend made
 * by mix. articulationSignPath does no painting: it extends the caller's path or hands back a
 * text. paintHintBubble draws directly, with colours from the current palette. No function here
 * keeps state between calls.
 */
#include "ui/pianoroll/NoteDecorations.h"

#include "model/ArticulationMap.h"
#include "ui/theme/ThemePalette.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

double linearise(int channel)
{
    // This undoes the sRGB transfer curve, which is a straight line near black and a power above
    // it. Channel 10 is 0.0392 and takes the line, giving about 0.003; channel 11 is 0.0431 and
    // takes the power.
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // int() drops the fraction, so halfway from 0 to 255 gives 127. With t in 0..1 each channel,
    // alpha included, stays between its two inputs.
    auto ch = [t](int x, int y) { return int(x + (y - x) * t); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

} // namespace

double perceivedLightness(const QColor& colour)
{
    // The weights apply to linear light only, hence linearise comes first. Alpha plays no part, so
    // a translucent colour must be flattened beforehand.
    const double y = 0.2126 * linearise(colour.red()) + 0.7152 * linearise(colour.green())
        + 0.0722 * linearise(colour.blue());
    // Near black the cube root gives way to a straight line; the two pieces meet at a lightness of
    // 8.
    return y > 0.008856451679035631 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

QColor ensureContrast(const QColor& foreground, const QColor& background, double minimum)
{
    const double a = foreground.alphaF();
    auto over = [a](int f, int b) { return int(std::lround(b * (1.0 - a) + f * a)); };
    const QColor composite(over(foreground.red(), background.red()), over(foreground.green(), background.green()),
                           over(foreground.blue(), background.blue()), 255);
    const double bgLight = perceivedLightness(background);
    if (std::abs(perceivedLightness(composite) - bgLight) >= minimum)
        return composite;
    // Going to the farther end leaves a lightness distance of at least 50. A larger minimum may be
    // out of reach: over a background of lightness 20, white gives only 80, so asking for 90
    // returns plain white.
    const QColor target = bgLight < 50.0 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // hi is the blend known to pass, or the full target, so it is hi that gets returned. Fourteen
    // halvings narrow the gap to 1/16384.
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 14; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (std::abs(perceivedLightness(mix(composite, target, mid)) - bgLight) >= minimum)
            hi = mid;
        else
            lo = mid;
    }
    return mix(composite, target, hi);
}

QColor paleTint(const QColor& colour)
{
    // Qt reports a hue of -1 for greys. Raising it to 0 is harmless because their saturation is 0
    // as well.
    return QColor::fromHsvF(std::max(colour.hsvHueF(), 0.0f), std::clamp(colour.hsvSaturationF() * 0.55f, 0.0f, 1.0f),
                            0.94f, 1.0f);
}

QColor articulationColour(const artic::Map* map, int articulationId)
{
    static const unsigned table[10] = {0x40b2e9, 0x8f78cc, 0xefa831, 0x37d16c, 0xe289bd,
                                       0xe5604f, 0x4fc8c0, 0xc9d15a, 0x7f95e8, 0xd08a55};
    int position = 0;
    if (map) {
        for (int i = 0; i < map->items.size(); ++i) {
            if (map->items[i].id != articulationId)
                continue;
            // A stored colour of 0 means the entry has none of its own, so its position picks from
            // the table: position 12 uses index 2. A null map or an unknown id uses index 0.
            if (map->items[i].colour != 0)
                return QColor::fromRgb(QRgb(0xff000000u | map->items[i].colour));
            position = i;
            break;
        }
    }
    return QColor::fromRgb(QRgb(0xff000000u | table[std::max(position, 0) % 10]));
}

QString articulationSignPath(QPainterPath& path, int kind, double cx, double cy, double w)
{
    // k is the stroke thickness, a fifth of the cell but at least 1.2, so a cell of width 4 gets
    // 1.2 and not 0.8.
    const double k = std::max(0.2 * w, 1.2);
    const double thick = 1.8 * k;
    const double left = cx - w / 2, top = cy - w / 2, right = cx + w / 2, bottom = cy + w / 2;
    auto polygon = [&path](std::initializer_list<QPointF> points) {
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        path.closeSubpath();
    };
    switch (kind) {
    case 1:
        path.addEllipse(QPointF(cx, cy), 0.2 * w, 0.2 * w);
        break;
    case 3: {
        const QRectF outer(left, cy - 0.35 * w, w, 0.9 * w);
        const QRectF inner = outer.adjusted(k, k, -k, 0.2 * k);
        QPainterPath arch;
        arch.moveTo(outer.left(), outer.center().y());
        // The outline runs clockwise over the outer half ellipse, steps in to the inner one and
        // returns the other way, which leaves a band open at the bottom.
        arch.arcTo(outer, 180, -180);
        arch.lineTo(inner.right(), inner.center().y());
        arch.arcTo(inner, 0, 180);
        arch.closeSubpath();
        path.addPath(arch);
        break;
    }
    case 4:
        path.addRect(left, cy - k / 2, w, k);
        break;
    case 5:
        polygon({{left, top}, {right, cy}, {left, bottom}, {left, bottom - k}, {right - thick, cy}, {left, top + k}});
        break;
    case 6:
        polygon({{left, bottom}, {cx, top}, {right, bottom}, {right - k, bottom}, {cx, top + thick}, {left + k, bottom}});
        break;
    case 7:
        for (int j = 0; j < 3; ++j) {
            // The three bars start 0.2, 0.48 and 0.76 of w below the top, and each rises by k from
            // left to right.
            const double t = top + (0.28 * j + 0.2) * w;
            polygon({{left, t + k}, {right, t}, {right, t + k}, {left, t + 2 * k}});
        }
        break;
    case 8:
        return QStringLiteral("tr");
    case 9:
        return QStringLiteral("pizz.");
    case 10: {
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(QPointF(cx, cy), 0.36 * w, 0.36 * w);
        ring.addEllipse(QPointF(cx, cy), 0.36 * w - k, 0.36 * w - k);
        path.addPath(ring);
        break;
    }
    case 11:
        path.addRect(cx - k / 2, top, k, w);
        path.addRect(left, cy - k / 2, w, k);
        break;
    case 2:
    case 12:
        polygon({{cx - 0.22 * w, top + 0.15 * w}, {cx + 0.22 * w, top + 0.15 * w}, {cx, bottom - 0.1 * w}});
        break;
    default:
        break;
    }
    return {};
}

void paintHintBubble(QPainter& painter, const QRectF& rect, const QColor& colour, const QString& text,
                     int pixelSize, const QRect& exposed)
{
    if (rect.isNull() || !rect.intersects(QRectF(exposed)))
        return;
    const ThemePalette& pal = currentPalette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double r = rect.height() / 2.0;
    painter.setPen(QPen(pal[PaletteRole::borderSubtle], 1.0));
    painter.setBrush(pal[PaletteRole::panelBgAlt]);
    painter.drawRoundedRect(rect, r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The dot ends at r + 5 from the left edge and the text starts at r + 9, so changing the dot's
    // size or place means moving the text too.
    painter.drawEllipse(QPointF(rect.left() + r + 1, rect.center().y()), 4.0, 4.0);
    QFont font = painter.font();
    font.setStyle(QFont::StyleNormal);
    // Qt accepts only pixel sizes above zero.
    font.setPixelSize(std::max(pixelSize, 1));
    painter.setFont(font);
    painter.setPen(pal[PaletteRole::textBright]);
    painter.drawText(rect.adjusted(r + 9, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

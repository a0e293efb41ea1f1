/*
 * Shades knob colours and paints a layered shadow with plain QPainter fills, keeping no state
 * between calls.
 */
#include "ui/kit/MixerPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

void scaleLightness(QColor& out, const QColor& c, double k)
{
    float h = 0, s = 0, l = 0, a = 0;
    c.toHsl().getHslF(&h, &s, &l, &a);
    // The clamp matters for factors above 1: lightness 0.8 times 1.55 is 1.24, which fromHslF()
    // would reject as out of range.
    out = QColor::fromHslF(h, s, std::clamp(float(l * k), 0.0f, 1.0f), a);
}

void knobBodyGradient(QLinearGradient& out, const QRectF& r, const QColor& c)
{
    out = QLinearGradient(r.topLeft(), r.bottomLeft());
    QColor shade;
    scaleLightness(shade, c, 1.55);
    out.setColorAt(0.0, shade);
    scaleLightness(shade, c, 1.12);
    out.setColorAt(0.12, shade);
    scaleLightness(shade, c, 0.62);
    out.setColorAt(0.55, shade);
    scaleLightness(shade, c, 0.88);
    out.setColorAt(1.0, shade);
}

void paintSoftShadow(QPainter& painter, const QPainterPath& p, double offsetY, int layers, double opacity)
{
    if (layers < 1)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    // Each fill takes an equal share of the opacity, 0.1 each for 4 layers at 0.4, so the shadow
    // is darkest where the layers overlap.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity / layers)));
    for (int n = layers; n >= 1; --n) {
        QPainterPath shape = p.translated(0, offsetY);
        if (n > 1) {
            QPainterPathStroker stroker;
            // Half the stroke lies outside the outline, so layer 3 reaches 4.8 / 2 = 2.4 px beyond
            // it.
            stroker.setWidth(1.6 * n);
            shape = shape.united(stroker.createStroke(shape));
        }
        painter.drawPath(shape);
    }
    painter.restore();
}

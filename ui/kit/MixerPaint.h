#pragma once
// Colour helpers the mixer's knobs share.

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

class QPainter;
class QPainterPath;

/** c with its HSL lightness times k, clamped to 0..1; hue, saturation and alpha kept. */
void scaleLightness(QColor& out, const QColor& c, double k);

/** A vertical gradient over r: lightness x1.55 at 0, x1.12 at 0.12, x0.62 at 0.55, x0.88 at 1. */
void knobBodyGradient(QLinearGradient& out, const QRectF& r, const QColor& c);

/** A soft shadow of p: `layers` fills moved down by offsetY, widened by 1.6 n px strokes. */
void paintSoftShadow(QPainter& painter, const QPainterPath& p, double offsetY, int layers, double opacity);

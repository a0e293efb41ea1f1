#pragma once
// Colours and small shapes of the note grid: lightness and contrast of
// colours, the pale note tint, articulation colours and signs, and the pill
// the grid shows its hints in. GUI thread.

#include <QColor>
#include <QString>

class QPainter;
class QPainterPath;
class QRectF;
class QRect;
namespace artic { struct Map; }

/** CIE L* of a colour, 0..100. */
double perceivedLightness(const QColor& colour);
/** The foreground over the background, moved toward white or black until its
    lightness differs from the background's by at least minimum. */
QColor ensureContrast(const QColor& foreground, const QColor& background, double minimum);
/** The colour's hue at 55 % of its saturation and value 0.94. */
QColor paleTint(const QColor& colour);

/** An entry's own colour, else one of ten by its position in the map. */
QColor articulationColour(const artic::Map* map, int articulationId);

/** Adds the sign of kind 1..12 in a square cell of width w centred at (cx, cy)
    to path; returns the text to draw instead for text signs. */
QString articulationSignPath(QPainterPath& path, int kind, double cx, double cy, double w);

/** A pill with a coloured dot and a text; nothing for a null rectangle or one outside exposed. */
void paintHintBubble(QPainter& painter, const QRectF& rect, const QColor& colour, const QString& text,
                     int pixelSize, const QRect& exposed);

#pragma once
// The pad sampler's hardware look: its fixed colours, the screen and label
// fonts, the cached backdrops (panel, screen bezel, recessed well), glowing
// screen text and the two screen glyphs. [[ gui_thread ]]

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace padlook {

inline const QColor lookPanelTop { 42, 45, 50 };
inline const QColor lookPanelMid { 34, 36, 40 };
inline const QColor lookPanelBottom { 28, 30, 34 };
inline const QColor lookWellFill { 19, 20, 23 };
inline const QColor lookScreenTop { 12, 18, 20 };
inline const QColor lookScreenBottom { 10, 15, 17 };
inline const QColor lcdBright { 159, 243, 230 };
inline const QColor lcdMid { 93, 157, 147 };
inline const QColor lcdDim { 63, 118, 110 };
inline const QColor labelBright { 233, 235, 238 };
inline const QColor labelMid { 169, 175, 184 };
inline const QColor labelDim { 122, 128, 137 };
inline const QColor amber { 255, 181, 77 };
inline const QColor ledOff { 58, 62, 69 };
inline const QColor lookRed { 232, 74, 86 };
inline const QColor ledGreen { 92, 240, 138 };
inline const QColor handleAmber { 255, 211, 107 };

/** The colour with another alpha. */
QColor withAlpha(const QColor& c, int alpha);

/** The dot-matrix family (found once per process), empty when there is none. */
QString dotFontFamily();
/** The screen font (Doto, else "Consolas", then an installed monospace face). */
QFont displayFont(double pixelSize, int weight);
/** The label font (Montserrat, else the system's sans face). */
QFont labelFont(double pixelSize, int weight);

QPixmap panelBackdrop(const QSize& size, double dpr);
QPixmap screenBezel(const QSize& size, double dpr, double radius);
QPixmap wellBezel(const QSize& size, double dpr, double radius);

void drawGlowText(QPainter& p, const QRectF& rect, int alignment, const QString& text, const QColor& colour,
                  int glowAlpha);
void drawDropGlyph(QPainter& p, const QPointF& centre, double size, const QColor& colour);
void drawLoopGlyph(QPainter& p, const QPointF& centre, double size, const QColor& colour);

/** "C2" for note 36, "--" outside 0..127. */
QString noteName(int note);
/** Below 1 s "%1 ms" without decimals, else "%1 s" with two. */
QString formatDuration(double seconds);
/** "%1 ms", one decimal below 10 ms, else none. */
QString formatMs(double ms);

/** A backdrop pixmap kept for one size and device pixel ratio. */
struct BackdropCache {
    QPixmap pixmap;
    QSize size;
    double dpr = 0.0;
    /** True when the cache must be made again for this size and ratio. */
    bool stale(const QSize& s, double r) const { return pixmap.isNull() || s != size || r != dpr; }
};

} // namespace padlook

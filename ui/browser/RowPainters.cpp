/*
 * Turns lists of peaks into waveforms and note fractions into dashes, inside the rectangle given
 * by the caller. The bar painters take one peak per pixel column from columnPeak and share
 * drawColumns, so the played bars fall exactly on those of the full waveform. The smooth painter
 * builds its own outline and fills it with a gradient. Each painter returns early on a tiny
 * rectangle and restores the painter's state when it has drawn.
 */
#include "ui/browser/RowPainters.h"

#include "ui/theme/ThemePalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace rowpaint {
namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

void drawColumns(QPainter& p, const QRect& r, const QList<float>& peaks, int columns)
{
    const int w = r.width(), h = r.height();
    const double cy = r.top() + h / 2;
    for (int i = 0; i < columns && i < w; ++i) {
        // The half height is at least 1, so silence still shows as a short line. With a height of
        // 20 and a peak of 0.5 the bar reaches 5 up and 5 down from the middle; peaks above 1 are
        // not cut off.
        const double a = std::max(1.0, h / 2.0 * columnPeak(peaks, i, w));
        p.drawLine(QPointF(r.left() + i, cy + 0.5 - a), QPointF(r.left() + i, cy + 0.5 + a));
    }
}

QLinearGradient fade(const QRectF& r, QColor c)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor soft = c;
    soft.setAlphaF(c.alphaF() * 0.55);
    g.setColorAt(0.0, soft);
    g.setColorAt(0.5, c);
    g.setColorAt(1.0, soft);
    return g;
}

} // namespace

float columnPeak(const QList<float>& peaks, int i, int w)
{
    const int n = int(peaks.size());
    if (n == 0 || w <= 0)
        return 0.0f;
    const int a = int(std::floor(double(i) / w * n));
    // Both ends are included, so neighbouring columns may share a peak. With 10 peaks over 4
    // columns, column 1 takes peaks 2 to 5 and column 2 takes 5 to 7. The last column would reach
    // index 10 and is held at 9.
    const int b = std::min(n - 1, int(std::floor(double(i + 1) / w * n)));
    float peak = 0.0f;
    for (int k = std::max(0, a); k <= b; ++k)
        peak = std::max(peak, peaks[k]);
    return peak;
}

void drawRowWaveform(QPainter& p, const QRect& r, const QList<float>& peaks, const QColor& colour)
{
    if (r.width() <= 2 || r.height() <= 2 || peaks.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(colour, 1));
    drawColumns(p, r, peaks, r.width());
    p.restore();
}

// Draws nothing for the columns not yet played, so whatever was painted there stays visible.
void drawRowPlayedWaveform(QPainter& p, const QRect& r, const QList<float>& peaks, double fraction)
{
    if (r.width() <= 2 || r.height() <= 2 || peaks.isEmpty())
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    const int count = int(r.width() * fraction);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QColor played = role(PaletteRole::accent);
    played.setAlpha(150);
    p.setPen(QPen(played, 1));
    drawColumns(p, r, peaks, count);
    // At fraction 1 the count equals the width, one past the last column, so the playhead is held
    // on the last one.
    p.fillRect(QRect(r.left() + std::min(r.width() - 1, count), r.top(), 1, r.height()), role(PaletteRole::playhead));
    p.restore();
}

void drawSmoothRowWaveform(QPainter& p, const QRectF& r, const QList<float>& peaks, const QColor& colour,
                           double fraction)
{
    if (r.width() <= 2 || r.height() <= 2 || peaks.isEmpty())
        return;
    const int m = std::max(2, int(r.width()));
    const int n = int(peaks.size());
    std::vector<double> e(std::size_t(m) + 1);
    // There is one point more than there are steps. At the last point the first peak index equals
    // n and the inner loop doesn't run, so the envelope closes on the centre line at the right
    // edge.
    for (int j = 0; j <= m; ++j) {
        const int a = int(std::floor(double(j) / m * n));
        const int b = std::min(n - 1, int(std::floor(double(j + 1) / m * n)));
        float peak = 0.0f;
        for (int k = a; k <= b; ++k)
            peak = std::max(peak, peaks[k]);
        e[std::size_t(j)] = r.height() / 2.0 * peak;
    }
    const double cy = r.center().y();
    QPainterPath shape;
    shape.moveTo(r.left(), cy - e[0]);
    for (int j = 1; j <= m; ++j)
        shape.lineTo(r.left() + j * r.width() / m, cy - e[std::size_t(j)]);
    // The lower edge runs back from right to left, mirroring the upper one, so the path encloses a
    // single area.
    for (int j = m; j >= 0; --j)
        shape.lineTo(r.left() + j * r.width() / m, cy + e[std::size_t(j)]);
    shape.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    if (fraction < 0.0) {
        p.fillPath(shape, fade(r, colour));
        p.restore();
        return;
    }
    fraction = std::min(fraction, 1.0);
    const double x = r.left() + r.width() * fraction;
    QColor played = colour;
    // Each channel moves 55 percent of the way to white: 0.2 becomes 0.64. Alpha is kept.
    played.setRgbF(float(colour.redF() + (1 - colour.redF()) * 0.55), float(colour.greenF() + (1 - colour.greenF()) * 0.55),
                   float(colour.blueF() + (1 - colour.blueF()) * 0.55), colour.alphaF());
    p.save();
    // The same path is filled twice under clips that meet at x, so the colour changes there
    // without a break in the outline.
    p.setClipRect(QRectF(r.left(), r.top() - 1, x - r.left(), r.height() + 2));
    p.fillPath(shape, fade(r, played));
    p.restore();
    p.save();
    p.setClipRect(QRectF(x, r.top() - 1, r.right() - x, r.height() + 2));
    p.fillPath(shape, fade(r, colour));
    p.restore();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(std::floor(x), r.top() - 1, 1, r.height() + 2), role(PaletteRole::playhead));
    p.restore();
}

void drawPatternPreview(QPainter& p, const QRect& r, const QList<PreviewNote>& notes, const QColor& colour,
                        bool highlighted)
{
    if (r.width() < 5 || r.height() < 7)
        return;
    QColor c;
    if (colour.isValid()) {
        const QColor bright = role(PaletteRole::textBright);
        c = QColor(int(0.4 * bright.red() + 0.6 * colour.red()), int(0.4 * bright.green() + 0.6 * colour.green()),
                   int(0.4 * bright.blue() + 0.6 * colour.blue()));
    } else {
        c = role(PaletteRole::textSecondary);
    }
    c.setAlpha(highlighted ? 235 : 170);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = r.width(), h = r.height();
    for (const PreviewNote& n : notes) {
        const int x0 = r.left() + int(w * n.start);
        const int x1 = r.left() + int(w * n.end);
        // With a height of 20, pitch 0 puts the dash 2 pixels below the top and pitch 1 puts it at
        // 16. Being 2 pixels thick, it leaves 2 free at the bottom.
        const int y = r.top() + 2 + int(std::max(h - 6, 1) * n.pitch);
        // One pixel is left off the end so that notes following each other stay apart. At a width
        // of 100, a note from 0.25 to 0.5 is 24 pixels wide; very short notes keep 1 pixel.
        p.fillRect(QRect(x0, y, std::max(1, x1 - x0 - 1), 2), c);
    }
    p.restore();
}

} // namespace rowpaint

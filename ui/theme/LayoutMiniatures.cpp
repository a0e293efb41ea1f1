/*
 * Paints schematic miniatures of the window's areas: header, asset tiles, browser cards, piano
 * roll and mixer. Each picture is laid out from fractions of its rectangle R and multiples of the
 * scale x, and returns early when R is too small for detail. Later shapes cover earlier ones, so
 * the drawing order matters. The scattered marks come from a small generator with fixed seeds,
 * which makes repaints identical. The painter's pen and brush are changed and not restored.
 */
#include "ui/theme/LayoutMiniatures.h"

#include "ui/theme/LayoutPictures.h"
#include "ui/theme/ThemePalette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Sizes under 0.4 are skipped, which also drops negative ones from a cramped layout. The radius is
// capped at half the shorter side: a 10 x 3 bar asked for radius 2 gets 1.5.
void rounded(QPainter& p, const QRectF& r, double radius, const QColor& colour)
{
    if (r.width() < 0.4 || r.height() < 0.4)
        return;
    const double rr = std::min({ radius, r.width() / 2, r.height() / 2 });
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, rr, rr);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// `f` is the share of brightness taken away: 0.25 turns a channel of 200 into 150. Alpha is kept.
QColor darken(const QColor& c, double f)
{
    return QColor::fromRgbF(c.redF() * (1 - f), c.greenF() * (1 - f), c.blueF() * (1 - f), c.alphaF());
}

// The sequence the asset tiles and the piano-roll notes are scattered by.
double u1(std::uint32_t g)
{
    // The product wraps modulo 2^32 and the division maps it to 0 up to but not including 1, so
    // floor(u1 * n) never reaches n.
    return std::uint32_t(g * 1664525u + 1013904223u) / 4294967296.0;
}
double u2(std::uint32_t g)
{
    return std::uint32_t(g * 389569705u + 1196435762u) / 4294967296.0;
}
// u1, u2 and step are the next three terms of one generator, t * 1664525 + 1013904223 modulo 2^32.
// This multiplier is 1664525 cubed and u2's is its square, both modulo 2^32, so changing one
// constant means recomputing the others.
std::uint32_t step(std::uint32_t g)
{
    return g * 2940799637u - 775096599u;
}

} // namespace

// Unlike rounded(), this keeps slivers thinner than 0.4, which hairlines at small scales need.
void fillIfNonEmpty(QPainter& p, const QRectF& r, const QColor& colour)
{
    if (r.width() > 0 && r.height() > 0)
        p.fillRect(r, colour);
}

void paintHeaderPicture(QPainter& p, const QRectF& R, double x, const ThemePalette& pal)
{
    const double L = R.left(), T = R.top(), W = R.width(), H = R.height();
    fillIfNonEmpty(p, R, pal[PaletteRole::titleBarBg]);
    fillIfNonEmpty(p, QRectF(L, R.bottom() - 1, W, 1), pal[PaletteRole::borderSubtle]);
    if (H < 5)
        return;
    const double cy = R.center().y();
    // Five bars at a pitch of 13x, running from 6x to 67x off the left edge.
    for (int g = 0; g <= 52; g += 13)
        rounded(p, QRectF(L + 6 * x + g * x, cy - 1.2 * x, 9 * x, 2.4 * x), x,
                withAlpha(pal[PaletteRole::textSecondary], 140));
    rounded(p, QRectF(L + 0.22 * W, T + 0.2 * H, 26 * x, 0.6 * H), 2 * x, pal[PaletteRole::fieldBg]);
    rounded(p, QRectF(L + 0.22 * W + 3 * x, cy - 1.2 * x, 14 * x, 2.4 * x), x,
            withAlpha(pal[PaletteRole::accentBright], 215));
    // The middle tray takes 34% of the width up to 120x: at x = 1, a width of 300 gives 102 and
    // 400 gives 120.
    const double o = std::min(0.34 * W, 120 * x);
    const double r0 = R.center().x() - o / 2;
    rounded(p, QRectF(r0, T + 0.18 * H, o, 0.64 * H), 0.32 * H, pal[PaletteRole::trayBg]);
    p.setPen(Qt::NoPen);
    p.setBrush(pal[PaletteRole::textSecondary]);
    p.drawPolygon(QPolygonF({ QPointF(r0 + 9 * x, cy - 2.6 * x), QPointF(r0 + 9 * x, cy + 2.6 * x),
                              QPointF(r0 + 13.5 * x, cy) }));
    p.setBrush(pal[PaletteRole::armFill]);
    p.drawEllipse(QPointF(r0 + 20 * x, cy), 2.2 * x, 2.2 * x);
    // Six squares share the tray width left after 36x. In a full 120x tray they sit 14x apart, and
    // the last ends at 104x.
    for (int i = 0; i < 6; ++i)
        rounded(p, QRectF(r0 + 30 * x + i * (o - 36 * x) / 6, cy - 2 * x, 4 * x, 4 * x), x,
                withAlpha(pal[PaletteRole::textMuted], 180));
    // Measured from the right edge, so these three stay put there whatever the width.
    for (int k = 0; k <= 28; k += 14)
        rounded(p, QRectF(R.right() - (k + 12) * x, cy - 2 * x, 10 * x, 4 * x), 2 * x, pal[PaletteRole::buttonBg]);
}

void paintAssetsPicture(QPainter& p, const QRectF& R, double x, const ThemePalette& pal)
{
    const double L = R.left(), T = R.top(), W = R.width();
    fillIfNonEmpty(p, R, pal[PaletteRole::panelBg]);
    if (W < 6)
        return;
    rounded(p, QRectF(L + 3 * x, T + 2.5 * x, 0.42 * W, 5 * x), 1.5 * x, pal[PaletteRole::surfaceRaised]);
    rounded(p, QRectF(L + 5 * x, T + 4.5 * x, 0.25 * W, 1.6 * x), x, withAlpha(pal[PaletteRole::textStandard], 200));
    rounded(p, QRectF(L + 0.5 * W, T + 4.5 * x, 0.25 * W, 1.6 * x), x, withAlpha(pal[PaletteRole::textMuted], 150));
    double y = T + 11 * x;
    // A tile is drawn only if it fits whole with x to spare. With x = 1, T = 0 and a bottom of 50,
    // tiles start at 11, 23.6 and 36.2; a fourth at 48.8 would not fit.
    for (int i = 0; y + 10 * x < R.bottom() - x; ++i, y += 12.6 * x) {
        const QColor c = pictureTrackColour(pal, 3 * i + 1);
        rounded(p, QRectF(L + 3 * x, y, W - 6 * x, 10 * x), 2 * x, c);
        rounded(p, QRectF(L + 3 * x, y, W - 6 * x, 3 * x), 2 * x, darken(c, 0.25));
        // The seed depends on the row alone, so a tile keeps its pattern of marks when the picture
        // is resized.
        std::uint32_t g = std::uint32_t(i) * 31u + 7u;
        if (g == 0)
            g = 1;
        for (int k = 0; k < 6; ++k) {
            // The third term sets the mark's width and then becomes the next seed. Marks start at
            // most at W - 11x and are under 8x wide, so they end within the tile's edge at W - 3x;
            // vertically they stay below the dark strip.
            const std::uint32_t next = step(g);
            fillIfNonEmpty(p, QRectF(L + 5 * x + (W - 16 * x) * u1(g), y + 4.2 * x + 4 * x * u2(g),
                                     x * (3 + 5 * (next / 4294967296.0)), 1.3 * x),
                           QColor(255, 255, 255, 230));
            g = next;
        }
    }
}

void paintBrowserPicture(QPainter& p, const QRectF& R, double x, const ThemePalette& pal)
{
    const double L = R.left(), T = R.top(), W = R.width(), H = R.height();
    fillIfNonEmpty(p, R, pal[PaletteRole::panelBg]);
    if (W < 6)
        return;
    rounded(p, QRectF(L + 4 * x, T + 3.5 * x, 0.4 * W, 2 * x), x, withAlpha(pal[PaletteRole::textStandard], 215));
    rounded(p, QRectF(L + 3 * x, T + 9 * x, W - 6 * x, 6 * x), 3 * x, pal[PaletteRole::fieldBg]);
    const QColor icons[4] = { pal[PaletteRole::accent], pictureTrackColour(pal, 1), pictureTrackColour(pal, 4),
                              pictureTrackColour(pal, 12) };
    // Card height follows the picture but never drops under 12x: at x = 1, a height of 126 gives
    // 20, while 60 gives 12.
    const double c = std::max(12 * x, (H - 22 * x) / 5.2);
    const double pitch = c + 2.4 * x;
    for (int i = 0; i < 4; ++i) {
        const double y = T + 18 * x + i * pitch;
        // Stops at the first card that would be cut off. At x = 1 and a height of 60, cards start
        // at 18, 32.4 and 46.8, and the fourth is left out.
        if (y + c > R.bottom())
            break;
        rounded(p, QRectF(L + 3 * x, y, W - 6 * x, c), 2.4 * x, pal[PaletteRole::navCardRest]);
        rounded(p, QRectF(L + 6 * x, y + c / 2 - 2.5 * x, 5 * x, 5 * x), 1.4 * x, withAlpha(icons[i], 215));
        rounded(p, QRectF(L + 14 * x, y + c / 2 - 0.9 * x, (W - 24 * x) * (0.5 + 0.12 * i), 1.8 * x), x,
                withAlpha(pal[PaletteRole::textStandard], 180));
    }
}

void paintPianoRollPicture(QPainter& p, const QRectF& R, double x, const ThemePalette& pal)
{
    const double L = R.left(), T = R.top(), W = R.width(), H = R.height();
    if (H < 3)
        return;
    fillIfNonEmpty(p, R, pal[PaletteRole::workspaceBg]);
    fillIfNonEmpty(p, QRectF(L, T, W, 1.4 * x), pal[PaletteRole::border]);
    const double d = std::min(0.14 * W, 46 * x);
    fillIfNonEmpty(p, QRectF(L, T + 1.4 * x, d, H), pal[PaletteRole::panelBg]);
    for (int i = 0; i <= 3; ++i) {
        const double y = T + 7 * x + 12 * x * i;
        if (y + 9 * x > R.bottom())
            break;
        // The second row is opaque and the others are faded, so it reads as the selected one.
        const QColor colour = i == 1 ? pictureTrackColour(pal, 1) : withAlpha(pictureTrackColour(pal, 5 * i + 1), 140);
        rounded(p, QRectF(L + 3 * x, y, d - 6 * x, 9 * x), 1.6 * x, colour);
    }
    // The grid begins after the left column and a 16x strip of keys.
    const double gx = L + d + 16 * x;
    fillIfNonEmpty(p, QRectF(gx, T + 1.4 * x, R.right() - gx, 5 * x), pal[PaletteRole::panelBg]);
    const double y0 = T + 7 * x;
    int row = 0;
    for (double y = y0; y < R.bottom(); y += 3 * x, ++row) {
        // Rows repeat every twelve like the semitones of an octave; the five black-key positions
        // darken both the key and its grid row.
        const int k = row % 12;
        const bool black = k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
        fillIfNonEmpty(p, QRectF(L + d, y, 16 * x, 2.5 * x), black ? QColor(26, 31, 35) : QColor(201, 207, 212));
        fillIfNonEmpty(p, QRectF(gx, y, R.right() - gx, 3 * x),
                       black ? darken(pal[PaletteRole::workspaceBg], 0.25) : pal[PaletteRole::workspaceBg]);
        // At scale 0 the row height is 0 and y would never advance, so the loop leaves after one
        // pass.
        if (x <= 0)
            break;
    }
    int line = 0;
    // One line per 8x column, every fourth in the bar colour. The minimum width of 1 keeps lines
    // visible at small scales.
    for (double lx = gx; lx < R.right() && x > 0; lx += 8 * x, ++line)
        fillIfNonEmpty(p, QRectF(lx, y0, std::max(1.0, 0.7 * x), R.bottom() - y0),
                       pal[line % 4 == 0 ? PaletteRole::gridBar : PaletteRole::gridBeat]);
    // Counts whole cells of 8x by 3x, with 2x kept free at the bottom: at x = 1, a grid 200 wide
    // and 62 high has 25 columns and 20 rows. Counts below 2, negative ones included, become 1, so
    // notes fall in cell 0.
    int n = x > 0 ? int((R.right() - gx) / (8 * x)) : 1;
    int m = x > 0 ? int((R.bottom() - y0 - 2 * x) / (3 * x)) : 1;
    if (n < 2)
        n = 1;
    if (m < 2)
        m = 1;
    // The same track colour as the highlighted row on the left, which ties the notes to it.
    const QColor noteColour = pictureTrackColour(pal, 1);
    std::uint32_t g = 91;
    for (int i = 0; i < 40; ++i) {
        // Seed 91 in a grid of 25 by 20 gives 0.271 and 0.533, so the first note sits at column 6,
        // row 10. The next term sets a length of 1 to 3 columns, here 1, and seeds the following
        // note.
        const int column = int(std::floor(u1(g) * n));
        const int r = int(std::floor(u2(g) * m));
        g = step(g);
        const int length = int(std::floor(g / 4294967296.0 * 3)) + 1;
        rounded(p, QRectF(gx + column * 8 * x + 0.5 * x, y0 + r * 3 * x, length * 8 * x - x, 3 * x - 0.6 * x), 0.7 * x,
                noteColour);
    }
    // Drawn last so the playhead lies over the notes.
    fillIfNonEmpty(p, QRectF(gx + 0.3 * (R.right() - gx), T + 1.4 * x, std::max(1.0, x), H), pal[PaletteRole::playhead]);
}

void paintMixerPicture(QPainter& p, const QRectF& R, double x, const ThemePalette& pal)
{
    static const double levels[16] = { 0.62, 0.74, 0.5, 0.68, 0.56, 0.8, 0.44, 0.6,
                                        0.7, 0.52, 0.66, 0.48, 0.58, 0.72, 0.4, 0.64 };
    const double L = R.left(), T = R.top(), W = R.width(), H = R.height();
    if (H < 3)
        return;
    fillIfNonEmpty(p, R, pal[PaletteRole::workspaceBg]);
    fillIfNonEmpty(p, QRectF(L, T, W, 1.4 * x), pal[PaletteRole::border]);
    const double d = H - 6 * x;
    if (d < 2 || x <= 0)
        return;
    // 22.5x on the right is reserved for the master strip; the rest is cut into 17x steps. At x =
    // 1 and a width of 180 that gives 9 strips. A narrow picture gives 0 and shows the master
    // alone.
    const int n = std::max(0, int((W - 22.5 * x) / (17 * x)));
    // The extra pass, i == n, draws the master strip, placed from the right edge.
    for (int i = 0; i <= n; ++i) {
        const bool master = i == n;
        const double sx = master ? R.right() - 22.5 * x : L + 3 * x + i * 17 * x;
        const double sw = master ? 19.5 * x : 15 * x;
        const double sy = T + 3.5 * x;
        rounded(p, QRectF(sx, sy, sw, d), 2 * x, pal[PaletteRole::panelBg]);
        fillIfNonEmpty(p, QRectF(sx + 1.5 * x, sy + 1.5 * x, sw - 3 * x, 1.6 * x),
                       master ? pal[PaletteRole::accent] : pictureTrackColour(pal, i));
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::surfaceRaised]);
        p.drawEllipse(QPointF(sx + sw / 2, sy + 7 * x), 2.2 * x, 2.2 * x);
        // What remains under the knob for fader and meter; below 4 the strip ends with its knob.
        const double f = d - 15 * x;
        if (f < 4)
            continue;
        const double fy = sy + 11 * x;
        fillIfNonEmpty(p, QRectF(sx + 0.3 * sw, fy, std::max(1.0, x), f), pal[PaletteRole::fieldBg]);
        rounded(p, QRectF(sx + 0.3 * sw - 2.6 * x, fy + 0.28 * f - 1.3 * x, 6.2 * x, 2.6 * x), 0.8 * x,
                pal[PaletteRole::textSecondary]);
        const double mx = sx + 0.62 * sw;
        fillIfNonEmpty(p, QRectF(mx, fy, 1.4 * x, f), pal[PaletteRole::trackMeterWell]);
        fillIfNonEmpty(p, QRectF(mx + 2 * x, fy, 1.4 * x, f), pal[PaletteRole::trackMeterWell]);
        const double v = master ? 0.7 : levels[i % 16];
        // The gradient spans the whole meter well, not the bar, so colour marks absolute level: a
        // bar at 0.62 stays in meterLow, and one at 0.8 begins to shift towards meterMid.
        QLinearGradient meter(0, fy + f, 0, fy);
        meter.setColorAt(0, pal[PaletteRole::meterLow]);
        meter.setColorAt(0.75, pal[PaletteRole::meterLow]);
        meter.setColorAt(0.88, pal[PaletteRole::meterMid]);
        meter.setColorAt(1, pal[PaletteRole::meterHigh]);
        const QRectF left(mx, fy + (1 - v) * f, 1.4 * x, v * f);
        // The right channel runs at 93% of the left, so the pair looks like a stereo signal.
        const QRectF right(mx + 2 * x, fy + (1 - 0.93 * v) * f, 1.4 * x, 0.93 * v * f);
        for (const QRectF& bar : { left, right })
            if (bar.width() > 0 && bar.height() > 0)
                p.fillRect(bar, meter);
    }
}

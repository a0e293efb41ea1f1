/*
 * Paints small schematic pictures of the header, assets list, browser, piano roll and mixer into a
 * given rectangle, using only palette colours and simple shapes. Each painter is independent and
 * keeps no state, but the painter's pen and brush are left changed. Most sizes are multiples of
 * the scale `s`, while some positions and widths follow the rectangle, so a wider picture gains
 * space rather than larger parts. Loops that fill the height or width step by multiples of `s`, so
 * `s` must be greater than 0 for them to end.
 */
#include "ui/browser/LayoutMiniatures.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

void rounded(QPainter& p, const QRectF& r, double radius, const QColor& colour)
{
    // Sizes are often a width minus margins and can turn negative in a narrow picture. This drops
    // those along with specks too small to see.
    if (r.width() < 0.4 || r.height() < 0.4)
        return;
    // The radius is held to half the shorter side: a bar 40 by 4 with radius 6 is drawn with
    // radius 2.
    const double rr = std::min({ radius, r.width() / 2, r.height() / 2 });
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, rr, rr);
}

QColor faded(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

// Unlike rounded(), this has no lower limit of 0.4, so very thin lines are still drawn, and the
// pen and brush stay as they were.
void fillIfNonEmpty(QPainter& p, const QRectF& r, const QColor& colour)
{
    if (r.width() > 0 && r.height() > 0)
        p.fillRect(r, colour);
}

void paintHeaderPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal)
{
    fillIfNonEmpty(p, r, pal[PaletteRole::titleBarBg]);
    fillIfNonEmpty(p, QRectF(r.left(), r.bottom() - 1, r.width(), 1), pal[PaletteRole::borderSubtle]);
    const double cy = r.center().y();
    for (int i = 0; i < 4; ++i)
        rounded(p, QRectF(r.left() + 6 * s + i * 14 * s, cy - 1 * s, 10 * s, 2 * s), s,
                faded(pal[PaletteRole::textMuted], 150));
    // The tempo display and the transport capsule.
    rounded(p, QRectF(r.left() + 0.22 * r.width(), cy - 4 * s, 34 * s, 8 * s), 2 * s, pal[PaletteRole::surfaceRaised]);
    // The capsule stays centred while the tempo display starts at 22 percent of the width. At
    // width 400 and scale 1 they cover 170 to 230 and 88 to 122.
    const QRectF capsule(r.center().x() - 30 * s, cy - 5 * s, 60 * s, 10 * s);
    rounded(p, capsule, 5 * s, pal[PaletteRole::panelBgAlt]);
    QPainterPath play;
    play.moveTo(capsule.left() + 7 * s, cy - 2.5 * s);
    play.lineTo(capsule.left() + 11 * s, cy);
    play.lineTo(capsule.left() + 7 * s, cy + 2.5 * s);
    play.closeSubpath();
    p.fillPath(play, pal[PaletteRole::textStandard]);
    // The rounded() calls before this set the pen to Qt::NoPen, so the dot gets no outline.
    p.setBrush(pal[PaletteRole::danger]);
    p.drawEllipse(QPointF(capsule.left() + 16 * s, cy), 2.2 * s, 2.2 * s);
    // The last square ends at 22 + 5 * 6 + 4 = 56 of the capsule's 60 units, inside its rounded
    // end.
    for (int i = 0; i < 6; ++i)
        rounded(p, QRectF(capsule.left() + 22 * s + i * 6 * s, cy - 2 * s, 4 * s, 4 * s), s, pal[PaletteRole::buttonBg]);
    // The status squares.
    for (int i = 0; i < 3; ++i)
        rounded(p, QRectF(r.right() - 8 * s - (i + 1) * 12 * s, cy - 3 * s, 10 * s, 6 * s), 1.5 * s,
                pal[PaletteRole::statusPillBg]);
}

void paintAssetsPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal)
{
    fillIfNonEmpty(p, r, pal[PaletteRole::panelBg]);
    rounded(p, QRectF(r.left() + 4 * s, r.top() + 4 * s, r.width() - 8 * s, 5 * s), 2 * s, pal[PaletteRole::workspaceBg]);
    double y = r.top() + 13 * s;
    // A row is drawn only when it fits whole. With a height of 60 at scale 1, rows start at 13, 21
    // and so on to 53, six in all.
    for (int i = 0; y + 6 * s < r.bottom(); ++i, y += 8 * s) {
        const QList<QColor>& colours = pal.trackColors;
        // Without track colours the hue moves on by a fixed step and wraps at 1: 0.07, 0.45, 0.83,
        // 0.22. The empty check also keeps the remainder below from dividing by zero.
        const QColor dot = colours.isEmpty() ? QColor::fromHsvF(std::fmod(0.381966 * i + 0.07, 1.0), 0.62, 0.85)
                                             : colours[i % colours.size()];
        rounded(p, QRectF(r.left() + 4 * s, y, 4 * s, 4 * s), s, dot);
        // The name bars repeat four lengths, 45 to 75 percent of the space, so the list looks
        // uneven but is the same on each paint.
        rounded(p, QRectF(r.left() + 11 * s, y + 1 * s, (r.width() - 16 * s) * (0.45 + 0.1 * (i % 4)), 2 * s), s,
                faded(pal[PaletteRole::textStandard], 170));
    }
}

void paintBrowserPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal)
{
    fillIfNonEmpty(p, r, pal[PaletteRole::panelBg]);
    rounded(p, QRectF(r.left() + 4 * s, r.top() + 4 * s, r.width() - 8 * s, 5 * s), 2 * s, pal[PaletteRole::workspaceBg]);
    // Two cards and three gaps of 4 units share the width. At width 112 and scale 1 a card is 50
    // wide, and the columns start at 4 and 58.
    const double cardW = (r.width() - 12 * s) / 2;
    for (int i = 0; i < 4; ++i)
        rounded(p, QRectF(r.left() + 4 * s + (i % 2) * (cardW + 4 * s), r.top() + 13 * s + (i / 2) * 14 * s, cardW,
                          10 * s), 2 * s, pal[PaletteRole::surfaceRaised]);
    // The list begins below the second card row, which ends at 13 + 14 + 10 = 37 units.
    for (double y = r.top() + 44 * s; y + 3 * s < r.bottom(); y += 7 * s)
        rounded(p, QRectF(r.left() + 6 * s, y, r.width() * 0.55, 2 * s), s, faded(pal[PaletteRole::textMuted], 160));
}

void paintPianoRollPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal)
{
    fillIfNonEmpty(p, r, pal[PaletteRole::trackLane]);
    fillIfNonEmpty(p, QRectF(r.left(), r.top(), r.width(), 1.4 * s), pal[PaletteRole::border]);
    // The cap at a quarter leaves most of a narrow picture to the grid: width 40 at scale 1 gives
    // keys 10 wide, not 18.
    const double keysW = std::min(18 * s, r.width() / 4);
    fillIfNonEmpty(p, QRectF(r.left(), r.top() + 1.4 * s, keysW, r.height()), pal[PaletteRole::surfaceRaised]);
    const double row = 4 * s;
    int i = 0;
    for (double y = r.top() + 1.4 * s; y < r.bottom(); y += row, ++i) {
        const int k = i % 12;
        // These rows of each twelve get a shorter dark key, in the groups of two and three of a
        // piano octave.
        if (k == 1 || k == 3 || k == 6 || k == 8 || k == 10)
            fillIfNonEmpty(p, QRectF(r.left(), y, keysW * 0.6, row), pal[PaletteRole::workspaceBg]);
        // At least 1 thick, so the line does not fade out at small scales.
        fillIfNonEmpty(p, QRectF(r.left() + keysW, y, r.width() - keysW, std::max(1.0, 0.4 * s)), pal[PaletteRole::gridBeat]);
    }
    const double gridW = r.width() - keysW;
    for (int b = 0; b < 16; ++b)
        fillIfNonEmpty(p, QRectF(r.left() + keysW + gridW * b / 16, r.top(), std::max(1.0, 0.6 * s), r.height()),
                       pal[b % 4 == 0 ? PaletteRole::gridBar : PaletteRole::gridBeat]);
    // Each entry is start step, row and length in steps, on a grid of 16 steps. With a grid 160
    // wide at scale 1, { 2, 9, 1 } starts 20 from the keys and is 9 wide, the missing unit being
    // the gap to the next note.
    static const int notes[][3] = { { 0, 6, 2 }, { 2, 9, 1 }, { 4, 4, 3 }, { 7, 7, 2 }, { 9, 10, 1 }, { 11, 5, 3 }, { 13, 8, 2 } };
    for (const auto& n : notes) {
        const QRectF note(r.left() + keysW + gridW * n[0] / 16, r.top() + 4 * s + n[1] * row, gridW * n[2] / 16 - s, row - s);
        // A note that would reach the bottom edge is left out whole, not cut.
        if (note.bottom() < r.bottom())
            rounded(p, note, s, pal[PaletteRole::accent]);
    }
}

void paintMixerPicture(QPainter& p, const QRectF& r, double s, const ThemePalette& pal)
{
    fillIfNonEmpty(p, r, pal[PaletteRole::panelBg]);
    fillIfNonEmpty(p, QRectF(r.left(), r.top(), r.width(), 1.4 * s), pal[PaletteRole::border]);
    const double stripW = 16 * s;
    int i = 0;
    // Only whole strips are drawn: width 100 at scale 1 takes five, starting at 3, 21, 39, 57 and
    // 75.
    for (double x = r.left() + 3 * s; x + stripW < r.right(); x += stripW + 2 * s, ++i) {
        const QRectF strip(x, r.top() + 4 * s, stripW, r.height() - 7 * s);
        rounded(p, strip, 2 * s, pal[PaletteRole::surfaceRaised]);
        const double wellH = strip.height() - 10 * s;
        // A strip of 10 units or less has no room for a meter and shows just its body.
        if (wellH <= 0)
            continue;
        rounded(p, QRectF(strip.left() + 3 * s, strip.top() + 6 * s, 2 * s, wellH), s, pal[PaletteRole::trackMeterWell]);
        // A fixed pattern in place of real levels, so repaints look alike: the first strips get
        // 0.35, 0.70, 0.55 and 0.40, and none goes above 0.80.
        const double level = 0.35 + 0.5 * ((i * 37) % 10) / 10.0;
        // The level grows from the bottom. In a well 40 high, 0.70 starts 12 below the top and is
        // 28 high.
        rounded(p, QRectF(strip.left() + 3 * s, strip.top() + 6 * s + wellH * (1 - level), 2 * s, wellH * level), s,
                pal[PaletteRole::meterLow]);
        rounded(p, QRectF(strip.left() + 9 * s, strip.top() + 6 * s + wellH * (0.3 + 0.05 * (i % 5)), 5 * s, 2.5 * s), s,
                pal[PaletteRole::textMuted]);
    }
}

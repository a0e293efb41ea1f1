/*
 * Draws a small picture of a window layout in two stages. layoutPictureGeometry turns the layout
 * record and a target rectangle into one rectangle per region, and paintLayoutPicture hands each
 * region to its painter at a common scale s. Closed drawers and hidden panes travel as rectangles
 * without width or height, so the painting stage never consults the record. The sample clips,
 * waveforms and meter levels come from fixed tables and seeded arithmetic, so repaints look the
 * same. LayoutOfferPicture runs both stages in its paint event.
 */
#include "ui/theme/LayoutPictures.h"

#include "ui/theme/LayoutMiniatures.h"
#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Doubles as a size filter: a side under 0.4, or one that came out negative, draws nothing. The
// radius is held to half the shorter side, so a 6 by 2 bar asked for radius 3 gets 1. Pen and
// brush stay changed afterwards.
void rounded(QPainter& p, const QRectF& r, double radius, const QColor& colour)
{
    if (r.width() < 0.4 || r.height() < 0.4)
        return;
    const double rr = std::abs(std::min({ radius, r.width() / 2, r.height() / 2 }));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, rr, rr);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

/** Takes a band of `f` of the stage's height off its bottom, never below the floor. */
QRectF cutBand(QRectF& stage, double f, double floor)
{
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires. With a
    // stage 91 high and a floor of 27.3, f = 0.25 takes 22.75, while f = 0.9 is stopped at 63.7.
    const double x = std::clamp(f * stage.height(), 0.0, std::max(stage.height() - floor, 0.0));
    const QRectF band(stage.left(), stage.bottom() - x, stage.width(), x);
    stage.setHeight(stage.height() - x);
    return band;
}

// Share of the second of two splitter sizes: { 300, 100 } gives 0.25. Fewer than two sizes, or a
// sum of 0 or less, gives 0, and an open drawer then gets no height.
double splitFraction(const QList<int>& sizes)
{
    if (sizes.size() < 2)
        return 0.0;
    const double a = sizes[0], b = sizes[1];
    return a + b > 0 ? std::max(b, 0.0) / (a + b) : 0.0;
}

// One block of the sample song. start and length are fractions of the timeline's width; pattern
// picks note marks on a solid body instead of a waveform on a translucent one.
struct MiniClip
{
    int lane;
    double start, length;
    bool pattern;
};

constexpr MiniClip kSong[] = {
    { 0, 0.02, 0.30, false }, { 0, 0.36, 0.26, false }, { 0, 0.66, 0.30, false }, { 1, 0.10, 0.22, true },
    { 1, 0.34, 0.22, true },  { 1, 0.58, 0.22, true },  { 2, 0.02, 0.62, false }, { 3, 0.26, 0.16, true },
    { 3, 0.44, 0.16, true },  { 3, 0.62, 0.16, true },  { 3, 0.80, 0.16, true },  { 4, 0.06, 0.40, false },
    { 4, 0.50, 0.44, false }, { 5, 0.34, 0.30, true },  { 6, 0.02, 0.94, false }, { 7, 0.48, 0.24, true },
};

constexpr double kTwo32 = 4294967296.0;

} // namespace

// Cuts the drawers off the bottom, then shares the width among the panes. The order of the cuts is
// the stacking order: step sequencer lowest, then mixer, then piano roll, each fraction applying
// to what the earlier cuts left.
LayoutPictureGeometry layoutPictureGeometry(const LayoutIO::State& state, const QRectF& rect)
{
    LayoutPictureGeometry g;
    const double headerH = std::round(0.09 * rect.height());
    g.header = QRectF(rect.left(), rect.top(), rect.width(), headerH);
    QRectF stage(rect.left(), rect.top() + headerH, rect.width(), rect.height() - headerH);
    // Taken once, before the cuts, so the drawers together cannot squeeze the panes below 30
    // percent of this height.
    const double floor = 0.3 * stage.height();
    const QRectF none(stage.left(), stage.bottom(), stage.width(), 0);
    g.stepSequencer = state.stepSequencerOpen && !state.stepSequencerFloating ? cutBand(stage, 0.25, floor) : none;
    const bool fullscreenMixer = state.mixerOpen && state.mixerPlacement == QLatin1String("fullscreen");
    g.mixer = state.mixerOpen && !fullscreenMixer ? cutBand(stage, splitFraction(state.outerSplitterSizes), floor)
                                                  : QRectF(stage.left(), stage.bottom(), stage.width(), 0);
    g.pianoRoll = state.pianoRollDockOpen ? cutBand(stage, splitFraction(state.centerSplitterSizes), floor)
                                          : QRectF(stage.left(), stage.bottom(), stage.width(), 0);
    g.stage = stage;
    const QRectF empty(stage.left(), stage.top(), 0, stage.height());
    g.assets = g.trackHeaders = g.timeline = g.browser = empty;
    // The mixer covers what the other drawers left, and the panes keep the zero width set above.
    if (fullscreenMixer) {
        g.mixer = stage;
        return g;
    }
    static const QStringList defaultOrder { QStringLiteral("assets"), QStringLiteral("trackHeaders"),
                                            QStringLiteral("timeline"), QStringLiteral("browser") };
    const QStringList& order = state.mainSplitterOrder.isEmpty() ? defaultOrder : state.mainSplitterOrder;
    QList<double> weights;
    double total = 0;
    for (int i = 0; i < order.size(); ++i) {
        double w = i < state.mainSplitterSizes.size() ? state.mainSplitterSizes[i] : 0;
        // Zeroing the weight before the sum gives a hidden browser's width to the others: with
        // 200, 200, 600, 200 in the default order the total is 1000 and the timeline gets 0.6.
        if (order[i] == QLatin1String("browser") && !state.browserVisible)
            w = 0;
        w = std::max(w, 0.0);
        weights.append(w);
        total += w;
    }
    double x = stage.left();
    for (int i = 0; i < order.size(); ++i) {
        const double w = total > 0 ? stage.width() * weights[i] / total : 0.0;
        const QRectF pane(x, stage.top(), w, stage.height());
        x += w;
        if (order[i] == QLatin1String("assets"))
            g.assets = pane;
        else if (order[i] == QLatin1String("trackHeaders"))
            g.trackHeaders = pane;
        else if (order[i] == QLatin1String("timeline"))
            g.timeline = pane;
        else if (order[i] == QLatin1String("browser"))
            g.browser = pane;
    }
    return g;
}

// i must not be negative, since it indexes the list through a plain remainder. In the fallback the
// hue wraps at 1: i = 3 gives 1.2159, hence 0.2159.
QColor pictureTrackColour(const ThemePalette& pal, int i)
{
    if (!pal.trackColors.isEmpty())
        return pal.trackColors[i % pal.trackColors.size()];
    return QColor::fromHsvF(std::fmod(0.381966 * i + 0.07, 1.0), 0.62, i % 2 ? 0.80 : 0.88, 1.0);
}

// Paints back to front: panes, their edge lines, then drawers. s must be above 0, because the row
// loops of the timeline and track headers advance by a multiple of it.
void paintLayoutPicture(QPainter& p, const QRectF& rect, const LayoutPictureGeometry& g, double s, double radius)
{
    const ThemePalette& pal = currentPalette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    p.setClipPath(clip, Qt::ReplaceClip);
    p.setPen(Qt::NoPen);
    p.fillRect(rect, pal[PaletteRole::workspaceBg]);
    paintHeaderPicture(p, g.header, s, pal);
    // Painters may draw past their rectangle, as the timeline's grid lines do, and count on this
    // clip. Intersecting keeps the rounded outline in force too.
    auto region = [&](const QRectF& r, void (*paint)(QPainter&, const QRectF&, double, const ThemePalette&)) {
        if (r.width() < 0.5 || r.height() < 0.5)
            return;
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        paint(p, r, s, pal);
        p.restore();
    };
    region(g.timeline, paintTimelinePicture);
    region(g.trackHeaders, paintTrackHeadersPicture);
    region(g.assets, paintAssetsPicture);
    region(g.browser, paintBrowserPicture);
    for (const QRectF& r : { g.assets, g.trackHeaders, g.browser }) {
        if (r.width() < 0.5)
            continue;
        fillIfNonEmpty(p, QRectF(r.left(), r.top(), 1, r.height()), pal[PaletteRole::borderSubtle]);
        fillIfNonEmpty(p, QRectF(r.right() - 1, r.top(), 1, r.height()), pal[PaletteRole::borderSubtle]);
    }
    region(g.pianoRoll, paintPianoRollPicture);
    region(g.mixer, paintMixerPicture);
    region(g.stepSequencer, paintStepSequencerPicture);
    p.restore();
}

// The lane height of 10.5 * s and ruler height of 7 * s are repeated in paintTrackHeadersPicture;
// changing them in one place only would put headers and lanes out of line.
void paintTimelinePicture(QPainter& p, const QRectF& R, double s, const ThemePalette& pal)
{
    const double A = 10.5 * s, P = 7 * s;
    fillIfNonEmpty(p, R, pal[PaletteRole::trackLane]);
    if (R.width() < 6)
        return;
    fillIfNonEmpty(p, QRectF(R.left(), R.top(), R.width(), P), pal[PaletteRole::panelBg]);
    const double beat = std::max(R.width() / 16, 10 * s);
    int i = 0;
    for (double x = R.left() + 2 * s; x < R.right(); x += beat, ++i) {
        const bool bar = i % 4 == 0;
        const double h = bar ? 4 * s : 2 * s;
        fillIfNonEmpty(p, QRectF(x, R.top() + P - h, 0.8 * s, h), pal[PaletteRole::textMuted]);
        fillIfNonEmpty(p, QRectF(x, R.top() + P, std::max(1.0, 0.8 * s), R.height()),
                       pal[bar ? PaletteRole::gridBar : PaletteRole::gridBeat]);
    }
    for (double y = R.top() + P + A - 0.8 * s; y < R.bottom(); y += A)
        fillIfNonEmpty(p, QRectF(R.left(), y, R.width(), std::max(1.0, 0.8 * s)), pal[PaletteRole::borderSubtle]);
    for (const MiniClip& clip : kSong) {
        const double y = R.top() + P + clip.lane * A + 0.8 * s;
        // A lane may overrun the bottom slightly, since region's clip trims it; lanes further down
        // are left out.
        if (y + A > R.bottom() + 2)
            continue;
        const QColor col = pictureTrackColour(pal, clip.lane);
        const QRectF body(R.left() + clip.start * R.width(), y, clip.length * R.width() - 1.2 * s, A - 2.4 * s);
        if (body.width() < 1)
            continue;
        const QRectF band(body.left(), body.top(), body.width(), 2.4 * s);
        if (clip.pattern) {
            rounded(p, body, 1.6 * s, col);
            QColor dark = col;
            dark.setRgbF(col.redF() * 0.72, col.greenF() * 0.72, col.blueF() * 0.72, col.alphaF());
            rounded(p, band, 1.6 * s, dark);
            std::uint32_t seed = std::uint32_t(17 * clip.lane + int(100 * clip.start));
            if (seed == 0)
                seed = 1;
            const int marks = std::max(3, int(body.width() / (4 * s)));
            for (int m = 0; m < marks; ++m) {
                // One generator step gives the height. The constants on the next line are that
                // same step applied twice, so seed lands on the second value, used for ux; change
                // both lines together.
                const double uy = double(std::uint32_t(seed * 1664525u + 1013904223u)) / kTwo32;
                seed = seed * 389569705u + 1196435762u;
                const double ux = double(seed) / kTwo32;
                fillIfNonEmpty(p, QRectF(body.left() + 2 * s + (body.width() - 5 * s) * ux,
                                         body.top() + 3.4 * s + (body.height() - 5 * s) * uy, 2.5 * s, 1.2 * s),
                               QColor(255, 255, 255, 235));
            }
        } else {
            rounded(p, body, 1.6 * s, withAlpha(col, 82));
            rounded(p, band, 1.6 * s, withAlpha(col, 190));
            std::uint32_t seed = std::uint32_t(13 * clip.lane + int(50 * clip.start) + 1);
            if (seed == 0)
                seed = 1;
            const double step = std::max(1.4 * s, 1.0);
            const double barW = std::max(0.8 * step, 0.8);
            // Works out at 2.35 * s for a body 8.1 * s high, so even the tallest bar stays clear
            // of the name band.
            const double halfRange = (body.height() - 2.4 * s - s) / 2;
            const double centre = body.top() + 2.4 * s + (body.height() - 2.4 * s) / 2;
            const QColor wave = withAlpha(col, 242);
            for (double x = body.left() + s; x < body.right() - s; x += step) {
                seed = seed * 1664525u + 1013904223u;
                const double half = halfRange * (0.75 * double(seed) / kTwo32 + 0.25);
                fillIfNonEmpty(p, QRectF(x, centre - half, barW, 2 * half), wave);
            }
        }
    }
    // Comes last so the playhead lies over the clips. The triangle spans -2.6 * s to 3.6 * s,
    // centred on a line s wide.
    const double px = R.left() + 0.41 * R.width();
    fillIfNonEmpty(p, QRectF(px, R.top() + 0.4 * P, std::max(s, 1.0), R.height()), pal[PaletteRole::playhead]);
    QPainterPath head;
    head.moveTo(px - 2.6 * s, R.top() + 1.4 * s);
    head.lineTo(px + 3.6 * s, R.top() + 1.4 * s);
    head.lineTo(px + 0.5 * s, R.top() + 5 * s);
    head.closeSubpath();
    p.fillPath(head, pal[PaletteRole::playhead]);
}

void paintTrackHeadersPicture(QPainter& p, const QRectF& R, double s, const ThemePalette& pal)
{
    const double A = 10.5 * s;
    fillIfNonEmpty(p, R, pal[PaletteRole::workspaceBg]);
    if (R.width() < 6)
        return;
    int i = 0;
    for (double y = R.top() + 7 * s; R.bottom() >= y + A; y += A, ++i) {
        fillIfNonEmpty(p, QRectF(R.left(), y, R.width(), A - 0.8 * s), pal[PaletteRole::panelBg]);
        fillIfNonEmpty(p, QRectF(R.left(), y, 2 * s, A - 0.8 * s), pictureTrackColour(pal, i));
        rounded(p, QRectF(R.left() + 5 * s, y + 2.4 * s, 0.42 * R.width(), 1.8 * s), s,
                withAlpha(pal[PaletteRole::textStandard], 190));
        for (int j = 0; j < 3; ++j)
            rounded(p, QRectF(R.right() - 15 * s + 4.4 * s * j, y + 2 * s, 3.2 * s, 3.2 * s), 0.8 * s,
                    pal[j == 0 && i == 2 ? PaletteRole::muteFill : PaletteRole::buttonBg]);
        const QRectF well(R.left() + 5 * s, y + A - 3.2 * s, R.width() - 10 * s, 0.9 * s);
        fillIfNonEmpty(p, well, pal[PaletteRole::trackMeterWell]);
        std::uint32_t k = std::uint32_t(i + 3);
        if (k == 0)
            k = 1;
        const double u = double(std::uint32_t(k * 1664525u + 1013904223u)) / kTwo32;
        fillIfNonEmpty(p, QRectF(well.left(), well.top(), well.width() * (0.5 * u + 0.3), well.height()),
                       pal[PaletteRole::meterLow]);
    }
}

void paintStepSequencerPicture(QPainter& p, const QRectF& R, double s, const ThemePalette& pal)
{
    if (R.height() < 3)
        return;
    fillIfNonEmpty(p, R, pal[PaletteRole::panelBg]);
    fillIfNonEmpty(p, QRectF(R.left(), R.top(), R.width(), 1.4 * s), pal[PaletteRole::border]);
    rounded(p, QRectF(R.left() + 4 * s, R.top() + 3.2 * s, 26 * s, 3.4 * s), 1.7 * s, pal[PaletteRole::workspaceBg]);
    const double h = (R.height() - 11 * s) / 4;
    if (h < 1)
        return;
    const double w = std::min(0.18 * R.width(), 52 * s);
    const double g = 2.2 * s;
    // Solves for the cell width from 16 cells, 15 spaces of s, three beat gaps g and a right
    // margin of 3 * s. At width 200 and s = 1, w is 36 and k is 139.4 / 16, about 8.71.
    const double k = (R.right() - 3 * s - (R.left() + w) - 3 * g - 15 * s) / 16;
    if (k <= 0)
        return;
    static const int colours[4] = { 4, 3, 0, 12 };
    // One character per step; the loop reads 16 from each string, so none may be shorter.
    static const char* const patterns[4] = { "1000100010001000", "0000100000001000", "1010101010101011",
                                             "0010000000100100" };
    for (int i = 0; i < 4; ++i) {
        const double t = R.top() + 9 * s + i * h;
        const QColor col = pictureTrackColour(pal, colours[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(QPointF(R.left() + 6 * s, t + h / 2), 1.6 * s, 1.6 * s);
        rounded(p, QRectF(R.left() + 10 * s, t + h / 2 - 0.9 * s, w / 2, 1.8 * s), s,
                withAlpha(pal[PaletteRole::textStandard], 180));
        for (int j = 0; j < 16; ++j) {
            const QColor off = (j / 4) % 2 ? pal[PaletteRole::surfaceRaised].lighter(110) : pal[PaletteRole::surfaceRaised];
            rounded(p, QRectF(R.left() + w + j * (k + s) + (j / 4) * g, t + s, k, h - g), std::min(k / 3, 1.4 * s),
                    patterns[i][j] == '1' ? col : off);
        }
    }
}

namespace morvellan::ui {

// The record is copied into a public member. Assigning to it later schedules no repaint, so the
// caller has to call update().
LayoutOfferPicture::LayoutOfferPicture(const LayoutIO::State& s, QWidget* parent) : QWidget(parent), state(s) {}

LayoutOfferPicture::~LayoutOfferPicture() = default;

void LayoutOfferPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // A widget 195 high draws at scale 1; the lower bound of 0.2 keeps s above 0 for the painters'
    // loops.
    paintLayoutPicture(p, r, layoutPictureGeometry(state, r), std::max(height() / 195.0, 0.2), 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(currentPalette()[PaletteRole::borderSubtle], 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

} // namespace morvellan::ui

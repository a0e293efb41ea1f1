// The note grid's paint: row bands, metre lines, key glow and highlight,
// track context regions, notes by velocity, marks, labels, the articulation
// layer and the overlays. Only the exposed rectangle is visited; lines and
// buckets go out in one call each from lists kept between paints.
#include "ui/pianoroll/PianoRollGridWidget.h"

#include "model/ArticulationMap.h"
#include "ui/pianoroll/NoteDecorations.h"
#include "ui/pianoroll/PianoRollGridHost.h"
#include "ui/theme/ThemePalette.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <limits>
#include <numeric>

using noteops::kMinLength;

namespace {

// Rows are looked up as 127 - row with row kept in 0 to 127, so the remainder falls in 0 to 11. A
// negative pitch would give a negative remainder and count as white.
bool isBlackKey(int pitch)
{
    switch (pitch % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
    }
}

// Halves go up on both sides of zero (-2.5 gives -2, where lround gives -3), so a whole-pixel
// shift of a note moves its edges by exactly that shift.
int pixelEdge(double x)
{
    return int(std::floor(x + 0.5));
}

/** A note's body inside its cell, on whole pixels: one pixel in from each
    side, at least 2 px each way. Whole pixels fill through Qt's fast
    rectangle path and give the same picture with or without antialiasing. */
QRect drawnRect(const QRectF& r)
{
    // The edges are rounded, not the width. A cell at x 10 with width 20 gives left 11 and right
    // 29, so 18 px. For a cell 1 px wide the floor of 2 puts right exactly 2 past left, so the
    // body cannot collapse to nothing.
    const int left = pixelEdge(r.left() + 1), top = pixelEdge(r.top() + 1);
    const int right = pixelEdge(r.left() + 1 + std::max(r.width() - 2, 2.0));
    const int bottom = pixelEdge(r.top() + 1 + std::max(r.height() - 2, 2.0));
    return QRect(left, top, right - left, bottom - top);
}

/** A selected or muted note's shape, with the painter's pen and brush. */
void drawOutlined(QPainter& p, const QRectF& r, bool rounded)
{
    rounded ? p.drawRoundedRect(r, 2.5, 2.5) : p.drawRect(r);
}

/** The pixels of an image hit at least `times` times (its alpha counts the
    hits) as rectangles: runs along each row, runs of equal extent on
    following rows joined into one. */
QList<QRect> pixelRuns(const QImage& image, int offset, int times)
{
    QList<QRect> out;
    // Indices into `out`, not pointers, because appending to `out` may move its storage.
    QList<qsizetype> open, next; // rectangles reaching the previous row
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        next.clear();
        for (int x = 0; x < image.width();) {
            if (qAlpha(line[x]) < times) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < image.width() && qAlpha(line[end]) >= times)
                ++end;
            // Runs in one row have different left edges, so at most one open rectangle can match.
            // A run that differs by a pixel in position or width starts a new rectangle instead.
            const auto same = std::find_if(open.cbegin(), open.cend(), [&](qsizetype k) {
                return out[k].left() == x + offset && out[k].width() == end - x;
            });
            if (same != open.cend()) {
                out[*same].setBottom(y + offset);
                next.append(*same);
            } else {
                next.append(out.size());
                out.append(QRect(x + offset, y + offset, end - x, 1));
            }
            x = end;
        }
        // A rectangle that was not extended on this row drops out here, so an equal run further
        // down, past a gap, starts afresh and does not bridge it.
        std::swap(open, next);
    }
    return out;
}

// The result is opaque whatever the alpha of `c`. The factor has to stay at or below 1 to keep the
// channels within 255.
QColor scaled(const QColor& c, double f)
{
    return QColor(int(std::lround(c.red() * f)), int(std::lround(c.green() * f)), int(std::lround(c.blue() * f)));
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Qt reports a hue of -1 for a grey, which is raised to 0 here so that the colour stays valid;
// with saturation 0 the hue has no effect anyway.
QColor hsv(double h, double s, double v)
{
    return QColor::fromHsvF(float(std::max(h, 0.0)), float(std::clamp(s, 0.0, 1.0)), float(std::clamp(v, 0.0, 1.0)));
}

/** A raster image the painter's rectangles can be written into straight, under a
    whole-pixel shift and the painter's system clip. */
struct DirectTarget {
    // Borrowed from the image under the painter, so it must not be kept beyond the paint that
    // filled it in.
    uchar* bits = nullptr;
    qsizetype stride = 0;
    // Added to a painter coordinate to get an image pixel.
    int dx = 0, dy = 0;
    // In image pixels and cut to the image's bounds; this is what keeps the writes in fillRects
    // inside the buffer.
    QRegion clip;
};

/** True and `t` set when the painter draws opaque, unclipped and unscaled on an
    unshared 32-bit image, so that filling the pixels is what its fill would do. */
bool directTarget(QPainter& p, DirectTarget& t)
{
    QPaintEngine* engine = p.paintEngine();
    // Each of these settings changes what a plain fill produces, and a raw write would bypass
    // them: a clip, an opacity, another blend mode or softened edges. Any one of them sends the
    // caller back to the painter.
    if (!engine || engine->type() != QPaintEngine::Raster || p.hasClipping() || p.opacity() != 1.0
        || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || p.testRenderHint(QPainter::Antialiasing))
        return false;
    QPaintDevice* device = engine->paintDevice();
    // Must come before the cast below, which is valid just for a device that really is a QImage.
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    // For an opaque colour the three formats hold the same 32-bit value, so one fill value serves
    // them. The image must be unshared because the write goes round copy-on-write and would show
    // up in other copies, and a pixel ratio other than 1 would make painter units differ from
    // pixels.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied
         && format != QImage::Format_ARGB32)
        || !image->isDetached() || image->devicePixelRatio() != 1.0)
        return false;
    const QTransform& m = p.deviceTransform();
    // Under a fractional shift the painter would round edges itself, and adding dx and dy as
    // integers could land a pixel off.
    if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()))
        return false;
    const QRegion system = engine->systemClip();
    // An empty system clip is read as no clip at all, not as nothing to paint, so the whole image
    // becomes the limit.
    t.clip = system.isEmpty() ? QRegion(image->rect()) : system & image->rect();
    // The pixels the engine itself paints: no detach while it holds them.
    t.bits = const_cast<uchar*>(image->constBits());
    t.stride = image->bytesPerLine();
    t.dx = int(m.dx());
    t.dy = int(m.dy());
    return true;
}

// wmemset counts in wchar_t units. With a 16-bit wchar_t the colour would be cut in half and the
// row offsets would be wrong, so the build stops there.
static_assert(sizeof(wchar_t) == sizeof(quint32), "pixel rows are filled as wide characters");

/** Rectangles in one colour: written straight into the image when that gives the
    painter's own picture, else through the painter. */
void fillRects(QPainter& p, const DirectTarget* t, const QRect* rects, qsizetype count, const QColor& colour)
{
    // Set on both paths, so the painter is left with no pen and this brush whichever way the
    // pixels were filled.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // A translucent colour has to be blended with what lies below, and a raw write would replace
    // it.
    if (!t || colour.alpha() != 255) {
        p.drawRects(rects, int(count));
        return;
    }
    const quint32 value = colour.rgba();
    // The clip may consist of several rectangles; a note crossing two of them is cut to each in
    // turn and so filled in pieces.
    for (const QRect& area : t->clip) {
        for (qsizetype i = 0; i < count; ++i) {
            const QRect r = rects[i].translated(t->dx, t->dy) & area;
            if (r.isEmpty())
                continue;
            // The row is widened before the multiplication, so the byte offset is not computed in
            // int.
            uchar* line = t->bits + qsizetype(r.top()) * t->stride;
            for (int y = r.top(); y <= r.bottom(); ++y, line += t->stride)
                std::wmemset(reinterpret_cast<wchar_t*>(line) + r.left(), wchar_t(value), std::size_t(r.width()));
        }
    }
}

} // namespace

void PianoRollGridWidget::paintEvent(QPaintEvent* event)
{
    // Measures the whole paint; the result is used at the end to report the duration and to flag
    // slow frames during a slide.
    QElapsedTimer timer;
    timer.start();
    const QRect e = event->rect();
    const ThemePalette& pal = currentPalette();
    const bool light = isLightTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);

    // 1. Row backgrounds, runs of the same key colour as one rectangle.
    const QColor white = pal[PaletteRole::workspaceBg];
    // Black-key rows are the workspace colour darkened by a factor: 239/255 in a light theme turns
    // a channel of 250 into 234, and 215/255 in a dark one turns 40 into 34.
    const QColor black = scaled(white, (light ? 239.0 : 215.0) / 255.0);
    // Used just for dividing, so that a zero row height cannot fail; positions below still come
    // from m_rowHeight.
    const double rh = std::max(m_rowHeight, 1.0);
    // Row 0 is pitch 127 at the top and row 127 is pitch 0. The clamps keep the later indexing by
    // 127 - r inside the 128 keys.
    const int firstRow = std::max(int(e.top() / rh), 0);
    const int lastRow = std::min(int(e.bottom() / rh), 127);
    // Kept after the fill because the step lines are cut at these same bands to take the colour
    // that suits each background.
    struct Band { int y, h; bool black; };
    QList<Band> bands;
    // Neighbouring rows of one colour occur where B meets C and E meets F, so those pairs become
    // one rectangle.
    for (int r = firstRow; r <= lastRow;) {
        const bool blk = isBlackKey(127 - r);
        int end = r + 1;
        while (end <= lastRow && isBlackKey(127 - end) == blk)
            ++end;
        const int y = int(r * m_rowHeight);
        // The height runs to the truncated top of the next band, so bands meet without gaps at
        // fractional heights: with rows of 12.5 px, row 1 starts at 12 and row 2 at 25, which
        // makes row 1 13 px high.
        const int h = std::max(int(end * m_rowHeight) - y, 1);
        p.fillRect(QRect(e.left(), y, e.width(), h), blk ? black : white);
        bands.append({y, h, blk});
        r = end;
    }
    // Happens when the exposed rectangle lies wholly below the last row. One white band still goes
    // into the list, so that step lines are drawn there too.
    if (bands.isEmpty()) {
        p.fillRect(e, white);
        bands.append({e.top(), e.height(), false});
    }
    // The space below pitch 0 belongs to no row. QRect's bottom is inclusive, hence the + 1 in the
    // height.
    const int gridBottom = int(128 * m_rowHeight);
    if (e.bottom() >= gridBottom)
        p.fillRect(QRect(e.left(), gridBottom, e.width(), e.bottom() - gridBottom + 1), white);

    // 2. Step-line colours per key colour.
    const QColor stepWhite = ensureContrast(withAlpha(pal[PaletteRole::gridBeat], 32), white, 3.5);
    const QColor stepBlack = ensureContrast(withAlpha(pal[PaletteRole::gridBeat], 32), black, 3.5);

    // 3. Glow of sounding keys.
    const QColor glowColour(111, 222, 255);
    // Remembered for a second pass, because the step lines drawn later would otherwise cover the
    // glow in these rows.
    QList<int> glowRows;
    for (int r = firstRow; r <= lastRow; ++r) {
        const double g = m_keyGlow[127 - r];
        if (g <= 0.0)
            continue;
        // A level of 1 gives an alpha of 14 and 0.5 gives 7, so the tint stays faint and the row
        // colour shows through.
        p.fillRect(QRectF(e.left(), r * m_rowHeight, e.width(), m_rowHeight), withAlpha(glowColour, int(g * 14)));
        glowRows.append(r);
    }

    // 4.-7. Vertical lines by metre and zoom, then the row lines.
    const int bar = std::max(int(std::lround(m_numerator * 16.0 / m_denominator)), 1);
    const int beat = std::max(int(std::lround(16.0 / m_denominator)), 1);
    // From here to beatStep the spacing is counted in quarter notes, so b * 4 * m_pps is its width
    // in pixels.
    double b = beat / 4.0;
    const double q = bar / 4.0;
    // Doubles the spacing until lines are 12 px apart, as long as the doubled value divides the
    // bar evenly; otherwise it jumps to whole bars. At 2 px a step, 4/4 goes from 1 quarter (8 px)
    // to 2 (16 px) and stops. In 3/4 the ratio would be 1.5, so it goes straight to 3.
    for (int i = 0; i < 16 && b < q && b * 4 * m_pps < 12; ++i) {
        const double ratio = q / (2 * b);
        if (2 * b > q || std::abs(ratio - std::round(ratio)) > 1e-6) {
            b = q;
            break;
        }
        b *= 2;
    }
    const int beatStep = std::max(beat, std::min(bar, int(std::lround(b * 4))));
    const bool stepLines = m_pps >= 12.0;
    // The stride of the line loop: single steps once they are 12 px wide, else the beat spacing
    // found above.
    long lineStep = stepLines ? 1 : beatStep;
    // When bars alone remain and they crowd below 4 px, bars are skipped by doubling: at 0.1 px a
    // step, 16 steps are 1.6 px, 32 are 3.2 and 64 are 6.4, so every fourth bar is drawn. The
    // m_extent test ends the loop even at a zoom of 0.
    if (lineStep == bar && bar * m_pps < 4.0)
        while (lineStep < m_extent && lineStep * m_pps < 4.0)
            lineStep *= 2;
    const double ppsSafe = std::max(m_pps, 0.01);
    // The pattern's left edge lies this many steps into the metre. Line numbers k count from the
    // metre's start, so k is drawn at k - H.
    const double H = m_barPhase;
    long k0 = std::max(long(e.left() / ppsSafe + H) - 1, 0L);
    // Rounding down to a multiple of the stride keeps the lines on the same steps whatever part is
    // exposed; without it a partial repaint could place them elsewhere.
    k0 -= k0 % lineStep;
    const long k1 = std::min(long(std::ceil(H)) + m_extent, long(e.right() / ppsSafe + H) + 1);
    m_barRects.clear();
    m_beatRects.clear();
    m_stepRectsWhite.clear();
    m_stepRectsBlack.clear();
    for (long k = k0; k <= k1; k += lineStep) {
        // Metre positions before the left edge of the grid have no place on screen.
        if (k < H)
            continue;
        const int x = int((k - H) * m_pps);
        // A step on a bar line is also on a beat, so the bar is tested first. Step lines are split
        // into one piece per band, so that white and black rows each get their own colour.
        if (k % bar == 0)
            m_barRects.append(QRect(x, e.top(), 1, e.height()));
        else if (k % beatStep == 0)
            m_beatRects.append(QRect(x, e.top(), 1, e.height()));
        else
            for (const Band& band : bands)
                (band.black ? m_stepRectsBlack : m_stepRectsWhite).append(QRect(x, band.y, 1, band.h));
    }
    p.setBrush(stepWhite);
    p.drawRects(m_stepRectsWhite.constData(), int(m_stepRectsWhite.size()));
    p.setBrush(stepBlack);
    p.drawRects(m_stepRectsBlack.constData(), int(m_stepRectsBlack.size()));
    // The glow also colours the step lines, at full strength, by redrawing the pieces of them that
    // fall within glowing rows.
    if (stepLines && !glowRows.isEmpty()) {
        p.setBrush(glowColour);
        for (int r : glowRows) {
            const QRectF row(e.left(), r * m_rowHeight, e.width(), m_rowHeight);
            for (const QRect& line : std::as_const(m_stepRectsWhite) + m_stepRectsBlack)
                if (QRectF(line).intersects(row))
                    p.drawRect(QRectF(line).intersected(row));
        }
    }
    const QColor octave = ensureContrast(pal[PaletteRole::rollOctaveLine], white, 8);
    const QColor keyLine = ensureContrast(pal[PaletteRole::rollKeyLine], white, 4);
    // Goes one row further than the fills to draw the bottom edge of the last row. The octave
    // colour falls on the top edge of rows whose pitch divides by 12, such as row 7 (pitch 120).
    for (int r = firstRow; r <= std::min(lastRow + 1, 128); ++r)
        p.fillRect(QRect(e.left(), int(r * m_rowHeight), e.width(), 1), (127 - r) % 12 == 0 ? octave : keyLine);
    // Beats and then bars come after the row lines, so they run through unbroken where they cross.
    p.setBrush(ensureContrast(pal[PaletteRole::gridBeat], white, 7));
    p.drawRects(m_beatRects.constData(), int(m_beatRects.size()));
    p.setBrush(ensureContrast(pal[PaletteRole::gridBar], white, 12));
    p.drawRects(m_barRects.constData(), int(m_barRects.size()));

    // 8. Pattern end.
    p.fillRect(QRect(int((m_lengthSteps + m_origin) * m_pps) - 1, e.top(), 2, e.height()), pal[PaletteRole::patternFill]);

    // 9. Track context.
    paintRegions(p, e, 0, 128 * m_rowHeight);

    // 10. Key highlight.
    const QColor base = m_noteColour.isValid() ? m_noteColour : pal[PaletteRole::patternBorder];
    // Bit n of the mask stands for the pitch n semitones above m_root. With all twelve bits set or
    // none, no row would differ from another, so nothing is shaded.
    if (m_mask != 4095 && m_mask != 0) {
        const QColor outside(0, 0, 0, light ? 8 : 20);
        for (int r = firstRow; r <= lastRow;) {
            // The added 12 handles pitches below the root: with root 2, pitch 1 gives -1 and
            // becomes 11, while pitch 60 gives 58 and becomes 10.
            auto out = [this](int row) { return !(m_mask & (1u << ((((127 - row) - m_root) % 12 + 12) % 12))); };
            if (!out(r)) {
                ++r;
                continue;
            }
            // Neighbouring rows are shaded as one rectangle, so the translucent shade is not laid
            // down twice where fractional rows touch.
            int end = r + 1;
            while (end <= lastRow && out(end))
                ++end;
            p.fillRect(QRectF(e.left(), r * m_rowHeight, e.width(), (end - r) * m_rowHeight), outside);
            r = end;
        }
        const QColor rootTint = withAlpha(paleTint(base), 20);
        // m_root is compared with a remainder of 0 to 11, so it has to lie in that range for the
        // root rows to be tinted.
        for (int r = firstRow; r <= lastRow; ++r)
            if ((127 - r) % 12 == m_root)
                p.fillRect(QRectF(e.left(), r * m_rowHeight, e.width(), m_rowHeight), rootTint);
    }

    // 11.-19. Notes.
    paintNotes(p, e);

    // 20. Articulations, hint bubble and cursor tag.
    drawArticulationLayer(p, e);

    // 22. Rubber band.
    if (m_bandActive && m_band.isValid()) {
        p.setBrush(withAlpha(pal[PaletteRole::accentCyan], 34));
        p.setPen(QPen(pal[PaletteRole::accentCyan], 1, Qt::DashLine));
        p.drawRect(m_band);
        // The dashed pen must not carry over into the painting below.
        p.setPen(Qt::NoPen);
    }
    // 23. Press flash.
    const bool animate = animationsOn();
    if (m_flashLevel > 0.0 && animate) {
        p.save();
        // The level is the opacity itself, so the flash fades with it; save and restore keep it
        // from dimming the ghosts and the playhead.
        p.setOpacity(m_flashLevel);
        p.setBrush(pal[PaletteRole::patternBorder]);
        p.setPen(QPen(pal[PaletteRole::ledGold], 1.5));
        // Pulled in by a pixel so that the 1.5 px pen does not reach outside the flashed
        // rectangle.
        p.drawRect(m_flashRect.adjusted(1, 1, -1, -1));
        p.restore();
    }
    // 24. Erase ghosts.
    if (animate) {
        for (const Ghost& g : m_ghosts) {
            p.save();
            // A ghost fades while it grows: at progress 0 it has opacity 0.85 at its own size, at
            // 0.5 it has 0.425 and is 6 px larger on each side.
            p.setOpacity((1.0 - g.progress) * 0.85);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(pal[PaletteRole::accent], 2));
            const double grow = g.progress * 12;
            p.drawRect(g.rect.adjusted(-grow, -grow, grow, grow));
            p.restore();
        }
    }
    // 25. Playhead.
    const double px = playheadX();
    if (m_playheadVisible && px >= 0)
        p.fillRect(QRect(int(px) - 1, e.top(), 2, e.height()), pal[PaletteRole::playhead]);

    lastPaintMicros = timer.nsecsElapsed() / 1000;
    // The flag is raised here for a paint over 8 ms during a slide and is not lowered again in
    // this method.
    if (slideRunning() && timer.elapsed() > 8)
        paintTooSlow = true;
}

// Returns indices into m_notes that may touch `rect`, in order of start or of the list. It is a
// superset, so callers still test each note's rectangle. The reference points to a member that a
// later call can rewrite, so a caller needing it longer takes a copy, as paintNotes does. The
// index is rebuilt on demand, which is why a const method changes members.
const QList<int>& PianoRollGridWidget::notesNear(const QRectF& rect, bool byStart) const
{
    const qsizetype n = m_notes.size();
    // No edit has to announce itself: the stored starts and lengths are compared with the notes,
    // which is linear but spares the sort when nothing moved. Changes of pitch or velocity do not
    // matter to this index.
    bool valid = m_indexedStart.size() == n;
    for (qsizetype i = 0; valid && i < n; ++i)
        valid = m_notes[i].startStep == m_indexedStart[i] && m_notes[i].lengthSteps == m_indexedLength[i];
    if (!valid) {
        m_indexedStart.resize(n);
        m_indexedLength.resize(n);
        m_byStart.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            m_indexedStart[i] = m_notes[i].startStep;
            m_indexedLength[i] = m_notes[i].lengthSteps;
            m_byStart[i] = int(i);
        }
        // Stable, so notes with the same start stay in list order.
        std::stable_sort(m_byStart.begin(), m_byStart.end(),
                         [this](int a, int b) { return m_indexedStart[a] < m_indexedStart[b]; });
        // Ends are not in order when notes are sorted by start, so a running maximum is stored,
        // which can be searched by halving. Notes of 0 to 16 and 4 to 5 store 16 and 16; a search
        // from step 10 then starts at the first note and does not miss the long one.
        m_maxEnd.resize(n);
        double end = -std::numeric_limits<double>::infinity();
        for (qsizetype k = 0; k < n; ++k) {
            const int i = m_byStart[k];
            end = std::max(end, m_indexedStart[i] + std::max(m_indexedLength[i], kMinLength));
            m_maxEnd[k] = end;
        }
    }
    m_near.clear();
    // The by-start order is handed out as it stands, without a copy; list order is simply 0 to n -
    // 1.
    auto all = [&]() -> const QList<int>& {
        if (byStart)
            return m_byStart;
        m_near.resize(n);
        std::iota(m_near.begin(), m_near.end(), 0);
        return m_near;
    };
    const double pps = std::max(m_pps, 1e-6);
    // A note is at least 2 px wide; sliding notes may be drawn anywhere.
    if (!m_slide.isEmpty() || n == 0)
        return all();
    // Pixels become steps, with 3 px of slack on the left and 1 px on the right: at 2 px a step,
    // 1.5 and 0.5 steps. The left slack covers short notes drawn wider than their length.
    const double left = rect.left() / pps - 3.0 / pps;
    const double right = rect.right() / pps + 1.0 / pps;
    // The window opens at the first note where the running maximum reaches the left edge and
    // closes before the first start beyond the right edge. Short notes inside it may still end
    // before the left edge.
    const auto first = std::lower_bound(m_maxEnd.cbegin(), m_maxEnd.cend(), left) - m_maxEnd.cbegin();
    const auto last = std::upper_bound(m_byStart.cbegin(), m_byStart.cend(), right,
                                       [this](double x, int i) { return x < m_indexedStart[i]; }) - m_byStart.cbegin();
    // When the window holds more than a quarter of the notes, the full list is returned instead of
    // copying and perhaps sorting the window.
    if (last - first > n / 4)
        return all();
    for (qsizetype k = first; k < last; ++k)
        m_near.append(m_byStart[k]);
    // Index order is list order, which decides what is painted on top of what.
    if (!byStart)
        std::sort(m_near.begin(), m_near.end());
    return m_near;
}

// Sorts the exposed notes into locked, muted, selected and velocity buckets in one pass, then
// paints the groups from the bottom up: locked, buckets with their strips, overlap marks, muted,
// selected, signs and curves, labels. m_painted collects the editable, unmuted notes and feeds
// both the marks and the labels.
void PianoRollGridWidget::paintNotes(QPainter& p, const QRect& e)
{
    const ThemePalette& pal = currentPalette();
    const QColor baseColour = m_noteColour.isValid() ? m_noteColour : pal[PaletteRole::patternBorder];
    const QColor body = paleTint(baseColour);
    const double hue = std::max(body.hsvHueF(), 0.0f);
    const double sat = body.hsvSaturationF();
    const QColor ink = hsv(std::max(baseColour.hsvHueF(), 0.0f), baseColour.hsvSaturationF() * 0.9, 0.2);
    const QColor lightText = hsv(hue, sat * 0.25, 0.97);
    // Velocity 1 gives 0.46 and 127 gives 1.0, so that even the softest note stays visible.
    auto brightness = [](const NoteData& n) {
        return std::clamp((n.velocity - 1) / 126.0, 0.0, 1.0) * 0.54 + 0.46;
    };
    // Chooses dark ink or light text. The threshold of 0.62 is crossed at velocity 39 (0.623); 38
    // gives 0.619 and still takes light text.
    auto isBright = [&](const NoteData& n) { return !n.mute && brightness(n) > 0.62; };
    // Two pixels wider than the exposed area, so a note just outside it still repaints an outline
    // that reaches in.
    const QRectF visible = QRectF(e).adjusted(-2, -2, 2, 2);
    const bool rounded = m_rowHeight >= 9;
    // Cached shapes are exact in device pixels, so only under whole-pixel shifts.
    const QTransform& toDevice = p.deviceTransform();
    const bool batched = batchedShapes && toDevice.type() <= QTransform::TxTranslate
                         && toDevice.dx() == std::floor(toDevice.dx()) && toDevice.dy() == std::floor(toDevice.dy());
    DirectTarget target;
    // Null sends fillRects through the painter. It points at the local `target`, which has to live
    // as long as this method uses it.
    const DirectTarget* direct = batched && directTarget(p, target) ? &target : nullptr;
    // The number of new shapes stampOf may build during this paint; notes beyond that are stroked
    // directly.
    m_newStamps = 24;

    // 11. Locked notes as faint outlines.
    QList<QRectF> locked;
    for (auto& bucket : m_bucketRects)
        bucket.clear();
    m_painted.clear();
    struct Selected { int index; QRect rect; int velocity; };
    QList<Selected> selected;
    QList<QRect> muted;
    // By start, so each pitch's notes come in order of start for the marks.
    const QList<int> nearByStart = notesNear(visible, true);
    for (const int i : nearByStart) {
        const NoteData& n = m_notes[i];
        const QRectF r = drawnNoteRect(n);
        // notesNear looks at time and not at pitch, so notes in rows outside the exposed area are
        // dropped here.
        if (!r.intersects(visible))
            continue;
        if (!isEditable(n)) {
            locked.append(QRectF(drawnRect(r)));
            continue;
        }
        const QRect d = drawnRect(r);
        if (n.mute) {
            muted.append(d);
            continue;
        }
        m_painted.append({n.note, int(i), n.startStep, d});
        // Selected notes stay out of the buckets because they are painted later, on top and with
        // their exact velocity. The rest share 16 shades: velocity 1 falls in bucket 0, 100 in 12
        // (1584 / 127) and 127 in 15.
        if (m_selection.contains(n.id))
            selected.append({i, d, n.velocity});
        else
            m_bucketRects[std::clamp((n.velocity * 16 - 16) / 127, 0, 15)].append(d);
    }
    if (!locked.isEmpty()) {
        p.save();
        p.setOpacity(0.28);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal[PaletteRole::textMuted], 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawRects(locked.constData(), int(locked.size()));
        p.restore();
    }

    // 13. Velocity buckets, one call each.
    m_stripRects.clear();
    // The highlight strip stays clear of the corners.
    const int stripLeft = rounded ? 3 : 1, stripRight = rounded ? 2 : 1;
    for (int l = 0; l < 16; ++l) {
        const QList<QRect>& rects = m_bucketRects[l];
        if (rects.isEmpty())
            continue;
        // Takes the middle of the bucket's range: bucket 12 gives 12.5 / 16 * 0.54 + 0.46, about
        // 0.88, close to the 0.884 that velocity 100 gets when selected.
        const QColor shade = hsv(hue, sat, std::min((l + 0.5) * 0.0625 * 0.54 + 0.46, 1.0));
        p.setBrush(shade);
        p.setPen(Qt::NoPen);
        if (rounded) {
            // Without antialiasing a 2.5-px corner is three stepped rows, drawn
            // as rectangles in one call, far faster than a path: batched, two
            // rows at each end and the middle, each pixel filled once.
            m_cornerRects.clear();
            for (const QRect& r : rects) {
                // Cutting the corners takes 4 px from the width and the height, so anything under
                // 5 px is kept as a plain rectangle.
                if (r.width() < 5 || r.height() < 5) {
                    m_cornerRects.append(r);
                } else if (batched) {
                    // For a note 10 px wide and 8 high the rows are 6, 8, 10, 8 and 6 px wide with
                    // heights 1, 1, 4, 1 and 1, which add up to 8.
                    const int x = r.left(), y = r.top(), w = r.width(), h = r.height();
                    m_cornerRects.append(QRect(x + 2, y, w - 4, 1));
                    m_cornerRects.append(QRect(x + 1, y + 1, w - 2, 1));
                    m_cornerRects.append(QRect(x, y + 2, w, h - 4));
                    m_cornerRects.append(QRect(x + 1, y + h - 2, w - 2, 1));
                    m_cornerRects.append(QRect(x + 2, y + h - 1, w - 4, 1));
                } else {
                    // The same outline from three overlapping rectangles; the shade is opaque, so
                    // filling a pixel twice changes nothing.
                    m_cornerRects.append(r.adjusted(2, 0, -2, 0));
                    m_cornerRects.append(r.adjusted(1, 1, -1, -1));
                    m_cornerRects.append(r.adjusted(0, 2, 0, -2));
                }
            }
            fillRects(p, direct, m_cornerRects.constData(), m_cornerRects.size(), shade);
        } else {
            fillRects(p, direct, rects.constData(), rects.size(), shade);
        }
        // The strips are gathered over all buckets and drawn after them in one colour. A note too
        // low, or too narrow to leave a pixel between the margins, gets none.
        for (const QRect& r : rects)
            if (r.height() >= 5 && r.width() > stripLeft + stripRight)
                m_stripRects.append(QRect(r.left() + stripLeft, r.top() + 1, r.width() - stripLeft - stripRight, 1));
    }
    if (!m_stripRects.isEmpty()) {
        fillRects(p, direct, m_stripRects.constData(), m_stripRects.size(), hsv(hue, sat * 0.45, 1.0));
    }

    // 14.-15. Overlap marks between same-pitch notes, taken by pitch and then
    // start: the notes came by start, so counting them out by pitch keeps that.
    if (std::all_of(m_painted.cbegin(), m_painted.cend(), [](const PaintedNote& pn) { return pn.pitch >= 0 && pn.pitch < 128; })) {
        // Counts are stored one place up, so that the running sum leaves in place[pitch] the first
        // slot of that pitch. Two notes on 60 and one on 62 give place[60] = 0 and place[62] = 2.
        // A pitch outside 0 to 127 would index past the array, hence the test above and the sort
        // as fallback.
        std::array<qsizetype, 129> place {};
        for (const PaintedNote& pn : std::as_const(m_painted))
            ++place[pn.pitch + 1];
        std::partial_sum(place.begin(), place.end(), place.begin());
        m_paintedSorted.resize(m_painted.size());
        for (const PaintedNote& pn : std::as_const(m_painted))
            m_paintedSorted[place[pn.pitch]++] = pn;
        std::swap(m_painted, m_paintedSorted);
    } else {
        std::stable_sort(m_painted.begin(), m_painted.end(),
                         [](const PaintedNote& a, const PaintedNote& b) { return a.pitch < b.pitch; });
    }
    // Runs parallel to m_painted: the x where a later note first cuts into this one, or -1. The
    // labels below read it, so m_painted must not be reordered after this line.
    QList<int> cutAt(m_painted.size(), -1);
    m_markRects.clear();
    // A note under several earlier ones is marked once.
    m_lastMark.fill(QRect(), m_painted.size());
    for (qsizetype i = 0; i < m_painted.size(); ++i) {
        const NoteData& n = m_notes[m_painted[i].index];
        const double end = n.startStep + std::max(n.lengthSteps, kMinLength);
        const QRect& d = m_painted[i].drawn;
        // Pitches are grouped and starts ascend, so the scan can stop at the first later note that
        // begins at or after this one's end.
        for (qsizetype j = i + 1; j < m_painted.size() && m_painted[j].pitch == n.note; ++j) {
            if (m_painted[j].start >= end)
                break;
            // Notes starting together get no mark, since there is no point inside the earlier one
            // where the other begins.
            if (m_painted[j].start > n.startStep) {
                const int x = m_painted[j].drawn.left();
                const QRect mark(x, d.top() + 1, 1, std::max(d.height() - 2, 1));
                if (m_lastMark[j] != mark)
                    m_markRects.append(mark);
                m_lastMark[j] = mark;
                // The first hit is the one with the earliest start, so later ones do not replace
                // it.
                if (cutAt[i] < 0)
                    cutAt[i] = x;
            }
        }
    }
    fillRects(p, direct, m_markRects.constData(), m_markRects.size(), ink);

    // 16. Muted notes as outlines.
    const QColor mutedEdge = withAlpha(body, 110);
    m_shapeRects.clear();
    for (const QRect& r : muted) {
        // Null when shapes are not batched or this paint's budget is used up; the note is then
        // stroked directly with the pen that stampOf copies.
        if (const Stamp* stamp = batched ? stampOf(false, r.size(), rounded) : nullptr) {
            for (const QRect& run : stamp->edge)
                m_shapeRects.append(run.translated(r.topLeft()));
            continue;
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(mutedEdge, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        drawOutlined(p, r, rounded);
    }
    // Outlines of one colour: the order among them does not change the picture.
    p.setPen(Qt::NoPen);
    p.setBrush(mutedEdge);
    p.drawRects(m_shapeRects.constData(), int(m_shapeRects.size()));
    // 17. Selected notes in list order, each filled and then outlined.
    std::sort(selected.begin(), selected.end(), [](const Selected& a, const Selected& b) { return a.index < b.index; });
    const QColor selectedEdge = pal[PaletteRole::accentCyan];
    for (const auto& [index, r, velocity] : selected) {
        const QColor fill = hsv(hue, sat, std::clamp((velocity - 1) / 126.0, 0.0, 1.0) * 0.54 + 0.46);
        if (const Stamp* stamp = batched ? stampOf(true, r.size(), rounded) : nullptr) {
            p.setPen(Qt::NoPen);
            // Fill and edge go out note by note, not in one batch for the whole selection, so that
            // an overlapping note's fill covers the outline of the one below it.
            for (const QList<QRect>* runs : {&stamp->fill, &stamp->edge}) {
                m_shapeRects.clear();
                for (const QRect& run : *runs)
                    m_shapeRects.append(run.translated(r.topLeft()));
                fillRects(p, direct, m_shapeRects.constData(), m_shapeRects.size(),
                          runs == &stamp->fill ? fill : selectedEdge);
            }
        } else {
            p.setPen(QPen(selectedEdge, 2));
            p.setBrush(fill);
            drawOutlined(p, r, rounded);
        }
    }
    p.setPen(Qt::NoPen);

    // 18.-19. Slide signs and expression curves.
    QPainterPath curves;
    // The same notes as above, in list order.
    QList<int> near = nearByStart;
    // With every note present, the sorted list is known to be 0 to n - 1 and can be written out
    // directly.
    if (near.size() == m_notes.size())
        std::iota(near.begin(), near.end(), 0);
    else
        std::sort(near.begin(), near.end());
    for (const int i : near) {
        const NoteData& n = m_notes[i];
        if (!n.slide && !n.expression)
            continue;
        const QRectF r = drawnNoteRect(n);
        if (!isEditable(n) || !r.intersects(visible))
            continue;
        const QRectF d(drawnRect(r));
        if (n.slide && d.width() >= 4 && d.height() - 2 >= 3) {
            const double right = d.right() - 1;
            // A right triangle rising to the right against the note's end. For a body 20 px wide
            // and 12 high the base is min(10, 12) = 10 px, so narrow notes get a steeper sign.
            const QPointF tri[3] = {{right - std::min(d.height() - 2, 0.6 * d.width()), d.bottom() - 1},
                                    {right, d.top() + 1}, {right, d.bottom() - 1}};
            p.setBrush(isBright(n) ? ink : lightText);
            p.drawPolygon(tri, 3);
        }
        if (!n.expression || d.height() < 5 || d.width() < 6)
            continue;
        const QList<mpe::ExprPoint>* curve = nullptr;
        // One curve is shown per note: the first lane that has points.
        for (const auto& lane : n.expression->lanes)
            if (!lane.isEmpty()) {
                curve = &lane;
                break;
            }
        if (!curve)
            continue;
        // The range includes at least -1 to 1, so hi - lo is 2 or more. A flat curve therefore
        // cannot divide by zero, and a small bend is not blown up to the full height.
        double lo = -1, hi = 1;
        for (const auto& pt : *curve) {
            lo = std::min(lo, double(pt.v));
            hi = std::max(hi, double(pt.v));
        }
        const double L = std::max(n.lengthSteps, kMinLength);
        // Holds the first and last values outside the points and interpolates between them, which
        // needs the points in order of time. From (0, 0) to (4, 2), time 1 gives 0.5. Two points
        // at one time make a jump, not a division by zero.
        auto valueAt = [curve](double t) {
            if (t <= curve->first().t)
                return double(curve->first().v);
            if (t >= curve->last().t)
                return double(curve->last().v);
            for (qsizetype i = 1; i < curve->size(); ++i) {
                const auto& a = (*curve)[i - 1];
                const auto& b = (*curve)[i];
                if (t <= b.t)
                    return b.t > a.t ? a.v + (b.v - a.v) * (t - a.t) / (b.t - a.t) : double(b.v);
            }
            return double(curve->last().v);
        };
        // Maps lo to 1.5 px above the bottom edge and hi to 1.5 px below the top, since y grows
        // downwards.
        auto y = [&](double v) { return d.bottom() - 1.5 - (v - lo) / (hi - lo) * (d.height() - 3); };
        curves.moveTo(d.left() + 1, y(valueAt(0)));
        // Points at or beyond the note's ends are left out; the values there come from valueAt, so
        // the curve spans the body exactly.
        for (const auto& pt : *curve)
            if (pt.t > 0 && pt.t < L)
                curves.lineTo(d.left() + 1 + (d.width() - 2) * pt.t / L, y(pt.v));
        curves.lineTo(d.right() - 1, y(valueAt(L)));
    }
    if (!curves.isEmpty()) {
        QPen pen(withAlpha(ink, 150), 1);
        pen.setCosmetic(true);
        p.strokePath(curves, pen);
    }

    // 21. Pitch labels.
    if (m_noteNames && m_rowHeight >= 14) {
        QFont f = p.font();
        const QFont saved = f;
        // Rows of 14 px give size 8, 16 give 9 and 24 give 11; above that it grows by one for
        // every 8 px, so 32 gives 12, up to a limit of 14.
        f.setPixelSize(m_rowHeight > 24 ? std::min(11 + int((m_rowHeight - 24) / 8), 14)
                                        : std::clamp(int(m_rowHeight * 0.62), 8, 11));
        p.setFont(f);
        const QFontMetricsF fm(f);
        // Labels are laid out once per pitch and font size, then drawn as static text.
        if (m_labelPixelSize != f.pixelSize() || m_labels.size() != 128) {
            m_labels = QList<QStaticText>(128);
            m_labelAdvances = QList<double>(128, -1.0);
            m_labelPixelSize = f.pixelSize();
        }
        const double textHeight = fm.height();
        for (qsizetype i = 0; i < m_painted.size(); ++i) {
            const NoteData& n = m_notes[m_painted[i].index];
            QRectF d(m_painted[i].drawn);
            // The label must fit into the part before the next overlapping note, not under it.
            if (cutAt[i] >= 0)
                d.setRight(cutAt[i]);
            const int pitch = std::clamp(n.note, 0, 127);
            if (m_labelAdvances[pitch] < 0) {
                const QString name = m_keyNames.value(n.note);
                const QString label = name.isEmpty() ? noteops::pitchName(n.note) : name;
                m_labels[pitch] = QStaticText(label);
                // A key name containing markup is shown literally instead of being read as rich
                // text.
                m_labels[pitch].setTextFormat(Qt::PlainText);
                m_labels[pitch].prepare(QTransform(), f);
                m_labelAdvances[pitch] = fm.horizontalAdvance(label);
            }
            // 4 px are kept free on either side, so a label 30 px wide needs 38. One that does not
            // fit is left out, not shortened.
            if (m_labelAdvances[pitch] + 8 > d.width())
                continue;
            p.setPen(isBright(n) ? ink : lightText);
            // Static text is placed by its top left corner, unlike drawText at a point, which uses
            // the baseline; hence half the text height above the centre.
            p.drawStaticText(QPointF(d.left() + 4, d.center().y() - textHeight / 2), m_labels[pitch]);
        }
        p.setFont(saved);
        p.setPen(Qt::NoPen);
    }
}

// Returns the shape as rectangles relative to the note's top left corner, so one entry serves all
// notes of that size. The pointer is good until the next call, which may insert into the table or
// clear it. Colour is no part of a stamp; the caller supplies it.
const PianoRollGridWidget::Stamp* PianoRollGridWidget::stampOf(bool selectedShape, QSize size, bool rounded)
{
    // Width takes the upper 32 bits, height the bits from 2 up and the two flags the lowest bits:
    // a selected, rounded 100 by 12 note has 100 above and 12 * 4 + 3 = 51 below.
    const quint64 key = quint64(size.width()) << 32 | quint64(size.height()) << 2 | (selectedShape ? 2 : 0) | (rounded ? 1 : 0);
    const auto found = m_stamps.constFind(key);
    if (found != m_stamps.cend())
        return &*found;
    // A new shape costs about as much as stroking fifty notes: only a few a paint.
    if (m_newStamps <= 0)
        return nullptr;
    --m_newStamps;
    // The table is emptied as a whole at 4096 entries, which bounds its memory while zooming
    // produces ever new sizes.
    if (m_stamps.size() >= 4096)
        m_stamps.clear();
    // The fill and the outline drawn apart, as the direct paint draws them, with
    // room around for the pen. Each hit adds one to a pixel: a thin outline
    // meets some pixels twice, and its runs then go out twice.
    const int margin = 4;
    // An alpha of 1 with the Plus mode makes each pixel's alpha the number of times it was hit.
    const QColor hit(1, 1, 1, 1);
    auto runs = [&](const QPen& pen, const QBrush& brush) {
        QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter q(&image);
        // Must match the painter's setting in paintEvent, since antialiasing would give partial
        // coverage and the counts would mean nothing.
        q.setRenderHint(QPainter::Antialiasing, false);
        q.setCompositionMode(QPainter::CompositionMode_Plus);
        q.setPen(pen);
        q.setBrush(brush);
        drawOutlined(q, QRectF(margin, margin, size.width(), size.height()), rounded);
        q.end();
        QList<QRect> all;
        // Layer 1 holds the pixels hit at least once, layer 2 those hit twice or more, until one
        // is empty. A doubled pixel thus appears in two layers and a translucent colour blends
        // there twice, as it does when stroked. The offset of -margin undoes the shift, so edge
        // runs may have negative coordinates.
        for (int times = 1;; ++times) {
            const QList<QRect> layer = pixelRuns(image, -margin, times);
            if (layer.isEmpty())
                return all;
            all += layer;
        }
    };
    Stamp stamp;
    if (selectedShape) {
        stamp.fill = runs(Qt::NoPen, hit);
        // These pens have to stay equal to the ones paintNotes strokes with when it gets no stamp,
        // or notes in one paint would look different.
        stamp.edge = runs(QPen(hit, 2), Qt::NoBrush);
    } else {
        stamp.edge = runs(QPen(hit, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin), Qt::NoBrush);
    }
    return &*m_stamps.insert(key, stamp);
}

void PianoRollGridWidget::paintRegions(QPainter& p, const QRect& e, double top, double height)
{
    if (m_regions.isEmpty())
        return;
    const ThemePalette& pal = currentPalette();
    const bool light = isLightTheme();
    const QColor shade(0, 0, 0, light ? 18 : 64);
    const QColor base = m_regionColour.isValid() ? m_regionColour : pal[PaletteRole::accent];
    const QColor ghostFill = withAlpha(paleTint(m_noteColour.isValid() ? m_noteColour : base), light ? 110 : 92);
    const QColor ghostEdge = withAlpha(ghostFill.lighter(130), light ? 150 : 130);
    for (const Region& region : m_regions) {
        const QRectF rr(region.startStep * m_pps, top, (region.endStep - region.startStep) * m_pps, height);
        const QRectF shown = rr.intersected(QRectF(e));
        if (shown.isEmpty())
            continue;
        // Three cases: a region that is neither the edited clip nor plays its pattern is shaded
        // and shows its ghosts, another clip playing the edited pattern is shaded lightly, and the
        // edited clip itself is left clear.
        if (!region.editedClip && !region.playsEditedPattern) {
            p.fillRect(shown, shade);
            for (const NoteData& g : region.ghosts) {
                QRectF gr = noteRect(g);
                // A ghost that rings past the end of its region is cut there, so it does not spill
                // into the next one.
                gr.setRight(std::min(gr.right(), rr.right()));
                if (!gr.intersects(QRectF(e)))
                    continue;
                const QRectF f(gr.left() + 1, gr.top() + 1, std::max(gr.width() - 2, 2.0), std::max(gr.height() - 2, 2.0));
                p.fillRect(f, ghostFill);
                p.fillRect(QRectF(f.left(), f.top(), f.width(), 1), ghostEdge);
            }
        } else if (!region.editedClip) {
            p.fillRect(shown, QColor(0, 0, 0, light ? 8 : 30));
        }
        // Uses the region's own left edge, not the exposed part, so a partial repaint does not
        // draw a false border. The edited clip's border is stronger, with alpha 230 against 120.
        p.fillRect(QRectF(rr.left(), top, 1, height), withAlpha(base, region.editedClip ? 230 : 120));
    }
}

void PianoRollGridWidget::drawArticulationLayer(QPainter& p, const QRect& e)
{
    // Without a host or a map the layer is absent, hint bubble and tag included. Past the return
    // m_host is known to be set.
    const artic::Map* map = m_host ? m_host->articulationMap() : nullptr;
    if (!map)
        return;
    const ThemePalette& pal = currentPalette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    auto inMap = [map](int id) {
        return std::any_of(map->items.begin(), map->items.end(), [id](const artic::Item& i) { return i.id == id; });
    };
    auto itemOf = [map](int id) -> const artic::Item* {
        for (const artic::Item& i : map->items)
            if (i.id == id)
                return &i;
        return nullptr;
    };
    const QRectF exposed(e);
    const bool lane = m_host->articulationLaneShown();
    // While articulations are being painted, notes already touched show the brush's articulation,
    // provided it exists in the map.
    const bool brush = m_articPainting && m_brushArtic > 0 && inMap(m_brushArtic);
    QPainterPath darkSigns, lightSigns;
    struct Label { QRectF rect; QString text; bool bright; };
    QList<Label> labels;
    for (const int i : notesNear(exposed)) {
        const NoteData& n = m_notes[i];
        if (!canTakeArticulation(n))
            continue;
        const QRectF r = drawnNoteRect(n);
        if (!r.intersects(exposed))
            continue;
        int effective = effectiveArticulation(n, map);
        if (brush && m_paintedIds.contains(n.id))
            effective = m_brushArtic;
        // The lane view covers the note's body with its articulation colour, which also hides the
        // selection outline; that is why it is drawn again here, inset by half its pen width.
        if (lane) {
            p.setBrush(withAlpha(articulationColour(map, effective), n.mute ? 110 : 255));
            p.drawRoundedRect(r, 2, 2);
            if (m_selection.contains(n.id)) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(pal[PaletteRole::textBright], 1.5));
                p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
                p.setPen(Qt::NoPen);
            }
        }
        if (m_highlightArtic > 0 && inMap(m_highlightArtic) && effective == m_highlightArtic) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(articulationColour(map, effective), 2));
            p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 3, 3);
            p.setPen(Qt::NoPen);
        }
        const artic::Item* item = itemOf(effective);
        if (m_rowHeight >= 9 && item && item->sign != 0) {
            // The sign grows with the row: 4 px at a height of 9, and 9 px from 14 upwards. It
            // needs 8 px of width beside it.
            const double u = std::min(m_rowHeight - 5, 9.0);
            if (u + 8 <= r.width()) {
                // The same formula and threshold as isBright in paintNotes; the two must change
                // together, or signs and labels on one note would differ in ink.
                const bool bright = !n.mute && (std::clamp((n.velocity - 1) / 126.0, 0.0, 1.0) * 0.54 + 0.46) > 0.62;
                // The sign is either added to the path or comes back as text to be drawn later.
                // With the right edge at 100 and a size of 9 the x passed is 91.5, the middle of a
                // 9 px span ending 4 px before the edge.
                const QString text = articulationSignPath(bright ? darkSigns : lightSigns, item->sign,
                                                          r.right() - u - 4 + u / 2, r.center().y(), u);
                if (!text.isEmpty())
                    labels.append({r, text, bright});
            }
        }
    }
    const QColor dark(14, 18, 22, 210), lightInk(244, 247, 250, 235);
    // Signs go out as two fills, one per ink, after the loop, so no note's lane colour can cover
    // them.
    p.fillPath(darkSigns, dark);
    p.fillPath(lightSigns, lightInk);
    if (!labels.isEmpty()) {
        QFont f = p.font();
        f.setItalic(true);
        f.setPixelSize(std::clamp(int(m_rowHeight * 0.55), 8, 11));
        p.setFont(f);
        const QFontMetricsF fm(f);
        for (const Label& l : labels) {
            const double adv = fm.horizontalAdvance(l.text);
            if (l.rect.width() < adv + 10)
                continue;
            p.setPen(l.bright ? dark : lightInk);
            // Set 5 px in from the right edge by the measured width; the 2 px extra give the
            // slanted letters room.
            p.drawText(QRectF(l.rect.right() - adv - 5, l.rect.top(), adv + 2, l.rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, l.text);
        }
    }
    if (hintShowing())
        paintHintBubble(p, m_hintRect, m_hintColour, m_hintText, 12, e);
    // The lookup is part of the condition because the name is read through its result, which is
    // null for an id missing from the map.
    if (!m_tagRect.isNull() && m_newArtic >= 1 && itemOf(m_newArtic))
        paintHintBubble(p, m_tagRect, articulationColour(map, m_newArtic), itemOf(m_newArtic)->name, 11, e);
    p.restore();
}

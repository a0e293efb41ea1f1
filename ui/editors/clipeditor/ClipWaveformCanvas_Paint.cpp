// The canvas's paint: background, marker strip, ruler, lanes from the cached
// images or the sample line, level overlay, hovered sound, clip range and
// playhead.
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Takes the colour by value, so changing the alpha here leaves the caller's colour alone. Alpha
// runs from 0 to 255.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// The palette is asked at each call and nothing is stored here, so a paint uses whatever palette
// is current at that moment.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace

// Holds the inputs that decide a lane's columns: a change in one of them makes laneColumns
// rebuild. Levels are left out on purpose, because updateImages applies them to a copy afterwards;
// dragging a level therefore does not rescan the audio. Anything new that changes the columns has
// to be added here, or stale columns stay on screen.
std::vector<double> ClipWaveformCanvas::laneKey(int lane, int count) const
{
    // -1 stands for a single lane that is not tied to one channel.
    const int channel = laneCount() == 2 ? lane : -1;
    return { double(drawMethod()), double(channel), double(count), viewStart, visibleSpan(),
             double(waveGeneration), peakRate, length };
}

// Finds the minimum and maximum of both channels in one walk over the interleaved data. It steps
// two values per frame, so it needs exactly two channels, non-null samples, at least one frame and
// a positive count; laneColumns tests the channel count before calling.
void ClipWaveformCanvas::stereoColumnsFromSamples(int count, Columns& left, Columns& right) const
{
    const qint64 frames = frameCount();
    const double rate = sourceRate();
    const double span = visibleSpan();
    const std::int16_t* data = samples->data();
    for (Columns* c : { &left, &right }) {
        c->minimum.assign(std::size_t(count), 1.0f);
        c->maximum.assign(std::size_t(count), -1.0f);
        c->rms.clear();
    }
    for (int i = 0; i < count; ++i) {
        const double t0 = viewStart + span * i / count;
        const double t1 = viewStart + span * (i + 1) / count;
        // The start is rounded down, the end up, and at least one frame is kept, so close-up
        // columns are never empty. With 44100 Hz and 1000 columns over one second, column 0 reads
        // frames 0 to 44 and column 1 frames 44 to 88: the shared frame 44 leaves no gap between
        // them.
        const qint64 first = std::clamp<qint64>(qint64(std::floor(t0 * rate)), 0, frames - 1);
        const qint64 last = std::max<qint64>(std::min<qint64>(qint64(std::ceil(t1 * rate)), frames), first + 1);
        // Each start value is the opposite extreme, so the first frame read replaces it.
        int lo0 = 32767, hi0 = -32768, lo1 = 32767, hi1 = -32768;
        const std::int16_t* f = data + 2 * first;
        const std::int16_t* end = data + 2 * last;
#if defined(__SSE2__)
        // Four frames at a time; even lanes hold the left channel, odd lanes the right.
        if (end - f >= 8) {
            __m128i lo = _mm_set1_epi16(32767), hi = _mm_set1_epi16(-32768);
            for (; end - f >= 8; f += 8) {
                // The unaligned load is needed because a column can begin at any frame.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
                lo = _mm_min_epi16(lo, v);
                hi = _mm_max_epi16(hi, v);
            }
            // Folds the eight lanes down to one pair per channel: indices 0, 2, 4, 6 go to the
            // left channel and 1, 3, 5, 7 to the right.
            alignas(16) std::int16_t l[8], h[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(l), lo);
            _mm_store_si128(reinterpret_cast<__m128i*>(h), hi);
            for (int k = 0; k < 8; k += 2) {
                lo0 = std::min<int>(lo0, l[k]);
                hi0 = std::max<int>(hi0, h[k]);
                lo1 = std::min<int>(lo1, l[k + 1]);
                hi1 = std::max<int>(hi1, h[k + 1]);
            }
        }
#endif
        // Finishes the one to three frames left over from the blocks of four, or reads the whole
        // column when the block above is not compiled in or the column is shorter than four
        // frames.
        for (; f < end; f += 2) {
            lo0 = std::min<int>(lo0, f[0]);
            hi0 = std::max<int>(hi0, f[0]);
            lo1 = std::min<int>(lo1, f[1]);
            hi1 = std::max<int>(hi1, f[1]);
        }
        // The factor is about 1/32767, so 32767 becomes about 1.0 and -32768 falls slightly below
        // -1.0. The drawing code clamps to -1..1, which absorbs that excess.
        left.minimum[std::size_t(i)] = float(lo0 * 3.0518509e-05);
        left.maximum[std::size_t(i)] = float(hi0 * 3.0518509e-05);
        right.minimum[std::size_t(i)] = float(lo1 * 3.0518509e-05);
        right.maximum[std::size_t(i)] = float(hi1 * 3.0518509e-05);
    }
}

// Returns the cached columns of a lane, rebuilding them first if their key no longer matches. The
// pointer handed out refers to the cache itself, so it is good until that lane is rebuilt, and
// callers must copy before changing values. A false result means there is nothing to draw; that
// answer is cached under the key too.
bool ClipWaveformCanvas::laneColumns(int lane, int count, const Columns*& out)
{
    const DrawMethod method = drawMethod();
    const int channel = laneCount() == 2 ? lane : -1;
    LaneCache& cache = laneCaches[std::clamp(lane, 0, 1)];
    const std::vector<double> key = laneKey(lane, count);
    // When both stereo lanes are stale, the request for lane 0 fills both in one pass. The key
    // test below then passes for lane 0, and lane 1 finds its columns ready when updateImages asks
    // for it next. If just one lane is stale, the single-channel path below handles it.
    if (lane == 0 && channel == 0 && method == ColumnsFromSamples && channels == 2 && (!cache.computed || cache.key != key)
        && (!laneCaches[1].computed || laneCaches[1].key != laneKey(1, count))) {
        ++columnBuilds;
        stereoColumnsFromSamples(count, laneCaches[0].columns, laneCaches[1].columns);
        for (int l = 0; l < 2; ++l) {
            laneCaches[l].key = laneKey(l, count);
            laneCaches[l].computed = true;
            laneCaches[l].hasData = true;
        }
    }
    if (!cache.computed || cache.key != key) {
        ++columnBuilds;
        cache.key = key;
        cache.computed = true;
        switch (method) {
        case ColumnsFromSamples:
            cache.hasData = columnsFromSamples(channel, count, cache.columns);
            break;
        case ColumnsFromPeaks:
            cache.hasData = columnsFromPeaks(channel, count, cache.columns);
            break;
        case ColumnsFromOverview:
            cache.hasData = columnsFromOverview(count, cache.columns);
            break;
        // The remaining draw methods have no columns: the sample line is painted straight from the
        // samples.
        default:
            cache.hasData = false;
        }
    }
    out = &cache.columns;
    return cache.hasData;
}

// Brings the cached wave image, and with levels also the ghost image of the wave before levels, up
// to date for the current view. If the key matches, it returns without touching a pixel, which
// keeps playhead repaints cheap. Otherwise both images are cleared and each lane is drawn again
// from laneColumns.
void ClipWaveformCanvas::updateImages(double ratio)
{
    const int top = waveTop();
    const int areaH = std::max(0, height() - top);
    const int lanes = laneCount();
    const double laneH = laneHeight();
    const QColor c = waveColour();
    ImageKey key;
    // The level generation counts only while there are level ranges; without them a 0 takes its
    // place, so a change of generation alone causes no redraw. Colour and pixel ratio are included
    // because both are baked into the pixels.
    key.parts = { double(waveGeneration), levelRanges.isEmpty() ? 0.0 : double(levelGeneration), double(width()),
                  double(areaH), double(lanes), laneH, length > 0.0 ? viewStart / length : 0.0, zoom, ratio,
                  double(c.rgba()), double(drawMethod()), usePathRenderer ? 1.0 : 0.0 };
    // The ghost has to exist whenever there are ranges, so a matching key alone is not enough.
    if (!waveImage.isNull() && key == waveImageKey && (levelRanges.isEmpty() || !ghostImage.isNull()))
        return;
    ++imageBuilds;
    waveImageKey = key;
    // Sizes are in device pixels and rounded up, so a fraction at the edge is still covered: a
    // width of 801 at ratio 1.5 gives 1202. The minimum of 1 avoids a null image, which would
    // defeat the reuse test above.
    const QSize size(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(areaH * ratio))));
    // Images of the same size are cleared and reused.
    if (waveImage.size() != size)
        waveImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Needed for a new image as well as a reused one, since QImage does not initialise its pixels
    // and the rasterizer writes just the pixels the wave covers.
    waveImage.fill(Qt::transparent);
    if (levelRanges.isEmpty()) {
        ghostImage = QImage();
    } else {
        if (ghostImage.size() != size)
            ghostImage = QImage(size, QImage::Format_ARGB32_Premultiplied);
        ghostImage.fill(Qt::transparent);
    }
    // One column per logical pixel, also on high-density screens; the rasterizer interpolates
    // between columns to fill the extra device pixels.
    const int count = std::max(1, width());
    for (int lane = 0; lane < lanes; ++lane) {
        const Columns* columns = nullptr;
        if (!laneColumns(lane, count, columns))
            continue;
        // Lanes are stacked with a 3-pixel gap, and paintEvent uses the same spacing. The position
        // is relative to the image, whose top lies at waveTop().
        const double laneTop = lane * (laneH + 3.0);
        // The copy protects the cached columns from the gain. They are still needed for the ghost
        // and for the next level change.
        Columns gained = *columns;
        applyLevelsToColumns(gained.minimum, gained.maximum);
        if (usePathRenderer) {
            // The ratio has to be set before the painter opens, so that drawColumnsPath can work
            // in logical coordinates. rasterizeColumns multiplies by the ratio itself and does not
            // depend on this setting.
            waveImage.setDevicePixelRatio(ratio);
            QPainter p(&waveImage);
            drawColumnsPath(p, gained, laneTop, laneH);
            if (!ghostImage.isNull()) {
                ghostImage.setDevicePixelRatio(ratio);
                QPainter g(&ghostImage);
                drawColumnsPath(g, *columns, laneTop, laneH);
            }
        } else {
            rasterizeColumns(waveImage, gained, laneTop, laneH, ratio);
            if (!ghostImage.isNull()) {
                // Where the level curve leaves a column as it was, the ghost would lie
                // under an identical column: only the changed stretches are drawn.
                Columns ghost = *columns;
                bool any = false;
                for (std::size_t i = 0; i < ghost.maximum.size(); ++i) {
                    // The neighbours count as well because the rasterizer blends adjacent columns:
                    // if the gain changes the maximum of columns 10 to 12, columns 9 to 13 stay in
                    // the ghost so that its edges join up. The NaN written to the others is the
                    // mark rasterizeColumns reads as "leave empty".
                    const bool same = gained.maximum[i] == columns->maximum[i] && gained.minimum[i] == columns->minimum[i]
                        && (i == 0 || gained.maximum[i - 1] == columns->maximum[i - 1])
                        && (i + 1 == ghost.maximum.size() || gained.maximum[i + 1] == columns->maximum[i + 1]);
                    if (same)
                        ghost.maximum[i] = ghost.minimum[i] = std::numeric_limits<float>::quiet_NaN();
                    else
                        any = true;
                }
                if (any)
                    rasterizeColumns(ghostImage, ghost, laneTop, laneH, ratio);
            }
        }
    }
    waveImage.setDevicePixelRatio(ratio);
    if (!ghostImage.isNull())
        ghostImage.setDevicePixelRatio(ratio);
}

// Draws the filled wave directly into the pixels. Column values become top and bottom edges in
// device pixels; then, for each device column, a few sub-samples interpolate those edges and add
// up how much of each row is covered. laneTop and laneH are logical and relative to the image,
// which must be in premultiplied 32-bit format.
void ClipWaveformCanvas::rasterizeColumns(QImage& image, const Columns& columns, double laneTop, double laneH, double ratio)
{
    const int count = int(std::min(columns.minimum.size(), columns.maximum.size()));
    if (count < 1)
        return;
    const int imgW = image.width(), imgH = image.height();
    const double centre = laneTop + laneH / 2.0;
    // The wave may use 46% of the lane on either side of the centre. In a lane 100 high starting
    // at 0, the centre is 50, full scale reaches from 4 to 96, and 4 pixels stay free at each end.
    // drawColumnsPath and drawSampleLine use the same factor, so the methods agree in height.
    const double amp = 0.46 * laneH;
    std::vector<float> tops(std::size_t(count), 0.0f), bottoms(std::size_t(count), 0.0f);
    std::vector<char> skip(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        if (std::isnan(columns.maximum[std::size_t(i)])) {
            skip[std::size_t(i)] = 1; // left empty
            // A finite resting place on the centre line: a neighbouring column interpolates
            // towards this one, and a NaN here would spread into its edges and row numbers.
            tops[std::size_t(i)] = bottoms[std::size_t(i)] = float(centre * ratio);
            continue;
        }
        const double top = (centre - amp * std::clamp(double(columns.maximum[std::size_t(i)]), -1.0, 1.0)) * ratio;
        // Keeps the wave at least one logical pixel thick, so silence shows as a thin line. With
        // both values 0 at ratio 2, the top is the centre and the bottom lies two device rows
        // lower. Dividing by the ratio takes the top back to logical units for the comparison.
        const double bottom =
            std::max(top / ratio + 1.0, centre - amp * std::clamp(double(columns.minimum[std::size_t(i)]), -1.0, 1.0)) * ratio;
        tops[std::size_t(i)] = float(top);
        bottoms[std::size_t(i)] = float(bottom);
    }
    // Rows y0 up to but not including y1 belong to this lane. Clamping to the image height keeps
    // the row indices below within the buffers.
    const int y0 = std::clamp(int(std::floor(laneTop * ratio)), 0, imgH);
    const int y1 = std::clamp(int(std::ceil((laneTop + laneH) * ratio)), 0, imgH);
    if (y1 <= y0)
        return;
    const QColor c = waveColour();
    const QColor edge = c.darker(128), middle = c.lighter(108);
    std::vector<float> rowR(std::size_t(imgH), 0.0f), rowG(std::size_t(imgH), 0.0f), rowB(std::size_t(imgH), 0.0f);
    for (int r = y0; r < y1; ++r) {
        // f runs from 0 at the upper limit of the wave to 1 at the lower one, and w is 1 at the
        // centre and 0 at both limits. At f = 0.25, w is 0.5, halfway between the edge and middle
        // colours. This matches the gradient in drawColumnsPath.
        const double f = std::clamp(((r + 0.5) / ratio - (centre - amp)) / (2.0 * amp), 0.0, 1.0);
        const double w = 1.0 - 2.0 * std::fabs(f - 0.5);
        rowR[std::size_t(r)] = float(edge.red() + (middle.red() - edge.red()) * w);
        rowG[std::size_t(r)] = float(edge.green() + (middle.green() - edge.green()) * w);
        rowB[std::size_t(r)] = float(edge.blue() + (middle.blue() - edge.blue()) * w);
    }
    // Ready-packed opaque colours, so fully covered pixels, the inside of the wave, need no
    // arithmetic in the loop.
    std::vector<QRgb> rowFull(std::size_t(imgH), 0);
    for (int r = y0; r < y1; ++r)
        rowFull[std::size_t(r)] = qRgba(int(rowR[std::size_t(r)] + 0.5f), int(rowG[std::size_t(r)] + 0.5f),
                                        int(rowB[std::size_t(r)] + 0.5f), 255);
    // bits() makes a shared image detach, so the pointer is taken once, before the loop, and
    // written through from then on.
    uchar* bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    // Dense screens get fewer sub-samples per device pixel. The weights of one pixel add up to 1
    // in both cases.
    const int S = ratio < 1.5 ? 4 : 2;
    const float weight = 1.0f / S;
    // Coverage per row: each sub-sample adds its partial first and last rows and,
    // through a difference array, the full rows between them.
    std::vector<float> acc(std::size_t(imgH) + 1, 0.0f), diff(std::size_t(imgH) + 1, 0.0f);
    const int xEnd = std::min(imgW, int(std::ceil(count * ratio)));
    for (int x = 0; x < xEnd; ++x) {
        if (skip[std::size_t(std::clamp(int(x / ratio), 0, count - 1))])
            continue;
        // Starts as an empty range and grows with the sub-samples, so the pass below visits just
        // the rows this column touched.
        int minRow = y1, maxRow = y0 - 1;
        for (int k = 0; k < S; ++k) {
            // Converts the sub-sample to column units. A column's value sits at its middle, hence
            // the -0.5: at ratio 1 with four sub-samples, x = 10 and k = 0 give 9.625, which is
            // 62.5% of the way from column 9 to column 10. Left of the first middle the result is
            // negative, and the clamps hold column 0's value.
            const double p = ((k + 0.5) / S + x) / ratio - 0.5;
            const int c0 = std::clamp(int(std::floor(p)), 0, count - 1);
            const int c1 = std::min(c0 + 1, count - 1);
            const float a = float(std::clamp(p - c0, 0.0, 1.0));
            float t = tops[std::size_t(c0)] + (tops[std::size_t(c1)] - tops[std::size_t(c0)]) * a;
            float b = bottoms[std::size_t(c0)] + (bottoms[std::size_t(c1)] - bottoms[std::size_t(c0)]) * a;
            // Both edges are kept inside the lane and the bottom never rises above the top, so no
            // coverage is negative. An edge exactly at y1 would point one row too far, which is
            // why r0 and r1 are limited to y1 - 1.
            t = std::clamp(t, float(y0), float(y1));
            b = std::clamp(b, t, float(y1));
            const int r0 = std::min(int(t), y1 - 1);
            const int r1 = std::min(int(b), y1 - 1);
            minRow = std::min(minRow, r0);
            maxRow = std::max(maxRow, r1);
            if (r0 == r1) {
                acc[std::size_t(r0)] += (b - t) * weight;
            } else {
                // With t = 3.25, b = 6.5 and weight 0.25, row 3 gains 0.1875 and row 6 gains
                // 0.125. The difference array gets +0.25 at row 4 and -0.25 at row 6, so rows 4
                // and 5 receive the full 0.25. For adjacent rows the two entries cancel out.
                acc[std::size_t(r0)] += (float(r0 + 1) - t) * weight;
                acc[std::size_t(r1)] += (b - float(r1)) * weight;
                diff[std::size_t(r0 + 1)] += weight;
                diff[std::size_t(r1)] -= weight;
            }
        }
        // The running sum turns the differences back into full-row coverage. Each entry is zeroed
        // as soon as it is used, so the next x starts clean without wiping whole arrays.
        float running = 0.0f;
        for (int r = minRow; r <= maxRow; ++r) {
            running += diff[std::size_t(r)];
            const float a = std::min(1.0f, acc[std::size_t(r)] + running);
            diff[std::size_t(r)] = 0.0f;
            acc[std::size_t(r)] = 0.0f;
            QRgb* line = reinterpret_cast<QRgb*>(bits + r * bpl);
            // Pixels are overwritten, not blended, which relies on the image having been cleared.
            // Partly covered ones store colour times coverage, as the premultiplied format
            // demands: coverage 0.5 gives alpha 128 and half of each colour. Coverage of 0.003 or
            // less is below one alpha step and stays transparent.
            if (a >= 0.999f)
                line[x] = rowFull[std::size_t(r)];
            else if (a > 0.003f)
                line[x] = qRgba(int(a * rowR[std::size_t(r)] + 0.5f), int(a * rowG[std::size_t(r)] + 0.5f),
                                int(a * rowB[std::size_t(r)] + 0.5f), int(255.0f * a + 0.5f));
        }
        // maxRow is at most imgH - 1, so this index can reach the one spare entry the buffers have
        // beyond the last row.
        diff[std::size_t(maxRow + 1)] = 0.0f;
    }
}

// The painter-based alternative to rasterizeColumns. The outline runs along the maxima from left
// to right, returns along the minima, and is filled as one shape. It works in logical units and
// has no notion of the NaN marks, so updateImages passes it the unmarked columns.
void ClipWaveformCanvas::drawColumnsPath(QPainter& p, const Columns& columns, double laneTop, double laneH)
{
    const int count = int(std::min(columns.minimum.size(), columns.maximum.size()));
    if (count < 1)
        return;
    const double centre = laneTop + laneH / 2.0;
    const double amp = 0.46 * laneH;
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        const QPointF pt(i + 0.5, centre - amp * std::clamp(double(columns.maximum[std::size_t(i)]), -1.0, 1.0));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    for (int i = count - 1; i >= 0; --i) {
        const double top = centre - amp * std::clamp(double(columns.maximum[std::size_t(i)]), -1.0, 1.0);
        // The same one-pixel minimum thickness as in rasterizeColumns; otherwise a silent stretch
        // would enclose no area and vanish.
        const double y = std::max(top + 1.0, centre - amp * std::clamp(double(columns.minimum[std::size_t(i)]), -1.0, 1.0));
        path.lineTo(i + 0.5, y);
    }
    path.closeSubpath();
    const QColor c = waveColour();
    QLinearGradient g(0, centre - amp, 0, centre + amp);
    g.setColorAt(0, c.darker(128));
    g.setColorAt(0.5, c.lighter(108));
    g.setColorAt(1, c.darker(128));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(path);
}

// Draws one lane as a line through the single samples. This route bypasses the columns and cached
// images, so it works in widget coordinates and applies the level gain itself, sample by sample.
void ClipWaveformCanvas::drawSampleLine(QPainter& p, int lane)
{
    const qint64 frames = frameCount();
    if (!samples || frames < 2)
        return;
    const int lanes = laneCount();
    const double laneH = laneHeight();
    const double laneTop = waveTop() + lane * (laneH + 3.0);
    const double centre = laneTop + laneH / 2.0;
    const double amp = 0.46 * laneH;
    const double rate = sourceRate();
    const double span = visibleSpan();
    const double laneW = width();
    if (span <= 0.0)
        return;
    // Takes in one frame before the view and one after it, so the line runs off both sides instead
    // of stopping short. From 1 s over 0.125 s at 48000 Hz, first is 47999 and last is 54001; last
    // is exclusive, so frame 54000 is the final point.
    const qint64 first = std::max<qint64>(0, std::min<qint64>(frames, qint64(std::floor(viewStart * rate))) - 1);
    const qint64 last = std::max<qint64>(first + 1, std::min<qint64>(frames, qint64(std::ceil((viewStart + span) * rate)) + 1));
    // With two lanes, each shows its own channel; otherwise the loop below averages all channels
    // into one value.
    const int c0 = lanes == 2 ? lane : 0;
    const int c1 = lanes == 2 ? lane + 1 : channels;
    const std::int16_t* data = samples->data();
    QPolygonF line;
    line.reserve(int(last - first) + 2);
    for (qint64 j = first; j < last; ++j) {
        double sum = 0.0;
        for (int c = c0; c < c1; ++c)
            sum += data[j * channels + c] * 3.0518509e-05;
        double v = sum / (c1 - c0);
        if (!levelPoints.empty())
            v *= levelGainAt(double(j) / rate);
        // Clamped after the gain, so a boosted sample flattens at the lane's limit instead of
        // leaving the lane.
        v = std::clamp(v, -1.0, 1.0);
        line << QPointF((double(j) / rate - viewStart) / span * laneW, centre - amp * v);
    }
    if (line.isEmpty())
        return;
    const QColor c = waveColour();
    p.save();
    // The fill between the line and the centre goes column by column (the line
    // covers its edge), and the 1.4-px line is two 1-px strokes 0.4 px apart, so
    // both stay on the painter's fast paths.
    const QColor fillColour = withAlpha(c, 70);
    std::size_t k = 0;
    for (int x = std::max(0, int(std::floor(line.first().x()))); x < std::min(width(), int(std::ceil(line.last().x()))); ++x) {
        const double cx = x + 0.5;
        // Moves on to the segment that holds the middle of this pixel column. As x only grows, k
        // never has to go back, and the whole fill passes over the points once.
        while (k + 2 < std::size_t(line.size()) && line[qsizetype(k + 1)].x() < cx)
            ++k;
        const QPointF& a = line[qsizetype(k)];
        const QPointF& b = line[qsizetype(std::min<std::size_t>(k + 1, std::size_t(line.size()) - 1))];
        // Two points at the same x would mean a division by zero, so the first point's y is used
        // then.
        const double y = b.x() > a.x() ? a.y() + (b.y() - a.y()) * std::clamp((cx - a.x()) / (b.x() - a.x()), 0.0, 1.0) : a.y();
        const double top = std::min(y, centre), bottom = std::max(y, centre);
        if (bottom - top >= 0.5)
            p.fillRect(QRectF(x, top, 1, bottom - top), fillColour);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor light = c.lighter(118);
    QPen pen(light, 1.0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The shifts add up to zero: strokes at -0.2 and +0.2, then back to 0, so the dots below sit
    // exactly on the samples.
    p.translate(0, -0.2);
    p.drawPolyline(line);
    p.translate(0, 0.4);
    p.drawPolyline(line);
    p.translate(0, -0.2);
    // Dots appear once samples are at least 5 pixels apart. A width of 1000 over 0.004 s at 48000
    // Hz holds 192 samples, about 5.2 pixels each, so they are shown.
    if (laneW / (rate * span) >= 5.0) {
        p.setPen(Qt::NoPen);
        p.setBrush(light);
        for (const QPointF& pt : line)
            p.drawEllipse(pt, 2.2, 2.2);
    }
    p.restore();
}

// Tells whether the text beside a tick at x touches the area being repainted; the text begins at x
// + 4. For an exposed strip from 200 to 202, ticks from 110 to 199 qualify. It depends on
// paintEvent having set the exposed rectangle first.
bool ClipWaveformCanvas::labelExposed(double x) const
{
    // A label runs at most about 80 px to the right of its tick.
    return x + 4 <= exposed.right() + 1 && x + 90 >= exposed.left();
}

// Paints the ruler and, on the way, refills barLines, beatLines and rulerLabels. paintEvent draws
// the lanes' grid from the first two, so this must run before the lanes. With a valid grid the
// ruler counts bars and beats; otherwise it shows time, and beatLines stays empty.
void ClipWaveformCanvas::drawRuler(QPainter& p)
{
    barLines.clear();
    beatLines.clear();
    rulerLabels.clear();
    const int rulerTop = markersShown ? 16 : 0;
    const int w = width();
    p.fillRect(QRect(0, rulerTop, w, 20).intersected(exposed), role(PaletteRole::panelBg));
    p.fillRect(QRect(0, rulerTop + 19, w, 1), role(PaletteRole::border));
    p.setFont(makeUiFont(10, 500, true));
    const int bottom = rulerTop + 20;
    const double span = visibleSpan();
    const QColor tick = role(PaletteRole::rulerTick);
    if (grid.valid && span > 0.0) {
        // The view is measured from the start of the clip, while the tempo map is asked about
        // positions that include clipStart; hence the addition here and the subtraction when
        // converting back to x.
        const double b0 = grid.tempo.beatsAt(grid.clipStart + viewStart);
        const double b1 = grid.tempo.beatsAt(grid.clipStart + viewStart + span);
        const double ppb = w / std::max(b1 - b0, 1e-9);
        // The tiny offset makes a view that begins on a bar line count as that bar, even if
        // rounding put it a hair before.
        const BarInfo first = grid.metre.barAt(b0 + 1e-9);
        const double ppBar = first.numerator * 4.0 / first.denominator * ppb;
        std::int64_t labelEvery = 1;
        // Doubles the label interval until labels are at least 44 pixels apart. With bars 10
        // pixels wide it goes 1, 2, 4, 8 and stops at 80 pixels. The cap ends the loop when bars
        // are extremely narrow.
        while (labelEvery * ppBar < 44.0 && labelEvery < 4096)
            labelEvery *= 2;
        // Beat ticks need 7 pixels per beat. Lengths are in quarter notes, so a beat of 6/8 is 4/8
        // = 0.5 long and needs 14 pixels per quarter.
        const bool beatTicks = 4.0 / first.denominator * ppb >= 7.0;
        BarInfo bar = grid.metre.barAt(b0);
        // The counter bounds the work of one paint, however many bars the view spans.
        for (int n = 0; n < 20000 && bar.startBeats <= b1 + 1e-9; ++n) {
            // Snapped to the middle of a pixel, so the fill from x - 0.5 with width 1 covers
            // exactly one pixel column and stays sharp.
            const double x = std::floor(xForSeconds(grid.tempo.secondsAt(bar.startBeats) - grid.clipStart)) + 0.5;
            if (x >= -1.0 && x <= w + 1.0) {
                barLines.push_back(x);
                // The second modulo brings negative bar numbers into the range 0 to labelEvery -
                // 1. Numbers count from 0 and labels from 1, so an interval of 4 labels bars 1, 5,
                // 9.
                const bool numbered = ((bar.number % labelEvery) + labelEvery) % labelEvery == 0;
                const int h = numbered ? 9 : 5;
                p.fillRect(QRectF(x - 0.5, bottom - h, 1, h), tick);
                if (numbered) {
                    const QString label = QString::number(bar.number + 1);
                    // Recorded even if the text is not repainted now, so the list does not depend
                    // on the exposed area.
                    rulerLabels.emplace_back(x, label);
                    if (labelExposed(x)) {
                        p.setPen(role(PaletteRole::textStandard));
                        p.drawText(QPointF(x + 4, rulerTop + 13), label);
                    }
                }
            }
            if (beatTicks) {
                const double beatLen = 4.0 / bar.denominator;
                // Starts at 1 because beat 0 is the bar line itself, and stops just short of the
                // bar's length so that rounding cannot add a beat on the next bar line. In 4/4
                // this gives beats 1, 2 and 3.
                for (int i = 1; bar.startBeats + beatLen * i < bar.startBeats + bar.lengthBeats - 1e-9; ++i) {
                    const double bx =
                        std::floor(xForSeconds(grid.tempo.secondsAt(bar.startBeats + beatLen * i) - grid.clipStart)) + 0.5;
                    if (bx >= -1.0 && bx <= w + 1.0) {
                        beatLines.push_back(bx);
                        p.fillRect(QRectF(bx - 0.5, bottom - 4, 1, 4), tick);
                    }
                }
            }
            bar = grid.metre.barBounds(bar.number + 1);
        }
        return;
    }
    if (span <= 0.0)
        return;
    // Time ruler: base is the power of ten at or below an eighth of the span, and the loop takes
    // the first of 1, 2, 5 or 10 times base that gives steps of at least 80 pixels. For 30 s in
    // 800 pixels, base is 1 and the step becomes 5 s, about 133 pixels.
    const double base = std::pow(10.0, std::floor(std::log10(std::max(span * 0.125, 1e-6))));
    double step = base;
    for (double m : { 1.0, 2.0, 5.0, 10.0 }) {
        if (w / 80.0 >= span / (base * m)) {
            step = base * m;
            break;
        }
    }
    const bool minutes = step >= 60.0 || viewStart + span >= 120.0;
    int decimals = step < 1.0 ? 2 : (step < 10.0 ? 1 : 0);
    // A step of 0.002 needs three decimals. The small subtraction keeps an exact power such as
    // 0.001 at three when the logarithm comes out slightly high.
    if (step < 0.01) // close up, two decimals would repeat one label across the ruler
        decimals = int(std::ceil(-std::log10(step) - 1e-9));
    p.setPen(role(PaletteRole::textMuted));
    // Each time is a whole multiple of the step rather than a running sum, so rounding errors do
    // not build up along the ruler.
    for (double k = std::ceil(viewStart / step); k * step < viewStart + span; k += 1.0) {
        const double t = k * step;
        const double x = std::floor((t - viewStart) / span * w) + 0.5;
        barLines.push_back(x);
        p.fillRect(QRectF(x - 0.5, bottom - 7, 1, 7), tick);
        QString label;
        if (minutes) {
            const int whole = int(std::floor(t / 60.0));
            const double rest = t - whole * 60.0;
            // The field width pads the seconds to two digits plus the point and decimals: 126 s
            // with one decimal reads 2:06.0.
            label = QStringLiteral("%1:%2").arg(whole).arg(rest, decimals > 0 ? decimals + 3 : 2, 'f', decimals, QLatin1Char('0'));
        } else {
            label = QString::number(t, 'f', decimals) + QLatin1Char('s');
        }
        rulerLabels.emplace_back(x, label);
        if (labelExposed(x))
            p.drawText(QPointF(x + 4, rulerTop + 13), label);
    }
}

// Draws the strip above the ruler: short ticks for the onsets first, then the beat markers over
// them.
void ClipWaveformCanvas::drawMarkerStrip(QPainter& p)
{
    const int w = width();
    p.fillRect(QRect(0, 0, w, 16).intersected(exposed), role(PaletteRole::panelBgAlt));
    p.fillRect(QRect(0, 15, w, 1), role(PaletteRole::border));
    const QColor onsetColour = withAlpha(waveColour(), 190);
    for (double t : onsets) {
        const double x = std::floor(xForSeconds(t));
        if (x >= -1.0 && x <= w + 1.0)
            p.fillRect(QRectF(x, 15 - 7, 1, 7), onsetColour);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor gold = role(PaletteRole::ledGold);
    for (const BeatMarker& m : beatMarkers) {
        // The dragged marker is recognised by its source time, with a small tolerance for
        // rounding, and shown at the drag position while its stored position stays as it was.
        const bool dragged = markerDragActive && std::fabs(m.source - markerDragSource) <= 1e-6;
        const double x = xForSeconds(dragged ? markerDragPosition : m.position);
        // The margin is wider than the 5 pixels a tag extends to either side, so a tag partly in
        // view is still drawn.
        if (x < -8.0 || x > w + 8.0)
            continue;
        // Pinned markers get a small flag in a neutral colour and skip the gold tag, whose tip
        // points at x.
        if (m.pinned) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::textSecondary));
            p.drawRect(QRectF(x, 2, 2, 16 - 4));
            p.drawRect(QRectF(x, 2, 6, 2));
            continue;
        }
        const QColor fill = dragged ? gold.lighter(120) : gold;
        QPolygonF tag;
        tag << QPointF(x - 5, 2) << QPointF(x + 5, 2) << QPointF(x + 5, 9) << QPointF(x, 14) << QPointF(x - 5, 9);
        p.setPen(QPen(fill.darker(150), 1));
        p.setBrush(fill);
        p.drawPolygon(tag);
    }
    p.restore();
}

// Layers the level display from back to front: selection tint, level line, bars and corner squares
// of the levels, copy target, selection handles and finally the drag label. A canvas that is not
// interactive shows just the level line, and that only if it has level ranges.
void ClipWaveformCanvas::drawLevelOverlay(QPainter& p)
{
    if (!interactive && levelRanges.isEmpty())
        return;
    const int w = width();
    const QRectF lane = laneRect();
    const QColor accent = role(PaletteRole::accent), accentBright = role(PaletteRole::accentBright);
    const QColor bright = role(PaletteRole::textBright);
    const auto ranges = selectedRanges();
    const int bandTop = markersShown ? 16 : 0;
    if (interactive) {
        for (const auto& r : ranges) {
            const double x0 = xForSeconds(r.first), x1 = xForSeconds(r.second);
            if (x1 < 0 || x0 > w)
                continue;
            const double l = std::max(x0, 0.0), rr = std::min<double>(w, x1);
            p.fillRect(QRectF(l, lane.top(), rr - l, lane.height()), withAlpha(accent, 34));
            // 19 pixels, not 20, so the border in the ruler's last row stays visible.
            p.fillRect(QRectF(l, bandTop, rr - l, 19), withAlpha(accent, 92));
            if (x0 >= 0)
                p.fillRect(QRectF(std::floor(x0), bandTop, 1, height() - bandTop), withAlpha(accentBright, 210));
            if (x1 <= w)
                p.fillRect(QRectF(std::floor(x1) - 1, bandTop, 1, height() - bandTop), withAlpha(accentBright, 210));
        }
    }
    // The level line over the knots.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor lineColour = withAlpha(bright, (!levelRanges.isEmpty() || !ranges.empty()) ? 120 : 70);
    // The line begins at the left edge at 0 dB, the level that applies until the first knot says
    // otherwise.
    double px = 0.0, py = yForGainDb(0.0);
    for (const LevelPoint& k : levelPoints) {
        const double x = xForSeconds(k.time);
        // Knots store linear gain: 0.5 is about -6 dB. Zero has no logarithm, so -100 stands in
        // for silence.
        const double y = yForGainDb(k.gain <= 0.0f ? -100.0 : 20.0 * std::log10(double(k.gain)));
        if (x > px) {
            // Nearly flat runs become a crisp one-pixel rectangle cut to the view; slopes are
            // drawn as lines if they reach it.
            if (std::fabs(y - py) < 0.5) {
                const double l = std::max(px, 0.0), r = std::min<double>(w, x);
                if (r > l)
                    p.fillRect(QRectF(l, std::round(y - 0.5), r - l, 1), lineColour);
            } else if (x >= 0 && px <= w) {
                p.setPen(QPen(lineColour, 1));
                p.drawLine(QPointF(px, py), QPointF(x, y));
            }
        } else if (std::fabs(y - py) >= 0.5) {
            const double l = std::max(x - 0.5, 0.0), r = std::min<double>(w, x + 0.5);
            p.fillRect(QRectF(l, std::min(y, py), r - l, 1), lineColour);
        }
        px = x;
        py = y;
    }
    // After the last knot its level is carried on to the right edge.
    if (w > std::max(px, 0.0))
        p.fillRect(QRectF(std::max(px, 0.0), std::round(py - 0.5), w - std::max(px, 0.0), 1), lineColour);
    p.restore();
    if (!interactive)
        return;
    for (const cliplevel::Level& l : levelRanges) {
        // The bar marks the part at full level, between the end of the fade-in and the start of
        // the fade-out. It is left out when the fades meet.
        const double a = std::max(xForSeconds(l.start + l.fadeIn), 0.0);
        const double b = std::min<double>(w, xForSeconds(l.end - l.fadeOut));
        if (b > a)
            p.fillRect(QRectF(a, std::round(yForGainDb(l.gain) - 1), b - a, 2), withAlpha(bright, 220));
    }
    // The corner squares of the fades are hidden while a level or fade is being dragged.
    if (mode != DraggingLevel && mode != DraggingFade) {
        for (const cliplevel::Level& l : levelRanges) {
            const double y = std::round(yForGainDb(l.gain));
            for (double x : { xForSeconds(l.start + l.fadeIn), xForSeconds(l.end - l.fadeOut) })
                if (x > -4 && x < w + 4)
                    p.fillRect(QRectF(std::round(x) - 2.5, y - 2.5, 5, 5), withAlpha(bright, 200));
        }
    }
    // Outlines where the copied selection would land: the same length as the selection, starting
    // at moveTarget.
    if (mode == MovingCopy && !ranges.empty()) {
        const double len = selectionEnd - selectionStart;
        const double x0 = xForSeconds(moveTarget), x1 = xForSeconds(moveTarget + len);
        p.fillRect(QRectF(x0, lane.top(), x1 - x0, lane.height()), withAlpha(accent, 26));
        QPen dash(withAlpha(accentBright, 170), 1);
        dash.setDashPattern({ 3, 3 });
        p.setPen(dash);
        for (double x : { x0, x1 })
            if (x >= 0 && x <= w)
                p.drawLine(QPointF(std::floor(x) + 0.5, lane.top()), QPointF(std::floor(x) + 0.5, lane.bottom()));
    }
    if (!ranges.empty()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const auto& r : ranges) {
            const double x0 = xForSeconds(r.first), x1 = xForSeconds(r.second);
            if (x1 < -6 || x0 > w + 6)
                continue;
            // During a level drag the handles follow the dragged value; otherwise they sit at the
            // level found in the middle of the range.
            const double db = mode == DraggingLevel ? dragDb : levelDbAt(0.5 * (r.first + r.second));
            const double y = yForGainDb(db);
            p.fillRect(QRectF(std::max(x0, 0.0), std::round(y - 1.5), std::min<double>(w, x1) - std::max(x0, 0.0), 3),
                       accentBright);
            p.setPen(Qt::NoPen);
            p.setBrush(accentBright);
            for (double x : { x0, x1 })
                if (x >= -6 && x <= w + 6)
                    p.drawEllipse(QPointF(x, y), 4, 4);
        }
        p.restore();
    }
    if (mode == DraggingLevel && !ranges.empty()) {
        const QString text = levelDragLabel(dragDb);
        const QFont font = makeUiFont(12, 500, true);
        const QFontMetricsF fm(font);
        const double boxW = fm.horizontalAdvance(text) + 18;
        const double x0 = std::max(0.0, xForSeconds(pressedRange.first));
        const double x1 = std::min<double>(w, xForSeconds(pressedRange.second));
        double cx = 0.5 * (x0 + x1);
        // The inner maximum keeps the upper limit from dropping below the lower one, which
        // std::clamp does not allow. With w = 60 and a box of 80 it would be -24; it becomes 4,
        // and the box starts there.
        double left = std::clamp(cx - boxW / 2, 4.0, std::max(4.0, w - 4 - boxW));
        const double y = yForGainDb(dragDb);
        // The box is 24 high, which leaves 10 pixels above the line. Too close to the top of the
        // lane, it moves below the line instead.
        double top = y - 34;
        if (top < lane.top() + 2)
            top = y + 12;
        const QRectF box(left, top, boxW, 24);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(role(PaletteRole::border));
        p.setBrush(role(PaletteRole::panelBgAlt));
        p.drawRoundedRect(box, 6, 6);
        p.setFont(font);
        p.setPen(accentBright);
        p.drawText(box, Qt::AlignCenter, text);
        p.restore();
    }
}

void ClipWaveformCanvas::drawHoveredSound(QPainter& p)
{
    // The highlight is for an idle pointer. The index is checked against the current pieces before
    // use, so one that is out of range draws nothing.
    if (!interactive || mode != Idle || hoveredSound < 0 || hoveredSound >= int(soundPieces.size()))
        return;
    const SoundSpan& s = soundPieces[std::size_t(hoveredSound)];
    const int w = width();
    // Rounded outwards so the frame encloses the whole sound; the box below is at least 2 pixels
    // wide, so a very short one can still be seen.
    const double x0 = std::floor(xForSeconds(s.start)), x1 = std::ceil(xForSeconds(s.end));
    if (x1 < 0 || x0 > w)
        return;
    const QRectF lane = laneRect();
    const QRectF box(x0, lane.top() + 3, std::max(2.0, x1 - x0), lane.height() - 6);
    const QColor bright = role(PaletteRole::textBright);
    p.fillRect(box, withAlpha(bright, 14));
    const QColor edge = withAlpha(bright, 150);
    p.fillRect(QRectF(box.left(), box.top(), box.width(), 1), edge);
    p.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), edge);
    p.fillRect(QRectF(box.left(), box.top(), 1, box.height()), edge);
    p.fillRect(QRectF(box.right() - 1, box.top(), 1, box.height()), edge);
    static const char* const kNames[] = { "sound", "quiet sound", "breath" };
    // The kind is limited to the three names, so an unexpected value cannot read past the table.
    const QString name = QString::fromLatin1(kNames[std::clamp(s.kind, 0, 2)]);
    const QFont font = makeUiFont(10, 500, true);
    const double tagW = QFontMetricsF(font).horizontalAdvance(name) + 12;
    const double tx = std::clamp(box.left() + 2, 2.0, std::max(2.0, w - tagW - 2));
    const QRectF tag(tx, box.top() + 3, tagW, 17);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(role(PaletteRole::panelBgAlt), 230));
    p.drawRoundedRect(tag, 4, 4);
    p.setFont(font);
    p.setPen(role(PaletteRole::textStandard));
    p.drawText(tag, Qt::AlignCenter, name);
    p.restore();
}

// The 2-pixel bar and its flag both lie on the inner side of the edge: to the right of x for the
// start, to the left for the end. Neither covers what is outside the clip range.
void ClipWaveformCanvas::paintEdgeHandle(QPainter& p, double x, bool isStart, bool active)
{
    if (x < -8.0 || x > width() + 8.0)
        return;
    const QColor c = role(active ? PaletteRole::accentBright : PaletteRole::accent);
    const QRectF lane = laneRect();
    p.fillRect(QRectF(isStart ? x : x - 2, lane.top(), 2, lane.height()), c);
    const double d = isStart ? 9.0 : -9.0;
    QPainterPath flag;
    flag.moveTo(x, lane.top());
    flag.lineTo(x + d, lane.top());
    flag.lineTo(x + d, lane.top() + 5);
    flag.lineTo(x, lane.top() + 12);
    flag.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(flag, c);
    p.restore();
}

void ClipWaveformCanvas::drawClipRange(QPainter& p)
{
    // Written as a negated comparison, so an empty or reversed range and a NaN all end here.
    if (!(windowStart < windowEnd))
        return;
    const int w = width();
    const QRectF lane = laneRect();
    const double xs = xForSeconds(windowStart), xe = xForSeconds(windowEnd);
    const QColor shade = withAlpha(role(PaletteRole::workspaceBg), 170);
    // Limiting to w shades the whole lane, and no more, when the range starts beyond the right
    // edge; the maximum with 0 below does the same for a range that ends left of the view.
    if (xs > 0)
        p.fillRect(QRectF(0, lane.top(), std::min<double>(xs, w), lane.height()), shade);
    if (xe < w)
        p.fillRect(QRectF(std::max(xe, 0.0), lane.top(), w - std::max(xe, 0.0), lane.height()), shade);
    if (!windowEditMode) {
        const QColor line = withAlpha(role(PaletteRole::accent), 200);
        if (xs >= 0 && xs <= w)
            p.fillRect(QRectF(xs, lane.top(), 1, lane.height()), line);
        if (xe - 1 >= 0 && xe - 1 <= w)
            p.fillRect(QRectF(xe - 1, lane.top(), 1, lane.height()), line);
        return;
    }
    // In handleDrag and handleHover, 1 is the start edge, 2 the end and 0 none. Hover counts only
    // while nothing is dragged, so passing over the other edge in a drag does not light it up.
    paintEdgeHandle(p, xs, true, handleDrag == 1 || (handleDrag == 0 && handleHover == 1));
    paintEdgeHandle(p, xe, false, handleDrag == 2 || (handleDrag == 0 && handleHover == 2));
    const int edge = handleDrag ? handleDrag : handleHover;
    if (edge == 0)
        return;
    const double t = edge == 1 ? windowStart : windowEnd;
    // Rounds to whole milliseconds before splitting, so the carry comes out right: 59.9996 s
    // becomes 60000 ms and reads 1:00.000, not 0:60.000.
    const qint64 ms = std::llround(std::max(t, 0.0) * 1000.0);
    const QString text = QStringLiteral("%1 %2:%3.%4")
                             .arg(edge == 1 ? QStringLiteral("Start") : QStringLiteral("End"))
                             .arg(ms / 60000)
                             .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    const QFont font = makeUiFont(10, 500, true);
    const QFontMetricsF fm(font);
    const double tw = fm.horizontalAdvance(text);
    const double boxW = tw + 12, boxH = fm.height() + 3;
    // The label sits inside the range, beside the flag. The next line keeps it 2 pixels from
    // either side of the canvas; if it cannot fit, the left limit wins.
    double x = edge == 1 ? xs + 12 : xe - 12 - boxW;
    x = std::max(2.0, std::min(x, w - tw - 14));
    const QRectF box(x, lane.top() + 3, boxW, boxH);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::panelBg));
    p.drawRoundedRect(box, 4, 4);
    p.setFont(font);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// Paints from back to front. drawRuler comes before the lanes because it collects their grid
// lines, and the overlays follow the wave so that they stay visible on it. The wave comes from the
// cached images, refreshed by updateImages, or from drawSampleLine in close-up.
void ClipWaveformCanvas::paintEvent(QPaintEvent* event)
{
    // Stored before anything is drawn, since the ruler, the marker strip and labelExposed limit
    // their work to it.
    exposed = event->rect();
    QPainter p(this);
    const int w = width(), h = height();
    // Cleared up front so that the early returns below also leave it false; it becomes true only
    // when the playhead is really drawn.
    playheadDrawn = false;
    // Fills and blits keep to the exposed part: a playhead move repaints two thin strips.
    p.fillRect(exposed, role(PaletteRole::workspaceBg));
    if (drawMethod() == NoAudio) {
        p.setPen(role(PaletteRole::textMuted));
        p.setFont(makeUiFont(11, 400, true));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No audio"));
        // Without a ruler there must be no leftover lines or labels from an earlier paint.
        barLines.clear();
        beatLines.clear();
        rulerLabels.clear();
        return;
    }
    if (markersShown)
        drawMarkerStrip(p);
    drawRuler(p);
    const int top = waveTop();
    const int areaH = h - top;
    if (areaH <= 3)
        return;
    const int lanes = laneCount();
    const double laneH = laneHeight();
    const QColor c = waveColour();
    const DrawMethod method = drawMethod();
    // Grid and centre lines go down first. The images are blitted after this loop, over the lines;
    // the sample line is drawn within it, over those of its own lane.
    for (int lane = 0; lane < lanes; ++lane) {
        const double laneTop = top + lane * (laneH + 3.0);
        for (double x : beatLines)
            p.fillRect(QRectF(x - 0.5, laneTop, 1, laneH), role(PaletteRole::gridBeat));
        for (double x : barLines)
            p.fillRect(QRectF(x - 0.5, laneTop, 1, laneH), role(PaletteRole::gridBar));
        p.fillRect(QRectF(0, std::floor(laneTop + laneH / 2.0), w, 1), withAlpha(c, 46));
        if (method == SampleLine)
            drawSampleLine(p, lane);
    }
    if (method != SampleLine) {
        updateImages(p.device()->devicePixelRatioF());
        const QRect area = exposed.intersected(QRect(0, top, w, areaH));
        const double ratio = waveImage.devicePixelRatio();
        // The images start at the top of the wave area and are measured in device pixels. At ratio
        // 2 with top 36, an area at (100, 50) of size 3 by 40 reads from (200, 28), size 6 by 80.
        const QRectF source((area.left()) * ratio, (area.top() - top) * ratio, area.width() * ratio, area.height() * ratio);
        if (!area.isEmpty()) {
            // The wave before levels lies faintly beneath the real one, so it shows where a level
            // has made the wave smaller. The opacity has to return to 1 before the main image is
            // drawn.
            if (!levelRanges.isEmpty() && !ghostImage.isNull()) {
                p.setOpacity(0.26);
                p.drawImage(QRectF(area), ghostImage, source);
                p.setOpacity(1.0);
            }
            p.drawImage(QRectF(area), waveImage, source);
        }
    }
    if (lanes == 2) {
        p.fillRect(QRectF(0, top + laneH, w, 3), role(PaletteRole::panelBg));
        p.setPen(role(PaletteRole::textMuted));
        p.setFont(makeUiFont(9, 500, true));
        p.drawText(QPointF(6, top + 12), QStringLiteral("L"));
        p.drawText(QPointF(6, top + laneH + 3 + 12), QStringLiteral("R"));
    }
    drawLevelOverlay(p);
    drawHoveredSound(p);
    drawClipRange(p);
    if (markerDragActive) {
        const double x = std::floor(xForSeconds(markerDragPosition));
        const int from = markersShown ? 16 : 0;
        p.fillRect(QRectF(x, from, 1, h - from), withAlpha(role(PaletteRole::ledGold), 220));
    }
    // A negative position means no playhead. The line spans the full height, across marker strip
    // and ruler, and is drawn last so that nothing covers it.
    if (playhead >= 0.0) {
        const double raw = xForSeconds(playhead);
        const double x = std::floor(raw);
        // Allows 2 pixels beyond each side because the paler columns next to the line may still be
        // in view.
        playheadDrawn = raw >= -2.0 && raw <= w + 2.0;
        if (playheadDrawn) {
            const QColor ph = role(PaletteRole::playhead);
            p.fillRect(QRectF(x - 1, 0, 1, h), withAlpha(ph, 60));
            p.fillRect(QRectF(x + 1, 0, 1, h), withAlpha(ph, 60));
            p.fillRect(QRectF(x, 0, 1, h), ph);
        }
    }
}

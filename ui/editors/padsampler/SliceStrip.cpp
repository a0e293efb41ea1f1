/*
 * Shows the pads' sounds side by side as one waveform strip and turns presses and drags on them
 * into signals. Setting the regions sorts them, assigns pixel edges and then reduces the audio to
 * one minimum and maximum per pixel column; painting just reads those results. The columns depend
 * on the edges, so layout must come before the rebuild, and a resize repeats both. Hover, press
 * and last hit are indices into the sorted regions, whereas selection and play positions go by pad
 * index.
 */
#include "ui/editors/padsampler/SliceStrip.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

SliceStripWidget::SliceStripWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("padLook"));
    setFixedHeight(96);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Click a sound to audition it.  Drag one onto the timeline to place it as an audio clip."));
}

// Regions are grouped by drum class, then by file, then by start frame. A file ranks by its lowest
// pad: one used on pads 5 and 2 has rank 2 and comes before a file on pad 3 in the same class.
void SliceStripWidget::setRegions(const QList<SliceRegion>& list)
{
    regions = list;
    std::map<QString, int> rank;
    for (const SliceRegion& r : regions) {
        // Regions without a pad get a rank far above real pad numbers, so files used by no pad go
        // last within their class.
        const int idx = r.padIndex < 0 ? 1048576 : r.padIndex;
        auto it = rank.find(r.filePath);
        if (it == rank.end())
            rank[r.filePath] = idx;
        else
            it->second = std::min(it->second, idx);
    }
    std::stable_sort(regions.begin(), regions.end(), [&rank](const SliceRegion& a, const SliceRegion& b) {
        if (a.drumClass != b.drumClass)
            return a.drumClass < b.drumClass;
        // Each path was entered in the loop above, so these lookups do not add entries while
        // sorting.
        const int ra = rank[a.filePath], rb = rank[b.filePath];
        if (ra != rb)
            return ra < rb;
        if (a.startFrame != b.startFrame)
            return a.startFrame < b.startFrame;
        return a.padIndex < b.padIndex;
    });
    layoutRegions();
    rebuildColumns();
    update();
}

// The selected pad and the play positions are kept; they are not indices into the regions.
void SliceStripWidget::clear()
{
    samples.clear();
    regions.clear();
    minima.clear();
    maxima.clear();
    pressed = lastHit = hover = -1;
    update();
}

void SliceStripWidget::setSelectedPad(int pad)
{
    if (pad == selected)
        return;
    selected = pad;
    update();
}

// A negative position means the pad is not playing. A repaint happens when the count changes, a
// pad starts or stops, or a position moves by more than 0.0015. The comparison is with the last
// accepted positions, so slow movement adds up: two steps of 0.001 trigger one repaint.
void SliceStripWidget::setPlayPositions(const std::vector<float>& positions)
{
    bool changed = positions.size() != playPositions.size();
    for (std::size_t i = 0; !changed && i < positions.size(); ++i) {
        const float a = playPositions[i], b = positions[i];
        if ((a < 0) != (b < 0) || (b >= 0 && std::abs(a - b) > 0.0015f))
            changed = true;
    }
    if (!changed)
        return;
    playPositions = positions;
    update();
}

// The first region with this pad takes the highlight; a pad without a region changes nothing.
void SliceStripWidget::markHit(int pad)
{
    for (int i = 0; i < regions.size(); ++i)
        if (regions[i].padIndex == pad) {
            lastHit = i;
            lastHitLevel = 1.0f;
            update();
            return;
        }
}

// Each region gets 26 pixels, and the remaining width is shared out by length. At width 324 with
// lengths 1000 and 3000, 300 pixels are usable and 248 are shared: the first gets 62 + 26 = 88 and
// spans 12 to 100, the second spans 100 to 312. When the minimums do not fit, as with 12 regions
// in 300 pixels, they all get an equal 25.
void SliceStripWidget::layoutRegions()
{
    const int n = int(regions.size());
    const int w = width();
    // Too narrow for both margins and a pixel of content: the previous edges stay.
    if (n == 0 || w < 25)
        return;
    const double u = w - 24;
    const double e = std::max(0.0, u - 26.0 * n);
    double s = 0;
    for (const SliceRegion& r : regions)
        s += double(std::max<std::int64_t>(1, r.endFrame - r.startFrame));
    double pos = 0;
    for (int i = 0; i < n; ++i) {
        SliceRegion& r = regions[i];
        r.left = int(std::lround(pos)) + 12;
        // Counting at least one frame keeps the sum above zero for the division below.
        const double weight = double(std::max<std::int64_t>(1, r.endFrame - r.startFrame));
        pos += e > 0 ? weight / s * e + 26 : u / n;
        // The last edge is pinned to the margin so that rounding leaves no gap there.
        r.right = i == n - 1 ? w - 12 : int(std::lround(pos)) + 12;
        if (r.left >= r.right)
            r.right = r.left + 1;
    }
}

// Samples are indexed directly by frame, so the stored data needs one value per frame. A region
// whose sound is not in the map keeps flat columns at zero.
void SliceStripWidget::rebuildColumns()
{
    minima.clear();
    maxima.clear();
    if (samples.isEmpty() || regions.isEmpty())
        return;
    const int w = std::max(1, width());
    minima.assign(std::size_t(w), 0.0f);
    maxima.assign(std::size_t(w), 0.0f);
    for (const SliceRegion& r : regions) {
        const auto it = samples.constFind(r.filePath);
        if (it == samples.constEnd() || !it.value() || it.value()->empty())
            continue;
        const std::vector<float>& data = *it.value();
        const std::int64_t n = std::int64_t(data.size());
        const std::int64_t t = std::clamp<std::int64_t>(r.startFrame, 0, n);
        const std::int64_t v = std::clamp<std::int64_t>(r.endFrame, t, n);
        const int m = std::max(1, r.right - r.left);
        const double step = double(v - t) / m;
        for (int i = 0; i < m; ++i) {
            const int col = r.left + i;
            // Edges can lie outside the widget, since a very narrow width leaves the old layout in
            // place.
            if (col < 0 || col >= w)
                continue;
            const std::int64_t a = t + std::int64_t(i * step);
            // The extra frame gives a column something to read when there are more pixels than
            // frames. With 10 frames over 40 pixels the step is 0.25, and column 1 would run from
            // frame 0 to 0 without it.
            const std::int64_t b = std::min(t + std::int64_t((i + 1) * step) + 1, n);
            // Starting both at zero makes the drawn line reach the centre even where the samples
            // stay on one side of it.
            float lo = 0.0f, hi = 0.0f;
            for (std::int64_t k = a; k < b; ++k) {
                lo = std::min(lo, data[std::size_t(k)]);
                hi = std::max(hi, data[std::size_t(k)]);
            }
            minima[std::size_t(col)] = lo;
            maxima[std::size_t(col)] = hi;
        }
    }
}

void SliceStripWidget::paintEvent(QPaintEvent*)
{
    using namespace padlook;
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    // The bezel is rendered again just when the size or pixel ratio changes, not on each repaint.
    if (background.stale(size(), dpr))
        background = { screenBezel(size(), dpr, 10), size(), dpr };
    p.drawPixmap(0, 0, background.pixmap);
    const QRect content = rect().adjusted(12, 9, -12, -11);
    if (samples.isEmpty() || minima.empty() || regions.isEmpty()) {
        p.setFont(displayFont(14, 700));
        p.setPen(QColor(93, 157, 147));
        p.drawText(content, Qt::AlignCenter,
                   QStringLiteral("every pad's sound shows here - drag samples onto the pads, or a drum loop here to chop it"));
        return;
    }
    // The top 18 pixels are kept for the labels, and the waveform uses the band below.
    const int top = content.top() + 18;
    const int bandH = std::max(1, content.bottom() + 1 - top);
    const double centre = top + bandH * 0.5;
    const double scale = bandH * 0.47;
    for (int i = 0; i < regions.size(); ++i) {
        const SliceRegion& r = regions[i];
        if (r.left >= r.right)
            continue;
        // Selection outranks hover, and hover outranks the alternating tint that tells neighbours
        // apart. A recent hit can raise the alpha, up to 90 at full level, but not lower it.
        int alpha = r.padIndex == selected ? 48 : i == hover ? 30 : (i % 2 ? 16 : 8);
        if (i == lastHit && lastHitLevel > 0.01f)
            alpha = std::max(alpha, int(lastHitLevel * 90));
        p.fillRect(QRect(r.left, content.top(), r.right - r.left, content.height()), withAlpha(r.accent, alpha));
    }
    for (const SliceRegion& r : regions) {
        const QColor c = r.padIndex == selected ? r.accent.lighter(120) : withAlpha(r.accent, 205);
        for (int k = std::max(0, r.left); k < r.right && k < int(minima.size()); ++k) {
            const int y = int(centre - maxima[std::size_t(k)] * scale);
            // Silence gives a height of zero, so the minimum of one pixel keeps a centre line
            // visible.
            const int h = std::max(1, int(centre - minima[std::size_t(k)] * scale) - y);
            p.fillRect(QRect(k, y, 1, h), c);
        }
    }
    const QFont lf = displayFont(12, 800);
    const QFontMetricsF fm(lf);
    p.setFont(lf);
    for (int i = 0; i < regions.size(); ++i) {
        const SliceRegion& r = regions[i];
        if (i > 0)
            p.fillRect(QRect(r.left, content.top(), 1, content.height()), QColor(159, 243, 230, 40));
        const int lw = std::max(0, r.right - r.left - 8);
        // Regions 20 pixels wide or less get no label.
        if (lw <= 12)
            continue;
        const QString text = r.padIndex < 0 ? r.name : QStringLiteral("%1 %2").arg(r.padIndex + 1).arg(r.name);
        p.setPen(r.padIndex == selected ? QColor(159, 243, 230) : QColor(93, 157, 147));
        p.drawText(QRectF(r.left + 5, content.top(), lw, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, lw));
    }
    // Playheads are painted last so that they stay visible over waveform and labels. A region from
    // 100 to 300 at position 0.25 has its line at x = 150.
    for (const SliceRegion& r : regions) {
        if (r.padIndex < 0 || r.padIndex >= int(playPositions.size()) || r.left >= r.right)
            continue;
        const float pos = playPositions[std::size_t(r.padIndex)];
        if (pos < 0)
            continue;
        const int x = r.left + int((r.right - r.left) * std::clamp(pos, 0.0f, 1.0f));
        p.fillRect(QRect(r.left, top, x - r.left, bandH), withAlpha(r.accent, 40));
        p.fillRect(QRect(x, content.top(), 1, content.height()), QColor(255, 255, 255, 220));
    }
}

// The right edge is exclusive, so a shared boundary pixel belongs to the region on its right. The
// margins give -1.
int SliceStripWidget::regionAt(int x) const
{
    for (int i = 0; i < regions.size(); ++i)
        if (regions[i].left <= x && x < regions[i].right)
            return i;
    return -1;
}

void SliceStripWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressPos = e->position().toPoint();
    // The region is remembered even if it has no pad: it sends no click, but it can still be
    // dragged.
    pressed = regionAt(pressPos.x());
    if (pressed >= 0 && regions[pressed].padIndex >= 0)
        emit regionClicked(regions[pressed].padIndex);
}

void SliceStripWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    const int h = regionAt(pos.x());
    if (h != hover) {
        hover = h;
        update();
    }
    if ((e->buttons() & Qt::LeftButton) && pressed >= 0
        && (pos - pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // The region is copied and the press cleared before the signal goes out, so one press
        // starts at most one drag and a receiver that replaces the regions does not affect the
        // values sent.
        const SliceRegion r = regions[pressed];
        pressed = -1;
        emit regionDragRequested(r.padIndex, r.startFrame, r.endFrame);
    }
}

void SliceStripWidget::leaveEvent(QEvent*)
{
    if (hover != -1) {
        hover = -1;
        update();
    }
}

void SliceStripWidget::resizeEvent(QResizeEvent*)
{
    layoutRegions();
    rebuildColumns();
}

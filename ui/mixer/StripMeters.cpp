/*
 * Paints a mixer strip's level meters, its peak readout and the dB ruler beside them. Levels reach
 * the meter through setLevels, which compares them with what was last shown and asks for a repaint
 * only on a visible change. The segmented look turns levels into whole segment counts and copies
 * rows from cached column pictures, while the classic look slides a window over one pre-drawn
 * gradient bar. Geometry, counts and painting share one row layout, so a change to the 3-pixel
 * pitch has to be made in all of them. The picture caches are function-local statics shared by
 * every widget.
 */
#include "ui/mixer/StripMeters.h"

#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/StripCaps.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

using R = PaletteRole;

namespace {

// Converts decibels to linear amplitude: 0 dB gives 1.0 and -6 dB about 0.501.
float dbLevel(double db)
{
    return float(std::pow(10.0, db / 20.0));
}

// Sizes the pixmap in device pixels but lets painters work in logical ones. 26 x 130 at a ratio of
// 1.25 becomes 33 x 163. The floor of 1 keeps an empty column from giving a null pixmap, which
// could not be painted on.
QPixmap clearPixmap(QSize logical, double ratio)
{
    QPixmap pm(std::max(1, int(std::lround(logical.width() * ratio))), std::max(1, int(std::lround(logical.height() * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// The rows whose look differs between two drawn states of the segmented meter;
// empty when none does.
// A style sheet's polish clears the opaque-paint flag; a widget that paints
// its own backdrop takes it back.
bool restoresOpaque(const QEvent* event)
{
    return event->type() == QEvent::Polish || event->type() == QEvent::StyleChange;
}

// Finds the smallest full-width strip covering both columns' changes. Counts are 1-based here:
// segment e starts at row base - 3 * e and is 2 rows tall, the same place paintLevels draws it. A
// change of latched is not looked at, so the caller must handle that itself.
QRect changedRows(const segmeter::Geometry& g, const segmeter::Counts& a, const segmeter::Counts& b, int width)
{
    const int base = g.y + g.h + 1;
    int top = INT_MAX, bottom = INT_MIN;
    auto add = [&](int y0, int y1) {
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    };
    // Going from 10 to 12 lit segments adds base - 36 to base - 30, which is segments 11 and 12
    // with their gaps.
    for (int i = 0; i < 2; ++i) {
        if (a.lit[i] != b.lit[i])
            add(base - 3 * std::max(a.lit[i], b.lit[i]), base - 3 * std::min(a.lit[i], b.lit[i]));
        // A moved hold mark dirties both its old and its new segment; 0 means no mark, so there is
        // nothing to erase or draw.
        if (a.hold[i] != b.hold[i])
            for (const int e : { a.hold[i], b.hold[i] })
                if (e > 0)
                    add(base - 3 * e, base - 3 * e + 2);
    }
    if (top > bottom)
        return QRect();
    // One spare row is added above and below the changed span.
    return QRect(0, top - 1, width, bottom - top + 2);
}

} // namespace

namespace segmeter {

// Fits as many 3-pixel segments as the height allows and stands them on the bottom inset, with 3
// more rows on top for the latch cell. A height of 130 with insets of 10 leaves 110, so n = 36, h
// = 111 and y = 9. With no room for a single segment h is 0 and the latch cell goes too.
Geometry geometryFor(int widgetHeight, int topInset, int bottomInset, int columnWidth, int columns)
{
    Geometry g;
    g.columns = columns;
    g.columnWidth = columnWidth;
    const int n = (widgetHeight - bottomInset - topInset) / 3;
    g.h = n <= 0 ? 0 : 3 * n + 3;
    g.y = widgetHeight - bottomInset - g.h;
    g.well = QRect(6, g.y - 2, 2 * columnWidth + 5, g.h + 4);
    return g;
}

Colours currentColours()
{
    const ThemePalette& pal = currentPalette();
    return { pal[R::meterLow], pal[R::meterMid], pal[R::meterHigh], pal[R::meterGhost], pal[R::textStandard] };
}

// Turns levels into the number of segments to light, so that two states can be compared by what
// they would look like. A single column shows the louder of left and right.
Counts litCounts(const Geometry& g, float left, float right, float leftHold, float rightHold, bool latched)
{
    Counts out;
    out.latched = latched;
    const int n = g.segments();
    float lv[2] = { left, right }, hv[2] = { leftHold, rightHold };
    if (g.columns < 2) {
        lv[0] = std::max(left, right);
        hv[0] = std::max(leftHold, rightHold);
    }
    auto count = [n](float level) {
        const float f = meterFraction(level);
        if (f <= 0.0f)
            return 0;
        // Any level above the bottom of the scale lights at least one segment: with n = 36 a
        // fraction of 0.005 rounds to 0 and is raised to 1. The clamp needs n >= 1, which the loop
        // condition below ensures.
        return std::clamp(int(std::lround(n * double(f))), 1, n);
    };
    for (int i = 0; i < std::min(2, std::max(1, g.columns)) && n > 0; ++i) {
        out.lit[i] = std::min(count(lv[i]), 32767);
        const int hold = std::min(count(hv[i]), 32767);
        // A hold mark inside the lit part would not be seen, so it is stored as 0. This also keeps
        // its movements there from causing repaints.
        out.hold[i] = hold > out.lit[i] ? hold : 0;
    }
    return out;
}

// Describes one column to the skin in the same measures renderColumn uses, so skinned and drawn
// columns line up row for row. Change the two together.
skinparts::Request columnRequest(const Geometry& g, double ratio, bool lit)
{
    const int n = g.segments();
    // Gives the first segment whose centre lies above the level, or n if none does. With 10
    // segments and a fraction of 0.75, segment 7 has its centre exactly on 0.75 and does not
    // count, so the result is 8.
    auto firstAbove = [n](float level) {
        const float f = meterFraction(level);
        for (int k = 0; k < n; ++k)
            if ((k + 0.5) / n > f)
                return k;
        return n;
    };
    skinparts::Request rq;
    rq.slot = 1;
    rq.width = g.columnWidth;
    rq.height = g.h;
    rq.ratio = ratio;
    rq.setText("state", lit ? "lit" : "ghost");
    rq.setNumber("segments", n);
    rq.setNumber("segment", 2);
    rq.setNumber("pitch", 3);
    rq.setNumber("latch", 3);
    // 0.5011872 is -6 dB as an amplitude and 1.0 is 0 dB; these are the colour borders of
    // renderColumn as well.
    rq.setNumber("midFrom", firstAbove(0.5011872f));
    rq.setNumber("overFrom", firstAbove(1.0f));
    return rq;
}

namespace detail {

// Draws a whole column, every segment lit or every segment ghosted; paintLevels later copies only
// the rows it needs. Rows 0 to 2 are the latch cell, row 3 is a gap, and segment k counts up from
// the bottom.
QPixmap renderColumn(const Geometry& g, const Colours& c, double ratio, bool lit)
{
    QPixmap pm = clearPixmap(QSize(g.columnWidth, g.h), ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, g.columnWidth, 3), lit ? c.high : c.ghost);
    const int n = g.segments();
    const double over = meterFraction(1.0f), mid = meterFraction(0.5011872f);
    for (int k = 0; k < n; ++k) {
        const double centre = (k + 0.5) / n;
        const QColor colour = !lit ? c.ghost : centre > over ? c.high : centre > mid ? c.mid : c.low;
        p.fillRect(QRect(0, g.h - 3 * k - 2, g.columnWidth, 2), colour);
    }
    return pm;
}

} // namespace detail

namespace {

// One cached pair of column pictures. The ratio is kept in hundredths so that it can be compared
// exactly.
struct ColumnEntry
{
    int columnWidth, h, ratio100;
    std::uint64_t key;
    Pictures pictures;
};

QList<ColumnEntry>& columnCache()
{
    static QList<ColumnEntry> cache;
    return cache;
}

// Hashes the colours in order, FNV style, and mixes in the skin generation, so that a changed
// theme or skin misses the cache instead of returning old pictures.
std::uint64_t colourKey(const Colours& c)
{
    std::uint64_t k = 0xcbf29ce484222325ULL;
    for (const QColor& q : { c.low, c.mid, c.high, c.ghost, c.hold })
        k = (k ^ q.rgba()) * 0x100000001b3ULL;
    return (k ^ skinparts::wornSkinGeneration()) * 0x100000001b3ULL;
}

} // namespace

int columnCacheSize()
{
    return int(columnCache().size());
}

// Returns the lit and ghost pictures for a column, rendering them on a miss. The result is a copy
// because a later call may clear the cache.
Pictures columnPixmaps(const Geometry& g, const Colours& c, double ratio)
{
    auto& cache = columnCache();
    const int r100 = int(std::lround(ratio * 100));
    const std::uint64_t key = colourKey(c);
    for (const ColumnEntry& e : cache)
        if (e.columnWidth == g.columnWidth && e.h == g.h && e.ratio100 == r100 && e.key == key)
            return e.pictures;
    // The cache holds at most 12 entries and is emptied whole when a thirteenth is needed.
    if (cache.size() > 11)
        cache.clear();
    Pictures pics;
    for (const bool lit : { true, false }) {
        QPixmap pm;
        // The skin is asked for each state separately, so a state it fails to render falls back to
        // the drawn column on its own.
        const bool skinned = skinparts::runtime().worn && g.h > 0 && columnRequest(g, ratio, lit).render(pm);
        if (!skinned)
            pm = detail::renderColumn(g, c, ratio, lit);
        (lit ? pics.lit : pics.ghost) = pm;
    }
    cache.append({ g.columnWidth, g.h, r100, key, pics });
    return pics;
}

// Paints everything that does not depend on the levels: the well, the ghost columns and the scale
// ticks. A further palette colour used here must also go into the key built in paintSegmented, or
// a theme change would leave the old picture in place.
void paintStatic(QPainter& p, const Geometry& g, double ratio)
{
    const ThemePalette& pal = currentPalette();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal[R::trackMeterWell]);
    p.drawRoundedRect(g.well, 2, 2);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Pictures pics = columnPixmaps(g, currentColours(), ratio);
    for (int i = 0; i < g.columns; ++i)
        p.drawPixmap(QRect(g.x + i * (g.columnWidth + g.gap), g.y, g.columnWidth, g.h), pics.ghost);
    const int n = g.segments();
    const QColor tick = withAlpha(pal[R::textMuted], 150);
    for (const int db : { 6, 0, -6, -12, -18, -24, -36, -48 }) {
        // Places the tick on the top row of the highest segment that level would light. With n =
        // 36 and a fraction of 0.5, 18 segments light, j is 17 and the tick sits 53 rows above the
        // column's end.
        const int j = n < 2 ? 0 : std::clamp(int(std::lround(n * double(meterFraction(dbLevel(db))))) - 1, 0, n - 1);
        p.fillRect(QRect(0, g.y + g.h - 3 * j - 2, 3, 1), tick);
    }
}

// Shares one background among meters of the same size, geometry and colours. It keeps up to 8 and
// drops the oldest added, however recently it was used. The geometry's x and gap are not compared,
// as geometryFor leaves them at their defaults.
QPixmap staticPixmap(QSize size, const Geometry& g, double ratio, std::uint32_t key)
{
    struct Entry
    {
        QSize size;
        int y, h, columnWidth, columns, ratio100;
        std::uint32_t key;
        QPixmap picture;
    };
    static QList<Entry> cache;
    const int r100 = int(std::lround(ratio * 100));
    for (const Entry& e : cache)
        if (e.size == size && e.y == g.y && e.h == g.h && e.columnWidth == g.columnWidth && e.columns == g.columns
            && e.ratio100 == r100 && e.key == key)
            return e.picture;
    if (cache.size() > 7)
        cache.removeFirst();
    QPixmap pm = clearPixmap(size, ratio);
    QPainter sp(&pm);
    paintStatic(sp, g, ratio);
    // The painter has to finish before the pixmap is copied into the cache.
    sp.end();
    cache.append({ size, g.y, g.h, g.columnWidth, g.columns, r100, key, pm });
    return pm;
}

// Lays the lit rows, hold marks and latch cells over a background that already shows the ghosts.
// Source rectangles are in device pixels, hence the factor sr, while targets are logical.
void paintLevels(QPainter& p, const Geometry& g, const Colours& c, double ratio, const Counts& counts)
{
    const Pictures pics = columnPixmaps(g, c, ratio);
    const double sr = pics.lit.devicePixelRatio();
    for (int i = 0; i < std::min(2, g.columns); ++i) {
        const int xi = g.x + i * (g.columnWidth + g.gap);
        const int d = counts.lit[i], e = counts.hold[i];
        if (d > 0) {
            // Takes the picture from the top of segment d down to its last row: with h = 111 and d
            // = 12, top is 76 and rows is 35.
            const int top = g.h - 3 * d + 1, rows = 3 * d - 1;
            p.drawPixmap(QRectF(xi, g.y + top, g.columnWidth, rows), pics.lit,
                         QRectF(0, top * sr, g.columnWidth * sr, rows * sr));
        }
        if (e > d)
            p.fillRect(QRect(xi, g.y + g.h - 3 * e + 1, g.columnWidth, 2), c.hold);
        if (counts.latched)
            p.drawPixmap(QRectF(xi, g.y, g.columnWidth, 3), pics.lit, QRectF(0, 0, g.columnWidth * sr, 3 * sr));
    }
}

} // namespace segmeter

// ---------------------------------------------------------------- meter widget

PeakMeterWidget::PeakMeterWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StripMeter"));
    setFixedWidth(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize PeakMeterWidget::sizeHint() const
{
    return { 26, 130 };
}

// Schedules a full repaint and counts the request; Qt may merge several requests into one paint.
void PeakMeterWidget::ask()
{
    ++repaints;
    update();
}

// The segmented look keeps raw levels and the classic look keeps scale fractions, each compared in
// its own terms.
void PeakMeterWidget::setLevels(float l, float r, float lh, float rh)
{
    const float in[4] = { l, r, lh, rh };
    if (detailed) {
        // Stored before the early returns, because paintSegmented reads these whatever caused the
        // paint.
        std::copy(in, in + 4, levels);
        // Both conditions hold only after paintSegmented has run in this look; until then
        // drawnCounts describes nothing on screen and a full repaint is needed.
        if (segmentCount >= 0 && staticValid) {
            const segmeter::Geometry g = segmeter::geometryFor(height(), topInset, bottomInset, columnWidth);
            if (g.segments() == segmentCount) {
                const segmeter::Counts c = segmeter::litCounts(g, l, r, lh, rh, latched);
                if (c == drawnCounts)
                    return;
                // Only the rows that change since the last paint.
                if (c.latched == drawnCounts.latched) {
                    ++repaints;
                    update(changedRows(g, drawnCounts, c, width()));
                    return;
                }
            }
        }
        ask();
        return;
    }
    float f[4];
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        f[i] = meterFraction(in[i]);
        // qFuzzyCompare is relative and fails near zero, so both sides are shifted by 1.
        same = same && qFuzzyCompare(f[i] + 1.0f, fractions[i] + 1.0f);
    }
    if (same)
        return;
    std::copy(f, f + 4, fractions);
    ask();
}

// The classic look does not draw the latch, so only the segmented one repaints.
void PeakMeterWidget::setLatched(bool on)
{
    if (latched == on)
        return;
    latched = on;
    if (detailed)
        ask();
}

void PeakMeterWidget::setInsets(int top, int bottom)
{
    top = std::max(0, top);
    bottom = std::max(0, bottom);
    if (top == topInset && bottom == bottomInset)
        return;
    topInset = top;
    bottomInset = bottom;
    ask();
}

void PeakMeterWidget::setBackdrop(std::function<QColor()> colour)
{
    m_backdrop = std::move(colour);
    holdOpaque();
    ask();
}

// An opaque widget must fill its own background, so the flag is set only when a backdrop exists to
// do that, and only in the segmented look.
void PeakMeterWidget::holdOpaque()
{
    setAttribute(Qt::WA_OpaquePaintEvent, detailed && m_backdrop);
}

bool PeakMeterWidget::event(QEvent* event)
{
    // The base class goes first, since its handling of the event is what may clear the flag.
    const bool done = QWidget::event(event);
    if (restoresOpaque(event))
        holdOpaque();
    return done;
}

// Drops all cached state, because both looks keep their background in m_static. A segmentCount of
// -1 sends setLevels down the full-repaint path until the next segmented paint.
void PeakMeterWidget::setDetailedLook(bool on, int column)
{
    detailed = on;
    holdOpaque();
    columnWidth = column;
    segmentCount = -1;
    staticValid = false;
    m_static = QPixmap();
    m_bars = QPixmap();
    ask();
}

// Only a lit latch takes the click; other presses are ignored so that they travel on to the
// parent.
void PeakMeterWidget::mousePressEvent(QMouseEvent* event)
{
    if (detailed && latched && event->button() == Qt::LeftButton && onClick) {
        onClick();
        event->accept();
        return;
    }
    event->ignore();
}

void PeakMeterWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // holdOpaque sets this attribute only along with a backdrop, so the call does not meet an
    // empty function.
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        p.fillRect(event->rect(), m_backdrop());
    if (detailed)
        paintSegmented(p);
    else
        paintClassic(p);
}

// Keeps two layers, the scale with empty grooves and the full gradient bars, and rebuilds both
// when size, insets, colours or ratio change. A width of 26 gives two bars of 11 with a gap of 3.
void PeakMeterWidget::paintClassic(QPainter& p)
{
    const ThemePalette& pal = currentPalette();
    const double ratio = devicePixelRatioF();
    const int W = (width() - 3) / 2;
    const int t = 1 + topInset, b = height() - 1 - bottomInset, s = b - t;
    const std::uint64_t colours = (std::uint64_t(pal[R::border].rgba()) << 32 | pal[R::sliderGroove].rgba())
        ^ (std::uint64_t(pal[R::meterLow].rgba() ^ 2u * pal[R::meterMid].rgba() ^ 4u * pal[R::meterHigh].rgba()) << 7);
    if (m_static.isNull() || m_bars.isNull() || m_keySize != size() || m_keyInsets[0] != topInset
        || m_keyInsets[1] != bottomInset || m_keyColours != colours || std::abs(m_keyRatio - ratio) > 1e-6) {
        m_keySize = size();
        m_keyInsets[0] = topInset;
        m_keyInsets[1] = bottomInset;
        m_keyColours = colours;
        m_keyRatio = ratio;
        m_static = clearPixmap(size(), ratio);
        QPainter sp(&m_static);
        sp.setRenderHint(QPainter::Antialiasing);
        const QColor line = withAlpha(pal[R::border], 110);
        for (const int db : { 6, 0, -6, -12, -24, -48 }) {
            const double y = b - meterFraction(dbLevel(db)) * s;
            sp.fillRect(QRectF(0, y, width(), 1), line);
        }
        sp.setPen(Qt::NoPen);
        sp.setBrush(pal[R::sliderGroove]);
        for (const int x : { 0, W + 3 })
            sp.drawRoundedRect(QRectF(x, t, W, s), 2, 2);
        sp.end();
        m_bars = clearPixmap(size(), ratio);
        QPainter bp(&m_bars);
        bp.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, b, 0, t);
        g.setColorAt(0, pal[R::meterLow]);
        g.setColorAt(0.62, pal[R::meterMid]);
        g.setColorAt(0.86, pal[R::meterHigh]);
        g.setColorAt(1, pal[R::meterHigh]);
        bp.setPen(Qt::NoPen);
        bp.setBrush(g);
        for (const int x : { 0, W + 3 })
            bp.drawRoundedRect(QRectF(x, t, W, s), 2, 2);
    }
    p.drawPixmap(0, 0, m_static);
    const double sr = m_bars.devicePixelRatio();
    for (int i = 0; i < 2; ++i) {
        const int x = i == 0 ? 0 : W + 3;
        const double f = fractions[i];
        if (f > 0.0001) {
            // Copying the lower part of a full bar keeps each colour at a fixed height instead of
            // squeezing the gradient. With b = 129, s = 128 and f = 0.5 the part starts at 65 and
            // is 64 tall.
            const QRectF part(x, b - f * s, W, f * s);
            p.drawPixmap(part, m_bars, QRectF(part.x() * sr, part.y() * sr, part.width() * sr, part.height() * sr));
        }
        const double g = fractions[2 + i];
        if (g > 0.0001)
            p.fillRect(QRectF(x, b - g * s - 0.75, W, 1.5), g > 0.985 ? pal[R::meterHigh] : pal[R::textBright]);
    }
}

// Redraws from the stored levels; after a partial update Qt clips this to the changed rows.
void PeakMeterWidget::paintSegmented(QPainter& p)
{
    const ThemePalette& pal = currentPalette();
    const double ratio = devicePixelRatioF();
    const segmeter::Geometry g = segmeter::geometryFor(height(), topInset, bottomInset, columnWidth);
    std::uint32_t key = 2166136261u;
    for (const QRgb v : { pal[R::trackMeterWell].rgba(), pal[R::meterGhost].rgba(), pal[R::textMuted].rgba() })
        key = (key ^ v) * 16777619u;
    key = (key ^ std::uint32_t(skinparts::wornSkinGeneration())) * 16777619u;
    // The column width is not compared here; setDetailedLook clears staticValid when it sets a new
    // one.
    if (m_static.isNull() || !staticValid || m_keySize != size() || m_keyInsets[0] != topInset
        || m_keyInsets[1] != bottomInset || m_keyColours != key || std::abs(m_keyRatio - ratio) > 0.000001) {
        m_static = segmeter::staticPixmap(size(), g, ratio, key);
        staticValid = true;
        m_keySize = size();
        m_keyInsets[0] = topInset;
        m_keyInsets[1] = bottomInset;
        m_keyColours = key;
        m_keyRatio = ratio;
    }
    p.drawPixmap(0, 0, m_static);
    segmentCount = g.segments();
    const segmeter::Counts counts = segmeter::litCounts(g, levels[0], levels[1], levels[2], levels[3], latched);
    segmeter::paintLevels(p, g, segmeter::currentColours(), ratio, counts);
    // Recorded as what is now on screen, which setLevels uses to work out the next changed rows.
    drawnCounts = counts;
}

// ---------------------------------------------------------------- peak readout

MixerPeakReadout::MixerPeakReadout(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StripPeak"));
    setFixedSize(32, 18);
    // The selector matches the object name set above, so the two must change together.
    setStyleSheet(QStringLiteral("#StripPeak { background: transparent; }"));
}

// Shows the peak in dB, or nothing at or below 0.001, which is -60 dB. New text is held back for
// 100 ms after the last change to stay readable, but a change of clip gets through at once. A
// value held back is not stored and needs a later call to appear.
void MixerPeakReadout::setPeak(float level, bool clip)
{
    const QString t = level > 0.001f ? formatDb(20.0 * std::log10(double(level))) : QString();
    if (clip == clipped && (t == text || (m_changed.isValid() && m_changed.elapsed() < 100)))
        return;
    text = t;
    clipped = clip;
    m_changed.start();
    setToolTip(clip ? QStringLiteral("Clipped - click to clear") : QString());
    update();
}

void MixerPeakReadout::setBackdrop(std::function<QColor()> colour)
{
    m_backdrop = std::move(colour);
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    update();
}

bool MixerPeakReadout::event(QEvent* event)
{
    const bool done = QWidget::event(event);
    if (restoresOpaque(event))
        setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    return done;
}

// Only a clipped readout takes the click; otherwise the press goes on to the parent.
void MixerPeakReadout::mousePressEvent(QMouseEvent* event)
{
    if (clipped && event->button() == Qt::LeftButton && onClick) {
        onClick();
        event->accept();
        return;
    }
    event->ignore();
}

void MixerPeakReadout::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    if (m_backdrop)
        p.fillRect(rect(), m_backdrop());
    if (clipped) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mixColors(pal[R::surfaceRaised], pal[R::meterHigh], 0.22));
        // A negative shape entry means the theme sets no radius, and 3 is used.
        const double r = pal.shape[4] < 0 ? 3.0 : pal.shape[4];
        p.drawRoundedRect(QRectF(rect()), r, r);
    }
    if (!text.isEmpty()) {
        // Made at the first paint and then shared by all readouts.
        static const QFont font = makeUiFont(11, 400, false);
        p.setFont(font);
        p.setPen(clipped ? pal[R::meterHigh] : pal[R::textMuted]);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
}

// ---------------------------------------------------------------- dB ruler

DbScaleRulerWidget::DbScaleRulerWidget(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(40);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize DbScaleRulerWidget::sizeHint() const
{
    return { 40, 340 };
}

// An empty or reversed range is ignored and the previous one stays in force.
void DbScaleRulerWidget::setScaleRange(int top, int bottom)
{
    if (top >= bottom || (top == travelTop && bottom == travelBottom))
        return;
    travelTop = top;
    travelBottom = bottom;
    update();
}

// The bottom mark reads as minus infinity, since the fader's lowest position is silence.
QString DbScaleRulerWidget::label(int db)
{
    if (db <= -60)
        return QStringLiteral("-") + QChar(0x221E);
    return db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db);
}

// Draws a mark every 3 dB, with longer labelled ones every 6.
void DbScaleRulerWidget::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    f.setPointSizeF(7.5);
    p.setFont(f);
    const int fh = QFontMetrics(f).height();
    const int top = scaleTop(), bottom = scaleBottom();
    for (int n = 6; n >= -60; n -= 3) {
        // Linear in dB over the 66 dB from +6 to -60, like the fader's travel. With top 0 and
        // bottom 330, 0 dB falls on 30 and -60 dB on 330.
        const int y = int(top + double(bottom - top) * (6 - n) / 66.0);
        const bool major = n % 6 == 0;
        p.setPen(withAlpha(pal[R::textMuted], major ? 150 : 90));
        p.drawLine(width() - (major ? 9 : 6), y, width() - 3, y);
        if (major) {
            p.setPen(withAlpha(pal[R::textSecondary], 190));
            p.drawText(QRect(0, y - fh / 2, width() - 13, fh), Qt::AlignRight | Qt::AlignVCenter, label(n));
        }
    }
}

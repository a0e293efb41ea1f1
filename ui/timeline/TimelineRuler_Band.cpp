// The ruler's marker band (tabs, the song tempo badge, tempo ramps, the hint)
// and the tempo row, with their hit tests.
#include "ui/timeline/TimelineRuler.h"

#include "app/core/Shortcuts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineView.h"

#include <QFontMetrics>
#include <QHash>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Lays out, hit-tests and paints the marker tabs, the badge that stands for collapsed tempo tabs,
// the tempo ramps and the tempo row. Painting and hit testing call the same layout methods,
// markerTabs and songTempoBadgeRect, so a click is tested against the shapes that were drawn.
// Markers are read from the view on each call; only the tempo points, tempo ranges and text
// measurements are kept between calls. Range lookups go through tempoPoints() first, because that
// call drops stale entries. The paint methods use the view unchecked, so it must be alive when
// they run.
QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// The tempo at a beat inside the ramp from point i to i + 1 (as tempoAtBeat gives it there).
double rampTempo(const std::vector<TempoPoint>& points, std::size_t i, double beat)
{
    const TempoPoint& p = points[i];
    const TempoPoint& n = points[i + 1];
    const double r = TempoMap::clampBpm(p.bpm), h = TempoMap::clampBpm(n.bpm);
    // Two points on the same beat end here with the later tempo, which keeps the division below
    // away from zero. The negated test also catches beats that are not numbers.
    if (!(n.beats > p.beats) || beat >= n.beats)
        return h;
    if (beat < p.beats)
        return r;
    const double u = std::clamp((beat - p.beats) / (n.beats - p.beats), 0.0, 1.0);
    // Shape 3 interpolates the square of the tempo over beats, which makes the tempo change at a
    // steady rate in time. Halfway from 100 to 140 this gives sqrt(14800), about 121.7, where a
    // straight line over beats gives 120.
    if (p.shape == 3)
        return std::sqrt(std::max((h * h - r * r) * u + r * r, 0.0));
    return r + TempoMap::curveShape(u, p.shape, p.bend) * (h - r);
}

} // namespace

const std::vector<TempoPoint>& TimelineRuler::tempoPoints() const
{
    // Either stamp moving means the points may be out of date. The ranges are cleared in the same
    // step since they describe the same tempo changes. The cached stamps start at -1 and
    // m_markerStamp at 0, so the first call fills the cache. The returned reference shows new
    // contents after a later refresh, so don't keep it beyond the current paint.
    if (m_cacheStamp != m_markerStamp || m_cacheMaps != m_view->mapsRevision()) {
        m_cacheStamp = m_markerStamp;
        m_cacheMaps = m_view->mapsRevision();
        m_points = tempoPointsOf(m_view->markers());
        m_ranges.clear();
    }
    return m_points;
}

TempoRange TimelineRuler::cachedTempoRange(double p) const
{
    tempoPoints(); // brings the cache up to date
    // Rounding keeps floating-point error out of the key: 0.29 * 100 comes out just below 29 and
    // would truncate to 28. Values of p that agree to two decimals share one entry.
    const int key = int(std::lround(p * 100));
    auto it = m_ranges.constFind(key);
    if (it == m_ranges.constEnd())
        it = m_ranges.insert(key, tempoRange(*m_view, p));
    return *it;
}

int TimelineRuler::labelWidth(const QString& label) const
{
    auto it = m_labelWidths.constFind(label);
    if (it == m_labelWidths.constEnd()) {
        // Bounds the memory taken by labels that are no longer in use. Clearing comes before the
        // insert, so the iterator returned below stays valid. The key holds no font, so the widths
        // are right only while m_small stays the same.
        if (m_labelWidths.size() > 4096)
            m_labelWidths.clear();
        it = m_labelWidths.insert(label, QFontMetrics(m_small).horizontalAdvance(label));
    }
    return *it;
}

QString TimelineRuler::elidedLabel(const QString& label, int room) const
{
    if (labelWidth(label) <= room)
        return label;
    // The separator keeps different pairs apart: without it, "A1" with room 2 and "A" with room 12
    // would both become "A12".
    const QString key = label + QChar(0x1f) + QString::number(room);
    auto it = m_elided.constFind(key);
    if (it == m_elided.constEnd()) {
        if (m_elided.size() > 4096)
            m_elided.clear();
        it = m_elided.insert(key, QFontMetrics(m_small).elidedText(label, Qt::ElideRight, room));
    }
    return *it;
}

// Joins whichever of name, tempo and time signature the marker carries, so a marker named Verse in
// 3/4 reads "Verse  3/4". A marker with none of them gives an empty label but still gets a tab.
QString TimelineRuler::markerTabLabel(const TimelineMarker& m)
{
    QStringList parts;
    if (!m.name.isEmpty())
        parts << m.name;
    if (m.tempo > 0.0)
        parts << formatBpm(m.tempo);
    if (m.sigNum > 0 && m.sigDen > 0)
        parts << QStringLiteral("%1/%2").arg(m.sigNum).arg(m.sigDen);
    return parts.join(QStringLiteral("  "));
}

// The first match wins: the marker's own colour, then name, tempo and time signature. A named
// marker that also changes tempo therefore takes the accent colour, not gold.
QColor TimelineRuler::markerColour(const TimelineMarker& m) const
{
    const ThemePalette& pal = currentPalette();
    if (m.colour.isValid())
        return m.colour;
    if (!m.name.isEmpty())
        return pal[PaletteRole::accent];
    if (m.tempo > 0.0)
        return pal[PaletteRole::ledGold];
    if (m.sigNum > 0 && m.sigDen > 0)
        return pal[PaletteRole::accentCyan];
    return pal[PaletteRole::accent];
}

QList<TimelineRuler::MarkerTab> TimelineRuler::markerTabs() const
{
    QList<MarkerTab> tabs;
    if (!m_view)
        return tabs;
    const bool collapsed = m_view->tempoTabsCollapsed();
    QList<const TimelineMarker*> shown;
    for (const TimelineMarker& m : m_view->markers())
        if (!(collapsed && m.group == 1))
            shown.append(&m);
    const QFontMetrics fm(m_small);
    QList<double> xs;
    xs.reserve(shown.size());
    for (const TimelineMarker* m : shown)
        xs.append(xForBeats(m->beats));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const double x = xs[i];
        // Only tabs that can reach the ruler are measured.
        if (x > width() + 2 || (i + 1 < shown.size() && xs[i + 1] - 1 < -2 && x + 6 < -2))
            continue;
        // The label width plus padding is cut to end one pixel before the next shown tab, but
        // stays at least 6 px so that crowded markers can still be seen and hit. With a 60 px
        // label at x 100, a next tab at 140 gives 39 px; one at 103 gives 6 px, which overlaps it.
        double w = labelWidth(markerTabLabel(*shown[i])) + 10;
        if (i + 1 < shown.size())
            w = std::min(w, xs[i + 1] - x - 1);
        w = std::max(w, 6.0);
        if (x + w >= -2 && x <= width() + 2)
            tabs.append({ shown[i]->id, QRectF(x, 23, w, 11), x });
    }
    return tabs;
}

QString TimelineRuler::songTempoBadgeText() const
{
    if (!m_view)
        return {};
    const TempoRange r = cachedTempoRange(0.15);
    const QString changes = r.changes == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(r.changes);
    // Limits that round to the same whole number are shown as one tempo: 119.8 and 120.3 read "120
    // BPM".
    const long lo = std::lround(r.low), hi = std::lround(r.high);
    if (lo == hi)
        return QStringLiteral("Song tempo  %1 BPM  (%2)").arg(lo).arg(changes);
    return QStringLiteral("Song tempo  %1-%2 BPM  (%3)").arg(lo).arg(hi).arg(changes);
}

QRectF TimelineRuler::songTempoBadgeRect() const
{
    if (!m_view || !m_view->tempoTabsCollapsed())
        return {};
    bool any = false;
    double a = 0, b = 0;
    for (const TimelineMarker& m : m_view->markers()) {
        if (m.group != 1)
            continue;
        // a and b become the leftmost and rightmost positions of the group 1 markers. They decide
        // whether the badge is in view and how far it may slide.
        const double x = xForBeats(m.beats);
        a = any ? std::min(a, x) : x;
        b = any ? std::max(b, x) : x;
        any = true;
    }
    if (!any || b < -2 || a > width() + 2)
        return {};
    const double w = QFontMetrics(m_small).horizontalAdvance(songTempoBadgeText()) + 12;
    // Holds the badge at the left edge while its markers scroll past, until the last one pushes it
    // out. With a = -300 and w = 150, b = 500 gives x = 2, and b = 100 gives x = -50.
    if (a < 2)
        a = std::min(2.0, std::max(a, b - w));
    return QRectF(a, 23, w, 11);
}

int TimelineRuler::tabAt(const QPointF& pos) const
{
    // Stops at y 36, where the tempo row begins, so one point can't hit both a tab and a tempo
    // point.
    if (pos.y() < 22 || pos.y() >= 36)
        return 0;
    const QList<MarkerTab> tabs = markerTabs();
    // Goes backwards because later tabs are painted over earlier ones where minimum widths
    // overlap. The badge is tested last since the tabs are painted on top of it.
    for (qsizetype i = tabs.size() - 1; i >= 0; --i)
        if (tabs[i].rect.adjusted(-3, -1, 0, 2).contains(pos))
            return tabs[i].id;
    const QRectF badge = songTempoBadgeRect();
    if (!badge.isNull() && badge.adjusted(-3, -1, 0, 2).contains(pos))
        return -1;
    return 0;
}

bool TimelineRuler::inTempoRow(const QPointF& pos) const
{
    return m_view && pos.y() >= 36 && m_view->songTempoRowShown() && m_view->hasTempoChanges();
}

int TimelineRuler::tempoPointAt(const QPointF& pos) const
{
    if (!inTempoRow(pos))
        return 0;
    int best = 0;
    // The reach is 5 px sideways, with a little slack for rounding; height within the row doesn't
    // matter. The <= below lets the later marker in the list win a tie, as when two share a beat.
    double bestD = 5.0 + 1e-9;
    for (const TimelineMarker& m : m_view->markers()) {
        if (!(m.tempo > 0.0))
            continue;
        const double d = std::abs(xForBeats(m.beats) - pos.x());
        if (d <= bestD) {
            bestD = d;
            best = m.id;
        }
    }
    return best;
}

QString TimelineRuler::emptyBandHint() const
{
    // The binding is parsed from its portable form and shown in the platform's own notation. With
    // no usable binding, the hint leaves out the key.
    const QString key = QKeySequence::fromString(shortcuts::bindingFor(QStringLiteral("marker.add")),
                                                 QKeySequence::PortableText)
                            .toString(QKeySequence::NativeText);
    if (key.isEmpty())
        return QStringLiteral("Double-click to add a marker");
    return QStringLiteral("Double-click to add a marker (or press %1 at the playhead)").arg(key);
}

void TimelineRuler::paintMarkerBand(QPainter& p)
{
    const ThemePalette& pal = currentPalette();
    const QList<MarkerTab> tabs = markerTabs();
    const QRectF badge = songTempoBadgeRect();
    bool anyTempo = false;
    for (const TimelineMarker& m : m_view->markers())
        anyTempo = anyTempo || m.tempo > 0.0;
    // Tempo markers keep the painting going even with no tab or badge in view, because a ramp
    // between two markers outside the ruler can still cross it.
    if (tabs.isEmpty() && badge.isNull() && !anyTempo)
        return;
    p.save();
    p.setFont(m_small);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Ramps go first so that the badge and tabs cover them.
    paintTempoRamps(p);
    const QColor gold = pal[PaletteRole::ledGold];
    if (m_view->tempoTabsCollapsed()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const TimelineMarker& m : m_view->markers()) {
            if (m.group != 1)
                continue;
            const long x = std::lround(xForBeats(m.beats));
            if (x >= -1 && x <= width() + 1)
                p.fillRect(int(x), 30, 1, 5, alpha(gold, 170));
        }
        if (!badge.isNull()) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(gold, 215));
            p.drawRoundedRect(badge, 3, 3);
            p.setPen(readableOn(gold));
            p.drawText(badge.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, songTempoBadgeText());
        }
    }
    const QFontMetrics fm(m_small);
    // Tabs carry only an id, so the markers are looked up here for their colour and label.
    QHash<int, const TimelineMarker*> byId;
    if (!tabs.isEmpty())
        for (const TimelineMarker& m : m_view->markers())
            byId.insert(m.id, &m);
    for (const MarkerTab& tab : tabs) {
        const TimelineMarker* marker = byId.value(tab.id);
        if (!marker)
            continue;
        const QColor c = markerColour(*marker);
        const bool strong = tab.id == m_pressedId || tab.id == m_renameId;
        const QColor fill = alpha(c, strong ? 255 : 205);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(tab.rect, 3, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Squares off the rounded left corners, so the tab sits flush against its marker line.
        p.fillRect(QRectF(tab.rect.left(), tab.rect.top(), std::min(3.0, tab.rect.width()), tab.rect.height()), fill);
        p.fillRect(QRectF(tab.x - 0.5, 22, 1.5, 13), c);
        if (tab.id != m_renameId) {
            const double room = tab.rect.width() - 8;
            // Tabs near the minimum width get no text: a 6 px tab has a room of -2.
            if (room >= 6) {
                p.setPen(readableOn(c));
                p.drawText(QRectF(tab.rect.left() + 5, tab.rect.top(), room, tab.rect.height()),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           elidedLabel(markerTabLabel(*marker), int(room)));
            }
        }
    }
    p.restore();
}

void TimelineRuler::paintEmptyBandHint(QPainter& p)
{
    // Drawn on each paint: the hint follows the pointer and reads the key binding in force.
    if (!m_hoverBand || !m_view->markers().isEmpty())
        return;
    p.save();
    p.setFont(m_small);
    p.setPen(currentPalette()[PaletteRole::textMuted]);
    p.drawText(QRect(8, 22, width() - 16, 13), Qt::AlignLeft | Qt::AlignVCenter, emptyBandHint());
    p.restore();
}

void TimelineRuler::paintTempoRamps(QPainter& p)
{
    const std::vector<TempoPoint>& points = tempoPoints();
    if (points.size() < 2)
        return;
    const QColor gold = currentPalette()[PaletteRole::ledGold];
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const TempoPoint& a = points[i];
        const TempoPoint& b = points[i + 1];
        // Shape 0 has no ramp to draw. Skipping equal tempos also keeps hi - lo, the divisor
        // below, above zero.
        if (a.shape == 0 || std::abs(a.bpm - b.bpm) < 1e-9)
            continue;
        const double x0 = xForBeats(a.beats), x1 = xForBeats(b.beats);
        if (x1 < 0 || x0 > width() || x1 - x0 < 2)
            continue;
        const double lo = std::min(a.bpm, b.bpm), hi = std::max(a.bpm, b.bpm);
        // Only the visible stretch is sampled, about every 3 px, so a long ramp at high zoom costs
        // no more than the ruler's width. A visible 300 px gives 100 segments.
        const double l = std::max(-2.0, x0), r = std::min(x1, width() + 2.0);
        int n = int((r - l) / 3);
        if (n < 3)
            n = 2;
        QPolygonF curve;
        for (int k = 0; k <= n; ++k) {
            const double x = l + (r - l) * k / n;
            // Uses the unclipped ends, so the curve keeps its shape while scrolling.
            const double beat = a.beats + (b.beats - a.beats) * (x - x0) / (x1 - x0);
            const double t = rampTempo(points, i, beat);
            // Each ramp is scaled to its own two tempos, the lower at y 33 and the higher at y 24.
            // Heights can't be compared between ramps.
            curve << QPointF(x, 33 - (t - lo) / (hi - lo) * 9);
        }
        QPainterPath fill;
        fill.moveTo(l, 33);
        for (const QPointF& q : curve)
            fill.lineTo(q);
        fill.lineTo(r, 33);
        fill.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(gold, 46));
        p.drawPath(fill);
        p.setPen(QPen(alpha(gold, 200), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(curve);
    }
    p.restore();
}

void TimelineRuler::paintTempoRow(QPainter& p)
{
    if (!m_view->songTempoRowShown() || !m_view->hasTempoChanges())
        return;
    const ThemePalette& pal = currentPalette();
    const int w = width();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(0, 36, w, 44, pal[PaletteRole::workspaceBg]);
    p.fillRect(0, 79, w, 1, pal[PaletteRole::gridTrackSep]);
    const double song = m_view->tempoBpm();
    const TempoRange range = cachedTempoRange(0.02);
    // The song tempo joins the range because the line before the first point is drawn at it.
    const double low = std::min(range.low, song), high = std::max(range.high, song);
    // Adds 15% of the span at each end and treats spans under 6 BPM as 6, so small changes aren't
    // blown up. 100 to 140 gives a scale of 94 to 146; a steady 120 gives 116.1 to 123.9.
    const double mid = (low + high) / 2, half = std::max(high - low, 6.0) * 0.65;
    const double bottom = mid - half, top = mid + half, span = std::max(top - bottom, 1e-9);
    // Maps the scale to y 74 at the bottom and 41 at the top. Tempos outside it are held at the
    // nearer edge.
    auto yOf = [&](double t) { return int(std::lround(74 - std::clamp((t - bottom) / span, 0.0, 1.0) * 33)); };
    const QColor line = alpha(pal[PaletteRole::ledGold], 220);
    auto hline = [&](double x0, double x1, int y) {
        // Clips before converting to int, since positions far outside the ruler can be very large
        // at high zoom.
        const double a = std::max(x0, -1.0), b = std::min(x1, w + 1.0);
        if (b > a)
            p.fillRect(int(std::floor(a)), y, int(std::ceil(b - a)) + 1, 1, line);
    };
    auto vline = [&](double x, int y0, int y1) {
        if (x >= -1 && x <= w + 1)
            p.fillRect(int(std::lround(x)), std::min(y0, y1), 1, std::abs(y1 - y0) + 1, line);
    };
    const std::vector<TempoPoint>& points = tempoPoints();
    hline(-2, points.empty() ? w + 2 : xForBeats(points.front().beats), yOf(song));
    double previous = song;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TempoPoint& pt = points[i];
        const double m = xForBeats(pt.beats);
        // Stopping here relies on the points being in beat order.
        if (m > w + 2)
            break;
        const bool hasNext = i + 1 < points.size();
        const double o = hasNext ? xForBeats(points[i + 1].beats) : w + 2.0;
        const bool ramp = hasNext && pt.shape != 0 && std::abs(pt.bpm - points[i + 1].bpm) > 1e-9;
        if (o >= -2) {
            vline(m, yOf(previous), yOf(pt.bpm));
            if (ramp) {
                double px = std::max(-2.0, m);
                int py = yOf(pt.bpm);
                const double end = std::min(o, w + 2.0);
                // Draws the ramp as a staircase in 2 px steps. The extra pixel in the limit, with
                // the cut to end, lets the last step reach the end or stop less than a pixel
                // short: a 5 px ramp steps to 2, 4 and 5.
                for (double v = std::max(-2.0, m) + 2; v <= end + 1; v += 2) {
                    const double x = std::min(v, end);
                    const double beat = pt.beats + (points[i + 1].beats - pt.beats) * (x - m) / std::max(o - m, 1e-9);
                    const int y = yOf(rampTempo(points, i, beat));
                    hline(px, x, py);
                    if (y != py)
                        vline(x, py, y);
                    px = x;
                    py = y;
                }
            } else {
                hline(m, o, yOf(pt.bpm));
            }
        }
        // Updated for points off the left too, so the first visible step starts at the right
        // height. A ramp has already arrived at the next tempo, so no jump is drawn there.
        previous = ramp ? points[i + 1].bpm : pt.bpm;
    }
    for (const TimelineMarker& mk : m_view->markers()) {
        if (!(mk.tempo > 0.0))
            continue;
        const long x = std::lround(xForBeats(mk.beats));
        if (x < -3 || x > w + 3)
            continue;
        const QColor c = mk.id == m_pressedId ? pal[PaletteRole::textBright]
                         : mk.group == 1      ? pal[PaletteRole::ledGold]
                                              : pal[PaletteRole::accent];
        p.fillRect(int(x) - 1, yOf(mk.tempo) - 1, 3, 3, c);
    }
    p.setFont(m_small);
    p.setPen(pal[PaletteRole::textMuted]);
    const QFontMetrics fm(m_small);
    // These are the ends of the padded scale, not tempos in the song: for 100 to 140 they read 146
    // and 94.
    const QString topText = QString::number(std::lround(top)), bottomText = QString::number(std::lround(bottom));
    p.drawText(QPointF(w - 4 - fm.horizontalAdvance(topText), fm.ascent() + 37), topText);
    p.drawText(QPointF(w - 4 - fm.horizontalAdvance(bottomText), 76), bottomText);
    p.restore();
}

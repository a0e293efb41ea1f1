// The time axis of the timeline view: tempo and zoom to seconds per pixel,
// beats and bars, the snap grid, seeking, zooming, scrolling and the edge
// auto-scroll of clip drags.
#include "ui/timeline/TimelineView.h"

#include "engine/transport/TransportControl.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/SongMarkers.h"

#include <QApplication>
#include <QDateTime>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Testing for "not greater than zero" also catches NaN, which fails every comparison; infinity
// needs the separate check. Zero, negative and non-finite tempos become 120, while small positive
// ones are raised to the floor, so 0 gives 120 but 5 gives 20.
double clampTempo(double bpm)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        bpm = 120.0;
    return std::clamp(bpm, 20.0, 999.0);
}

// qFuzzyCompare is relative and nearly never matches when one side is exactly zero. Adding 1.0 to
// both sides makes it usable for positions at or near 0.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }

} // namespace

namespace timeline {

// Turns a snap choice into a cell length in quarter-note beats. A result of 0.0 means the division
// has no grid of its own, and callers must test for it before dividing or snapping.
double divisionBeats(int division, double barBeats, double beatBeats, int stepsPerBar, double customBeats,
                     double minPixels, double pixelsPerBeat)
{
    const double bar = barBeats > 0.0 ? barBeats : 4.0;
    const double beat = beatBeats > 0.0 ? beatBeats : 1.0;
    switch (division) {
    case 0: return bar;
    case 1: return beat;
    case 2: return 0.5;
    case 3: return 0.25;
    case 4: return 0.125;
    // A positive customBeats wins outright. Otherwise the last candidate that is no longer than
    // the bar and at least minPixels wide is taken. With a 4-beat bar, 40 pixels per beat and a
    // 12-pixel minimum, 0.5 gives 20 pixels and passes, 0.25 gives 10 and fails, so the result is
    // 0.5. If none is wide enough, the bar stays.
    case 5: {
        if (customBeats > 0.0)
            return customBeats;
        const double candidates[] = { bar, beat, 1.0, 0.5, 0.25, 0.125 };
        double chosen = bar;
        for (double c : candidates) {
            if (c > bar)
                continue;
            if (c * pixelsPerBeat >= minPixels)
                chosen = c;
        }
        return chosen;
    }
    case 6: return bar / (stepsPerBar > 0 ? stepsPerBar : 16);
    default: return 0.0;
    }
}

// Cells are counted from the start of the bar, not from zero, and the last one is cut off at the
// bar's end. With a bar at 4 lasting 3.5 beats and a cell of 1, b = 7.3 lies between 7 and 7.5 and
// goes to 7.5. A tie goes to the earlier line.
double snapWithinBar(double b, double barStart, double barLength, double cell)
{
    if (!std::isfinite(b) || !(cell > 0.0))
        return b;
    const double k = std::floor((b - barStart) / cell);
    const double lo = barStart + k * cell;
    const double hi = std::min(lo + cell, barStart + barLength);
    const double out = (hi - b) < (b - lo) ? hi : lo;
    // A value already on a line is returned untouched, so repeated snapping does not make it drift
    // by rounding errors.
    return std::abs(out - b) <= 1e-9 ? b : out;
}

int snapDivisionFromName(const QString& name)
{
    // The position in this list is the division number that divisionBeats switches on, so the two
    // must keep the same order. "None" is 7, which falls to the default case there. An unknown
    // name counts as "Beat".
    static const char* const names[] = { "Bar", "Beat", "1/2 Step", "1/4 Step", "1/8 Step", "Line", "Cell", "None" };
    for (int i = 0; i < 8; ++i)
        if (name == QLatin1String(names[i]))
            return i;
    return 1;
}

} // namespace timeline

void TimelineView::applySecondsPerPixel()
{
    // At zoom 1.0 four beats take 100 pixels, so a beat takes 25; at 120 bpm that is 0.5 s / 25 =
    // 0.02 seconds per pixel. The inner floor keeps four beats at least one pixel wide, so the
    // divisor cannot reach zero.
    m_secondsPerPixel = (60.0 / clampTempo(m_tempo)) / (std::max(m_zoom * 100.0, 1.0) * 0.25);
}

// An invalid or unchanged bpm leaves the tempo alone but still recomputes the scale.
// takeZoomPercent relies on this by calling it with 0.0 after changing m_zoom. The tempo is stored
// unclamped and is clamped where it is used.
void TimelineView::setTempo(double bpm)
{
    bool changed = false;
    if (bpm > 0.0 && std::isfinite(bpm) && bpm != m_tempo) {
        m_tempo = bpm;
        changed = true;
    }
    applySecondsPerPixel();
    if (changed)
        rebuildTempoAndMetreMaps();
}

// A bpm of zero or less means the view's own tempo.
double TimelineView::secondsPerBeat(double bpm) const
{
    const double t = bpm > 0.0 ? bpm : m_tempo;
    return 60.0 / clampTempo(t);
}

double TimelineView::secondsPerBarAt(double bpm) const
{
    const int num = std::max(1, timeline::songNumerator());
    const int den = std::max(1, timeline::songDenominator());
    // The factor 4 / den converts the signature's note value to quarter notes: 6/8 is 3 beats,
    // which lasts 1.5 s at 120 bpm.
    return secondsPerBeat(bpm) * num * 4.0 / den;
}

double TimelineView::secondsForX(double x) const { return std::max(x, 0.0) * m_secondsPerPixel; }

double TimelineView::xForSeconds(double seconds) const
{
    return std::max(seconds, 0.0) / std::max(m_secondsPerPixel, 1e-9);
}

bool TimelineView::hasTempoChanges() const
{
    for (const TimelineMarker& m : m_markers)
        if (m.group == 1)
            return true;
    return false;
}

// With a varying tempo the same number of seconds covers different numbers of beats, so both ends
// go through the tempo map and the difference is taken in beats. Times before the clip start give
// a negative result.
double TimelineView::sixteenthsFromClipStart(const morvellan::ClipData& clip, double seconds) const
{
    if (!m_tempoMap.isConstant())
        return (m_tempoMap.beatsAt(seconds) - m_tempoMap.beatsAt(clip.timelinePositionSeconds)) * 4.0;
    return (seconds - clip.timelinePositionSeconds) / std::max(secondsPerBeat() * 0.25, 1e-9);
}

// Inverse of sixteenthsFromClipStart. The result is a position on the timeline, not an offset: at
// a constant 120 bpm, 8 sixteenths into a clip at 10 s gives 11 s.
double TimelineView::secondsAfterClipStart(const morvellan::ClipData& clip, double sixteenths) const
{
    if (!m_tempoMap.isConstant())
        return m_tempoMap.secondsAt(m_tempoMap.beatsAt(clip.timelinePositionSeconds) + sixteenths * 0.25);
    return secondsPerBeat() * 0.25 * sixteenths + clip.timelinePositionSeconds;
}

// Unlike secondsAfterClipStart this returns a duration. Each unit of n is a quarter of a beat, and
// startSeconds matters only when the tempo varies, since it decides which part of the map is
// measured.
double TimelineView::secondsForQuarterBeats(double startSeconds, double n) const
{
    if (!m_tempoMap.isConstant())
        return m_tempoMap.secondsAt(m_tempoMap.beatsAt(startSeconds) + n * 0.25) - startSeconds;
    return 60.0 / clampTempo(m_tempo) * 0.25 * n;
}

TimelineView::Grid TimelineView::gridFor(const BarInfo& bar) const
{
    const double barLen = bar.lengthBeats;
    const double spp = std::max(m_secondsPerPixel, 1e-12);
    // Pixels per beat averaged over this bar, taken from the tempo map, so bars at different
    // tempos can get different cell sizes at the same zoom.
    const double ppb = std::max((m_tempoMap.secondsAt(bar.startBeats + barLen) - m_tempoMap.secondsAt(bar.startBeats)) / spp
                                    / std::max(barLen, 1e-9),
                                1e-6);
    const double beat = 4.0 / std::max(1, bar.denominator);
    double s = timeline::divisionBeats(m_snapDivision, barLen, beat, std::max(1, int(std::lround(barLen * 4.0))), 0.25,
                                       12.0, ppb);
    // A division without a grid still gets beat cells here; whether snapping is on is decided in
    // gridStepSeconds.
    if (!(s > 0.0))
        s = beat;
    const double f = barLen > 0.0 ? barLen : 4.0;
    // Coarsens the cell until it is at least 20 pixels wide. It doubles while the doubled cell
    // still divides the bar evenly, else jumps to the whole bar, and beyond that doubles in whole
    // bars. At 25 pixels per beat in a 4-beat bar, 0.25 grows to 0.5 and then 1. In a 3.5-beat bar
    // at 20 pixels per beat, 0.5 cannot become 1, so it becomes 3.5.
    for (int i = 0; i < 32 && s * ppb < 20.0; ++i) {
        const double ratio = f / (2.0 * s);
        if (f - 1e-9 > s && (f + 1e-9 < 2.0 * s || std::abs(ratio - std::round(ratio)) > 1e-6))
            s = f;
        else
            s *= 2.0;
    }
    Grid g;
    // Cells of a bar or more are stored as a count of bars: 8 beats in a 4-beat bar gives
    // barsPerCell 2 and cellBeats 4. The full cell length is the product of both fields.
    if (s >= barLen - 1e-9) {
        g.barsPerCell = std::max(1, int(std::lround(s / barLen)));
        g.cellBeats = barLen;
    } else {
        g.cellBeats = s;
        g.barsPerCell = 1;
    }
    return g;
}

// Returns 0.0 when snapping is off, which snapSeconds uses as its test. Otherwise the step is the
// longer of the chosen division and the first bar's coarsened cell, timed at the view's base
// tempo.
double TimelineView::gridStepSeconds() const
{
    if (!m_snapOn || m_snapDivision == 7)
        return 0.0;
    const int num = std::max(1, timeline::songNumerator());
    const int den = std::max(1, timeline::songDenominator());
    const double barBeats = num * 4.0 / den;
    const double ppb = std::max(std::max(m_zoom * 100.0, 1.0) * 0.25, 1e-6);
    const double e = timeline::divisionBeats(m_snapDivision, barBeats, 4.0 / den, m_cellSteps, 0.25, 12.0, ppb);
    if (!(e > 0.0))
        return 0.0;
    const Grid g = gridFor(m_meterMap.barBounds(0));
    return secondsPerBeat() * std::max(g.barsPerCell * g.cellBeats, e);
}

// Snapping happens in beats and is converted back to seconds at the end, so the lines follow tempo
// changes. The grid is that of the bar holding the position, which may differ from the one
// gridStepSeconds measured.
double TimelineView::snapSeconds(double seconds) const
{
    if (!(gridStepSeconds() > 0.0))
        return seconds;
    const double b = m_tempoMap.beatsAt(std::max(seconds, 0.0));
    const BarInfo bar = m_meterMap.barAt(b);
    const Grid g = gridFor(bar);
    if (g.cellBeats < bar.lengthBeats - 1e-9)
        return std::max(m_tempoMap.secondsAt(timeline::snapWithinBar(b, bar.startBeats, bar.lengthBeats, g.cellBeats)), 0.0);
    const std::int64_t n = g.barsPerCell;
    // Rounds the bar number down to a multiple of n; the double modulo keeps the remainder
    // non-negative for negative numbers. With n = 4, bar number 6 is compared against the starts
    // of 4 and 8, and a tie goes to the earlier one.
    std::int64_t index = bar.number - (((bar.number % n) + n) % n);
    index = std::max<std::int64_t>(index, 0);
    const double a = m_meterMap.barBounds(index).startBeats;
    const double c = m_meterMap.barBounds(index + n).startBeats;
    const double chosen = (c - b) < (b - a) ? c : a;
    return std::max(m_tempoMap.secondsAt(chosen), 0.0);
}

void TimelineView::seekToX(double x, bool setPlayStart, bool commitEngine, bool snap)
{
    const double w = std::max<double>(scene()->sceneRect().width(), 0.0);
    const double latest = std::max(w * m_secondsPerPixel, 0.001);
    double t = std::max(std::min(x, w), 0.0) * m_secondsPerPixel;
    if (snap)
        t = snapSeconds(t);
    // Clamped again because snapping can move the time past the end of the scene.
    t = std::clamp(t, 0.0, latest);
    setPlayheadSeconds(std::max(std::min(t / std::max(m_secondsPerPixel, 1e-12), w), 0.0));
    m_playheadSeconds = t;
    if (commitEngine) {
        engine::seekSeconds(t);
        timeline::engineSeekMirror() = t;
    }
    if (setPlayStart && m_host)
        m_host->setPlayStartSeconds(t);
    // Emitted last, so listeners find the stored time, the engine and the play start already
    // updated. The flag tells them whether the engine was moved too.
    emit playheadMoved(t, commitEngine);
}

// Goes through x, so the target is limited to the current scene width. It is not snapped, and both
// the engine and the play start follow.
void TimelineView::seekToSeconds(double seconds)
{
    seekToX(std::max(seconds, 0.0) / std::max(m_secondsPerPixel, 1e-12), true, true, false);
}

void TimelineView::setPlayheadX(double x)
{
    // The time is stored before the early returns, so it stays right even when there is no line
    // item yet or the line need not move.
    m_playheadSeconds = std::max(x, 0.0) * m_secondsPerPixel;
    if (!m_playhead)
        return;
    const QLineF line = m_playhead->line();
    // The bottom end is compared as well, so a change in total track height still redraws a
    // playhead that has not moved sideways.
    if (fuzzyEqual(line.x1(), x) && fuzzyEqual(line.y2(), trackRows.totalHeight + 62))
        return;
    const double old = line.x1();
    m_playhead->setLine(x, 0, x, trackRows.totalHeight + 62);
    if (!automationLanes.isEmpty()) {
        // Repaints the band from the old to the new position, with 3 pixels to spare on each side,
        // so no trace of the line is left over the lanes.
        const int a = mapFromScene(QPointF(std::min(old, x), 0)).x();
        const int b = mapFromScene(QPointF(std::max(old, x), 0)).x();
        viewport()->update(a - 3, 0, b - a + 6, viewport()->height());
    }
}

double TimelineView::minimumSceneSeconds() const
{
    const double bar = std::max(secondsPerBarAt(0.0), 1e-9);
    // With one tempo and one metre, thirty bars are a plain product. Otherwise the start of bar
    // index 30 is looked up, which adds up bars of differing length.
    if (m_tempoMap.isConstant() && m_meterMap.segments.size() == 1)
        return 30.0 * bar;
    return m_tempoMap.secondsAt(m_meterMap.barBounds(30).startBeats);
}

double TimelineView::sceneEndSeconds() const
{
    const double bar = std::max(secondsPerBarAt(0.0), 1e-9);
    double end = minimumSceneSeconds();
    const double content = contentEndSeconds();
    if (content >= 0.0) {
        // Content is rounded up to a whole bar, then given 16 bars or 10 seconds of room,
        // whichever is longer. In 4/4 at 120 bpm a bar is 2 s, so content ending at 61 s gives 62
        // + 32 = 94 s. A negative content end leaves just the minimum length.
        const double e = std::ceil(content / bar) * bar + std::max(16.0 * bar, 10.0);
        end = std::max({ e, minimumSceneSeconds(), 30.0 * bar });
    }
    return end;
}

// Never narrower than the viewport. Pixel values are capped at 2e8 before the cast, because
// converting a double beyond the int range is undefined. The extra 2 pixels keep a playhead at the
// far end inside the scene.
int TimelineView::sceneWidthPx() const
{
    const double spp = std::max(m_secondsPerPixel, 1e-9);
    const double w = std::max(viewport()->width(), 1);
    const double x = std::min(std::max({ sceneEndSeconds(), m_sceneSeconds, 0.001 }) / spp, 2e8);
    int width = static_cast<int>(std::max(w, x));
    if (m_playhead)
        width = std::max(width, static_cast<int>(std::min(std::max(m_playheadSeconds, 0.0) / spp, 2e8)) + 2);
    return width;
}

double TimelineView::minimumZoomFactor(int width) const
{
    const double bar = 60.0 / clampTempo(m_tempo) * 4.0;
    const int w = width > 0 ? width : std::max(viewport()->width(), 1);
    // The zoom at which the whole scene just fills the given width, since four beats take 100
    // pixels at zoom 1. At 120 bpm, 1000 pixels and 94 s this is 2 * 1000 / (94 * 100), about
    // 0.21.
    return std::max(bar * w / (std::max(sceneEndSeconds(), 0.001) * 100.0), 0.01);
}

void TimelineView::setSceneSeconds(double seconds)
{
    m_sceneSeconds = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    refreshScene();
}

void TimelineView::refreshScene()
{
    if (!scene())
        return;
    // The playhead is created before the scene rectangle is set, because sceneWidthPx takes its
    // position into account only once the item exists.
    if (!m_playhead) {
        m_playhead = scene()->addLine(0, 0, 0, trackRows.totalHeight + 62);
        m_playhead->setZValue(1000);
        applyTheme();
    }
    scene()->setSceneRect(0, 0, sceneWidthPx(), trackRows.totalHeight + 62);
    m_sweepScene = false;
    updateEmptyHint();
    placeEmptyHints();
}

void TimelineView::takeZoomPercent(double percent, double maxFactor)
{
    if (!std::isfinite(percent))
        percent = 100.0;
    // The fit check below comes after this limit and can raise the zoom again, even above
    // maxFactor when the scene is short.
    m_zoom = std::max(std::min(percent / 100.0, maxFactor), 0.01);
    setTempo(0.0);
    const double fit = minimumZoomFactor(0);
    if (fit > m_zoom) {
        m_zoom = fit;
        setTempo(0.0);
    }
}

// Brings all clips up to date at once, whereas zoomToPercent puts off the distant ones and allows
// a higher maximum.
void TimelineView::setZoomPercent(double percent)
{
    takeZoomPercent(percent, 8.0);
    refreshScene();
    resyncAll();
    viewport()->update();
}

void TimelineView::zoomToPercent(double percent, int scrollValue)
{
    takeZoomPercent(percent, 100.0);
    // The scene rectangle must be updated first, since it determines the scroll bar's range that
    // the requested value is clamped to. A negative scrollValue leaves the scroll position to the
    // view.
    refreshScene();
    QScrollBar* bar = horizontalScrollBar();
    if (scrollValue >= 0)
        bar->setValue(std::clamp(scrollValue, bar->minimum(), bar->maximum()));
    startZoomSettle();
    const double v = bar->value();
    const double w = viewport()->width();
    // Clips within one viewport width on either side of the visible part are resynced now. Those
    // farther away are marked stale, to be caught up by the settle timer or by a horizontal
    // scroll.
    const double from = (v - w) * m_secondsPerPixel;
    const double to = (v + 2 * w) * m_secondsPerPixel;
    for (ClipItem* item : std::as_const(m_items)) {
        const morvellan::ClipData* c = item->clip;
        if (c && (c->timelinePositionSeconds + c->clipLengthSeconds < from || c->timelinePositionSeconds > to)) {
            item->geometryStale = true;
            continue;
        }
        item->resync();
    }
    viewport()->update();
}

// Each call restarts the 130 ms countdown, so the catch-up work runs once after a burst of zoom
// steps. If m_holdZoom is set when the timer fires, the zoom stays marked as in progress until a
// later call starts it again.
void TimelineView::startZoomSettle()
{
    m_zoomInProgress = true;
    if (!m_zoomSettle) {
        m_zoomSettle = new QTimer(this);
        m_zoomSettle->setSingleShot(true);
        m_zoomSettle->setInterval(130);
        connect(m_zoomSettle, &QTimer::timeout, this, [this] {
            if (m_holdZoom)
                return;
            m_zoomInProgress = false;
            m_snap = QPixmap();
            for (ClipItem* item : std::as_const(m_items))
                if (item->geometryStale)
                    item->resync();
            viewport()->update();
        });
    }
    m_zoomSettle->start();
}

void TimelineView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    event->accept();
    // One standard wheel notch is 120 units and scales the zoom by 1.25; two notches give 1.5625.
    // Finer devices deliver fractions, which pow handles smoothly.
    const double steps = event->angleDelta().y() / 120.0;
    if (std::abs(steps) <= 1e-12)
        return;
    const double factor = std::pow(1.25, steps);
    if (!std::isfinite(factor) || !(factor > 0.0))
        return;
    const double px = event->position().x();
    QScrollBar* bar = horizontalScrollBar();
    const double v = bar->value();
    const double s0 = m_secondsPerPixel;
    const double z0 = m_zoom;
    zoomToPercent(z0 * factor * 100.0, -1);
    if (!fuzzyEqual(m_zoom, z0)) {
        // Keeps the time under the pointer in place. With scroll 1000, pointer at 200 and 0.02 s
        // per pixel, that time is 24 s; at 0.016 it lies at pixel 1500, so the scroll becomes
        // 1300. The old scroll and scale must therefore be read before zooming.
        const double value = std::round((v + px) * s0 / std::max(m_secondsPerPixel, 1e-12) - px);
        bar->setValue(std::clamp(int(value), bar->minimum(), bar->maximum()));
        startZoomSettle();
        if (m_host)
            m_host->refreshZoomLimits();
        keepPlayheadPinned();
    }
}

// Acts only while following is active, a tick came within the last 250 ms and any hold has
// expired. It then scrolls so that the playhead returns to followX in the viewport.
void TimelineView::keepPlayheadPinned()
{
    const qint64 now = follow.nowMs ? follow.nowMs() : QDateTime::currentMSecsSinceEpoch();
    if (!m_follow || !follow.following || follow.followX < 0.0 || now - follow.lastTickMs > 250
        || now < follow.holdUntilMs)
        return;
    QScrollBar* bar = horizontalScrollBar();
    const double p = m_playheadSeconds / std::max(m_secondsPerPixel, 1e-9);
    const int value = std::clamp(int(std::lround(p - follow.followX)), bar->minimum(), bar->maximum());
    if (value != bar->value())
        bar->setValue(value);
    follow.lastSecondsPerPixel = m_secondsPerPixel;
    follow.lastScrollValue = bar->value();
    follow.lastViewX = -1e9;
    if (m_playhead) {
        // Rounding relative to the scroll value puts the line on a whole viewport pixel.
        const double x = std::round(p - bar->value()) + bar->value();
        const QLineF line = m_playhead->line();
        if (line.x1() != x)
            m_playhead->setLine(x, line.y1(), x, line.y2());
    }
}

void TimelineView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    if (!m_wallpaperPath.isEmpty() && (dx || dy))
        viewport()->update();
    if (dx == 0 && dy == 0) {
        placeEmptyHints();
        return;
    }
    if (!m_scrollSettle) {
        m_scrollSettle = new QTimer(this);
        m_scrollSettle->setSingleShot(true);
        m_scrollSettle->setInterval(600);
    }
    // Restarted by each real scroll, so the timer stays active until 600 ms have passed without
    // one.
    m_scrollSettle->start();
    // The work below depends on horizontal movement, so a purely vertical scroll ends here.
    if (dx == 0) {
        placeEmptyHints();
        return;
    }
    for (ClipItem* item : std::as_const(m_items))
        if (item->geometryStale)
            item->resync();
    placeEmptyHints();

    // Lane labels sit at the viewport's left edge: repaint their strips.
    const int d = verticalScrollBar()->value();
    for (const Automation::Lane& lane : std::as_const(automationLanes)) {
        const int r = trackRows.rowOfLane(lane.laneId);
        if (r < 0 || trackRows.rows[r].hidden || trackRows.rows[r].height < 1)
            continue;
        const int top = trackRows.rowTops.value(r) - d;
        if (top + trackRows.rows[r].height < 0 || top > viewport()->height())
            continue;
        viewport()->update(0, top, std::abs(dx) + 6, trackRows.rows[r].height + 1);
    }

    // Names of clips that start left of the view stay pinned to its left edge.
    static const bool oldRepin = qEnvironmentVariableIntValue("MORVELLAN_LABEL_REPIN_OLD") == 1;
    const double left = mapToScene(QPoint(0, 0)).x();
    const double margin = m_solidClips ? 1.0 : 8.0;
    for (ClipItem* item : std::as_const(m_items)) {
        const double x0 = item->pos().x(), x1 = x0 + item->width;
        // dx is the old scroll value minus the new one, so left + dx is where the view's edge was
        // before. Clips that crossed the old edge are repainted too, or their pinned name would
        // remain at its former place. The environment switch is read once per process.
        const bool spans = (x0 < left && left < x1) || (!oldRepin && x0 < left + dx && left + dx < x1);
        if (!spans)
            continue;
        const double bodyHeight = timeline::trackRowHeight() - 2.0 * margin;
        // The rectangle is in the clip's own coordinates and is widened by the scroll distance, to
        // cover both the shifted old name and the new one.
        item->update(QRectF(left - x0 - 4, 0, 200 + 40 + std::abs(dx), std::min(bodyHeight, 32.0)));
    }
}

void TimelineView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    placeEmptyHints();
}

void TimelineView::onHorizontalScrollChanged(int value)
{
    placeEmptyHints();
    m_lastRulerScroll = value;
}

void TimelineView::updateEdgeAutoScroll(QPointF p)
{
    if (!activeDragClip() || !viewport()) {
        stopEdgeAutoScroll();
        return;
    }
    if (!m_autoScroll) {
        m_autoScroll = new QTimer(this);
        connect(m_autoScroll, &QTimer::timeout, this, &TimelineView::autoScrollTick);
    }
    // The reference starts at the press position and then follows the pointer while it is outside
    // the edge zones. Scrolling needs movement from there towards the edge, so a clip grabbed
    // close to the border does not start scrolling at once.
    if (!m_refValid) {
        m_refX = m_pressPos.x();
        m_refY = m_pressPos.y();
        m_refValid = true;
    }
    const QRect r = viewport()->rect();
    // The zone is 12% of the width, between 8 and 44 pixels. Speed grows by 0.45 per pixel of
    // depth up to 36 pixels per tick: in a 1000-pixel view the zone is 44, and a pointer at x = 24
    // scrolls 9 pixels per tick.
    const double e = std::clamp(r.width() * 0.12, 8.0, 44.0);
    m_autoVx = 0.0;
    if (p.x() < r.left() + e) {
        if (m_refX > p.x())
            m_autoVx = -std::min((r.left() + e - p.x()) * 0.45, 36.0);
    } else if (p.x() > r.right() - e) {
        if (m_refX < p.x())
            m_autoVx = std::min((p.x() - (r.right() - e)) * 0.45, 36.0);
    } else {
        m_refX = p.x();
    }
    // Rows: the same rule along y; none while an edge drag resizes in time only.
    m_autoVy = 0.0;
    const double ey = std::clamp(r.height() * 0.12, 8.0, 44.0);
    if (p.y() < r.top() + ey) {
        if (m_refY > p.y())
            m_autoVy = -std::min((r.top() + ey - p.y()) * 0.45, 36.0);
    } else if (p.y() > r.bottom() - ey) {
        if (m_refY < p.y())
            m_autoVy = std::min((p.y() - (r.bottom() - ey)) * 0.45, 36.0);
    } else {
        m_refY = p.y();
    }
    if (m_autoVx == 0.0 && m_autoVy == 0.0) {
        stopEdgeAutoScroll();
        return;
    }
    double rate = 60.0;
    if (QScreen* screen = this->screen(); screen && screen->refreshRate() > 1.0)
        rate = screen->refreshRate();
    // One tick per screen refresh, kept between 4 and 20 ms: 60 Hz gives 17 ms and 144 Hz gives 7.
    const int h = std::clamp(int(std::lround(1000.0 / rate)), 4, 20);
    m_autoScroll->setInterval(h);
    if (!m_autoScroll->isActive())
        m_autoScroll->start();
}

void TimelineView::autoScrollTick()
{
    // The button is checked on each tick as well, so scrolling ends even if the release was not
    // seen by the drag code.
    if (!activeDragClip() || !(QApplication::mouseButtons() & Qt::LeftButton)) {
        stopEdgeAutoScroll();
        return;
    }
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    const int h0 = hb->value(), v0 = vb->value();
    hb->setValue(std::clamp(int(h0 + m_autoVx), hb->minimum(), hb->maximum()));
    vb->setValue(std::clamp(int(v0 + m_autoVy), vb->minimum(), vb->maximum()));
    // Neither bar moved, for instance because both are at their limits, so there is nothing left
    // to do until the next pointer move.
    if (hb->value() == h0 && vb->value() == v0) {
        stopEdgeAutoScroll();
        return;
    }
    const QPointF pos = viewport()->mapFromGlobal(QCursor::pos()).toPointF();
    // The scene moved under a pointer that may be still, so a move event is made up to let the
    // dragged clip follow. Afterwards the speeds are worked out again from the same position.
    QMouseEvent move(QEvent::MouseMove, QPointF(std::round(pos.x()), std::round(pos.y())), QCursor::pos(), Qt::NoButton,
                     Qt::LeftButton, QApplication::keyboardModifiers());
    QGraphicsView::mouseMoveEvent(&move);
    updateEdgeAutoScroll(pos);
}

bool TimelineView::autoScrollRunning() const { return m_autoScroll && m_autoScroll->isActive(); }

void TimelineView::stopEdgeAutoScroll()
{
    m_autoVx = m_autoVy = 0.0;
    if (m_autoScroll)
        m_autoScroll->stop();
}

void TimelineView::rebuildTempoAndMetreMaps()
{
    std::vector<MeterChange> metres;
    for (const TimelineMarker& m : m_markers)
        if (m.sigNum > 0 && m.sigDen > 0)
            metres.push_back({ m.beats, m.sigNum, m.sigDen });
    const TempoMap nextTempo = TempoMap::fromPoints(clampTempo(m_tempo), tempoPointsOf(m_markers), 32);
    const MeterMap nextMetre = buildMeterMap(timeline::songNumerator(), timeline::songDenominator(), metres);
    const bool tempoChanged = !(nextTempo == m_tempoMap);
    const bool metreChanged = !(nextMetre == m_meterMap);
    // Returning when both maps are equal avoids retiming, repainting and a new revision number for
    // edits that change neither.
    if (!tempoChanged && !metreChanged)
        return;
    // The old map is copied before it is overwritten, because retiming needs both to carry
    // positions from one to the other. A change of metre alone does not retime clips.
    const TempoMap old = m_tempoMap;
    m_tempoMap = nextTempo;
    m_meterMap = nextMetre;
    ++m_mapsRevision;
    if (tempoChanged) {
        if (!m_keepClipSeconds)
            retimeToTempoMap(old, m_tempoMap);
        else
            refreshPatternClips();
    }
    viewport()->update();
    if (m_host)
        m_host->refreshZoomLimits();
}

// The timeline's picture: the paint event and its zoom snapshot, the
// background (wallpaper or fills, lane bands, folder summaries, separators,
// grid), the foreground (loop, lanes, recording ghosts, undo flash), the empty
// hints, the undo flash and the automation lanes with their drawing.
#include "ui/timeline/TimelineView.h"

#include "model/Curves.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Kinds whose resting value lies in the middle of the range. Drawing snaps to 0.5 for them, and
// their clips show a dashed line at that height.
bool isCentredKind(int kind)
{
    return kind == Automation::TrackPan || kind == Automation::ClipPitch || kind == Automation::ClipPan
           || kind == Automation::TrackWidth;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

int rowHeightShown(const TimelineRows::Row& row) { return row.hidden ? 0 : row.height; }

/** A translucent fill in bands of at most 64 device rows: a tall blended fill is otherwise split
    across the raster pool's threads, whose hand-offs cost more than the blend itself. */
void fillTranslucent(QPainter* painter, const QRectF& r, const QColor& colour)
{
    // Bands are counted in device rows, so a ratio of 2 gives bands 32 units high. Without a
    // device the ratio is taken as 1.
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const double band = 64.0 / std::max(ratio, 1.0);
    for (double y = r.top(); y < r.bottom(); y += band)
        painter->fillRect(QRectF(r.left(), y, r.width(), std::min(band, r.bottom() - y)), colour);
}

} // namespace

// ---- Shapes of automation curves.

double automationSegmentShape(const Automation::Point& point, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // A held segment stays at its start value until x reaches 1, where the test above makes it
    // jump.
    if (point.s == 1)
        return 0.0;
    // A cubic Bézier height with ends fixed at 0 and 1, using x directly as the curve parameter,
    // so the two handles have heights but no sideways position. Heights of 1/3 and 2/3 give a
    // straight line: at x = 0.5 the terms are 0.125 + 0.25 + 0.125 = 0.5.
    if (point.s == 2) {
        const double u = 1.0 - x;
        return 3 * u * u * x * point.y1 + 3 * u * x * x * point.y2 + x * x * x;
    }
    return automationCurveShape(x, point.c);
}

// Converts points to x by dividing time by s, and to y so that value 1 lies at f and value 0 at f
// + g. Segments wholly outside u to v are left out, which may split the curve into several lines.
// Fewer than two points give none. The points are expected in time order.
QList<QPolygonF> automationCurvePolylines(const QList<Automation::Point>& points, int curveType, double s, double f,
                                          double g, double u, double v)
{
    QList<QPolygonF> out;
    if (points.size() < 2)
        return out;
    s = std::max(s, 1e-9);
    auto yOf = [f, g](double value) { return (1.0 - std::clamp(value, 0.0, 1.0)) * g + f; };
    QPolygonF line;
    for (int j = 1; j < points.size(); ++j) {
        const Automation::Point& a = points[j - 1];
        const Automation::Point& b = points[j];
        const double xa = std::max(a.t, 0.0) / s, xb = std::max(b.t, 0.0) / s;
        const double ya = yOf(a.v), yb = yOf(b.v);
        // An unseen segment ends the current line, so that the next visible one starts afresh
        // instead of being joined across the gap.
        if (std::max(xa, xb) < u || std::min(xa, xb) > v) {
            if (line.size() > 1)
                out.append(line);
            line.clear();
            continue;
        }
        if (line.isEmpty())
            line.append(QPointF(xa, ya));
        // A hold runs level to the next point's x; the shared append below then adds the vertical
        // step to its value.
        if (curveType == 1 || a.s == 1) {
            line.append(QPointF(xb, ya));
        } else if ((a.s == 2 || (a.s == 0 && a.c != 0.0)) && xb - xa > 3.0) {
            // Aims at one chord for every 3 pixels, between 2 and 48 chords. A segment 100 pixels
            // wide gets 33, and one 4 pixels wide gets 2. Up to 3 pixels a straight line is used.
            int n = std::min(int(std::floor((xb - xa) / 3.0)), 48);
            if (n < 3)
                n = 2;
            for (int m = 1; m < n; ++m) {
                const double t = double(m) / n;
                line.append(QPointF(xa + (xb - xa) * t, ya + (yb - ya) * automationSegmentShape(a, t)));
            }
        }
        line.append(QPointF(xb, yb));
    }
    if (line.size() > 1)
        out.append(line);
    return out;
}

// Pictures are cached by colour with alpha, workspace background and pixel ratio in hundredths, so
// a theme change leads to new entries rather than stale ones. Above 256 entries the whole cache is
// emptied, which bounds its size without tracking use.
QPixmap automationPointHandle(const QColor& colour, double ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = colour.name(QColor::HexArgb) + QLatin1Char('|')
                        + currentPalette()[PaletteRole::workspaceBg].name() + QLatin1Char('|')
                        + QString::number(std::lround(ratio * 100.0));
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 256)
        cache.clear();
    // The handle lives in a square of 12 logical units: the ring reaches 3.4 plus half its 1.6
    // pen, or 4.2, from the centre at 6, which leaves room for smoothed edges. At a ratio of 1.5
    // the picture is 18 pixels wide.
    const int side = int(std::ceil(12.0 * ratio));
    QPixmap pix(side, side);
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(currentPalette()[PaletteRole::workspaceBg]);
    p.setPen(QPen(colour, 1.6));
    p.drawEllipse(QPointF(6, 6), 3.4, 3.4);
    p.end();
    cache.insert(key, pix);
    return pix;
}

// ---- Paint event and zoom snapshot.

TimelineView::ZoomSnapshotStats& TimelineView::zoomSnapshotStats()
{
    static ZoomSnapshotStats stats;
    return stats;
}

// A run-time override for zoomSnapshotEnabled: negative leaves the choice to the environment, 0
// turns the snapshot off and a positive value turns it on.
int& TimelineView::zoomSnapshotForced()
{
    static int forced = -1;
    return forced;
}

bool TimelineView::zoomSnapshotEnabled()
{
    // Evaluated once per process, so later changes to the environment have no effect. A set
    // variable enables the snapshot unless it is exactly "0"; without one, the program's own file
    // name decides. The override is read on each call.
    static const bool fromEnv = [] {
        const QByteArray v = qgetenv("MORVELLAN_ZOOM_SNAPSHOT");
        if (!v.isEmpty())
            return v != "0";
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        return name.contains(QLatin1String("snapshot"), Qt::CaseInsensitive);
    }();
    const int forced = zoomSnapshotForced();
    return forced < 0 ? fromEnv : forced != 0;
}

// Tells code running inside a paint which layer is wanted: 1 while the snapshot is rendered, 2
// while clips are painted live over it, and 0 in an ordinary paint. Both users must set it back to
// 0, or later paints would be taken for a snapshot layer.
int& TimelineView::paintPass()
{
    static int pass = 0;
    return pass;
}

// Ending the gesture drops the snapshot, which frees its memory, and asks for a full repaint that
// replaces the scaled picture with a sharp one.
void TimelineView::holdZoomGesture(bool hold)
{
    m_holdZoom = hold;
    if (hold) {
        m_zoomInProgress = true;
        return;
    }
    m_zoomInProgress = false;
    m_snap = QPixmap();
    viewport()->update();
}

// Records the visible scene area and the exposed region first, because the background and
// foreground code reads both. During a zoom the snapshot path may finish the frame by itself; if
// it reports false, the normal graphics view paint runs. A wallpaper rules the snapshot out, as it
// is fixed to the viewport and would be stretched along with the lanes.
void TimelineView::paintEvent(QPaintEvent* event)
{
    m_visibleScene = mapToScene(viewport()->rect()).boundingRect();
    m_paintRegion = event->region();
    ++m_paintCount;
    if (m_zoomInProgress && zoomSnapshotEnabled() && m_wallpaperPath.isEmpty() && paintFromZoomSnapshot())
        return;
    QGraphicsView::paintEvent(event);
}

// The snapshot fits if size, vertical scroll and pixel ratio are unchanged, the zoom has not moved
// too far from the one it was made at, and the visible span lies inside it. Any failed test means
// a rebuild.
bool TimelineView::canUseZoomSnapshot(double s, double left, int width) const
{
    if (m_snap.isNull())
        return false;
    if (viewport()->size() != m_snapSize || verticalScrollBar()->value() != m_snapV0)
        return false;
    const double r = std::min(viewport()->devicePixelRatioF(), 1.0);
    if (!qFuzzyCompare(m_snap.devicePixelRatio(), r))
        return false;
    // Above 1 the view has zoomed out since the snapshot, below 1 it has zoomed in. The limits
    // keep the picture from being squeezed or enlarged too much.
    const double q = s / m_snapS0;
    if (q < 0.7407407407407407 || q > 1.6)
        return false;
    // Offset of the view's left edge in snapshot pixels. For a viewport 1000 wide and a snapshot
    // 3000 wide, a fresh snapshot has an offset of 1000 and needs 2000. At a factor of 1.6 the
    // view takes 1600 pixels, so the offset may reach 1400.
    const double d = (left - m_snapL0) / m_snapS0;
    return !(d < 0.0 || m_snap.width() / m_snap.devicePixelRatio() < width * q + d);
}

// Renders the scene into a strip three viewports wide, with one spare viewport on each side, so
// that zooming and sideways movement can be served by scaling. The playhead, the hints and the
// foreground stay out, since paintFromZoomSnapshot draws them live. View state changed for the
// rendering must be put back before returning.
void TimelineView::buildZoomSnapshot()
{
    QElapsedTimer timer;
    timer.start();
    const int w = viewport()->width(), h = viewport()->height();
    const QRect source(-w, 0, 3 * w, h);
    // The ratio is capped at 1, so a display with ratio 2 gets a snapshot at half its resolution
    // and a quarter of the pixels. canUseZoomSnapshot computes the same cap and would reject any
    // other.
    const double r = std::min(viewport()->devicePixelRatioF(), 1.0);
    const QSize pixels(int(std::ceil(3 * w * r)), int(std::ceil(h * r)));
    // A new snapshot within the gesture paints over the old one's pixels.
    QPixmap pix = m_snap.size() == pixels ? std::exchange(m_snap, QPixmap()) : QPixmap(pixels);
    pix.setDevicePixelRatio(r);
    pix.fill(currentPalette()[PaletteRole::workspaceBg]);

    // Visibility is remembered for each item, so that one already hidden is not switched on
    // afterwards.
    const bool playheadShown = m_playhead && m_playhead->isVisible();
    const bool dropShown = m_hintDrop && m_hintDrop->isVisible();
    const bool patternShown = m_hintPattern && m_hintPattern->isVisible();
    if (playheadShown)
        m_playhead->setVisible(false);
    if (dropShown)
        m_hintDrop->setVisible(false);
    if (patternShown)
        m_hintPattern->setVisible(false);
    const QRegion keptRegion = m_paintRegion;
    const QRectF keptVisible = m_visibleScene;
    // An empty region makes perRegionRect paint the whole rectangle. With the viewport's exposed
    // region left in place, the strip could be clipped to the parts being repainted on screen.
    m_paintRegion = QRegion();
    m_visibleScene = mapToScene(source).boundingRect();
    {
        QPainter p(&pix);
        p.setFont(viewport()->font());
        m_renderingSnapshot = true;
        paintPass() = 1;
        render(&p, QRectF(0, 0, 3 * w, h), source);
        paintPass() = 0;
        m_renderingSnapshot = false;
    }
    m_paintRegion = keptRegion;
    m_visibleScene = keptVisible;
    if (playheadShown)
        m_playhead->setVisible(true);
    if (dropShown)
        m_hintDrop->setVisible(true);
    if (patternShown)
        m_hintPattern->setVisible(true);

    m_snap = pix;
    const double s = std::max(m_secondsPerPixel, 1e-9);
    m_snapS0 = s;
    // The strip begins one viewport left of the scroll position. At scroll 0 this time is
    // negative, which is fine, as it serves only as the origin for offsets.
    m_snapL0 = (horizontalScrollBar()->value() - w) * s;
    m_snapV0 = verticalScrollBar()->value();
    m_snapSize = viewport()->size();
    ZoomSnapshotStats& stats = zoomSnapshotStats();
    ++stats.rebuilds;
    stats.rebuildMicros += timer.nsecsElapsed() / 1000;
}

// Draws a zoom frame in layers: the scaled snapshot, then the clips, the foreground, the hints and
// the playhead at their true positions. An unusable snapshot is rebuilt once; if it still does not
// fit, the result is false and nothing has been painted.
bool TimelineView::paintFromZoomSnapshot()
{
    const int w = viewport()->width(), h = viewport()->height();
    const double s = std::max(m_secondsPerPixel, 1e-9);
    const double left = horizontalScrollBar()->value() * s;
    if (!canUseZoomSnapshot(s, left, w)) {
        buildZoomSnapshot();
        if (!canUseZoomSnapshot(s, left, w))
            return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Opened after the last false return, because the normal paint that follows a false result
    // needs a painter of its own on the viewport.
    QPainter p(viewport());
    const double r = m_snap.devicePixelRatio();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Picks the part of the snapshot that matches the visible time span and fits it to the
    // viewport. Having zoomed out by 1.25, a viewport 1000 wide takes 1250 snapshot pixels (times
    // the ratio) and squeezes them into 1000. The vertical scale does not change.
    p.drawPixmap(QRectF(0, 0, w, h), m_snap,
                 QRectF((left - m_snapL0) / m_snapS0 * r, 0, s / m_snapS0 * w * r, h * r));
    const qint64 blit = timer.nsecsElapsed();
    m_visibleScene = mapToScene(viewport()->rect()).boundingRect();

    // One style option for all items: making one sets up a palette and font metrics.
    QStyleOptionGraphicsItem option;
    // Stands in for the scene's own item painting, so it has to set transform, opacity and exposed
    // area itself. Saving and restoring keeps one item's state away from the next.
    auto paintItem = [&](QGraphicsItem* item) {
        p.save();
        p.setTransform(item->sceneTransform() * viewportTransform());
        p.setOpacity(item->effectiveOpacity());
        option.exposedRect = item->boundingRect();
        item->paint(&p, &option, viewport());
        p.restore();
    };
    // Pass 2 tells the clips that they are being painted over the snapshot; it must return to 0
    // before the foreground follows.
    paintPass() = 2;
    for (ClipItem* item : std::as_const(m_items))
        if (item->isVisible() && item->sceneBoundingRect().intersects(m_visibleScene))
            paintItem(item);
    paintPass() = 0;
    p.save();
    p.setTransform(viewportTransform());
    drawForeground(&p, m_visibleScene);
    p.restore();
    for (QGraphicsTextItem* hint : { m_hintDrop, m_hintPattern })
        if (hint && hint->isVisible())
            paintItem(hint);
    if (m_playhead && m_playhead->isVisible()) {
        // The playhead is drawn from its line's x over the full viewport height and skipped when
        // more than 2 pixels outside.
        const double x = mapFromScene(m_playhead->line().p1()).x();
        if (x >= -2 && x <= w + 2) {
            p.setPen(m_playhead->pen());
            p.drawLine(QPointF(x, 0), QPointF(x, h));
        }
    }
    ZoomSnapshotStats& stats = zoomSnapshotStats();
    ++stats.frames;
    stats.blitMicros += blit / 1000;
    stats.liveLayerMicros += (timer.nsecsElapsed() - blit) / 1000;
    return true;
}

// ---- Background.

template<typename F>
void TimelineView::perRegionRect(QPainter* painter, const QRectF& rect, F paint)
{
    // When several separate rectangles are exposed, each is painted on its own under a clip, so
    // small changes far apart do not cost the whole area between them. A single rectangle, or the
    // empty region set for a snapshot, goes straight to the painting function.
    if (m_paintRegion.rectCount() > 1) {
        for (const QRect& r : m_paintRegion) {
            const QRectF piece = mapToScene(r).boundingRect().intersected(rect);
            if (piece.isEmpty())
                continue;
            painter->save();
            painter->setClipRect(piece, Qt::IntersectClip);
            paint(piece);
            painter->restore();
        }
        return;
    }
    paint(rect);
}

void TimelineView::drawBackground(QPainter* painter, const QRectF& rect)
{
    pictureBudgetNs = 0;
    perRegionRect(painter, rect, [&](const QRectF& piece) { paintBackgroundRect(painter, piece); });
}

// Layers go from back to front: wallpaper or flat fills, lane bands, folder summaries, row
// separators and then the grid. The order matters, because the fills are opaque and would cover
// whatever came before.
void TimelineView::paintBackgroundRect(QPainter* painter, const QRectF& rect)
{
    const ThemePalette& pal = currentPalette();
    const double total = trackRows.totalHeight;
    QPixmap wall;
    if (!m_wallpaperPath.isEmpty())
        wall = m_wallpaperCache.pixmapFor({ m_wallpaperPath, m_wallpaperStrength, m_wallpaperBlur, m_wallpaperFit },
                                          viewport()->size(), viewport()->devicePixelRatioF(), pal[PaletteRole::trackLane]);
    if (!wall.isNull()) {
        // The source is measured from the viewport's top left corner, so the wallpaper stays still
        // while the scene scrolls under it. Multiplying by the ratio turns view units into picture
        // pixels.
        const QPointF o = mapToScene(QPoint(0, 0));
        const double r = wall.devicePixelRatio();
        painter->drawPixmap(rect, wall,
                            QRectF((rect.left() - o.x()) * r, (rect.top() - o.y()) * r, rect.width() * r, rect.height() * r));
    } else {
        // The piece is split at the end of the rows: lane colour above, workspace colour below. A
        // piece wholly on one side gets one fill.
        const double laneBottom = std::min(rect.bottom(), total);
        if (rect.top() < laneBottom)
            painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), laneBottom - rect.top()), pal[PaletteRole::trackLane]);
        if (rect.bottom() > total) {
            const double top = std::max(total, rect.top());
            painter->fillRect(QRectF(rect.left(), top, rect.width(), rect.bottom() - top), pal[PaletteRole::workspaceBg]);
        }
    }
    paintLaneBands(painter, rect);
    paintFolderSummaries(painter, rect);

    // Starts one unit higher, because the separator of the row above lies on the piece's top edge
    // and would otherwise be missed.
    int first = trackRows.rowAtY(std::max(rect.top() - 1.0, 0.0));
    if (first < 0)
        first = 0;
    for (int i = first; i < trackRows.rows.size(); ++i) {
        const TimelineRows::Row& row = trackRows.rows[i];
        const double y = row.hidden ? 0 : row.top + row.height;
        if (y < rect.top() - 1)
            continue;
        if (y > rect.bottom() + 1)
            break;
        painter->fillRect(QRectF(rect.left(), y, rect.width(), 1), pal[PaletteRole::gridTrackSep]);
    }
    if (rect.right() > 0)
        paintGrid(painter, rect);
}

// Walks bar by bar from the one at the left edge, asking gridFor for each, because metre and tempo
// may change along the way. Positions are found in beats and turned into pixels through the tempo
// map, so line spacing follows tempo changes.
void TimelineView::paintGrid(QPainter* painter, const QRectF& rect)
{
    const ThemePalette& pal = currentPalette();
    const double s = std::max(m_secondsPerPixel, 1e-12);
    const double b0 = m_tempoMap.beatsAt(std::max(rect.left(), 0.0) * s);
    const double b1 = m_tempoMap.beatsAt(std::max(rect.right(), 0.0) * s);
    const QColor barColour = pal[PaletteRole::gridBar];
    const QColor beatColour = pal[PaletteRole::gridBeat];
    QColor offColour = withAlpha(beatColour, 110);
    bool plain = automationLanes.isEmpty();
    for (int t = 0; plain && t < tree.count(); ++t)
        plain = tree.kind(t) == 0 && tree.parent(t) < 0;
    // With plain tracks alone, the translucent off-beat colour is mixed with the lane colour
    // beforehand and drawn opaque, which saves blending each line. A channel of 200 over 40
    // becomes 0.431 * 200 + 0.569 * 40, or 109. Automation lanes, folders or nested tracks bring
    // other backgrounds, so the translucent colour stays.
    if (plain) {
        const QColor lane = pal[PaletteRole::trackLane];
        const double a = 110.0 / 255.0;
        auto mix = [a](int line, int under) { return int(std::round(a * line + (1.0 - a) * under)); };
        offColour = QColor(mix(beatColour.red(), lane.red()), mix(beatColour.green(), lane.green()),
                           mix(beatColour.blue(), lane.blue()), 255);
    }
    const double y0 = rect.top();
    // Lines end 62 units below the last row or at the bottom of the piece, whichever comes first;
    // a piece entirely below that gets no grid.
    const double h = std::min(rect.bottom(), double(trackRows.totalHeight + 62)) - y0;
    if (!(h > 0))
        return;
    auto line = [&](double x, const QColor& c) { painter->fillRect(QRectF(x, y0, 1, h), c); };
    // Rounding to whole units keeps the one-unit lines sharp.
    auto xOf = [&](double beats) { return std::round(m_tempoMap.secondsAt(beats) / s); };

    BarInfo bar = m_meterMap.barAt(b0);
    // The guard bounds the walk even if the bar data would keep it going without end.
    for (int guard = 0; guard < 1048576 && b1 + 1e-9 >= bar.startBeats; ++guard) {
        const Grid g = gridFor(bar);
        const std::int64_t n = std::max(1, g.barsPerCell);
        // The double remainder also works for negative bar numbers: with n = 4, bar -1 gives -1,
        // then 3, so it gets no line, while bar -4 gives 0 and does.
        if (((bar.number % n) + n) % n == 0) {
            const double x = xOf(bar.startBeats);
            if (x >= rect.left() - 1 && x <= rect.right() + 1)
                line(x, barColour);
        }
        // Without a cell size the metre's own beat is used, 0.5 quarter notes in 6/8. Cells inside
        // a bar are drawn when each bar has its own line and the cell is shorter than the bar.
        const double step = g.cellBeats > 0.0 ? g.cellBeats : 4.0 / std::max(1, bar.denominator);
        if (n == 1 && step < bar.lengthBeats - 1e-9) {
            const double beat = 4.0 / std::max(1, bar.denominator);
            for (int k = 1;; ++k) {
                // Multiplied out from the bar start instead of added up, so rounding errors do not
                // grow along the bar. The small margin keeps the last cell from falling on the
                // next bar line.
                const double p = k * step;
                if (!(p < bar.lengthBeats - 1e-9))
                    break;
                const double q = bar.startBeats + p;
                if (q < b0 - step)
                    continue;
                if (q > b1 + step)
                    break;
                const double x = xOf(q);
                if (x < rect.left() - 1 || x > rect.right() + 1)
                    continue;
                // A whole number of metre beats gets the stronger colour. In 4/4 with quarter-beat
                // cells, p = 2 gives 2, a beat, and p = 0.75 gives 0.75, an off-beat.
                const double ratio = p / beat;
                line(x, std::abs(ratio - std::round(ratio)) < 1e-6 ? beatColour : offColour);
            }
        }
        const std::int64_t next = bar.number + 1;
        const BarInfo following = m_meterMap.barBounds(next);
        // If the map gives no later start, the bar moves on by its own length, or by 4 beats when
        // it has none, so each round makes progress.
        if (!(following.startBeats > bar.startBeats))
            bar.startBeats += bar.lengthBeats > 0.0 ? bar.lengthBeats : 4.0, bar.number = next;
        else
            bar = following;
    }
}

// Muting overrides the lane's own colour, and a lane without a valid colour takes the accent. The
// picture key uses this result, so a mute change also renews the lane's picture.
QColor TimelineView::laneColour(const Automation::Lane& lane) const
{
    const ThemePalette& pal = currentPalette();
    if (lane.muted)
        return pal[PaletteRole::textMuted];
    return lane.color.isValid() ? lane.color : pal[PaletteRole::accent];
}

void TimelineView::paintLaneBands(QPainter* painter, const QRectF& rect)
{
    if (automationLanes.isEmpty())
        return;
    const QColor lane = currentPalette()[PaletteRole::trackLane];
    const double visibleLeft = mapToScene(QPoint(0, 0)).x();
    for (const Automation::Lane& l : std::as_const(automationLanes)) {
        const TimelineRows::Row* row = l.laneId ? trackRows.laneRow(l.laneId) : nullptr;
        if (!row)
            continue;
        const int h = rowHeightShown(*row);
        if (h <= 0 || rect.top() > row->top + h || row->top > rect.bottom())
            continue;
        const QColor k = laneColour(l);
        // Tints the lane background with the lane's hue while keeping it subdued: a saturation of
        // 0.5 becomes 0.175, and from 0.8 upwards it stays at 0.28. Greys report a negative hue,
        // which is raised to 0.
        const QColor band = QColor::fromHsvF(std::max(k.hsvHueF(), 0.0f), std::min(0.28f, k.hsvSaturationF() * 0.35f),
                                             lane.valueF() / 1.18f, 1.0f);
        painter->fillRect(QRectF(rect.left(), row->top, rect.width(), h), band);
        // The colour strip is placed at the viewport's left edge, not at the left of the piece, so
        // a partial repaint does not draw it in the middle of the lane.
        painter->fillRect(QRectF(visibleLeft, row->top, 3, h), k);
    }
}

// Collects the time spans of clips on tracks at any depth below the folder and joins those that
// overlap or lie within 0.02 s. (0, 2), (2.01, 3) and (5, 6) become (0, 3) and (5, 6). Tracks that
// are not folders give an empty list.
QList<std::pair<double, double>> TimelineView::folderClipRanges(int track) const
{
    QList<std::pair<double, double>> out;
    if (tree.kind(track) != Folder)
        return out;
    auto inside = [&](int t) {
        int p = tree.parent(t);
        // The step limit ends the climb even if the parents should form a loop.
        for (int i = 0; i < 129 && p >= 0 && tree.contains(p); ++i, p = tree.parent(p))
            if (p == track)
                return true;
        return false;
    };
    QList<std::pair<double, double>> spans;
    auto take = [&](const morvellan::ClipData* c) {
        if (c && c->clipLengthSeconds > 0.0 && inside(c->trackIndex))
            spans.append({ c->timelinePositionSeconds, c->timelinePositionSeconds + c->clipLengthSeconds });
    };
    // The clip list is the first source; the clip items stand in when it is empty.
    if (!clips.isEmpty())
        for (const morvellan::ClipData* c : clips)
            take(c);
    else
        for (const ClipItem* item : m_items)
            take(item->clip);
    // Joining compares each span with the last result alone, which works because the starts are in
    // order.
    std::sort(spans.begin(), spans.end());
    for (const auto& span : spans) {
        if (!out.isEmpty() && out.back().second + 0.02 >= span.first)
            out.back().second = std::max(out.back().second, span.second);
        else
            out.append(span);
    }
    return out;
}

// Shows what a collapsed folder contains as blocks on the folder's own row. A flat list of plain
// tracks leaves early, before the painter is touched.
void TimelineView::paintFolderSummaries(QPainter* painter, const QRectF& rect)
{
    bool plain = true;
    for (int t = 0; plain && t < tree.count(); ++t)
        plain = tree.kind(t) == 0 && tree.parent(t) < 0;
    if (plain)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double s = std::max(m_secondsPerPixel, 1e-9);
    const double inset = m_solidClips ? 1 : 8;
    for (int j = 0; j < tree.count(); ++j) {
        if (tree.kind(j) != Folder || !tree.collapsed.value(j))
            continue;
        const TimelineRows::Row* row = trackRows.trackRow(j);
        if (!row)
            continue;
        const int h = rowHeightShown(*row);
        if (h <= 0 || row->top + h < rect.top() || row->top > rect.bottom())
            continue;
        const QColor k = currentPalette()[PaletteRole::accent];
        for (const auto& [a, b] : folderClipRanges(j)) {
            const double x0 = std::max(a, 0.0) / s, x1 = std::max(b, 0.0) / s;
            if (x1 < rect.left() || x0 > rect.right())
                continue;
            // Very short spans still get 2 units, so they remain visible when zoomed far out.
            const QRectF block(x0, row->top + inset, std::max(x1 - x0, 2.0), std::max(h - 2 * inset, 2.0));
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(k, 70));
            painter->drawRoundedRect(block, 3, 3);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(withAlpha(k, 150), 1));
            painter->drawRoundedRect(block.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }
    painter->restore();
}

// ---- Foreground.

void TimelineView::drawForeground(QPainter* painter, const QRectF& rect)
{
    // The snapshot must not contain the foreground, since paintFromZoomSnapshot draws it fresh in
    // each frame; otherwise it would appear twice, once at the wrong scale.
    if (m_renderingSnapshot)
        return;
    perRegionRect(painter, rect, [&](const QRectF& piece) { paintForegroundRect(painter, piece); });
}

// Each step paints over the ones before it, so automation lanes cover the loop tint, and recording
// ghosts, dissolving clips and the undo flash come on top.
void TimelineView::paintForegroundRect(QPainter* painter, const QRectF& rect)
{
    const ThemePalette& pal = currentPalette();
    const double s = std::max(m_secondsPerPixel, 1e-9);
    paintDropZone(painter, rect);
    if (m_loopEnabled && m_loopEnd - m_loopStart > 0.0001) {
        const double x0 = std::max(m_loopStart, 0.0) / s, x1 = std::max(m_loopEnd, 0.0) / s;
        if (x1 > rect.left() && rect.right() > x0) {
            const QColor c = pal[PaletteRole::accentCyan];
            // The loop is tinted faintly with a stronger line just inside each end; regions of
            // 0.0001 s or less are not drawn.
            fillTranslucent(painter, QRectF(x0, rect.top(), std::max(x1 - x0, 1.0), rect.height()), withAlpha(c, 24));
            painter->fillRect(QRectF(x0, rect.top(), 1, rect.height()), withAlpha(c, 130));
            painter->fillRect(QRectF(x1 - 1, rect.top(), 1, rect.height()), withAlpha(c, 130));
        }
    }
    paintDropHighlight(painter, rect);
    drawAutomationLanes(painter, rect);
    if (m_ghostActive && m_ghostLength > 0.0) {
        const double m = m_solidClips ? 1 : 8;
        const double x = std::max(m_ghostStart, 0.0) / s;
        // Both ends are clamped at zero before subtracting, so a start before zero shortens the
        // box instead of shifting it. Start -1 s and length 3 s at 0.01 s per pixel give x = 0 and
        // a width of 200.
        const double width = std::max(std::max(m_ghostStart + m_ghostLength, 0.0) / s - x, 2.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        for (const GhostTrack& g : std::as_const(m_ghosts)) {
            const TimelineRows::Row* row = trackRows.trackRow(g.track);
            // A track without a row is drawn at the top with the default height.
            const double top = (row ? row->top : 0) + m;
            const double height = (row ? row->height : trackRows.defaultRowHeight) - 2 * m;
            const QRectF box(x, top, width, height);
            if (!box.intersects(rect))
                continue;
            const QColor k = g.colour.isValid() ? g.colour : pal[PaletteRole::accent];
            painter->setPen(QPen(k.lighter(115), 1));
            painter->setBrush(withAlpha(k, 70));
            painter->drawRoundedRect(box, 3, 3);
            if (!g.waveform.isNull())
                painter->drawPixmap(box, g.waveform, QRectF(g.waveform.rect()));
        }
        painter->restore();
    }
    if (!m_removalGhosts.isEmpty()) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(pal[PaletteRole::accent], 2));
        for (const RemovalGhost& g : std::as_const(m_removalGhosts)) {
            // The outline grows by up to 12 units on each side while its opacity falls from 0.85
            // to 0. stepDissolves uses the same growth to work out what to repaint.
            const double grow = 12.0 * g.progress;
            const QRectF box = g.rect.adjusted(-grow, -grow, grow, grow);
            if (!box.intersects(rect))
                continue;
            painter->setOpacity((1.0 - g.progress) * 0.85);
            painter->drawRoundedRect(box, 3, 3);
        }
        painter->restore();
    }
    if (!m_flash.isEmpty())
        paintUndoFlash(painter, rect);
}

// Moves each dissolving outline on by 4/45, so it is gone after 12 steps. As the outline only
// grows, the newly computed area also covers the previous frame, with 4 extra pixels for the pen.
void TimelineView::stepDissolves()
{
    for (RemovalGhost& g : m_removalGhosts) {
        g.progress = std::min(g.progress + 4.0 / 45.0, 1.0);
        const double grow = 12.0 * g.progress;
        const QRect r = mapFromScene(g.rect.adjusted(-grow, -grow, grow, grow)).boundingRect();
        viewport()->update(r.adjusted(-4, -4, 4, 4));
    }
    // Removed after the repaint was requested, so the last frame is erased. The timer stops once
    // nothing is left to animate.
    m_removalGhosts.removeIf([](const RemovalGhost& g) { return g.progress >= 1.0; });
    if (m_removalGhosts.isEmpty())
        m_ghostTimer->stop();
}

// Highlights clips changed by an undo step: a dashed outline for those that went, a filled box for
// the rest. If none of them is in view, chevrons at the viewport's edges point towards them.
void TimelineView::paintUndoFlash(QPainter* painter, const QRectF& rect)
{
    const double a = m_flashStrength;
    const QColor accent = currentPalette()[PaletteRole::accent];
    auto alpha = [&](double f) {
        QColor c = accent;
        c.setAlphaF(float(std::clamp(f, 0.0, 1.0)));
        return c;
    };
    const QRectF V = mapToScene(viewport()->rect()).boundingRect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    bool anyVisible = false;
    for (const FlashEntry& e : std::as_const(m_flash)) {
        if (!e.rect.intersects(V))
            continue;
        // Set before testing against the painted piece, because the chevrons depend on the whole
        // viewport. Otherwise a piece without a changed clip would draw them although one is
        // visible elsewhere.
        anyVisible = true;
        if (!e.rect.adjusted(-4, -4, 4, 4).intersects(rect))
            continue;
        if (e.removed) {
            QPen pen(alpha(0.85 * a), 1.5);
            pen.setDashPattern({ 4, 3 });
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
        } else {
            painter->setPen(QPen(alpha(0.95 * a), 2));
            painter->setBrush(alpha(0.3 * a));
        }
        painter->drawRoundedRect(e.rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    if (!anyVisible) {
        bool left = false, right = false, up = false, down = false;
        for (const FlashEntry& e : std::as_const(m_flash)) {
            // Sideways and vertical directions are judged separately, so a clip beyond a corner
            // lights two chevrons, and clips on opposite sides light both.
            if (e.rect.right() < V.left())
                left = true;
            else if (e.rect.left() > V.right())
                right = true;
            if (e.rect.bottom() < V.top())
                up = true;
            else if (e.rect.top() > V.bottom())
                down = true;
        }
        QPen pen(alpha(a), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Seven viewport pixels expressed in scene units. Tips sit 2.2 times that, about 15
        // pixels, from the edge, and the arms reach 7 further in, which stays within the 28 pixel
        // strips that flashRegion adds.
        const double w = V.width() / std::max(viewport()->width(), 1) * 7.0;
        const double h = V.height() / std::max(viewport()->height(), 1) * 7.0;
        const QPointF c = V.center();
        auto chevron = [&](QPointF tip, QPointF arm1, QPointF arm2) {
            painter->drawPolyline(QPolygonF({ arm1, tip, arm2 }));
        };
        if (left) {
            const QPointF tip(V.left() + 2.2 * w, c.y());
            chevron(tip, { tip.x() + w, c.y() - h }, { tip.x() + w, c.y() + h });
        }
        if (right) {
            const QPointF tip(V.right() - 2.2 * w, c.y());
            chevron(tip, { tip.x() - w, c.y() - h }, { tip.x() - w, c.y() + h });
        }
        if (up) {
            const QPointF tip(c.x(), V.top() + 2.2 * h);
            chevron(tip, { c.x() - w, tip.y() + h }, { c.x() + w, tip.y() + h });
        }
        if (down) {
            const QPointF tip(c.x(), V.bottom() - 2.2 * h);
            chevron(tip, { c.x() - w, tip.y() - h }, { c.x() + w, tip.y() - h });
        }
    }
    painter->restore();
}

// ---- Empty hints.

void TimelineView::updateEmptyHint()
{
    if (!scene())
        return;
    // Both hints are made together on first use, so later code that finds m_hintDrop set can rely
    // on m_hintPattern too. They accept no mouse buttons, which lets clicks reach the view.
    if (!m_hintDrop) {
        auto make = [this](const QString& text, int pixels, double opacity) {
            auto* item = scene()->addText(text);
            QFont font = viewport()->font();
            font.setPixelSize(pixels);
            font.setWeight(QFont::Normal);
            item->setFont(font);
            item->setOpacity(opacity);
            item->setZValue(1);
            item->setAcceptedMouseButtons(Qt::NoButton);
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
            return item;
        };
        m_hintDrop = make(QStringLiteral("Drop audio files here"), 15, 0.5);
        m_hintPattern =
            make(QStringLiteral("Pattern Mode: editing one pattern. Switch to ARRANGEMENT to build the song."), 12, 0.9);
        applyTheme();
    }
    // The hint needs an empty timeline. The plain text disappears while media is dragged, whereas
    // a set hint stays, because it lights up as the drop target.
    const bool drop = (!m_mediaDrag || !m_emptyHint.isEmpty()) && clips.isEmpty() && m_items.isEmpty();
    // A set hint (the simple face's) replaces the plain one and lights while a drag hovers.
    const QString text = m_emptyHint.isEmpty() ? QStringLiteral("Drop audio files here") : m_emptyHint;
    // Compared before the visibility is changed below; afterwards the difference could no longer
    // be seen.
    bool changed = drop != m_hintDrop->isVisible() || (drop && m_patternMode) != m_hintPattern->isVisible();
    if (m_hintDrop->toPlainText() != text) {
        m_hintDrop->setPlainText(text);
        changed = true;
    }
    const double opacity = !m_emptyHint.isEmpty() && m_emptyHintHover ? 0.95 : 0.5;
    if (m_hintDrop->opacity() != opacity)
        m_hintDrop->setOpacity(opacity);
    m_hintDrop->setVisible(drop);
    m_hintPattern->setVisible(drop && m_patternMode);
    if (changed) {
        // An impossible centre makes placeEmptyHints compute the positions again. The viewport may
        // not have moved, but new text has a different size.
        m_hintCentre = { INT_MIN, INT_MIN };
        placeEmptyHints();
    }
}

// Centres the hints on the viewport in scene coordinates, hence the added scroll values, and does
// nothing while that centre is unchanged. The first hint sits 12 units above the middle and the
// second 6 units below the first.
void TimelineView::placeEmptyHints()
{
    if (!m_hintDrop || !viewport() || (!m_hintDrop->isVisible() && !m_hintPattern->isVisible()))
        return;
    const QPoint centre(int(horizontalScrollBar()->value() + viewport()->width() * 0.5),
                        int(verticalScrollBar()->value() + viewport()->height() * 0.5));
    if (centre == m_hintCentre)
        return;
    m_hintCentre = centre;
    const QRectF r1 = m_hintDrop->boundingRect();
    const double y = centre.y() - r1.height() * 0.5 - 12;
    m_hintDrop->setPos(centre.x() - r1.width() * 0.5, y);
    const QRectF r2 = m_hintPattern->boundingRect();
    m_hintPattern->setPos(centre.x() - r2.width() * 0.5, y + r1.height() + 6);
}

void TimelineView::applyPatternMode(bool on)
{
    if (on == m_patternMode)
        return;
    m_patternMode = on;
    updateEmptyHint();
}

void TimelineView::setMediaDragActive(bool on)
{
    if (on == m_mediaDrag)
        return;
    m_mediaDrag = on;
    // Only a set hint lights up while a drag is active; updateEmptyHint turns the flag into an
    // opacity of 0.95.
    m_emptyHintHover = on && !m_emptyHint.isEmpty();
    updateEmptyHint();
}

bool TimelineView::dropHintShown() const { return m_hintDrop && m_hintDrop->isVisible(); }
bool TimelineView::patternHintShown() const { return m_hintPattern && m_hintPattern->isVisible(); }

// ---- Recording ghost.

void TimelineView::beginRecordingGhost(int track, double startSeconds, const QColor& colour)
{
    m_ghostActive = true;
    m_ghostStart = startSeconds;
    // With zero length nothing is painted yet; the box appears once updateRecordingGhost has
    // received peaks for entry 0. Ghosts of an earlier recording are replaced here.
    m_ghostLength = 0.0;
    m_ghosts = { GhostTrack{ track, colour, {} } };
    viewport()->update();
}

// Adds a further track to a running recording; without one, or for a track already listed, nothing
// happens. The position in the list is the entry number updateRecordingGhost expects.
void TimelineView::addRecordingGhostTrack(int track, const QColor& colour)
{
    if (!m_ghostActive)
        return;
    for (const GhostTrack& g : std::as_const(m_ghosts))
        if (g.track == track)
            return;
    m_ghosts.append(GhostTrack{ track, colour, {} });
    viewport()->update();
}

void TimelineView::updateRecordingGhost(int entry, const QVector<float>& peaks, int sampleRate)
{
    if (!m_ghostActive || entry < 0 || entry >= m_ghosts.size())
        return;
    const int n = int(peaks.size());
    // Each peak stands for 512 samples, so 86 peaks at 44100 Hz make just under one second. Entry
    // 0 sets the length for every ghost, and a sample rate that is not positive counts as 44100.
    if (entry == 0)
        m_ghostLength = n * 512.0 / (sampleRate > 0 ? sampleRate : 44100);
    GhostTrack& g = m_ghosts[entry];
    const double m = m_solidClips ? 1 : 8;
    const TimelineRows::Row* row = trackRows.trackRow(g.track);
    const int d = int((row ? row->height : trackRows.defaultRowHeight) - 2 * m);
    // One peak gives no shape, and a row this low has no room for one. The old picture is cleared
    // so that it does not linger.
    if (n <= 1 || d <= 1) {
        g.waveform = QPixmap();
        viewport()->update();
        return;
    }
    // The picture is at most 4096 wide however long the recording; painting stretches it to the
    // ghost's box.
    const int w = std::min(n, 4096);
    QColor k = g.colour.isValid() ? g.colour : currentPalette()[PaletteRole::accent];
    k = QColor::fromHsvF(std::max(k.hsvHueF(), 0.0f), std::min(k.hsvSaturationF() * 1.15f + 0.2f, 1.0f), 0.3f);
    auto level = [&](int x) {
        // Longer recordings are thinned by picking peaks at even distances: x = 0 reads the first
        // and x = w - 1 the last. The division is valid because w is at least 2 here.
        const int i = w == n ? x : int(double(x) / (w - 1) * (n - 1));
        return std::clamp(double(peaks[i]), 0.0, 1.0);
    };
    QPainterPath path;
    // The outline runs along the upper edge from left to right and back along its mirror image. A
    // full peak reaches 0.45 of the height from the middle, leaving a twentieth free above and
    // below.
    const double mid = d / 2.0, amp = 0.45 * d;
    path.moveTo(0, mid - level(0) * amp);
    for (int x = 1; x < w; ++x)
        path.lineTo(x, mid - level(x) * amp);
    for (int x = w - 1; x >= 0; --x)
        path.lineTo(x, mid + level(x) * amp);
    path.closeSubpath();
    QPixmap pix(w, d);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, k);
    p.end();
    g.waveform = pix;
    viewport()->update();
}

// Ends the ghost and frees its pictures, while the entries stay in the list until
// beginRecordingGhost replaces them.
void TimelineView::clearRecordingGhost()
{
    if (!m_ghostActive)
        return;
    m_ghostActive = false;
    for (GhostTrack& g : m_ghosts)
        g.waveform = QPixmap();
    viewport()->update();
}

QPixmap TimelineView::recordingGhostPicture(int entry) const
{
    return entry >= 0 && entry < m_ghosts.size() ? m_ghosts[entry].waveform : QPixmap();
}

// ---- Undo flash.

std::function<double()>& TimelineView::flashClock()
{
    // An empty function means the built-in timer; setting one lets a caller control the
    // animation's time, given in milliseconds.
    static std::function<double()> clock;
    return clock;
}

namespace {
double flashNow()
{
    if (const auto& clock = TimelineView::flashClock())
        return clock();
    // Starts at the first call, so its zero point is arbitrary and only differences between
    // readings count.
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.nsecsElapsed() / 1e6;
}
} // namespace

// Taken before an undo step and compared afterwards by flashUndoChanges. Rectangles are copied and
// keyed by clip id, so the snapshot stays usable when items are deleted.
TimelineView::ClipSnapshot TimelineView::snapshotClipsForFlash() const
{
    ClipSnapshot snap;
    for (const ClipItem* item : m_items)
        if (item->clip)
            snap.insert(item->clip->id, { item->sceneBoundingRect(), item->clip->isMuted });
    return snap;
}

// Compares the present clips with the snapshot and flashes those that are new, moved, resized in
// width or changed in mute, plus those that vanished. Nothing flashes when animations are off, the
// view is hidden, nothing changed or more than 200 entries differ.
void TimelineView::flashUndoChanges(const ClipSnapshot& snapshot)
{
    if (!uiprefs::current().animatePanels || !isVisible())
        return;
    QList<FlashEntry> list;
    QSet<int> present;
    for (const ClipItem* item : std::as_const(m_items)) {
        if (!item->clip)
            continue;
        present.insert(item->clip->id);
        const QRectF r = item->sceneBoundingRect();
        const auto it = snapshot.constFind(item->clip->id);
        // Half a unit of tolerance hides rounding differences after a relayout.
        const bool same = it != snapshot.constEnd() && std::abs(r.x() - it->rect.x()) <= 0.5
                          && std::abs(r.y() - it->rect.y()) <= 0.5 && std::abs(r.width() - it->rect.width()) <= 0.5
                          && it->muted == item->clip->isMuted;
        if (!same)
            list.append({ r, false });
    }
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        if (!present.contains(it.key()))
            list.append({ it->rect, true });
    if (list.isEmpty() || list.size() > 200)
        return;
    // A flash still running is replaced, so its area is repainted before the region is
    // overwritten.
    if (!m_flash.isEmpty())
        viewport()->update(m_flashRegion);
    m_flash = list;
    m_flashStrength = 1.0;
    m_flashStart = flashNow();
    m_flashRegion = flashRegion();
    viewport()->update(m_flashRegion);
    // A restart reuses the listener already registered; flashTick removes it and sets the handle
    // to 0 when the flash ends.
    if (!m_flashListener)
        m_flashListener = registerChangeListener(this, [this] { flashTick(); });
}

void TimelineView::flashTick()
{
    if (m_flash.isEmpty())
        return;
    // The flash lasts 550 ms. It stays at full strength for the first quarter and then eases out:
    // at 343.75 ms p is 0.625 and u is 0.5, giving a strength of 0.5.
    const double p = std::min((flashNow() - m_flashStart) / 550.0, 1.0);
    const double u = p < 0.25 ? 0.0 : (p - 0.25) / 0.75;
    m_flashStrength = 1.0 - u * u * (3.0 - 2.0 * u);
    const QRect old = m_flashRegion;
    // Worked out again on each tick, because scrolling moves the clips within the viewport. Old
    // and new areas are both repainted, so nothing remains at the former place.
    m_flashRegion = flashRegion();
    if (p >= 1.0) {
        m_flash.clear();
        m_flashStrength = 0.0;
        if (m_flashListener)
            unregisterChangeListener(m_flashListener);
        m_flashListener = 0;
    }
    viewport()->update(old.united(m_flashRegion));
}

QRect TimelineView::flashRegion() const
{
    const QRect vp = viewport()->rect();
    QRect r;
    for (const FlashEntry& e : m_flash)
        r = r.united(mapFromScene(e.rect.adjusted(-6, -6, 6, 6)).boundingRect().intersected(vp));
    r = r.united(QRect(0, 0, vp.width(), 28)).united(QRect(0, vp.height() - 28, vp.width(), 28));
    r = r.united(QRect(0, 0, 28, vp.height())).united(QRect(vp.width() - 28, 0, 28, vp.height()));
    return r.adjusted(-2, -2, 2, 2);
}

// ---- Automation lanes.

int TimelineView::addAutomationLane(const Automation::Lane& lane)
{
    const int kind = lane.target.kind;
    // Tempo and master volume exist once per song: a second lane of the kind is refused, and the
    // first is put on the master row whatever track was asked for.
    const bool songWide = kind == Automation::Tempo || kind == Automation::MasterVolume;
    const bool master = songWide || lane.parentTrack == TimelineRows::kMasterTrack;
    if (!master && (lane.parentTrack < 0 || lane.parentTrack >= m_trackCount))
        return 0;
    for (const Automation::Lane& l : std::as_const(automationLanes)) {
        if (l.target.kind != kind)
            continue;
        if (songWide)
            return 0;
        if (l.target.trackIndex != lane.target.trackIndex)
            continue;
        // Within one kind and track, two lanes clash unless a finer target tells them apart:
        // plug-in and parameter, the clip, or the parameter alone. Kinds without such a target
        // allow one lane per track.
        bool same = true;
        if (kind == Automation::PluginParam)
            same = l.target.pluginId == lane.target.pluginId && l.target.paramId == lane.target.paramId;
        else if (kind == 3 || kind == 4 || kind == 7 || kind == 8 || kind == 9)
            same = l.target.clipUid == lane.target.clipUid;
        else if (kind == 13)
            same = l.target.paramId == lane.target.paramId;
        if (same)
            return 0;
    }
    Automation::Lane copy = lane;
    copy.laneId = m_nextLaneId++;
    if (copy.name.isEmpty())
        copy.name = copy.target.paramName;
    if (master)
        copy.parentTrack = TimelineRows::kMasterTrack;
    // The row comes first, since a lane must not join the list without one. On failure the id just
    // taken is given back.
    if (trackRows.addAutomationRow(copy.parentTrack, copy.laneId, true) < 0) {
        --m_nextLaneId;
        return 0;
    }
    automationLanes.append(copy);
    relayoutRows();
    syncFromModel();
    return copy.laneId;
}

// The row list decides whether the lane exists; without a row the lane list is left alone and the
// result is false.
bool TimelineView::removeAutomationLane(int laneId)
{
    if (!trackRows.removeAutomationRow(laneId))
        return false;
    for (int i = 0; i < automationLanes.size(); ++i)
        if (automationLanes[i].laneId == laneId) {
            automationLanes.removeAt(i);
            break;
        }
    relayoutRows();
    syncFromModel();
    return true;
}

void TimelineView::clearAutomationLanes()
{
    if (automationLanes.isEmpty())
        return;
    for (const Automation::Lane& l : std::as_const(automationLanes))
        trackRows.removeAutomationRow(l.laneId);
    automationLanes.clear();
    relayoutRows();
    syncFromModel();
}

// Only notes the target and the position. Nothing changes until drawAutomationPoint or
// flushPendingAutomationClick runs, so a press that turns out to be something else leaves the
// curve alone. The points are copied here for the undo step.
void TimelineView::beginAutomationStroke(int laneId, int clipIndex, QPointF scenePos)
{
    Automation::Lane* lane = laneForId(laneId);
    if (!lane || clipIndex < 0 || clipIndex >= lane->clips.size())
        return;
    m_drawLane = laneId;
    m_drawClip = clipIndex;
    m_hasLastDraw = false;
    m_strokeBefore = lane->clips[clipIndex].points;
    m_drawPending = true;
    m_drawPendingPos = scenePos;
}

// Sets one point of a freehand stroke. The position becomes a time within the clip and a value
// from 0 to 1; points passed over since the last call are removed, and the new one is placed in
// time order.
void TimelineView::drawAutomationPoint(QPointF scenePos)
{
    Automation::Lane* lane = laneForId(m_drawLane);
    if (!lane || m_drawClip < 0 || m_drawClip >= lane->clips.size())
        return;
    const int r = trackRows.rowOfLane(lane->laneId);
    if (r < 0 || trackRows.rows[r].hidden || trackRows.rows[r].height <= 0)
        return;
    const TimelineRows::Row& row = trackRows.rows[r];
    Automation::Clip& clip = lane->clips[m_drawClip];
    const double start = clip.startSeconds, end = clip.startSeconds + clip.durationSeconds;
    const double t = std::clamp(std::max(scenePos.x(), 0.0) * m_secondsPerPixel, start, end);
    // Uses the same 6 unit margin as drawAutomationLane, so the curve follows the cursor. In a row
    // of height 60 at top 100, y = 130 gives 1 - 24 / 48 = 0.5.
    double v = std::clamp(1.0 - (scenePos.y() - (row.top + 6)) / std::max(row.height - 12.0, 4.0), 0.0, 1.0);
    if (isCentredKind(lane->target.kind) && std::abs(v - 0.5) <= 0.03)
        v = 0.5;
    // Spans the time between two mouse positions, so a fast stroke also clears the points it
    // skipped. The first call covers only its own time.
    const double lo = m_hasLastDraw ? std::min(t, m_lastDrawTime) : t;
    const double hi = m_hasLastDraw ? std::max(t, m_lastDrawTime) : t;
    QList<Automation::Point>& pts = clip.points;
    const double eps = 1e-9;
    // Runs backwards because a removal shifts the points behind it. Points on the clip's edges
    // survive, which keeps the curve anchored at both ends.
    for (int i = pts.size() - 1; i >= 0; --i) {
        const double pt = pts[i].t;
        const bool edge = std::abs(pt - start) <= eps || std::abs(pt - end) <= eps;
        if (!edge && pt >= lo - eps && pt <= hi + eps && std::abs(pt - t) > eps)
            pts.removeAt(i);
    }
    bool placed = false;
    for (Automation::Point& p : pts)
        if (std::abs(p.t - t) <= eps) {
            p.v = v;
            placed = true;
            break;
        }
    if (!placed) {
        Automation::Point p;
        p.t = t;
        p.v = v;
        // Inserting at the lower bound keeps the list sorted by time, which this search and the
        // segment drawing depend on.
        const auto at = std::lower_bound(pts.begin(), pts.end(), t,
                                         [](const Automation::Point& a, double time) { return a.t < time; });
        pts.insert(at, p);
    }
    if (!pts.isEmpty() && std::abs(t - start) <= eps)
        pts.front().v = v;
    if (!pts.isEmpty() && std::abs(t - end) <= eps)
        pts.back().v = v;
    m_lastDrawTime = t;
    m_hasLastDraw = true;
    updateAutomationRows();
}

// Carries out a click that was held back, as a stroke of a single point with its own undo step.
// The earlier points are copied again, since they may have changed while the click was waiting.
void TimelineView::flushPendingAutomationClick()
{
    if (m_autoClickTimer)
        m_autoClickTimer->stop();
    if (!m_drawLane || !m_drawPending)
        return;
    m_drawPending = false;
    if (Automation::Lane* lane = laneForId(m_drawLane); lane && m_drawClip >= 0 && m_drawClip < lane->clips.size())
        m_strokeBefore = lane->clips[m_drawClip].points;
    drawAutomationPoint(m_drawPendingPos);
    finishAutomationStroke(QStringLiteral("Draw Automation"));
}

void TimelineView::finishAutomationStroke(const QString& text)
{
    // The stroke's state is cleared before the view is synchronised, so code called from there
    // finds no stroke in progress.
    const int laneId = std::exchange(m_drawLane, 0);
    const int clipIndex = std::exchange(m_drawClip, -1);
    m_hasLastDraw = false;
    m_drawPending = false;
    updateAutomationRows();
    syncFromModel();
    const QList<Automation::Point> before = std::move(m_strokeBefore);
    m_strokeBefore.clear();
    Automation::Lane* lane = laneForId(laneId);
    if (!lane || clipIndex < 0 || clipIndex >= lane->clips.size())
        return;
    const QList<Automation::Point> after = lane->clips[clipIndex].points;
    // A stroke that changed nothing leaves no empty undo step.
    if (after == before)
        return;
    if (QUndoStack* stack = undoStack()) {
        // The points already hold the stroke: the step's first redo sets the same.
        stack->push(new AutomationPointsCommand(this, laneId, clipIndex, before, after, text));
    }
}

// For edits not yet applied to the lane, unlike a finished stroke. Pushing the command runs its
// redo at once, which sets the new points; without an undo stack they are set directly. An unknown
// lane or clip, or an edit without effect, is ignored.
void TimelineView::pushAutomationEdit(int laneId, int clipIndex, const QList<Automation::Point>& before,
                                      const QList<Automation::Point>& after, const QString& text)
{
    Automation::Lane* lane = laneForId(laneId);
    if (!lane || clipIndex < 0 || clipIndex >= lane->clips.size() || before == after)
        return;
    if (QUndoStack* stack = undoStack())
        stack->push(new AutomationPointsCommand(this, laneId, clipIndex, before, after, text));
    else
        setAutomationPoints(laneId, clipIndex, after);
}

// Requests a repaint of the visible lane rows alone, with one pixel to spare above and below, so
// drawing a curve does not redraw the whole timeline with each mouse move.
void TimelineView::updateAutomationRows()
{
    const int d = verticalScrollBar()->value();
    for (const Automation::Lane& lane : std::as_const(automationLanes)) {
        const int r = trackRows.rowOfLane(lane.laneId);
        if (r < 0 || trackRows.rows[r].hidden || trackRows.rows[r].height <= 0)
            continue;
        const int top = trackRows.rows[r].top - d;
        if (top + trackRows.rows[r].height < 0 || top > viewport()->height())
            continue;
        viewport()->update(0, top - 1, viewport()->width(), trackRows.rows[r].height + 2);
    }
}

QMenu* TimelineView::buildAutomationClipMenu(const AutomationHit& hit)
{
    Automation::Lane* lane = hit.laneId ? laneForId(hit.laneId) : nullptr;
    if (!lane || hit.clipIndex < 0 || hit.clipIndex >= lane->clips.size())
        return nullptr;
    const Automation::Clip& clip = lane->clips[hit.clipIndex];
    // The actions keep ids and indices instead of the pointers above, since lanes may be added or
    // removed while the menu is open.
    const int laneId = hit.laneId, clipIndex = hit.clipIndex;
    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    menu->addAction(clip.name.isEmpty() ? lane->name : clip.name)->setEnabled(false);
    menu->addSeparator();
    QAction* open = menu->addAction(QStringLiteral("Open in Automation Editor"));
    open->setToolTip(QStringLiteral("Double-clicking the lane does the same."));
    connect(open, &QAction::triggered, this, [this, laneId] { emit automationEditorRequested(laneId); });
    menu->addSeparator();
    QAction* save = menu->addAction(QStringLiteral("Save Curve to Library"));
    save->setToolTip(QStringLiteral("Keeps this curve's shape so it can be applied to any parameter in any project."));
    connect(save, &QAction::triggered, this,
            [this, laneId, clipIndex] { emit automationCurveSaveRequested(laneId, clipIndex); });
    menu->addSeparator();
    QAction* straighten = menu->addAction(QStringLiteral("Straighten Curves"));
    straighten->setToolTip(QStringLiteral("Alt+drag a segment to bend it; this makes every segment straight again."));
    straighten->setEnabled(std::any_of(clip.points.begin(), clip.points.end(),
                                       [](const Automation::Point& p) { return p.c != 0.0 || p.s != 0; }));
    // Looks the lane up again when the action fires and changes a copy of its points.
    // pushAutomationEdit compares both lists and makes the undo step, so an action without effect
    // adds none.
    auto edit = [this, laneId, clipIndex](const QString& text, auto change) {
        Automation::Lane* l = laneForId(laneId);
        if (!l || clipIndex >= l->clips.size())
            return;
        const QList<Automation::Point> before = l->clips[clipIndex].points;
        QList<Automation::Point> after = before;
        change(after);
        pushAutomationEdit(laneId, clipIndex, before, after, text);
    };
    connect(straighten, &QAction::triggered, this, [edit] {
        edit(QStringLiteral("Straighten Automation Curves"), [](QList<Automation::Point>& pts) {
            for (Automation::Point& p : pts)
                p.c = 0.0, p.s = 0;
        });
    });
    QAction* clear = menu->addAction(QStringLiteral("Clear Points"));
    connect(clear, &QAction::triggered, this, [edit] {
        edit(QStringLiteral("Clear Automation Points"), [](QList<Automation::Point>& pts) { pts.clear(); });
    });
    return menu;
}

void TimelineView::showAutomationClipMenu(const AutomationHit& hit, QPoint globalPos)
{
    // The caller owns the built menu. exec blocks until it closes, and the pointer then deletes
    // it.
    std::unique_ptr<QMenu> menu(buildAutomationClipMenu(hit));
    if (menu)
        menu->exec(globalPos);
}

namespace {

// Folds one value into the running key; multiplying after each step makes the order of the values
// count.
std::uint64_t mixKey(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 1099511628211ull; }
std::uint64_t mixReal(std::uint64_t h, double v)
{
    // Uses the exact bits, so even a tiny change gives a different input. Two forms of the same
    // number, such as 0.0 and -0.0, at worst cause a needless rebuild.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return mixKey(h, bits);
}

} // namespace

// Combines everything drawAutomationLane reads for this lane: colours, font, zoom, row position,
// names, clips and points. Any new input to the drawing has to be added here, or an outdated
// picture would stay on screen. The pixel ratio is mixed in by the caller.
std::uint64_t TimelineView::automationLaneKey(const Automation::Lane& lane, double y, int h) const
{
    const ThemePalette& pal = currentPalette();
    std::uint64_t k = 14695981039346656037ull;
    k = mixKey(k, std::uint64_t(std::uint32_t(lane.laneId)));
    k = mixKey(k, std::uint64_t(std::uint32_t(lane.curveType)) << 8 | std::uint64_t(lane.target.kind));
    k = mixKey(k, std::uint64_t(laneColour(lane).rgba()) << 32 | pal[PaletteRole::textOnAccent].rgba());
    k = mixKey(k, std::uint64_t(pal[PaletteRole::workspaceBg].rgba()));
    k = mixKey(k, std::uint64_t(qHash(viewport()->font().key())));
    k = mixReal(k, std::max(m_secondsPerPixel, 1e-9));
    k = mixReal(k, y);
    k = mixKey(k, std::uint64_t(h));
    k = mixKey(k, std::uint64_t(qHash(lane.name)));
    k = mixKey(k, lane.laneId != 0 && lane.laneId == armedAutomationLaneId ? pal[PaletteRole::danger].rgba() : 0u);
    for (const Automation::Clip& clip : lane.clips) {
        k = mixKey(k, std::uint64_t(qHash(clip.name)) << 32 | std::uint32_t(clip.points.size()));
        k = mixReal(k, clip.startSeconds);
        k = mixReal(k, clip.durationSeconds);
        for (const Automation::Point& p : clip.points) {
            k = mixReal(k, p.t);
            k = mixReal(k, p.v);
            k = mixReal(k, p.c);
            k = mixKey(k, std::uint64_t(std::uint32_t(p.s)));
            k = mixReal(k, p.y1);
            k = mixReal(k, p.y2);
        }
    }
    return k;
}

// Keeps a picture of each lane over the visible span and copies from it, so repaints for other
// reasons, such as a moving playhead, need not draw the curves again. A picture is renewed when
// its key changes or it no longer covers the piece.
void TimelineView::drawAutomationLanes(QPainter* painter, const QRectF& rect)
{
    if (automationLanes.isEmpty())
        return;
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A lane's content comes from a picture of the visible span while the painter only shifts by
    // whole pixels; any other transform (a scaled render) draws it directly.
    const QTransform t = painter->deviceTransform();
    const bool cached = !m_zoomInProgress && t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx())
                        && t.dy() == std::round(t.dy());
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    // Covers the whole visible width even if a small piece is being painted, so the next pieces
    // find the picture ready. The 8 extra units leave a little room for scrolling.
    const double left = std::floor(std::min(visible.left(), rect.left())) - 8;
    const double right = std::ceil(std::max(visible.right(), rect.right())) + 8;
    for (const Automation::Lane& lane : std::as_const(automationLanes)) {
        const TimelineRows::Row* row = lane.laneId ? trackRows.laneRow(lane.laneId) : nullptr;
        if (!row)
            continue;
        const int h = rowHeightShown(*row);
        const double y = row->top;
        if (h <= 0 || rect.top() > y + h || y > rect.bottom())
            continue;
        if (!cached) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            drawAutomationLane(painter, lane, y, h, rect, ratio);
            painter->restore();
            continue;
        }
        // A lane seen for the first time gets an empty entry here, whose null picture leads to a
        // build.
        LanePicture& pic = m_lanePictures[lane.laneId];
        std::uint64_t key = automationLaneKey(lane, y, h);
        key = mixReal(key, ratio);
        const bool covers = pic.left <= rect.left() && pic.right >= rect.right();
        if (pic.key != key || !covers || pic.picture.isNull()) {
            const double w = right - left;
            QPixmap picture(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)));
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter pp(&picture);
            pp.setRenderHint(QPainter::Antialiasing, true);
            // Clipped, the raster engine fills each batch of antialiased spans itself instead of handing
            // every few hundred of them to the thread pool and waiting (same pixels, far less time).
            pp.setClipRect(QRect(0, 0, picture.width(), picture.height()));
            // Moves the row's corner to the picture's origin, so drawAutomationLane can work in
            // scene coordinates in both cases.
            pp.translate(-left, -y);
            drawAutomationLane(&pp, lane, y, h, QRectF(left, y, w, h), ratio);
            pp.end();
            pic = { key, left, right, picture };
            ++m_lanePictureBuilds;
        }
        const QRectF target = QRectF(pic.left, y, pic.right - pic.left, h).intersected(rect);
        if (target.isEmpty())
            continue;
        // The source is given in device pixels, hence the ratio, while the target stays in scene
        // units.
        painter->drawPixmap(target, pic.picture,
                            QRectF((target.left() - pic.left) * ratio, (target.top() - y) * ratio, target.width() * ratio,
                                   target.height() * ratio));
    }
    // More pictures than lanes means some lanes are gone; their pictures are dropped here to free
    // the memory.
    if (m_lanePictures.size() > automationLanes.size()) {
        QSet<int> ids;
        for (const Automation::Lane& lane : std::as_const(automationLanes))
            ids.insert(lane.laneId);
        for (auto it = m_lanePictures.begin(); it != m_lanePictures.end();)
            it = ids.contains(it.key()) ? std::next(it) : m_lanePictures.erase(it);
    }
}

void TimelineView::drawAutomationLane(QPainter* painter, const Automation::Lane& lane, double y, int h, const QRectF& rect,
                                      double ratio)
{
    const double s = std::max(m_secondsPerPixel, 1e-9);
    const QColor k = laneColour(lane);
    // Must agree with the margins in drawAutomationPoint: value 1 lies 6 units below the row's top
    // and value 0 at 6 above its bottom, with at least 4 units between them.
    const double f = y + 6, g = std::max(h - 12.0, 4.0);
    if (lane.laneId != 0 && lane.laneId == armedAutomationLaneId) {
        // Armed for recording: a red wash over the row between two red lines.
        const QColor red = currentPalette()[PaletteRole::danger];
        painter->fillRect(QRectF(rect.left(), y, rect.width(), h), withAlpha(red, 28));
        painter->fillRect(QRectF(rect.left(), y, rect.width(), 1), withAlpha(red, 200));
        painter->fillRect(QRectF(rect.left(), y + h - 1, rect.width(), 1), withAlpha(red, 200));
    }
    for (const Automation::Clip& clip : lane.clips) {
        const double x0 = std::max(clip.startSeconds, 0.0) / s;
        const double x1 = std::max(clip.startSeconds + clip.durationSeconds, 0.0) / s;
        if (x1 < rect.left() || x0 > rect.right())
            continue;
        const QRectF block(x0, y + 3, std::max(x1 - x0, 3.0), h - 6);
        painter->setBrush(withAlpha(k, 38));
        painter->setPen(QPen(withAlpha(k, 150), 1));
        painter->drawRoundedRect(block, 3, 3);
        const double u = rect.left() - 4, v = rect.right() + 4;
        if (isCentredKind(lane.target.kind)) {
            // The start moves in steps of 6, the length of one dash and gap, counted from the
            // block's left edge. If the visible part begins 20 units in, drawing starts at 18, so
            // the dashes line up however the row is divided into pieces.
            const double from = block.left() + std::floor(std::max(u - block.left(), 0.0) / 6.0) * 6.0;
            const double to = std::min(block.right(), v);
            if (to > from) {
                painter->setPen(QPen(withAlpha(k, 90), 1, Qt::DashLine));
                painter->setBrush(Qt::NoBrush);
                painter->drawLine(QPointF(from, f + g / 2), QPointF(to, f + g / 2));
            }
        }
        if (clip.points.size() >= 2) {
            QPen pen(withAlpha(k, 230), 1);
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // Each stretch and its two half-pixel neighbours, handed over in one batch.
            QList<QLineF> strokes;
            for (const QPolygonF& line : automationCurvePolylines(clip.points, lane.curveType, s, f, g, u, v))
                for (int i = 1; i < line.size(); ++i) {
                    const QPointF P = line[i - 1], Q = line[i];
                    const double d = std::hypot(Q.x() - P.x(), Q.y() - P.y());
                    // Points on the same spot have no direction, and the division below would
                    // fail.
                    if (!(d > 0))
                        continue;
                    const QPointF n(-(Q.y() - P.y()) / d, (Q.x() - P.x()) / d);
                    strokes.append(QLineF(P, Q));
                    strokes.append(QLineF(P - n * 0.5, Q - n * 0.5));
                    strokes.append(QLineF(P + n * 0.5, Q + n * 0.5));
                }
            painter->drawLines(strokes);
        }
        // Beyond 256 points the handles are left out and the curve stands alone, which bounds the
        // number of pictures drawn.
        if (clip.points.size() >= 2 && clip.points.size() <= 256) {
            const QPixmap handle = automationPointHandle(withAlpha(k, 230), ratio);
            const double r = handle.width() / (2.0 * handle.devicePixelRatio());
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            for (const Automation::Point& p : clip.points) {
                const double x = std::max(p.t, 0.0) / s;
                // The handle's radius is added to the limits, so one whose centre lies just
                // outside still shows its visible part.
                if (x < u - r || x > v + r)
                    continue;
                painter->drawPixmap(QPointF(x - r, (1.0 - std::clamp(p.v, 0.0, 1.0)) * g + f - r), handle);
            }
            painter->restore();
        }
        // The name appears once more than 24 units remain after 10 for margins, so on blocks wider
        // than 34. Longer names are shortened to fit that space.
        if (block.width() - 10 > 24) {
            QFont font = viewport()->font();
            font.setPointSizeF(std::max(font.pointSizeF() - 1.0, 6.5));
            font.setWeight(QFont::Bold);
            const QFontMetricsF fm(font);
            const QString name = fm.elidedText(clip.name.isEmpty() ? lane.name : clip.name, Qt::ElideRight,
                                               block.width() - 10);
            const QRectF plate(block.left() + 4, block.top() + 3, fm.horizontalAdvance(name) + 8, fm.height() + 2);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(k, 200));
            painter->drawRoundedRect(plate, 2.5, 2.5);
            painter->setFont(font);
            painter->setPen(currentPalette()[PaletteRole::textOnAccent]);
            painter->drawText(plate, Qt::AlignCenter, name);
        }
    }
}

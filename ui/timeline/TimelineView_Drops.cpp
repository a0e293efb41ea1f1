// Drags onto the timeline: patterns, plug-ins and files. The view works out the
// lane and the start and emits one signal per item; the window makes the clips.

#include "ui/timeline/TimelineView.h"

#include "model/media/AudioFiles.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineDrops.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Takes the colour by value, so the palette entry passed in keeps its own opacity.
QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Widens a repaint rectangle by 3 pixels on each side, so a 10 by 10 area becomes 16 by 16. Scene
// rectangles are rounded to whole pixels on mapping, and the margin keeps edge pixels from being
// left behind.
QRect grown(const QRect& r) { return r.adjusted(-3, -3, 3, 3); }

} // namespace

double TimelineView::dropSecondsAt(QPointF viewPos) const
{
    const QPointF scenePos = mapToScene(viewPos.toPoint());
    return snapSeconds(std::max(scenePos.x() * m_secondsPerPixel, 0.0));
}

// Any track outside 0 to m_trackCount - 1 clears the highlight; callers pass -1 for that. A valid
// track sets the rectangle to head for: the first one appears in place, later ones are reached by
// the glide. A hidden or missing row returns early and leaves the previous highlight standing.
void TimelineView::setDropTarget(int track, double startSeconds, double lengthSeconds)
{
    if (track < 0 || track >= m_trackCount) {
        // Already cleared, so repeated clears during a drag cost no repaint.
        if (m_dropTrack < 0)
            return;
        m_dropTrack = -1;
        stopDropGlide();
        // Taken before both rectangles are reset, because the repaint has to cover what was on
        // screen as well as where it was heading.
        const QRectF both = m_dropShown.united(m_dropTarget);
        m_dropShown = m_dropTarget = QRectF();
        m_dropShownFlag = false;
        if (both.isValid() && viewport())
            viewport()->update(grown(mapFromScene(both).boundingRect()));
        return;
    }
    const TimelineRows::Row* row = trackRows.trackRow(track);
    if (!row || row->hidden || row->height <= 0)
        return;
    const double g = m_secondsPerPixel;
    QRectF target;
    // A known length gives a clip-sized ghost, at least 3 units wide so that very short items stay
    // visible. At 0.01 seconds per pixel, a start of 2 s and a length of 1.5 s give left 200 and
    // width 150. Without a length, the whole lane lights up across the scene.
    if (lengthSeconds > 0.0 && g > 0.0)
        target = QRectF(std::max(startSeconds, 0.0) / g, row->top, std::max(lengthSeconds / g, 3.0), row->height);
    else
        target = QRectF(0.0, row->top, scene() ? scene()->sceneRect().width() : 0.0, row->height);
    if (target.isEmpty())
        return;
    m_dropTrack = track;
    if (target == m_dropTarget)
        return;
    m_dropTarget = target;
    if (m_dropShownFlag) {
        // A glide that is already running reads m_dropTarget on each step, so it turns towards the
        // new target by itself. Registering again would overwrite the stored id and lose the first
        // listener. Restarting the clock here keeps idle time out of the first step.
        if (m_glideListener < 0) {
            m_glideClock.restart();
            m_glideListener = registerChangeListener(this, [this] { stepDropGlide(); });
        }
        return;
    }
    m_dropShownFlag = true;
    m_dropShown = target;
    if (viewport())
        viewport()->update(grown(mapFromScene(target).boundingRect()));
}

// Moves the shown rectangle one step towards m_dropTarget, each edge by the same fraction of its
// remaining distance, so position and size change together. It runs as the listener registered in
// setDropTarget() and ends itself on arrival or once the target is cleared.
void TimelineView::stepDropGlide()
{
    if (!m_dropShownFlag || m_dropTrack < 0) {
        stopDropGlide();
        return;
    }
    const QRectF old = m_dropShown;
    // restart() returns the milliseconds since the last step. The cap of 0.1 s keeps a long stall
    // from counting in full.
    const double dt = std::min(m_glideClock.restart() / 1000.0, 0.1);
    // Exponential easing, so the speed does not depend on how often steps arrive. A 16 ms step
    // covers about 34% of the remaining distance, and 38 ms about 63%. With panel animation off, k
    // is 1 and the first step lands on the target.
    const double k = uiprefs::current().animatePanels ? 1.0 - std::exp(-dt / 0.038) : 1.0;
    const auto towards = [k](double a, double b) { return a + (b - a) * k; };
    QRectF next(QPointF(towards(old.left(), m_dropTarget.left()), towards(old.top(), m_dropTarget.top())),
                QPointF(towards(old.right(), m_dropTarget.right()), towards(old.bottom(), m_dropTarget.bottom())));
    // Easing only approaches the target, so once all four edges are within half a unit it is set
    // exactly and the listener is released.
    const bool close = std::abs(next.left() - m_dropTarget.left()) < 0.5
                       && std::abs(next.top() - m_dropTarget.top()) < 0.5
                       && std::abs(next.right() - m_dropTarget.right()) < 0.5
                       && std::abs(next.bottom() - m_dropTarget.bottom()) < 0.5;
    if (close) {
        next = m_dropTarget;
        stopDropGlide();
    }
    m_dropShown = next;
    // Covers the old and the new place together; repainting only the new one would leave a trail.
    if (viewport())
        viewport()->update(grown(mapFromScene(old.united(next)).boundingRect()));
}

// Can be called with no glide running: -1 marks that no listener is registered, and resetting to
// it prevents a second unregister of the same id.
void TimelineView::stopDropGlide()
{
    if (m_glideListener >= 0)
        unregisterChangeListener(m_glideListener);
    m_glideListener = -1;
}

// Repaints twice on purpose. dropZoneRect() depends on m_zoneText, so the first call covers the
// old zone while its text is still set, and the second covers the new one. An empty text removes
// the zone.
void TimelineView::setNewTrackDropZone(const QString& text, std::function<int(double)> makeTrack)
{
    updateNewTrackZone();
    m_zoneText = text;
    m_zoneMakeTrack = std::move(makeTrack);
    m_zoneHot = false;
    updateNewTrackZone();
}

// Returns the zone in scene coordinates, or a null rectangle when there is no text, which callers
// treat as "no zone". It follows the visible part of the scene: a visible width of 800 gives a
// zone 780 wide, inset 10 on each side and 8 below the last row. The width never drops under 40.
QRectF TimelineView::dropZoneRect() const
{
    if (m_zoneText.isEmpty() || !viewport())
        return {};
    const QRectF visible = mapToScene(viewport()->rect()).boundingRect();
    return QRectF(visible.left() + 10, trackRows.totalHeight + 8, std::max(visible.width() - 20, 40.0), 46);
}

void TimelineView::updateNewTrackZone()
{
    const QRectF zone = dropZoneRect();
    if (zone.isNull() || !viewport())
        return;
    const QRect r = mapFromScene(zone).boundingRect();
    // The strip spans the full viewport width, not just the zone's own.
    viewport()->update(QRect(0, r.top() - 3, viewport()->width(), r.height() + 6));
}

// dragMoveEvent() calls this on each move over the lanes, so it repaints only when the zone was
// really lit.
void TimelineView::coolNewTrackZone()
{
    if (!m_zoneHot)
        return;
    m_zoneHot = false;
    updateNewTrackZone();
}

void TimelineView::paintDropZone(QPainter* painter, const QRectF& rect)
{
    const QRectF zone = dropZoneRect();
    if (zone.isNull() || !zone.intersects(rect))
        return;
    const ThemePalette& pal = currentPalette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_zoneHot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(alpha(pal[PaletteRole::accent], 26));
        painter->drawRoundedRect(zone, 8, 8);
    }
    QPen pen(m_zoneHot ? pal[PaletteRole::accent] : pal[PaletteRole::border], 1.5);
    // Qt measures dashes in pen widths, so at 1.5 these are 6 units drawn and 5.25 left open.
    pen.setDashPattern({ 4, 3.5 });
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // Inset by half the pen width, which keeps the stroke inside the zone.
    painter->drawRoundedRect(zone.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    painter->setFont(makeUiFont(14, 500, true));
    painter->setPen(m_zoneHot ? pal[PaletteRole::textBright] : pal[PaletteRole::textMuted]);
    painter->drawText(zone, Qt::AlignCenter, m_zoneText);
    painter->restore();
}

void TimelineView::paintDropHighlight(QPainter* painter, const QRectF& rect)
{
    const QRectF& r = m_dropShown;
    // Only the vertical overlap with the exposed area is tested; the painter clips the rest.
    if (!m_dropShownFlag || r.isEmpty() || r.bottom() < rect.top() || r.top() > rect.bottom())
        return;
    const QColor c = currentPalette()[PaletteRole::accentCyan];
    painter->fillRect(r, alpha(c, 30));
    painter->fillRect(QRectF(r.left(), r.top(), r.width(), 1), alpha(c, 150));
    painter->fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), alpha(c, 150));
    const double sceneWidth = scene() ? scene()->sceneRect().width() : 0.0;
    // A highlight as wide as the scene stands for a whole lane and gets no side edges; a
    // clip-sized one gets all four.
    if (r.width() < sceneWidth - 1) {
        painter->fillRect(QRectF(r.left(), r.top(), 1, r.height()), alpha(c, 150));
        painter->fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), alpha(c, 150));
    }
}

// Prepares the state that dragMoveEvent() reads. Patterns and plug-ins are tested before files and
// start with no ghost length, which means a whole-lane highlight until something supplies one.
void TimelineView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(QLatin1String(timelinedrops::kPatternIdType)) || timelinedrops::carriesPlugin(event)) {
        m_dragGhostSeconds = 0.0;
        setMediaDragActive(false);
        event->acceptProposedAction();
        return;
    }
    const QString first = timelinedrops::firstKnownFile(mime);
    if (!first.isEmpty()) {
        QString firstMedia;
        // The ghost length comes from the first media file in the list, even when another known
        // file precedes it. The media-drag state below looks only at the first known file, so the
        // two can differ.
        for (const QString& file : timelinedrops::localFiles(mime))
            if (timelinedrops::isMediaFile(file)) {
                firstMedia = file;
                break;
            }
        m_dragGhostSeconds = firstMedia.isEmpty() || !m_host ? 0.0 : m_host->expectedClipSeconds(firstMedia);
        setMediaDragActive(timelinedrops::isMediaFile(first));
        event->acceptProposedAction();
        return;
    }
    m_dragGhostSeconds = 0.0;
    setMediaDragActive(false);
    event->ignore();
}

void TimelineView::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* mime = event->mimeData();
    const bool pattern = mime->hasFormat(QLatin1String(timelinedrops::kPatternIdType));
    const bool plugin = timelinedrops::carriesPlugin(event);
    if (!pattern && !plugin && !mime->hasUrls()) {
        setDropTarget(-1, 0.0, 0.0);
        event->ignore();
        return;
    }
    const QPointF scenePos = mapToScene(event->position().toPoint());
    // Everything below the last row counts as the zone, not just the painted box. The lane
    // highlight is cleared so that only one target is lit.
    if (!m_zoneText.isEmpty() && scenePos.y() >= trackRows.totalHeight) {
        setDropTarget(-1, 0.0, 0.0);
        if (!m_zoneHot) {
            m_zoneHot = true;
            updateNewTrackZone();
        }
        event->accept();
        return;
    }
    coolNewTrackZone();
    // Plug-ins go to the track under the pointer, whereas clips go to the lane that
    // laneForDropAtY() picks from the track kinds. dropEvent() makes the same distinction.
    const int track = plugin ? trackRows.trackAtY(scenePos.y()) : trackRows.laneForDropAtY(scenePos.y(), tree.kinds);
    const double start = dropSecondsAt(event->position());
    double length = m_dragGhostSeconds;
    if (mime->hasFormat(QLatin1String(timelinedrops::kPatternStepsType))) {
        bool ok = false;
        const int steps = QString::fromUtf8(mime->data(QLatin1String(timelinedrops::kPatternStepsType))).trimmed().toInt(&ok);
        // The length is worked out from the start position. A missing, unreadable or non-positive
        // step count keeps the length set on entry.
        if (ok && steps > 0)
            length = secondsForQuarterBeats(start, steps);
    }
    setDropTarget(track, start, length);
    event->acceptProposedAction();
}

void TimelineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    coolNewTrackZone();
    m_dragGhostSeconds = 0.0;
    setMediaDragActive(false);
    setDropTarget(-1, 0.0, 0.0);
    updateEmptyHint();
    QWidget::dragLeaveEvent(event);
}

// Clears the drag state first, then settles the track and the start, and then tries pattern,
// plug-in and files in that order. The event is accepted only when a signal was emitted.
void TimelineView::dropEvent(QDropEvent* event)
{
    m_dragGhostSeconds = 0.0;
    setMediaDragActive(false);
    setDropTarget(-1, 0.0, 0.0);
    const QMimeData* mime = event->mimeData();
    const QPointF scenePos = mapToScene(event->position().toPoint());
    // Never below 0, even with no tracks, because std::clamp needs its lower bound not to exceed
    // the upper. With 4 tracks, a result of -1 becomes 0 and one past the end becomes 3.
    const int last = std::max(m_trackCount - 1, 0);
    int track = std::clamp(trackRows.trackAtY(scenePos.y()), 0, last);
    int lane = std::clamp(trackRows.laneForDropAtY(scenePos.y(), tree.kinds), 0, last);
    coolNewTrackZone();
    if (!m_zoneText.isEmpty() && m_zoneMakeTrack && scenePos.y() >= trackRows.totalHeight) {
        const int made = m_zoneMakeTrack(trackRows.totalHeight);
        // A negative result means no track was made, and the clamped choices stay. The new index
        // is not limited by last, which was computed before the call.
        if (made >= 0)
            track = lane = made;
    } else if (!m_emptyHint.isEmpty() && m_emptyDrop && scenePos.y() >= trackRows.totalHeight) {
        // Below the last row the empty-area hint's function picks the track.
        const int chosen = m_emptyDrop();
        // m_trackCount is read again because the function may have added tracks.
        if (chosen >= 0)
            track = lane = std::min(chosen, std::max(m_trackCount - 1, 0));
    }
    const double start = dropSecondsAt(event->position());

    if (mime->hasFormat(QLatin1String(timelinedrops::kPatternIdType))) {
        const QString id = QString::fromUtf8(mime->data(QLatin1String(timelinedrops::kPatternIdType))).trimmed();
        // An empty id does not end the drop; the plug-in and file checks below still get their
        // turn.
        if (!id.isEmpty()) {
            emit patternPlaced(id, lane, start);
            updateEmptyHint();
            event->acceptProposedAction();
            return;
        }
    }
    if (timelinedrops::carriesPlugin(event)) {
        updateEmptyHint();
        const QString ref = QString::fromUtf8(mime->data(QLatin1String(timelinedrops::kPluginType)));
        if (!ref.isEmpty()) {
            emit pluginDroppedOnTrack(track, ref);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        return;
    }
    if (mime->hasUrls()) {
        // Files dragged without the bin's own format are reported as external.
        const bool external = !mime->hasFormat(QLatin1String(timelinedrops::kBinAssetType));
        double t = start;
        bool emitted = false;
        // Each placed file starts kFileSpacingSeconds after the previous one, while a skipped file
        // uses no time. With an unsupported file followed by two clips, the clips land at start
        // and at start plus the spacing. An instrument file ends the loop: files before it have
        // been placed, those after it are ignored.
        for (const QString& file : timelinedrops::localFiles(mime)) {
            if (timelinedrops::isInstrumentFile(file)) {
                emit pluginDroppedOnTrack(track, file);
                emitted = true;
                break;
            }
            if (media::isMidiFileName(file)) {
                emit midiFileDropped(file, lane, t);
            } else if (timelinedrops::isMediaFile(file)) {
                emit clipPlaced(file, lane, t, external);
            } else {
                continue;
            }
            emitted = true;
            t += timelinedrops::kFileSpacingSeconds;
        }
        updateEmptyHint();
        if (emitted)
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    updateEmptyHint();
    event->ignore();
}

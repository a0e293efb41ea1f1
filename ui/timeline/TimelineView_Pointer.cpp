// The view's own pointer gestures, decided per press before the clip items see
// it: the automation pencil and curve bend, the pencil's stamping drag, the
// rubber band, the seek drag, the right-button eraser, the deferred right click
// and the double-clicks that open editors or straighten a fade.
#include "ui/timeline/TimelineView.h"

#include "ui/timeline/ClipItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Climbs from the item through its parents to the nearest ClipItem, so a hit on a child drawn
// inside a clip counts as a hit on the clip. A null item skips the loop and gives null back.
ClipItem* clipItemOf(QGraphicsItem* item)
{
    for (; item; item = item->parentItem())
        if (auto* c = dynamic_cast<ClipItem*>(item))
            return c;
    return nullptr;
}

/** The topmost clip item at a viewport point (an item's parents count). */
ClipItem* clipItemAtView(const QGraphicsView* view, QPoint pos)
{
    for (QGraphicsItem* g : view->items(pos))
        if (ClipItem* c = clipItemOf(g))
            return c;
    return nullptr;
}

} // namespace

const QString& TimelineView::nothingArmedHint()
{
    static const QString text = QStringLiteral(
        "Draw: nothing loaded - click a clip, a pattern, or a bin sample first, then click to place it");
    return text;
}

// Clears m_activeDrag in the same step as it reads it, so a second call does nothing, and gives an
// item left over from an earlier drag its full opacity back.
void TimelineView::settleClipItems()
{
    if (ClipItem* dragged = std::exchange(m_activeDrag, nullptr))
        dragged->setOpacity(1.0);
}

// Tells whether the host has something to stamp, arming it from the selection if need be. A source
// already armed wins; otherwise the selected clips are offered one by one until the host reports a
// source. On false the press handler stamps nothing and shows the hint if there is a host.
bool TimelineView::ensureArmedSource()
{
    if (!m_host)
        return false;
    if (m_host->hasArmedSource())
        return true;
    for (QGraphicsItem* g : scene()->selectedItems()) {
        auto* c = dynamic_cast<ClipItem*>(g);
        if (!c || !c->clip)
            continue;
        m_host->armClipForPlacement(c->clip);
        if (m_host->hasArmedSource())
            return true;
    }
    return false;
}

// Settles leftovers of the last gesture, then picks at most one gesture for this press. The choice
// lives in member flags such as m_drawLane, m_stampDrag, m_bandActive, m_seekDrag, m_rightPending
// and m_eraseDrag, which the move and release handlers test, so a new drag gesture needs its
// branch in all three. Left presses on an item go on to the base class.
void TimelineView::mousePressEvent(QMouseEvent* event)
{
    stopEdgeAutoScroll();
    m_autoVx = m_autoVy = 0.0;
    m_pressPos = event->position();
    m_refValid = false;
    settleClipItems();
    if (event->button() == Qt::LeftButton) {
        // Remembers by id which clips were selected before this press can change the selection. A
        // double-click's second press arrives as its own event and does not come through here, so
        // mouseDoubleClickEvent still finds the selection from before the first click.
        m_audioAtPress.clear();
        m_patternsAtPress.clear();
        for (QGraphicsItem* g : scene()->selectedItems()) {
            auto* c = dynamic_cast<ClipItem*>(g);
            if (!c || !c->clip)
                continue;
            if (c->clip->kind == QLatin1String("audio"))
                m_audioAtPress.append(assignClipId(c->clip));
            else if (c->clip->kind == QLatin1String("pattern"))
                m_patternsAtPress.append(assignClipId(c->clip));
        }
    }
    if (m_host)
        m_host->clearRollInFront();
    setFocus(Qt::MouseFocusReason);
    // A lane click may still be waiting for its timer with m_drawLane set. Its handler runs now,
    // before this press can begin a stroke that uses the same members.
    flushPendingAutomationClick();

    const QPoint viewPos = event->position().toPoint();
    const QPointF scenePos = mapToScene(viewPos);

    if (event->button() == Qt::LeftButton) {
        // Ctrl turns tool 4 into tool 0 for this one press, so empty space gives a rubber band
        // instead of a stamp. The left release clears the flag again.
        m_drawAsSelect = m_tool == 4 && (event->modifiers() & Qt::ControlModifier);
        const int tool = m_drawAsSelect ? 0 : m_tool;
        const AutomationHit hit = automationLaneHitAt(scenePos);
        if (hit.laneId) {
            // A press on a lane but beside its clips starts no stroke. It is still accepted below,
            // so it cannot fall through to the band, the stamp or the seek.
            if (hit.clipIndex >= 0) {
                beginAutomationStroke(hit.laneId, hit.clipIndex, scenePos);
                scene()->clearSelection();
                if (event->modifiers() & Qt::AltModifier) {
                    m_drawPending = false;
                    const Automation::Lane* lane = laneForId(hit.laneId);
                    const QList<Automation::Point>& pts = lane->clips[hit.clipIndex].points;
                    const double x = std::max(scenePos.x(), 0.0) * m_secondsPerPixel;
                    // Finds the segment under the pointer, counting a point's own time as part of
                    // the segment it starts. With points at 1, 2 and 3 seconds, a press at 2 gives
                    // segment 1, while presses at 0.5 or 3 give none. Lanes with curveType 1 have
                    // no segment to bend.
                    int seg = -1;
                    if (lane->curveType != 1)
                        for (int i = 0; i + 1 < pts.size(); ++i)
                            if (pts[i].t <= x && x < pts[i + 1].t) {
                                seg = i;
                                break;
                            }
                    if (seg < 0) {
                        // Nothing to bend, so the stroke begun above is taken back. With
                        // m_drawLane at 0 the move and release handlers pass it by.
                        m_drawLane = 0;
                        m_drawClip = -1;
                        m_strokeBefore.clear();
                    } else {
                        // A segment's curve is stored on its left point. The press height and the
                        // curve at that moment are kept so that each move works from the start of
                        // the drag and rounding does not add up.
                        m_bendActive = true;
                        m_bendPoint = seg;
                        m_bendPressY = event->position().y();
                        m_bendStartCurve = pts[seg].c;
                    }
                } else {
                    // Kept in viewport pixels, because the move handler's threshold between a
                    // click and a drawn line is in pixels whatever the zoom.
                    m_autoPressView = event->position();
                }
            }
            event->accept();
            return;
        }
        QGraphicsItem* under = itemAt(viewPos);
        // An item that takes no mouse buttons and belongs to no clip counts as empty space, as the
        // playhead does below. Without this, such items would block stamping, the band and seeking
        // wherever they lie.
        if (under && under != m_playhead && under->acceptedMouseButtons() == Qt::NoButton && !clipItemOf(under))
            under = nullptr;
        if (!under || under == m_playhead) {
            if (tool == 4) {
                if (ensureArmedSource()) {
                    // Forgets the last drag's stamp, so that the first stamp of a new press is not
                    // dropped as a repeat when it lands in the same cell.
                    m_hasLastStamp = false;
                    m_lastStampLane = -1;
                    stampArmedAt(scenePos);
                    m_stampDrag = true;
                } else if (m_host) {
                    m_host->showToast(nothingArmedHint(), 4500);
                }
            } else if (tool == 0) {
                m_bandOrigin = viewPos;
                m_bandActive = true;
                // Noted before the selection is cleared, because the release needs it: a plain
                // click that just dropped a selection must not move the playhead as well.
                m_bandHadSelection = !scene()->selectedItems().isEmpty();
                scene()->clearSelection();
            } else {
                m_seekDrag = true;
                if (m_host)
                    m_host->pausePlaybackForScrub();
                seekToX(scenePos.x(), false, false, true);
            }
            event->accept();
            return;
        }
        QGraphicsView::mousePressEvent(event);
        return;
    }

    if (event->button() == Qt::RightButton) {
        ClipItem* item = clipItemAtView(this, mapFromScene(QPointF(std::round(scenePos.x()), std::round(scenePos.y()))));
        // Ctrl, tool 5, or tool 4 over a clip erase from the press on. Otherwise the press waits
        // as m_rightPending until a move makes it an erase drag or the release makes it a click;
        // only an automation clip with no clip item over it gets its menu at once.
        if ((event->modifiers() & Qt::ControlModifier) || m_tool == 5 || (m_tool == 4 && item)) {
            m_eraseDrag = true;
            m_erased.clear();
            eraseUnderPointer(scenePos);
        } else if (item || automationLaneHitAt(scenePos).clipIndex < 0) {
            m_rightPending = true;
            m_rightPressPos = viewPos;
            m_rightPressGlobal = event->globalPosition().toPoint();
            // The id is kept rather than the item, and looked up again on release, so nothing
            // dangles if the clip goes away in between. 0 stands for empty space.
            m_rightPressClipId = item && item->clip ? assignClipId(item->clip) : 0;
        } else {
            showAutomationClipMenu(automationLaneHitAt(scenePos), event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void TimelineView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint viewPos = event->position().toPoint();
    const QPointF scenePos = mapToScene(viewPos);
    const Qt::MouseButtons held = event->buttons();

    if ((held & Qt::RightButton) && (m_rightPending || m_eraseDrag)) {
        if (m_rightPending) {
            const QPoint d = viewPos - m_rightPressPos;
            // The distance is the sum of both axes: 3 right and 1 down is still a click, 3 right
            // and 2 down starts erasing. The press point is erased first, since the pointer has
            // already left it.
            if (std::abs(d.x()) + std::abs(d.y()) > 4) {
                m_eraseDrag = true;
                m_rightPending = false;
                m_erased.clear();
                eraseUnderPointer(mapToScene(m_rightPressPos));
            }
        }
        if (m_eraseDrag)
            eraseUnderPointer(scenePos);
        event->accept();
        return;
    }
    if ((held & Qt::LeftButton) && m_drawLane) {
        if (m_bendActive) {
            Automation::Lane* lane = laneForId(m_drawLane);
            // The lane is fetched by id on each move and the indices are checked again, as the
            // points may have changed since the press.
            if (lane && m_drawClip >= 0 && m_drawClip < lane->clips.size()
                && m_bendPoint + 1 < lane->clips[m_drawClip].points.size()) {
                QList<Automation::Point>& pts = lane->clips[m_drawClip].points;
                // Flips the drag on falling segments, where the right point is lower than the
                // left. From a curve of 0, 45 pixels up gives 0.5 on a rising segment and -0.5 on
                // a falling one. Results under 0.03 become 0, so 2 pixels (0.022) leave the
                // segment straight.
                const double s = pts[m_bendPoint + 1].v >= pts[m_bendPoint].v ? 1.0 : -1.0;
                double c = std::clamp((m_bendPressY - event->position().y()) * s / 90.0 + m_bendStartCurve, -1.0, 1.0);
                if (std::abs(c) < 0.03)
                    c = 0.0;
                Automation::Point& p = pts[m_bendPoint];
                if (c != p.c || p.s != 0) {
                    p.c = c;
                    p.s = 0;
                    updateAutomationRows();
                }
            }
        } else if (m_drawPending) {
            // Under 3 pixels the press may still be a click. Once past that, the press point is
            // drawn before the current one, so the line starts where the button went down.
            const QPointF d = event->position() - m_autoPressView;
            if (std::abs(d.x()) + std::abs(d.y()) >= 3.0) {
                m_drawPending = false;
                drawAutomationPoint(m_drawPendingPos);
                drawAutomationPoint(scenePos);
                if (m_host)
                    m_host->markChanged();
            }
        } else {
            drawAutomationPoint(scenePos);
        }
        event->accept();
        return;
    }
    if ((held & Qt::LeftButton) && m_stampDrag) {
        stampArmedAt(scenePos);
        event->accept();
        return;
    }
    if ((held & Qt::LeftButton) && m_bandActive) {
        // Made on first use and then kept, hidden between drags. Whether it is visible is what
        // tells the release a band from a click, so it is shown only after more than 3 pixels and
        // stays shown if the pointer comes back.
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
        m_band->setGeometry(QRect(m_bandOrigin, viewPos).normalized());
        const QPoint d = viewPos - m_bandOrigin;
        if (std::abs(d.x()) + std::abs(d.y()) > 3)
            m_band->show();
        event->accept();
        return;
    }
    if (m_seekDrag) {
        seekToX(scenePos.x(), true, false, true);
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    // Reached only by left drags that none of the gestures above took, such as a clip being
    // dragged.
    if (held & Qt::LeftButton)
        updateEdgeAutoScroll(event->position());
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF scenePos = mapToScene(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        stopEdgeAutoScroll();
        bool handled = true;
        if (m_drawLane) {
            // A click without a drag is held back for the double-click interval with m_drawLane
            // still set, so a double-click can drop it before the timer's handler runs.
            if (m_drawPending) {
                if (!m_autoClickTimer) {
                    m_autoClickTimer = new QTimer(this);
                    m_autoClickTimer->setSingleShot(true);
                    connect(m_autoClickTimer, &QTimer::timeout, this, &TimelineView::flushPendingAutomationClick);
                }
                m_autoClickTimer->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            } else {
                const bool bend = std::exchange(m_bendActive, false);
                finishAutomationStroke(bend ? QStringLiteral("Bend Automation Curve") : QStringLiteral("Draw Automation"));
            }
        } else if (m_stampDrag) {
            m_stampDrag = false;
            m_lastStampLane = -1;
            m_hasLastStamp = false;
        } else if (m_seekDrag) {
            m_seekDrag = false;
            seekToX(scenePos.x(), true, true, true);
            if (m_host)
                m_host->resumePlaybackAfterScrub();
        } else if (m_bandActive) {
            m_bandActive = false;
            const bool shown = m_band && m_band->isVisible();
            if (shown) {
                // The band's viewport rectangle is turned into scene coordinates before the band
                // is hidden. Touching it is enough to be selected; a clip need not lie inside.
                const QRectF area = mapToScene(m_band->geometry()).boundingRect();
                scene()->clearSelection();
                for (ClipItem* item : std::as_const(m_items))
                    if (item->isVisible() && item->sceneBoundingRect().intersects(area))
                        item->setSelected(true);
                m_band->hide();
            } else if (!m_bandHadSelection) {
                // A click on empty space with nothing selected beforehand moves the playhead, with
                // playback held during the seek.
                if (m_host)
                    m_host->pausePlaybackForScrub();
                seekToX(scenePos.x(), true, true, true);
                if (m_host)
                    m_host->resumePlaybackAfterScrub();
            }
        } else {
            handled = false;
        }
        m_drawAsSelect = false;
        if (handled) {
            event->accept();
            return;
        }
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        m_eraseDrag = false;
        endEraseStroke();
        if (std::exchange(m_rightPending, false)) {
            const QPointF pressScene = mapToScene(m_rightPressPos);
            if (m_rightPressClipId) {
                // Null if the clip has gone since the press. An effect flag comes first, even when
                // m_rightClickDeletes is set.
                ClipItem* item = clipItemForId(m_rightPressClipId);
                // A click on a pattern's effect flag opens that effect.
                const int effect = item ? item->effectFlagAt(item->mapFromScene(pressScene)) : 0;
                if (effect > 0) {
                    if (m_host)
                        m_host->showPluginEditor(effect);
                } else if (m_rightClickDeletes) {
                    eraseUnderPointer(pressScene);
                } else if (item) {
                    item->showClipMenu(m_rightPressGlobal);
                }
                // The stroke was already closed above, before the click was handled, so an erase
                // made by the click needs a close of its own.
                endEraseStroke();
            } else {
                showContextMenu(m_rightPressPos, m_rightPressGlobal);
            }
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void TimelineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint viewPos = event->position().toPoint();
    const QPointF scenePos = mapToScene(viewPos);
    const AutomationHit hit = automationLaneHitAt(scenePos);
    if (hit.laneId && m_host) {
        // Stopped first, or the first click's handler would still fire after the editor was asked
        // for.
        if (m_autoClickTimer)
            m_autoClickTimer->stop();
        if (m_drawLane) {
            const int laneId = std::exchange(m_drawLane, 0);
            const int clipIndex = std::exchange(m_drawClip, -1);
            const bool wasPending = std::exchange(m_drawPending, false);
            const QList<Automation::Point> before = std::exchange(m_strokeBefore, {});
            m_bendActive = false;
            m_hasLastDraw = false;
            // A stroke still pending has drawn nothing, so there is nothing to put back. Otherwise
            // the points from before the stroke are restored.
            if (!wasPending && laneId == hit.laneId)
                setAutomationPoints(laneId, clipIndex, before);
        }
        emit automationEditorRequested(hit.laneId);
        event->accept();
        return;
    }
    ClipItem* item = clipItemAtView(this, viewPos);
    if (item && item->clip) {
        morvellan::ClipData* clip = item->clip;
        if (clip->kind == QLatin1String("audio")) {
            if (const int side = item->bendHandleAt(item->mapFromScene(scenePos))) {
                const double bend = side == 1 ? clip->fadeInBend : clip->fadeOutBend;
                // A handle on a fade that is already straight changes nothing, yet the event is
                // still taken, so the clip editor does not open.
                if (bend != 0.0) {
                    item->beginFadeGesture(side == 2);
                    if (side == 1) {
                        clip->fadeInBend = 0.0;
                        clip->fadeInAuto = false;
                    } else {
                        clip->fadeOutBend = 0.0;
                        clip->fadeOutAuto = false;
                    }
                    matchCrossfade(clip, side == 2 ? 1 : 0);
                    relayoutClips();
                    item->update();
                    item->commitGestureEdit(QStringLiteral("Straighten Fade"));
                }
                event->accept();
                return;
            }
            if (clip->pianoRollEnabled) {
                emit openAudioPitchEditor(clip);
                event->accept();
                return;
            }
            const int id = assignClipId(clip);
            // With clips 1, 2 and 3 selected and a double-click on 2, the first click may have
            // left 2 alone. All three are selected again before the editor signal goes out.
            if (m_audioAtPress.size() >= 2 && m_audioAtPress.contains(id))
                selectClipsById(m_audioAtPress, false);
            emit openClipEditor(clip);
            event->accept();
            return;
        }
        if (clip->kind == QLatin1String("pattern")) {
            const int id = assignClipId(clip);
            if (m_patternsAtPress.size() >= 2 && m_patternsAtPress.contains(id))
                selectClipsById(m_patternsAtPress, false);
            emit openPatternEditor(clip);
            event->accept();
            return;
        }
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    if (m_host && m_host->makeClipOnDoubleClick(scenePos)) {
        event->accept();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

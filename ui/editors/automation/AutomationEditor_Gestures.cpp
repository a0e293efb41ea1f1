// The automation editor's pointer and key handling: the press, move and release
// state machine, the edit protocol, the Pointer tool, right-button deleting,
// header clicks, the context menu and the value field.
#include "ui/editors/automation/AutomationEditor.h"

#include "app/core/SettingsKeys.h"
#include "model/AutomationCurve.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace autoeditor {

namespace {

// Turns mouse and key input into edits of one clip's points. A press picks a drag mode, moves act
// on that mode, and the release commits and goes back to None. An edit runs beginEdit, then
// previewEdit as often as needed, then commitEdit, which compares the clip with the snapshot from
// the start, so a gesture that changes nothing commits nothing. Dragging points, segments or
// handles rebuilds working from before using the total mouse travel, so snapping and rounding do
// not add up. Selected indices refer to selectedClip alone.
enum DragMode { None = 0, Pan, PendingClick, Stretch, MovePoints, Bend, Reshape, Pencil, Erase, RightDelete };

} // namespace

// ---- Edit protocol.

void Panel::beginEdit(int clip)
{
    // The clip's points are copied three ways: snapshot is what commitEdit compares with and
    // passes on as the old state, before is the base that drags recompute from, and working takes
    // the changes. This has to run before the first previewEdit, or the snapshot would already
    // hold the edit. A missing clip gives empty lists.
    editClip = clip;
    const Automation::Clip* c = clipAt(clip);
    snapshot = c ? c->points : QList<Automation::Point>();
    before = snapshot;
    working = before;
}

// Changes the clip without making an undo step. commitEdit reads the result back from the clip, so
// an edit that skips this call has nothing to commit.
void Panel::previewEdit(int clip, const QList<Automation::Point>& points)
{
    if (hooks.setClipPoints)
        hooks.setClipPoints(laneId, clip, points);
    markStale();
    update();
}

void Panel::commitEdit(const QString& text)
{
    const Automation::Clip* c = clipAt(editClip);
    if (c && hooks.commitClipPoints && c->points != snapshot) {
        // Copied, so that the hook does not get a reference into the lane it may be changing.
        const QList<Automation::Point> now = c->points;
        hooks.commitClipPoints(laneId, editClip, snapshot, now, text);
    }
    markStale();
    update();
}

// ---- Hit tests.

Panel::Hit Panel::pointAt(const QPointF& pos) const
{
    Hit best;
    const Automation::Lane* lane = currentLane();
    if (!lane)
        return best;
    // Distances are squared, so 64 means 8 px. The test is <=, so of two points at the same spot
    // the later one is picked.
    double bestD = 64.0;
    for (int j = 0; j < lane->clips.size(); ++j) {
        const QList<Automation::Point>& pts = lane->clips[j].points;
        for (int k = 0; k < pts.size(); ++k) {
            const double dx = timeToX(pts[k].t) - pos.x(), dy = valueToY(pts[k].v) - pos.y();
            const double d = dx * dx + dy * dy;
            if (d <= bestD) {
                bestD = d;
                best = { j, k };
            }
        }
    }
    return best;
}

// Finds the segment by time, then asks whether the mouse is within 7 px of the curve at that time.
// The index returned is that of the segment's left point, which holds its bend. Lanes with
// curveType 1 and clips with fewer than two points offer no segments.
Panel::Hit Panel::segmentAt(const QPointF& pos) const
{
    const Automation::Lane* lane = currentLane();
    if (!lane || lane->curveType == 1)
        return {};
    const double t = xToTime(pos.x());
    const int j = clipIndexAt(t);
    const Automation::Clip* clip = clipAt(j);
    if (!clip || clip->points.size() < 2)
        return {};
    const QList<Automation::Point>& pts = clip->points;
    for (int i = 0; i + 1 < pts.size(); ++i) {
        if (!(pts[i].t <= t && t < pts[i + 1].t))
            continue;
        if (std::fabs(valueToY(curveValue(*clip, t)) - pos.y()) > 7.0)
            return {};
        // Between two equal values there is no height to bend, so a press here is handled like one
        // on empty plot.
        if (std::fabs(pts[i + 1].v - pts[i].v) < 1e-6)
            return {};
        return { j, i };
    }
    return {};
}

QRectF Panel::selectionBox() const
{
    const Automation::Clip* clip = clipAt(selectedClip);
    if (!clip || selection.size() < 2)
        return {};
    double lo = 1e300, hi = -1e300;
    for (int i : selection) {
        if (i < 0 || i >= clip->points.size())
            return {};
        lo = std::min(lo, clip->points[i].t);
        hi = std::max(hi, clip->points[i].t);
    }
    // Selected points that share one time give no box, and handleAt then finds no handles.
    if (!(hi > lo))
        return {};
    return { QPointF(timeToX(lo), valueTop()), QPointF(timeToX(hi), valueTop() + valueSpan()) };
}

int Panel::handleAt(const QPointF& pos) const
{
    if (tool != 0)
        return 0;
    const QRectF box = selectionBox();
    if (box.isEmpty())
        return 0;
    // Handles count from 1: top, bottom, left, right. The Reshape drag switches on these numbers,
    // so a new order here would change what each handle does.
    const QPointF centres[4] = { { box.center().x(), box.top() },
                                 { box.center().x(), box.bottom() },
                                 { box.left(), box.center().y() },
                                 { box.right(), box.center().y() } };
    for (int i = 0; i < 4; ++i)
        if (std::fabs(pos.x() - centres[i].x()) <= 9.0 && std::fabs(pos.y() - centres[i].y()) <= 9.0)
            return i + 1;
    return 0;
}

// ---- Selection.

void Panel::clearSelection()
{
    selection.clear();
    selectedClip = -1;
    stretchStart = stretchEnd = 0.0;
}

void Panel::deleteSelectedPoints()
{
    const Automation::Clip* clip = clipAt(selectedClip);
    if (!clip || selection.empty())
        return;
    QList<Automation::Point> copy = clip->points;
    // Going from the highest index down keeps the rest valid: taking 2 out first from {0, 2}
    // leaves 0 where it was. This needs the selection in ascending order.
    for (auto it = selection.rbegin(); it != selection.rend(); ++it)
        if (*it >= 0 && *it < copy.size())
            copy.removeAt(*it);
    // clearSelection resets selectedClip, so the index is kept aside first.
    const int c = selectedClip;
    clearSelection();
    beginEdit(c);
    previewEdit(c, copy);
    commitEdit(QStringLiteral("Delete Automation Points"));
}

// Shifts the selected points as one block by as much of dt as their neighbours allow, so the time
// order holds. Old times come from before and new ones go into working, which is why the two must
// be equally long.
void Panel::moveSelectedInTime(double dt, double clipStart, double clipEnd)
{
    if (selection.empty() || working.size() != before.size())
        return;
    std::vector<char> selected(std::size_t(before.size()), 0);
    for (int i : selection)
        if (i >= 0 && i < before.size())
            selected[std::size_t(i)] = 1;
    double roomRight = 1e300, roomLeft = -1e300;
    for (int i : selection) {
        if (i < 0 || i >= before.size())
            continue;
        // A point may go as far as the nearest unselected one on either side, or the clip's edge.
        // With points at 1, 2 and 5 and the middle one selected, the room is -1 to 3: a dt of 4 is
        // cut to 3 and the point stops at 5. The tightest room counts for the whole block.
        double lower = clipStart, upper = clipEnd;
        for (int k = i - 1; k >= 0; --k)
            if (!selected[std::size_t(k)]) {
                lower = std::max(before[k].t, clipStart);
                break;
            }
        for (int k = i + 1; k < before.size(); ++k)
            if (!selected[std::size_t(k)]) {
                upper = std::min(before[k].t, clipEnd);
                break;
            }
        roomRight = std::min(roomRight, upper - before[i].t);
        roomLeft = std::max(roomLeft, lower - before[i].t);
    }
    // std::clamp needs a low limit that is not above the high one. If no shift suits the whole
    // block, the times stay as they are.
    if (roomRight < roomLeft)
        return;
    dt = std::clamp(dt, roomLeft, roomRight);
    for (int i : selection)
        if (i >= 0 && i < before.size())
            working[i].t = before[i].t + dt;
}

// ---- Mouse.

void Panel::mousePressEvent(QMouseEvent* event)
{
    // Areas are tested from the outside in: header, ruler, then plot. With the Pointer tool a
    // handle beats a point and a point beats a segment. mouseMoveEvent chooses its cursor in the
    // same order, so the two have to change together.
    const QPointF pos = event->position();
    lastPos = pos;
    if (valueEditor && valueEditor->isVisible())
        valueEditor->hide();
    if (pos.y() < 52.0) {
        if (event->button() == Qt::LeftButton)
            pressHeader(pos, event->modifiers());
        return;
    }
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && rulerRect().contains(pos))) {
        dragMode = Pan;
        // The time under the mouse at the press, which the Pan drag keeps under the mouse.
        panAnchor = xToTime(pos.x());
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    const Automation::Lane* lane = currentLane();
    if (!plotRect().contains(pos) || !lane)
        return;
    setFocus(Qt::MouseFocusReason);
    if (!statusText.isEmpty()) {
        statusText.clear();
        markStale();
    }
    pressPos = pos;
    moved = false;
    const double t = xToTime(pos.x());
    const double v = yToValue(pos.y());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;

    if (event->button() == Qt::RightButton) {
        if (lineActive) {
            lineActive = false;
            markStale();
            update();
            return;
        }
        const Hit hit = pointAt(pos);
        // The point goes at the press, and further points met while the button is held go in the
        // same undo step. On empty plot the menu waits for the release instead.
        if (hit.clip >= 0) {
            beginEdit(hit.clip);
            clearSelection();
            working.removeAt(hit.index);
            previewEdit(hit.clip, working);
            dragMode = RightDelete;
        } else {
            menuPending = true;
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    shapeValid = false;
    switch (tool) {
    case 1: {
        const int clip = clipIndexAt(t);
        if (clip < 0)
            return;
        clearSelection();
        beginEdit(clip);
        samples.clear();
        dragMode = Pencil;
        addPencilSample(t, v);
        return;
    }
    case 2:
        linePress(t, pos.y(), alt);
        return;
    case 3: {
        const int clip = clipIndexAt(t);
        if (clip < 0)
            return;
        clearSelection();
        beginEdit(clip);
        eraseTime = t;
        dragMode = Erase;
        eraseAlong(pos);
        return;
    }
    default:
        break;
    }
    if (const int handle = handleAt(pos)) {
        beginEdit(selectedClip);
        pressedHandle = handle;
        dragMode = Reshape;
        return;
    }
    const Hit point = pointAt(pos);
    if (point.clip >= 0) {
        const bool already = point.clip == selectedClip
                             && std::find(selection.begin(), selection.end(), point.index) != selection.end();
        if (shift) {
            // Selection indices belong to one clip, so a Shift press in a different clip starts
            // over there.
            if (selectedClip != point.clip)
                clearSelection();
            selectedClip = point.clip;
            if (!already)
                selection.push_back(point.index);
            // A Shift press can add an earlier point last, while deleteSelectedPoints needs
            // ascending order.
            std::sort(selection.begin(), selection.end());
        } else if (!already) {
            // Pressing a point that is already selected skips this, so the whole group can be
            // dragged.
            selection = { point.index };
            selectedClip = point.clip;
            stretchStart = stretchEnd = 0.0;
        }
        beginEdit(point.clip);
        pressedPoint = point.index;
        dragMode = MovePoints;
        markStale();
        update();
        return;
    }
    const Hit segment = segmentAt(pos);
    if (segment.clip >= 0) {
        clearSelection();
        beginEdit(segment.clip);
        pressedSegment = segment.index;
        dragMode = Bend;
        return;
    }
    // Whether this becomes a click or a drag is not known yet. editClip may be -1 here: a click
    // then adds nothing, and a drag looks for a clip under the middle of its range.
    editClip = clipIndexAt(t);
    dragMode = PendingClick;
}

void Panel::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    lastPos = pos;
    // Travel of up to 3 px on both axes still counts as a click. Once set, moved stays true for
    // the rest of the gesture, even if the mouse comes back.
    if (std::fabs(pos.x() - pressPos.x()) > 3.0 || std::fabs(pos.y() - pressPos.y()) > 3.0)
        moved = true;
    // Upward travel as a share of the value range: 50 px up on a span of 200 gives 0.25.
    const double dv = (pressPos.y() - pos.y()) / valueSpan();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (dragMode) {
    case None: {
        const QRectF P = plotRect();
        Hit hover;
        if (pos.y() < 52.0) {
            setCursor(Qt::ArrowCursor);
        } else if (rulerRect().contains(pos)) {
            setCursor(Qt::OpenHandCursor);
        } else if (tool != 0) {
            setCursor(P.contains(pos) ? Qt::CrossCursor : Qt::ArrowCursor);
            if (tool != 2 && P.contains(pos))
                hover = pointAt(pos);
        } else if (P.contains(pos)) {
            if (handleAt(pos))
                setCursor(Qt::SizeAllCursor);
            else if ((hover = pointAt(pos)).clip >= 0)
                setCursor(Qt::PointingHandCursor);
            else if (segmentAt(pos).clip >= 0)
                setCursor(Qt::SizeVerCursor);
            else
                setCursor(Qt::ArrowCursor);
        } else {
            setCursor(Qt::ArrowCursor);
        }
        if (hover.clip != hoverClip || hover.index != hoverPoint) {
            hoverClip = hover.clip;
            hoverPoint = hover.index;
            update();
        }
        if (lineActive)
            update();
        return;
    }
    case Pan: {
        const double t = xToTime(pos.x());
        // xToTime uses the current view, so the difference from panAnchor is just the shift still
        // missing, not the total since the press.
        setView(viewStart + (panAnchor - t), viewEnd + (panAnchor - t));
        return;
    }
    case PendingClick:
        if (!moved)
            return;
        dragMode = Stretch;
        // The range starts where the button went down, not where the mouse passed the 3 px limit.
        rubberAnchor = xToTime(pressPos.x());
        [[fallthrough]];
    case Stretch: {
        double a = rubberAnchor, b = xToTime(pos.x());
        if (!alt) {
            a = snapTime(a);
            b = snapTime(b);
        }
        if (a > b)
            std::swap(a, b);
        if (editClip < 0)
            editClip = clipIndexAt((a + b) / 2.0);
        if (const Automation::Clip* clip = clipAt(editClip)) {
            a = clampToClip(editClip, a);
            b = clampToClip(editClip, b);
            stretchStart = a;
            stretchEnd = b;
            selectedClip = editClip;
            selection.clear();
            // The 1e-9 keeps points on the snapped edges inside despite rounding. Walking upward
            // leaves the selection in the order that deleting needs.
            for (int i = 0; i < clip->points.size(); ++i)
                if (clip->points[i].t >= a - 1e-9 && clip->points[i].t <= b + 1e-9)
                    selection.push_back(i);
        } else {
            stretchStart = a;
            stretchEnd = b;
            selectedClip = editClip;
            selection.clear();
        }
        markStale();
        update();
        return;
    }
    case MovePoints: {
        const Automation::Clip* clip = clipAt(editClip);
        if (!moved || !clip || pressedPoint < 0 || pressedPoint >= before.size())
            return;
        double dt = shift ? 0.0 : (pos.x() - pressPos.x()) / pixelsPerSecond();
        // The pressed point lands on the grid and the others move by the same amount. If it sits
        // at 1.3 s, is dragged by 0.5 s and the grid line nearest to 1.8 is 2.0, dt becomes 0.7. A
        // drag straight up leaves dt at 0, so an off-grid point keeps its time.
        if (dt != 0.0 && !alt) {
            const double tp = before[pressedPoint].t;
            dt = snapTime(tp + dt) - tp;
        }
        working = before;
        moveSelectedInTime(dt, clip->startSeconds, clip->startSeconds + clip->durationSeconds);
        // A group keeps its shape, so the pull towards the middle is for a lone point. On switch
        // lanes whole groups are still rounded to 0 or 1.
        const bool detents = selection.size() == 1 || isSwitchLane();
        for (int i : selection) {
            if (i < 0 || i >= working.size())
                continue;
            const double v = std::clamp(before[i].v + dv, 0.0, 1.0);
            working[i].v = detents ? quantiseValue(v) : v;
        }
        previewEdit(editClip, working);
        return;
    }
    case Bend: {
        const int s = pressedSegment;
        if (s < 0 || s + 1 >= before.size())
            return;
        // The bend goes on from the present c, or from straight if the segment is of a kind other
        // than 0.
        const double start = before[s].s == 0 ? before[s].c : 0.0;
        const double direction = before[s + 1].v >= before[s].v ? 1.0 : -1.0;
        // 90 px of travel change c by 1. Dragging up 45 px adds 0.5 on a rising segment and takes
        // away 0.5 on a falling one.
        double c = std::clamp(start + (pressPos.y() - pos.y()) * direction / 90.0, -1.0, 1.0);
        if (std::fabs(c) < 0.03)
            c = 0.0;
        working = before;
        working[s].c = c;
        working[s].s = 0;
        previewEdit(editClip, working);
        return;
    }
    case Reshape: {
        // The bounds come from before, so they hold still while the drag changes the points.
        double tMin = 1e300, tMax = -1e300, vMin = 1e300, vMax = -1e300;
        for (int i : selection) {
            if (i < 0 || i >= before.size())
                continue;
            tMin = std::min(tMin, before[i].t);
            tMax = std::max(tMax, before[i].t);
            vMin = std::min(vMin, before[i].v);
            vMax = std::max(vMax, before[i].v);
        }
        working = before;
        int handle = pressedHandle;
        // The top handle divides by the height of the selection. A flat selection has none, so it
        // is shifted as with the bottom handle.
        if (handle == 1 && vMax - vMin < 1e-4)
            handle = 2;
        for (int i : selection) {
            if (i < 0 || i >= working.size())
                continue;
            double v = before[i].v;
            // f runs from 0 at the earliest selected point to 1 at the latest, and the side
            // handles use it to tilt. At f = 0.25 and dv = 0.4, the left handle adds 0.3 and the
            // right one 0.1.
            const double f = tMax > tMin ? std::clamp((before[i].t - tMin) / (tMax - tMin), 0.0, 1.0) : 0.0;
            switch (handle) {
            // Stretches upward from the lowest value: for 0.2, 0.4 and 0.6 with dv = 0.2 the
            // factor is 0.6 / 0.4 = 1.5, giving 0.2, 0.5 and 0.8.
            case 1: v = vMin + (v - vMin) * (vMax + dv - vMin) / (vMax - vMin); break;
            case 2: v += dv; break;
            case 3: v += dv * (1.0 - f); break;
            case 4: v += dv * f; break;
            default: break;
            }
            v = std::clamp(v, 0.0, 1.0);
            if (isSwitchLane())
                v = v >= 0.5 ? 1.0 : 0.0;
            working[i].v = v;
        }
        previewEdit(editClip, working);
        return;
    }
    case Pencil:
        addPencilSample(xToTime(pos.x()), yToValue(pos.y()));
        return;
    case Erase:
        eraseAlong(pos);
        return;
    case RightDelete: {
        const Automation::Clip* clip = clipAt(editClip);
        if (!clip)
            return;
        for (int k = 0; k < clip->points.size(); ++k) {
            const double dx = timeToX(clip->points[k].t) - pos.x(), dy = valueToY(clip->points[k].v) - pos.y();
            if (dx * dx + dy * dy <= 81.0) {
                if (k < working.size())
                    working.removeAt(k);
                previewEdit(editClip, working);
                // previewEdit may change the list this loop walks, so one move event removes at
                // most one point.
                break;
            }
        }
        return;
    }
    default:
        return;
    }
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    // The mode is reset first, so that the commit hook and the context menu, which runs an event
    // loop of its own, do not meet a drag still in progress.
    const int mode = std::exchange(dragMode, 0);
    const QPointF pos = event->position();
    const bool alt = event->modifiers() & Qt::AltModifier;
    switch (mode) {
    case None:
        if (event->button() == Qt::RightButton && menuPending)
            showContextMenu(mapToGlobal(pos.toPoint()), pos);
        break;
    case Pan:
        setCursor(Qt::OpenHandCursor);
        break;
    case PendingClick: {
        // With a selection or a time range in place, a click on empty plot clears it and adds no
        // point.
        if (!selection.empty() || stretchEnd > stretchStart) {
            clearSelection();
            break;
        }
        const Automation::Clip* clip = clipAt(editClip);
        if (!clip)
            break;
        double t = xToTime(pos.x());
        if (!alt)
            t = snapTime(t);
        // Clamping comes after snapping, because the nearest grid line can lie outside the clip.
        t = clampToClip(editClip, t);
        const double v = quantiseValue(yToValue(pos.y()));
        QList<Automation::Point> copy = clip->points;
        int index = -1;
        // A point already at this time takes the new value, so two points do not pile up on one
        // grid line.
        for (int i = 0; i < copy.size(); ++i)
            if (std::fabs(copy[i].t - t) <= 1e-9) {
                copy[i].v = v;
                index = i;
                break;
            }
        if (index < 0) {
            // Inserting before the first point that is not earlier keeps the time order. If there
            // is none, the index equals the size and the point goes at the end.
            index = int(std::find_if(copy.begin(), copy.end(), [t](const Automation::Point& p) { return p.t >= t; })
                        - copy.begin());
            Automation::Point p;
            p.t = t;
            p.v = v;
            copy.insert(index, p);
        }
        const int c = editClip;
        beginEdit(c);
        previewEdit(c, copy);
        commitEdit(QStringLiteral("Add Automation Point"));
        selectedClip = c;
        selection = { index };
        hoverClip = c;
        hoverPoint = index;
        break;
    }
    case Stretch:
        break;
    case MovePoints: commitEdit(QStringLiteral("Move Automation Points")); break;
    case Bend: commitEdit(QStringLiteral("Bend Automation Curve")); break;
    case Reshape: commitEdit(QStringLiteral("Reshape Automation")); break;
    case Pencil: {
        // Going back to before drops the previewed samples, and the reduced ones then replace the
        // points from sampleMin to sampleMax. Strokes of fewer than three samples and switch lanes
        // skip the reduction.
        if (smooth && samples.size() >= 3 && !isSwitchLane()) {
            samples = reduceAutomationPoints(samples, pixelsPerSecond(), valueSpan(), 1.6);
            working = before;
            replacePointsInRange(working, sampleMin, sampleMax, samples);
            previewEdit(editClip, working);
        }
        commitEdit(QStringLiteral("Draw Automation"));
        break;
    }
    case Erase:
    case RightDelete: commitEdit(QStringLiteral("Erase Automation Points")); break;
    default: break;
    }
    menuPending = false;
    markStale();
    update();
}

void Panel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this event in place of the second press, so dragMode is still None and the release
    // that follows makes no edit.
    const QPointF pos = event->position();
    if (rulerRect().contains(pos)) {
        fitView();
        return;
    }
    if (tool == 0 && plotRect().contains(pos)) {
        const Hit hit = pointAt(pos);
        if (hit.clip >= 0)
            openValueEditor(hit.clip, hit.index);
    }
}

void Panel::leaveEvent(QEvent* event)
{
    hoverClip = hoverPoint = -1;
    update();
    QWidget::leaveEvent(event);
}

void Panel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelectedPoints();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape takes back one thing per press: the value field, then an unfinished line, then
        // the selection.
        if (valueEditor && valueEditor->isVisible())
            valueEditor->hide();
        else if (lineActive)
            lineActive = false;
        else
            clearSelection();
        markStale();
        update();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        int clip = selectedClip;
        // Falls back from the selected clip to the one under the last mouse position, then to the
        // first. In a lane without clips the selection ends up empty.
        if (!clipAt(clip))
            clip = clipIndexAt(xToTime(lastPos.x()));
        const Automation::Lane* lane = currentLane();
        if (!clipAt(clip) && lane && !lane->clips.isEmpty())
            clip = 0;
        selectedClip = clip;
        selection.clear();
        if (const Automation::Clip* c = clipAt(clip))
            for (int i = 0; i < c->points.size(); ++i)
                selection.push_back(i);
        markStale();
        update();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Header.

void Panel::pressHeader(const QPointF& pos, Qt::KeyboardModifiers modifiers)
{
    int id = -1;
    for (const HitRegion& r : std::as_const(hitRegions))
        if (r.rect.contains(pos)) {
            id = r.id;
            break;
        }
    if (id <= 0)
        return;
    statusText.clear();
    // Number ranges tell the buttons apart: 100 to 103 are tools, 200 to 205 shapes, 300 to 304
    // single buttons. From 1000 up the rest is a lane id, so 1007 opens lane 7.
    if (id >= 100 && id <= 103) {
        lineActive = false;
        tool = id - 100;
        setCursor(tool == 0 ? Qt::ArrowCursor : Qt::CrossCursor);
    } else if (id >= 200 && id <= 205) {
        applyShape(id - 200, modifiers & Qt::ShiftModifier);
    } else if (id == 300) {
        smooth = !smooth;
        QSettings().setValue(settingskey::automationSmooth, smooth);
    } else if (id == 301) {
        snap = !snap;
        // The constructor reads this back through kSnapKey in AutomationEditor.cpp, so the two
        // strings have to match.
        QSettings().setValue(QStringLiteral("automationEditor/snap"), snap);
    } else if (id == 302) {
        const bool armed = hooks.recordingLane && hooks.recordingLane() == laneId;
        if (hooks.setRecordArmed)
            hooks.setRecordArmed(laneId, !armed);
    } else if (id == 303) {
        if (hooks.closeEditor)
            hooks.closeEditor();
        return;
    } else if (id == 304) {
        if (hooks.openPicker)
            hooks.openPicker(laneId, mapToGlobal(pos.toPoint()));
        return;
    } else if (id >= 1000) {
        if (hooks.openLane)
            hooks.openLane(id - 1000);
        return;
    }
    markStale();
    update();
}

// ---- Value field.

void Panel::openValueEditor(int clip, int index)
{
    const Automation::Lane* lane = currentLane();
    const Automation::Clip* c = clipAt(clip);
    if (!lane || !c || index < 0 || index >= c->points.size())
        return;
    // Made on first use and kept as a child of the panel. Return applies the text;
    // editingFinished, which also comes when the field loses focus, just hides it.
    if (!valueEditor) {
        valueEditor = new QLineEdit(this);
        valueEditor->setAlignment(Qt::AlignCenter);
        connect(valueEditor, &QLineEdit::returnPressed, this, [this] { applyValueEditor(); });
        connect(valueEditor, &QLineEdit::editingFinished, this, [this] {
            valueEditor->hide();
            update();
        });
    }
    const ThemePalette& pal = currentPalette();
    valueEditor->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 2px "
                       "6px; }")
            .arg(pal[PaletteRole::textBright].name(), pal[PaletteRole::workspaceBg].name(),
                 pal[PaletteRole::accent].name()));
    valueEditor->setFont(makeUiFont(12, 600, true));
    valueClip = clip;
    valuePoint = index;
    const Automation::Point& p = c->points[index];
    valueEditor->setText(automationValueText(lane->target, p.v));
    // The field is 110 px wide and sits 12 px right of the point. Where that would run off the
    // panel it goes to the left, 122 being the width plus the same gap.
    double x = timeToX(p.t) + 12.0;
    if (x + 110.0 > width())
        x = timeToX(p.t) - 122.0;
    double y = valueToY(p.v) - 34.0;
    if (y < 52.0)
        y = valueToY(p.v) + 10.0;
    valueEditor->setGeometry(int(x), int(y), 110, 26);
    valueEditor->show();
    valueEditor->setFocus();
    valueEditor->selectAll();
}

// The clip and point are checked again, as they may have gone while the field was open. Text that
// cannot be read changes nothing, but the field still closes and the keyboard returns to the
// panel.
void Panel::applyValueEditor()
{
    const Automation::Lane* lane = currentLane();
    const Automation::Clip* c = clipAt(valueClip);
    double parsed = 0.0;
    if (lane && c && valuePoint >= 0 && valuePoint < c->points.size() && valueEditor
        && parseAutomationValue(lane->target, valueEditor->text(), &parsed)) {
        QList<Automation::Point> copy = c->points;
        copy[valuePoint].v = quantiseValue(parsed);
        const int clip = valueClip;
        beginEdit(clip);
        previewEdit(clip, copy);
        commitEdit(QStringLiteral("Set Automation Value"));
    }
    if (valueEditor)
        valueEditor->hide();
    setFocus();
}

// ---- Context menu.

void Panel::showContextMenu(const QPoint& globalPos, const QPointF& pos)
{
    QMenu menu(this);
    if (!kitStyleDisabled() && theme::lookTestHolds(u"popups.style=kit"))
        menu.setStyleSheet(expandThemeTemplate(kit::menu()));
    // Select All acts on the clip under the mouse, while deleting and straightening act on the
    // selection, which may be in another clip.
    const int clip = clipIndexAt(xToTime(pos.x()));
    QAction* selectAll = menu.addAction(QStringLiteral("Select All Points"));
    selectAll->setEnabled(clip >= 0);
    QAction* remove = menu.addAction(QStringLiteral("Delete Selected Points"));
    remove->setEnabled(!selection.empty());
    QAction* straighten = menu.addAction(QStringLiteral("Straighten Selected Segments"));
    const Automation::Lane* lane = currentLane();
    straighten->setEnabled(!selection.empty() && lane && lane->curveType != 1);
    // These stay null when the mouse is not on a bendable segment. A dismissed menu answers null
    // too, so the test below checks chosen before comparing.
    QAction* straight = nullptr;
    QAction* eased = nullptr;
    QAction* hold = nullptr;
    const Hit segment = segmentAt(pos);
    if (segment.clip >= 0) {
        const Automation::Point& p = clipAt(segment.clip)->points[segment.index];
        menu.addSeparator();
        straight = menu.addAction(QStringLiteral("This Segment: Straight"));
        straight->setCheckable(true);
        straight->setChecked(p.s == 0 && p.c == 0.0);
        eased = menu.addAction(QStringLiteral("This Segment: Smooth (eases in and out)"));
        eased->setCheckable(true);
        hold = menu.addAction(QStringLiteral("This Segment: Hold, Then Jump"));
        hold->setCheckable(true);
        hold->setChecked(p.s == 1);
    }
    menu.addSeparator();
    QAction* fit = menu.addAction(QStringLiteral("Fit View"));
    QAction* chosen = runMenu ? runMenu(menu, globalPos) : nullptr;
    if (chosen == selectAll) {
        if (const Automation::Clip* c = clipAt(clip)) {
            selectedClip = clip;
            selection.clear();
            for (int i = 0; i < c->points.size(); ++i)
                selection.push_back(i);
            if (!c->points.isEmpty()) {
                stretchStart = c->points.front().t;
                stretchEnd = c->points.back().t;
            }
        }
    } else if (chosen == remove) {
        deleteSelectedPoints();
    } else if (chosen == straighten) {
        if (const Automation::Clip* c = clipAt(selectedClip)) {
            QList<Automation::Point> copy = c->points;
            for (int i : selection)
                if (i >= 0 && i < copy.size()) {
                    // A point holds the shape of the segment to its right, so the left end alone
                    // is enough to straighten one.
                    copy[i].c = 0.0;
                    copy[i].s = 0;
                }
            const int sc = selectedClip;
            beginEdit(sc);
            previewEdit(sc, copy);
            commitEdit(QStringLiteral("Straighten Automation Curves"));
        }
    } else if (chosen && (chosen == straight || chosen == eased || chosen == hold)) {
        if (const Automation::Clip* c = clipAt(segment.clip)) {
            QList<Automation::Point> copy = c->points;
            Automation::Point& p = copy[segment.index];
            // c, y1, y2 and s are reset first, so nothing of the old shape is left under the new
            // one. The kind is then 0 for straight, 1 for hold or 2 for eased.
            p.c = 0.0;
            p.y1 = 0.0;
            p.y2 = 0.0;
            p.s = 0;
            if (chosen == eased) {
                p.s = 2;
                p.y2 = 1.0;
            } else if (chosen == hold) {
                p.s = 1;
            }
            beginEdit(segment.clip);
            previewEdit(segment.clip, copy);
            commitEdit(QStringLiteral("Change Automation Segment Shape"));
        }
    } else if (chosen == fit) {
        fitView();
    }
    markStale();
    update();
}

} // namespace autoeditor

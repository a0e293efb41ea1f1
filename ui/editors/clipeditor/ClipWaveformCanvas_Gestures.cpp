// The canvas under the mouse, the wheel and the keyboard, and its two menus.
// Nothing here edits: every change is a hook call, previews with commit
// false while a drag runs and one commit at its end.
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"

#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/theme/control_kit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Passed as the marker source to onWarpAction when the menu was opened away from a marker. NaN
// compares unequal even to itself, so a receiver has to test for it with std::isnan rather than
// ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double manhattan(const QPointF& a, const QPointF& b)
{
    return std::fabs(a.x() - b.x()) + std::fabs(a.y() - b.y());
}

} // namespace

// Fixes the mapping from pointer travel to level for one stretch of a drag. The extras are the
// distance by which a full sweep to the widget's edge would fall short of -36 dB below or +12 dB
// above. With a height of 200 and anchor and press both at 60, downRange is 199 - 2 - 60 = 137; if
// -36 dB lay at y 220, downExtra would be 220 - 60 - 137 = 23.
void ClipWaveformCanvas::beginLevelDrag(double anchor, double press, bool isFine)
{
    anchorY = anchor;
    pressY = press;
    lastY = press;
    fine = isFine;
    const QRectF lane = laneRect();
    const double laneBottomRow = height() - 1;
    // The floor of 40 pixels keeps a press close to an edge from squeezing the whole stretch into
    // a few pixels, and keeps the divisor in effectiveDragY above zero.
    downRange = std::max(40.0, laneBottomRow - 2.0 - press);
    downExtra = std::max(0.0, yForGainDb(-36.0) - anchor - downRange);
    upRange = std::max(40.0, press - lane.top() - 2.0);
    upExtra = std::max(0.0, anchor - yForGainDb(12.0) - upRange);
}

// Turns the pointer's y into the y the level is read from. Fine drags move a fifth of the
// pointer's distance. Otherwise the extra travel is blended in by a cube, so small moves stay
// nearly one to one: with range 137 and extra 23, half the range adds 23 / 8, about 2.9 pixels,
// and the full range adds all 23. Past the range the ratio stays at 1 and movement is linear
// again.
double ClipWaveformCanvas::effectiveDragY(double y) const
{
    const double d = y - pressY;
    if (fine)
        return anchorY + 0.2 * d;
    const double range = d > 0 ? downRange : upRange;
    const double extra = d > 0 ? downExtra : upExtra;
    const double r = std::min(1.0, std::fabs(d) / range);
    return anchorY + d + (d > 0 ? 1.0 : (d < 0 ? -1.0 : 0.0)) * extra * r * r * r;
}

// Tests in the same order as levelLanePress (fade corner, selection, level line), so the cursor
// announces what a press would start. Keep the two in step, including the 7 pixel reach around the
// line. While a gesture runs it returns early and the gesture keeps its own cursor.
void ClipWaveformCanvas::updateHoverCursor(const QPointF& pos)
{
    if (!interactive || mode != Idle || !laneRect().contains(QPointF(std::round(pos.x()), std::round(pos.y()))))
        return;
    const double t = clampedSecondsForX(pos.x());
    if (fadeHandleAt(pos) >= 0) {
        setCursor(Qt::SizeHorCursor);
    } else if (selectionEnd > selectionStart && selectionStart <= t && t <= selectionEnd) {
        setCursor((QGuiApplication::keyboardModifiers() & Qt::AltModifier) ? Qt::DragCopyCursor : Qt::SizeVerCursor);
    } else if (const cliplevel::Level* l = levelAt(t); l && std::fabs(pos.y() - yForGainDb(l->gain)) <= 7.0) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
}

// Offers the press to the overlapping targets in a fixed order: window edge, beat marker, menu,
// level lane, plain click. The first taker returns, so moving a branch changes which target wins
// where two overlap.
void ClipWaveformCanvas::mousePressEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    const QPointF rounded(std::round(pos.x()), std::round(pos.y()));
    const bool inLane = laneRect().contains(rounded);
    if (e->button() == Qt::LeftButton) {
        if (const int edge = rangeHandleAt(pos)) {
            handleDrag = edge;
            // The opposite edge is remembered so that mouseMoveEvent can keep the dragged one at
            // least 0.01 s away from it.
            otherEdge = edge == 1 ? windowEnd : windowStart;
            update();
            return;
        }
        const int m = markerAt(pos);
        // A pinned marker is not picked up; the press carries on to the lane or click handling
        // below.
        if (m >= 0 && !beatMarkers[std::size_t(m)].pinned) {
            markerDragActive = true;
            // The source time identifies the marker to the hooks for the whole drag, while
            // markerDragPosition follows the pointer. The entry in beatMarkers is left as it is.
            markerDragSource = beatMarkers[std::size_t(m)].source;
            markerDragPosition = beatMarkers[std::size_t(m)].position;
            markerDragMoved = false;
            setCursor(Qt::SizeHorCursor);
            update();
            return;
        }
    }
    if (e->button() == Qt::RightButton) {
        const int m = markerAt(pos);
        // The level menu needs a spot in the lane that is off the markers and no running gesture.
        // Other right clicks get the beat marker menu when markers are shown, with m at -1 if none
        // was hit.
        if (interactive && m < 0 && inLane && mode == Idle) {
            openLevelMenu(pos.toPoint());
            return;
        }
        if (markersShown) {
            if (onWarpAction) {
                QMenu menu(this);
                menu.setStyleSheet(uikit::menuStyleSheet());
                menu.setToolTipsVisible(true);
                fillBeatMarkerMenu(&menu, pos.toPoint(), m);
                QPointer<ClipWaveformCanvas> self(this);
                menu.exec(mapToGlobal(pos.toPoint()));
                if (!self)
                    return;
            }
            e->accept();
            return;
        }
    }
    if (e->button() == Qt::LeftButton && interactive && length > 0.0 && inLane) {
        levelLanePress(e);
        return;
    }
    if (e->button() == Qt::LeftButton && onClicked && length > 0.0) {
        // The click is reported on release, so that a move of 4 pixels or more can still cancel it
        // in mouseMoveEvent.
        pendingClick = true;
        pendingDouble = false;
        pendingPos = pos;
        return;
    }
    QWidget::mousePressEvent(e);
}

// Chooses a pressed mode and records where the press happened; apart from fade corners, which
// start dragging at once, the real gesture is decided by the first moves in levelLaneMove. A
// release before that is treated as a click or ignored.
void ClipWaveformCanvas::levelLanePress(QMouseEvent* e)
{
    const QPointF pos = e->position();
    pressPos = pos;
    pressY = pos.y();
    pressTime = clampedSecondsForX(pos.x());
    const double t = pressTime;
    const auto ranges = selectedRanges();
    const int i = selectedRangeIndexAt(t);
    if (i >= 0)
        pressedRange = ranges[std::size_t(i)];
    bool outCorner = false;
    const int corner = fadeHandleAt(pos, &outCorner);
    if (corner >= 0) {
        // A copy of the level as it was at the press. Later moves compute from this copy, so
        // previews that change levelRanges do not add up.
        fadeLevel = levelRanges[corner];
        fadeOutCorner = outCorner;
        mode = DraggingFade;
        setCursor(Qt::SizeHorCursor);
        return;
    }
    if (i >= 0 && (e->modifiers() & Qt::AltModifier)) {
        // The copy gesture works on selectionStart and selectionEnd alone, so the pressed range
        // has to become the main selection before moveTarget is read from it.
        if (i > 0)
            setSelection(ranges[std::size_t(i)].first, ranges[std::size_t(i)].second);
        else if (!extraRanges.empty())
            setSelection(selectionStart, selectionEnd);
        moveTarget = selectionStart;
        mode = PressedCopy;
        setCursor(Qt::DragCopyCursor);
        return;
    }
    // For a selected range the level is read at its middle, the same spot levelLaneMove starts the
    // drag from, so the line test and the drag agree on one height.
    const double m = i >= 0 ? 0.5 * (pressedRange.first + pressedRange.second) : t;
    const cliplevel::Level* here = levelAt(t);
    // With no selected range under the pointer, a level must be there for the line to count. That
    // is what makes it valid to dereference here in the branch below.
    pressOnLine = std::fabs(pressY - yForGainDb(levelDbAt(m))) <= 7.0 && (i >= 0 || here);
    if (i >= 0) {
        // Inside a selection the press may still become a level drag or a new selection;
        // pressOnLine and the direction of the first move settle it.
        mode = PressedLevel;
    } else if (pressOnLine) {
        pressedRange = { here->start, here->end };
        setSelection(here->start, here->end);
        mode = PressedLevel;
    } else {
        mode = PressedEmpty;
    }
}

// Running gestures are served first and return, so hover state and hover cursors change only while
// none of them is active.
void ClipWaveformCanvas::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    const double t = clampedSecondsForX(pos.x());
    if (handleDrag) {
        // The edge stops 0.01 s short of the other: with the end at 5.0, a pointer at 5.2 leaves
        // the start at 4.99. onRangeChanged is not called until the release.
        if (handleDrag == 1)
            windowStart = std::min(otherEdge - 0.01, t);
        else
            windowEnd = std::max(otherEdge + 0.01, t);
        update();
        return;
    }
    if (mode != Idle) {
        levelLaneMove(e);
        e->accept();
        return;
    }
    if (pendingClick && manhattan(pos, pendingPos) >= 4.0)
        pendingClick = false;
    if (markerDragActive) {
        markerDragPosition = t;
        markerDragMoved = true;
        update();
        // Alt is passed on as ignoreGrid. The receiver gets the raw pointer time, as no grid
        // snapping happens here.
        if (onMarkerMoved)
            onMarkerMoved(markerDragSource, markerDragPosition, e->modifiers() & Qt::AltModifier, false);
        return;
    }
    updateHoverCursor(pos);
    if (interactive && !soundPieces.empty()) {
        int hovered = -1;
        if (laneRect().contains(pos)) {
            for (std::size_t i = 0; i < soundPieces.size(); ++i) {
                // The end is exclusive, so where two pieces meet the time belongs to the later
                // one. If pieces overlap, the first in the list wins.
                if (soundPieces[i].start <= t && t < soundPieces[i].end) {
                    hovered = int(i);
                    break;
                }
            }
        }
        // Repaints and notifies on a change of piece only, not on each mouse move within the same
        // one.
        if (hovered != hoveredSound) {
            hoveredSound = hovered;
            update();
            if (onHoverChanged)
                onHoverChanged();
        }
    }
    // Comes after updateHoverCursor so that an edge's cursor overrides the lane's. When
    // interactive, the cursor is not reset here, because that would undo the choice just made.
    if (windowEditMode) {
        const int edge = rangeHandleAt(pos);
        if (edge)
            setCursor(Qt::SizeHorCursor);
        else if (!interactive)
            unsetCursor();
        if (edge != handleHover) {
            handleHover = edge;
            update();
        }
    }
    QWidget::mouseMoveEvent(e);
}

// First promotes a pressed mode once the pointer has gone far enough, then runs the active
// gesture. The promotion falls through to the switch, so the move that crosses the threshold
// already takes effect.
void ClipWaveformCanvas::levelLaneMove(QMouseEvent* e)
{
    const QPointF pos = e->position();
    const double t = clampedSecondsForX(pos.x());
    const double dx = pos.x() - pressPos.x(), dy = pos.y() - pressPos.y();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (mode == PressedEmpty || mode == PressedLevel) {
        if (std::fabs(dx) + std::fabs(dy) < 4.0)
            return;
        if (mode == PressedEmpty) {
            mode = Selecting;
        } else if (pressOnLine || std::fabs(dx) <= std::fabs(dy)) {
            mode = DraggingLevel;
            dragDb = levelDbAt(0.5 * (pressedRange.first + pressedRange.second));
            // The anchor is the level's own height and not the pointer's, so a press well away
            // from the line changes the level relative to its current value and does not make it
            // jump.
            beginLevelDrag(yForGainDb(dragDb), pressY, shift);
            setCursor(Qt::SizeVerCursor);
            // Sent with mode already DraggingLevel; levelLaneRelease sends it again when mode is
            // back to Idle, so a listener can tell the start from the end.
            if (onSelectionChanged)
                onSelectionChanged();
        } else {
            mode = Selecting;
        }
    }
    if (mode == PressedCopy) {
        // Only sideways travel counts here. A release before 4 pixels ends in PressedCopy, which
        // levelLaneRelease ignores, so nothing is copied.
        if (std::fabs(dx) < 4.0)
            return;
        mode = MovingCopy;
    }
    switch (mode) {
    case Selecting:
        // The ends go in drag order, so a drag to the left passes the later time first.
        setSelection(pressTime, t);
        break;
    case DraggingLevel: {
        // Pressing or releasing Shift mid-drag starts a new stretch from the height reached so
        // far, which avoids a jump. In a fine drag from 60 with the pointer at 110, the effective
        // y is 60 + 0.2 x 50 = 70; letting go of Shift re-anchors 70 at pointer 110. This must run
        // before lastY is updated.
        if (shift != fine)
            beginLevelDrag(effectiveDragY(lastY), lastY, shift);
        lastY = pos.y();
        const double gain = gainDbForY(effectiveDragY(pos.y()));
        // Gains repeat while the pointer rests in the snap zone around 0 dB, and those repeats
        // send no preview.
        if (std::fabs(gain - dragDb) > 1e-6) {
            dragDb = gain;
            applyLevelToSelection(dragDb, false);
            update();
        }
        break;
    }
    case DraggingFade: {
        const double tt = std::clamp(t, fadeLevel.start, fadeLevel.end);
        const double len = fadeLevel.end - fadeLevel.start;
        // A fade is at least 2 ms, or half the level if that is shorter, and at most what the
        // other fade leaves free. For a level from 1.0 to 3.0 with a 0.5 s fade out, dragging the
        // start corner to 2.8 asks for 1.8 and gets 1.5. The inner max keeps the upper bound from
        // dropping below the lower one, which std::clamp requires.
        const double minFade = std::min(0.002, len / 2.0);
        double fadeIn = fadeLevel.fadeIn, fadeOut = fadeLevel.fadeOut;
        if (fadeOutCorner)
            fadeOut = std::clamp(fadeLevel.end - tt, minFade, std::max(minFade, len - fadeIn));
        else
            fadeIn = std::clamp(tt - fadeLevel.start, minFade, std::max(minFade, len - fadeOut));
        if (onLevelShape)
            onLevelShape(fadeLevel.start, fadeLevel.end, fadeLevel.gain, fadeIn, fadeOut, false);
        break;
    }
    case MovingCopy: {
        const double len = selectionEnd - selectionStart;
        // Keeps the grabbed spot under the pointer: a selection from 2 to 3 grabbed at 2.4 and
        // dragged to 5.4 lands at 5. The clamp keeps the copy within the clip, and the hook is not
        // called until release.
        moveTarget = std::clamp(t - pressTime + selectionStart, 0.0, std::max(0.0, length - len));
        update();
        break;
    }
    default:
        break;
    }
}

// Ends whichever gesture is running, in the same order as mouseMoveEvent, and sends its commit. A
// pending click is reported only if the button came up inside the widget.
void ClipWaveformCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    const double t = clampedSecondsForX(pos.x());
    const bool inside = rect().contains(pos.toPoint());
    if (handleDrag) {
        handleDrag = 0;
        update();
        if (onRangeChanged)
            onRangeChanged(windowStart, windowEnd);
        return;
    }
    if (e->button() == Qt::LeftButton && mode != Idle) {
        const int ended = mode;
        // Cleared before the handlers run, so hooks no longer see a drag and updateHoverCursor,
        // which does nothing outside Idle, can replace the drag cursor.
        mode = Idle;
        levelLaneRelease(e, ended);
        updateHoverCursor(pos);
        update();
        return;
    }
    if (!pendingClick) {
        if (markerDragActive) {
            markerDragActive = false;
            unsetCursor();
            update();
            // A marker that was pressed but not moved produces no commit.
            if (markerDragMoved && onMarkerMoved)
                onMarkerMoved(markerDragSource, markerDragPosition, e->modifiers() & Qt::AltModifier, true);
            return;
        }
        QWidget::mouseReleaseEvent(e);
        return;
    }
    pendingClick = false;
    if (onClicked && inside)
        onClicked(t, pendingDouble);
}

void ClipWaveformCanvas::levelLaneRelease(QMouseEvent* e, int ended)
{
    const QPointF pos = e->position();
    const double t = clampedSecondsForX(pos.x());
    switch (ended) {
    case PressedEmpty:
    case PressedLevel:
        // A click on the line keeps the selection that was there or that the press made; a click
        // elsewhere in the lane clears it and is reported as a plain click.
        if (ended == PressedLevel && pressOnLine)
            break;
        setSelection(0.0, 0.0);
        if (onClicked && rect().contains(pos.toPoint()))
            onClicked(t, false);
        break;
    case DraggingLevel:
        applyLevelToSelection(dragDb, true);
        if (onSelectionChanged)
            onSelectionChanged();
        break;
    case DraggingFade: {
        // The drag stores no fade lengths of its own, so the commit takes them from the level now
        // lying at the middle of the range, as the previews left it. If no level is there any
        // more, nothing is committed.
        const cliplevel::Level* now = levelAt(0.5 * (fadeLevel.start + fadeLevel.end));
        if (now && onLevelShape)
            onLevelShape(fadeLevel.start, fadeLevel.end, fadeLevel.gain, now->fadeIn, now->fadeOut, true);
        break;
    }
    case MovingCopy: {
        const double len = selectionEnd - selectionStart;
        // A copy dropped back on its origin is not committed. After a real move the selection
        // follows to the new place.
        if (onCopyLevels && std::fabs(moveTarget - selectionStart) > 1e-6) {
            onCopyLevels(selectionStart, selectionEnd, moveTarget, true);
            setSelection(moveTarget, moveTarget + len);
        }
        break;
    }
    default:
        break;
    }
}

// Qt sends this in place of the second press, after the first click has run its course. Targets
// are tried from the most specific to the least, and the first that applies returns.
void ClipWaveformCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    const QPointF pos = e->position();
    const double t = clampedSecondsForX(pos.x());
    const bool inLane = laneRect().contains(QPointF(std::round(pos.x()), std::round(pos.y())));
    if (const int edge = rangeHandleAt(pos)) {
        if (onRangeChanged) {
            // Opens the window fully on the side of the clicked edge, to 0 or to the clip's
            // length, and leaves the other edge alone.
            if (edge == 1)
                onRangeChanged(0.0, windowEnd);
            else
                onRangeChanged(windowStart, length);
        }
        return;
    }
    if (interactive && inLane) {
        if (const cliplevel::Level* l = levelAt(t); l && std::fabs(pos.y() - yForGainDb(l->gain)) <= 7.0) {
            // The times are copied out first, so the calls below do not depend on the level
            // pointer staying valid while hooks run.
            const double s = l->start, en = l->end;
            setSelection(s, en);
            if (onLevelOnRange)
                onLevelOnRange(s, en, 0.0, true);
            return;
        }
        if (!soundPieces.empty() && selectSoundAt(t, e->modifiers() & Qt::ShiftModifier)) {
            mode = Idle;
            return;
        }
    }
    // With onClicked set and a clip loaded, the double click waits for its release and the marker
    // handling below is not reached.
    if (onClicked && length > 0.0) {
        pendingClick = true;
        pendingDouble = true;
        pendingPos = pos;
        return;
    }
    if (interactive && inLane)
        return;
    if (!inLane && markersShown) {
        const int m = markerAt(pos);
        if (m >= 0) {
            // A double click on a pinned marker is swallowed: it neither deletes the marker nor
            // adds another on top of it.
            if (!beatMarkers[std::size_t(m)].pinned && onDeleteMarker)
                onDeleteMarker(beatMarkers[std::size_t(m)].source);
            return;
        }
        if (onAddMarker) {
            double at = t;
            // Takes the nearest onset less than 8 pixels away, else the pointer's own time.
            // Measuring in pixels keeps the reach the same on screen at every zoom.
            double best = 8.0;
            for (double o : onsets) {
                const double d = std::fabs(xForSeconds(o) - pos.x());
                if (d < best) {
                    best = d;
                    at = o;
                }
            }
            onAddMarker(at);
        }
        return;
    }
    QWidget::mouseDoubleClickEvent(e);
}

// Ctrl zooms around the pointer, a plain wheel scrolls by a fifth of the visible span per notch,
// with positive notches going earlier. An event without vertical movement is ignored and left to
// the parent.
void ClipWaveformCanvas::wheelEvent(QWheelEvent* e)
{
    const double notches = e->angleDelta().y() / 120.0;
    if (std::fabs(notches) <= 1e-12 || length <= 0.0) {
        e->ignore();
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        const double f = std::clamp(e->position().x() / std::max(width(), 1), 0.0, 1.0);
        const double oldStart = viewStart, oldSpan = visibleSpan();
        setZoom(zoom * std::pow(1.2, notches));
        // Keeps the time under the pointer in place. If the span goes from 6 to 5 s with the
        // pointer halfway and the view at 10, the start becomes 10 + 3 - 2.5 = 10.5 and the middle
        // is still 13. The span is read again after setZoom, so the sum uses the zoom actually in
        // force.
        viewStart = oldStart + f * oldSpan - f * visibleSpan();
    } else {
        viewStart -= visibleSpan() * notches * 0.2;
    }
    // Both branches may overshoot the clip, so the start is clamped before anyone is told about
    // the new view.
    clampViewStart();
    update();
    emit viewChanged();
    e->accept();
}

// Tells whether the canvas wants a key and, with apply true, carries it out. event asks with apply
// false, so both calls must give the same answer for the same key. Without a selection every key
// is declined and stays free for others.
bool ClipWaveformCanvas::handleKey(QKeyEvent* e, bool apply)
{
    if (!interactive || !(selectionEnd > selectionStart))
        return false;
    // Qt reports arrow keys on macOS with the keypad modifier, which would otherwise fail the
    // modifier test for arrows below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (apply)
            applyLevelToSelection(-100.0, true);
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (apply)
            setSelection(0.0, 0.0);
        return true;
    }
    if (key == Qt::Key_E && (mods & Qt::ControlModifier)) {
        if (apply && onSplit)
            onSplit(selectionStart, selectionEnd);
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (mods & ~(Qt::ShiftModifier | Qt::AltModifier))
            return false;
        if (!apply)
            return true;
        const double w = width() < 2 ? 1.0 : double(width());
        // Two pixels' worth of time, but at least 1 ms: 10 s across 1000 pixels steps by 0.02 s,
        // while 0.1 s would give 0.0002 and is raised to 0.001.
        double step = std::max(0.001, 2.0 * visibleSpan() / w);
        if (key == Qt::Key_Left)
            step = -step;
        double s = selectionStart, en = selectionEnd;
        // Shift moves the end and Alt the start, each stopping 2 ms from the other edge; with both
        // held, Shift wins. Without either the whole selection slides, keeping its length and
        // staying within the clip.
        if (mods & Qt::ShiftModifier) {
            en = std::max(en + step, s + 0.002);
        } else if (mods & Qt::AltModifier) {
            s = std::min(s + step, en - 0.002);
        } else {
            const double len = en - s;
            s = std::clamp(s + step, 0.0, std::max(0.0, length - len));
            en = s + len;
        }
        setSelection(s, en);
        return true;
    }
    return false;
}

void ClipWaveformCanvas::keyPressEvent(QKeyEvent* e)
{
    if (handleKey(e, true)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Accepting a ShortcutOverride makes Qt deliver the key to this widget as a normal press instead
// of firing a matching shortcut. The action itself then happens in keyPressEvent.
bool ClipWaveformCanvas::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (handleKey(key, false)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

// No more moves arrive once the pointer is outside, so the hover state has to be dropped here or
// its highlight would stay.
void ClipWaveformCanvas::leaveEvent(QEvent* e)
{
    if (handleHover) {
        handleHover = 0;
        update();
    }
    if (hoveredSound >= 0) {
        hoveredSound = -1;
        update();
        if (onHoverChanged)
            onHoverChanged();
    }
    QWidget::leaveEvent(e);
}

void ClipWaveformCanvas::openLevelMenu(const QPoint& pos)
{
    const double t = clampedSecondsForX(pos.x());
    // A right click outside the selection first selects the level under it, or clears the
    // selection. This must precede fillLevelMenu, which picks its entries by whether a selection
    // exists.
    if (selectedRangeIndexAt(t) < 0) {
        if (const cliplevel::Level* l = levelAt(t))
            setSelection(l->start, l->end);
        else
            setSelection(0.0, 0.0);
    }
    QMenu menu(this);
    menu.setStyleSheet(uikit::menuStyleSheet());
    menu.setToolTipsVisible(true);
    fillLevelMenu(&menu, t);
    if (markersShown && onWarpAction) {
        menu.addSeparator();
        QMenu* sub = menu.addMenu(QStringLiteral("Beat Markers"));
        sub->setStyleSheet(uikit::menuStyleSheet());
        sub->setToolTipsVisible(true);
        fillBeatMarkerMenu(sub, pos, -1);
    }
    menu.exec(mapToGlobal(pos));
}

void ClipWaveformCanvas::fillLevelMenu(QMenu* menu, double t)
{
    QPointer<ClipWaveformCanvas> self(this);
    // Entries are told apart by their text, so a label changed here must be changed in
    // runMenuCommand too. The time is captured by value and stays that of the right click.
    const auto run = [self, t](const QString& text) {
        if (self)
            self->runMenuCommand(text, t);
    };
    if (!(selectionEnd > selectionStart)) {
        addShortcutAction(menu, QStringLiteral("Play From Here"), QString(), run);
        addShortcutAction(menu, QStringLiteral("Split the Clip Here"), QString(), run);
        return;
    }
    addShortcutAction(menu, QStringLiteral("Play This Part"), QString(), run);
    menu->addSeparator();
    addShortcutAction(menu, QStringLiteral("Silence"), QStringLiteral("Del"), run);
    addShortcutAction(menu, QStringLiteral("Quieter"), QString(), run);
    addShortcutAction(menu, QStringLiteral("Louder"), QString(), run);
    addShortcutAction(menu, QStringLiteral("Fade In Across It"), QString(), run);
    addShortcutAction(menu, QStringLiteral("Fade Out Across It"), QString(), run);
    QAction* back = addShortcutAction(menu, QStringLiteral("Put Back as Recorded"), QString(), run);
    bool overlaps = false;
    for (const auto& r : selectedRanges())
        for (const cliplevel::Level& l : levelRanges)
            overlaps = overlaps || (l.end > r.first && r.second > l.start);
    back->setEnabled(overlaps);
    menu->addSeparator();
    addShortcutAction(menu, QStringLiteral("Split the Clip Here"), QStringLiteral("Ctrl+E"), run);
}

void ClipWaveformCanvas::fillBeatMarkerMenu(QMenu* menu, const QPoint& pos, int marker)
{
    if (!onWarpAction)
        return;
    const double t = clampedSecondsForX(pos.x());
    const bool has = marker >= 0 && marker < int(beatMarkers.size());
    // The source time is captured rather than the index, which could point at another marker if
    // the list is replaced while the menu is open.
    const double source = has ? beatMarkers[std::size_t(marker)].source : kNaN;
    QPointer<ClipWaveformCanvas> self(this);
    // Builds one handler per action, each holding its own copies of the source and time. The
    // connections use the menu as context, so they end with it.
    const auto warp = [self, source, t](WarpAction a) {
        return [self, a, source, t] {
            if (self && self->onWarpAction)
                self->onWarpAction(a, source, t);
        };
    };
    if (!has)
        QObject::connect(menu->addAction(QStringLiteral("Add Beat Marker Here")), &QAction::triggered, menu, warp(AddMarker));
    if (has && !beatMarkers[std::size_t(marker)].pinned) {
        QObject::connect(menu->addAction(QStringLiteral("Delete Beat Marker")), &QAction::triggered, menu, [self, source] {
            if (self && self->onDeleteMarker)
                self->onDeleteMarker(source);
        });
    }
    // Offered for pinned markers as well, unlike deletion.
    if (has) {
        QAction* sync = menu->addAction(QStringLiteral("Sync From Here (Detect Tempo)"));
        sync->setToolTip(QStringLiteral(
            "Detect the tempo from this marker to the end, and play everything after it at that tempo."));
        QObject::connect(sync, &QAction::triggered, menu, warp(SyncFromHere));
    }
    QObject::connect(menu->addAction(QStringLiteral("Detect Tempo")), &QAction::triggered, menu, warp(DetectTempo));
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Quantize Beat Markers to Grid")), &QAction::triggered, menu,
                     warp(QuantizeToGrid));
    QObject::connect(menu->addAction(QStringLiteral("Clear Beat Markers")), &QAction::triggered, menu, warp(ClearMarkers));
}

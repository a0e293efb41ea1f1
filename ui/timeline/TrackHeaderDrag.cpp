// Dragging one track header onto another: above it, into it (a folder) or below it.

#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QMouseEvent>

// Returns 1 for above, 2 for into, 3 for below. At height 40, y below 10 gives 1, above 30 gives
// 3, and 10 to 30 gives 2; with noInto the halves meet at 20, which counts as below.
int TrackHeaderWidget::headerDropZone(int height, double y, bool noInto)
{
    const double h = height;
    if (noInto)
        return y < h / 2 ? 1 : 3;
    if (y < h / 4)
        return 1;
    return y > h - h / 4 ? 3 : 2;
}

TrackHeaderWidget* TrackHeaderWidget::headerAt(const QPoint& globalPos)
{
    // widgetAt gives the innermost widget, so a hit on a header's child has to climb to the
    // header.
    for (QWidget* w = QApplication::widgetAt(globalPos); w; w = w->parentWidget())
        if (auto* header = qobject_cast<TrackHeaderWidget*>(w))
            return header;
    return nullptr;
}

bool TrackHeaderWidget::moveHeaderDrag(QMouseEvent* event)
{
    if (!headerPressed || !(event->buttons() & Qt::LeftButton))
        return false;
    if (!headerDragging) {
        // Until the pointer has moved far enough the event is consumed without starting a drag;
        // once headerDragging is set, the distance no longer matters.
        if ((event->position().toPoint() - headerPressPos).manhattanLength() < QApplication::startDragDistance())
            return true;
        headerDragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    const QPoint global = event->globalPosition().toPoint();
    TrackHeaderWidget* target = headerAt(global);
    if (!target) {
        emit headerDragHover(trackIndex, -1, 0);
        return true;
    }
    const double y = target->mapFromGlobal(global).y();
    // Into is not offered on the dragged header itself or on a VCA (laneKind 2).
    emit headerDragHover(trackIndex, target->trackIndex,
                         headerDropZone(target->height(), y, target == this || target->laneKind == 2));
    return true;
}

bool TrackHeaderWidget::endHeaderDrag(QMouseEvent* event)
{
    // Kept because the flags are cleared before any signal; a press that never became a drag
    // returns false to the caller.
    const bool wasDragging = headerDragging;
    headerPressed = false;
    headerDragging = false;
    unsetCursor();
    if (!wasDragging)
        return false;
    const QPoint global = event->globalPosition().toPoint();
    TrackHeaderWidget* target = headerAt(global);
    if (!target || target == this) {
        emit headerDragCancelled();
    } else {
        const double y = target->mapFromGlobal(global).y();
        emit headerDragDropped(trackIndex, target->trackIndex,
                               headerDropZone(target->height(), y, target->laneKind == 2));
    }
    event->accept();
    return true;
}

/*
 * Lists patterns that can be dragged out or reordered by a drag within the list. startDrag puts
 * the pattern id into the payload; the enter and move handlers then keep m_dropRow at the gap
 * under the pointer, and paintEvent draws a line there. A drop moves no rows itself: it hands the
 * id and the gap to the movePattern callback. Drags that hold media files are turned away before
 * the other checks.
 */
#include "ui/timeline/PatternsBin.h"

#include "ui/timeline/AssetBinList.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

/** Sound and video files go to the samples bin: its tab is shown and the drag
    ignored here; false for other drags. */
bool refuseFileDrag(const PatternBinList::Calls& calls, QDragMoveEvent* event)
{
    if (!AssetBinList::dragHoldsMediaFile(event->mimeData()))
        return false;
    if (calls.showSamplesTab)
        calls.showSamplesTab();
    event->ignore();
    return true;
}

} // namespace

std::function<const QObject*(const QDropEvent*)>& PatternBinList::dragSourceOf()
{
    static std::function<const QObject*(const QDropEvent*)> source;
    return source;
}

PatternBinList::PatternBinList(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
}

// The result is a gap from 0 to count(), not a row: the lower half of a row means the gap after
// it. Over row 2 with its centre at y 50, y 50 gives 2 and y 51 gives 3.
int PatternBinList::dropRowAt(const QPoint& p) const
{
    if (count() == 0)
        return 0;
    if (QListWidgetItem* under = itemAt(p)) {
        const QRect r = visualItemRect(under);
        return row(under) + (p.y() > r.center().y() ? 1 : 0);
    }
    // With no item under the point, a position above the first row gives the first gap and any
    // other, such as the blank area below the rows, the last.
    return p.y() < visualItemRect(item(0)).top() ? 0 : count();
}

bool PatternBinList::isInternalPatternDrag(const QDropEvent* event) const
{
    if (!event || !event->mimeData())
        return false;
    // Source and format must both match, so a pattern dragged from another list is not taken for a
    // reorder.
    const QObject* source = dragSourceOf() ? dragSourceOf()(event) : event->source();
    return source == this && event->mimeData()->hasFormat(QLatin1String(kPatternIdType));
}

QMimeData* PatternBinList::patternDragData(const QString& patternId, int steps)
{
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kPatternIdType), patternId.toUtf8());
    if (steps > 0)
        mime->setData(QLatin1String(kPatternStepsType), QByteArray::number(steps));
    return mime;
}

void PatternBinList::dragEnterEvent(QDragEnterEvent* event)
{
    if (refuseFileDrag(m_calls, event))
        return;
    if (isInternalPatternDrag(event)) {
        // The base handler is skipped on this path, so the view state it sets for an accepted drag
        // is set here.
        setState(DraggingState);
        m_dropRow = dropRowAt(event->position().toPoint());
        viewport()->update();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    QListWidget::dragEnterEvent(event);
}

void PatternBinList::dragMoveEvent(QDragMoveEvent* event)
{
    if (refuseFileDrag(m_calls, event))
        return;
    if (isInternalPatternDrag(event)) {
        // Runs first because the base handler may ignore the event; the action and acceptance set
        // below then have the last word.
        QListWidget::dragMoveEvent(event);
        const int row = dropRowAt(event->position().toPoint());
        if (row != m_dropRow) {
            m_dropRow = row;
            viewport()->update();
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    QListWidget::dragMoveEvent(event);
}

void PatternBinList::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_dropRow >= 0) {
        m_dropRow = -1;
        viewport()->update();
    }
    QListWidget::dragLeaveEvent(event);
}

void PatternBinList::dropEvent(QDropEvent* event)
{
    if (!isInternalPatternDrag(event))
        return QListWidget::dropEvent(event);
    const QString id = QString::fromUtf8(event->mimeData()->data(QLatin1String(kPatternIdType)));
    const int row = dropRowAt(event->position().toPoint());
    m_dropRow = -1;
    setState(NoState);
    viewport()->update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (m_calls.movePattern && !id.isEmpty()) {
        auto move = m_calls.movePattern;
        // Deferred so that the list is not reordered inside its own drop handler; with this as
        // context, the call is dropped if the list is destroyed first. The row still counts the
        // dragged pattern: moving row 0 to just after row 2 passes 3.
        QTimer::singleShot(0, this, [move, id, row] { move(id, row); });
    }
}

void PatternBinList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (count() == 0) {
        paintBinEmptyState(viewport(), 38, false, QStringLiteral("A pattern is a few bars of notes"),
                           QStringLiteral("you can place on any track. Make one, then drag it onto the arrangement."));
        return;
    }
    if (m_dropRow < 0)
        return;
    // The line straddles the gap: with the next row's top at 40 it covers y 39 and 40. The end gap
    // has no next row, so it is measured from the last row's bottom.
    const int y = (m_dropRow < count() ? visualItemRect(item(m_dropRow)).top()
                                       : visualItemRect(item(count() - 1)).bottom() + 1)
                  - 1;
    const int w = viewport()->width() < 9 ? 0 : viewport()->width() - 8;
    QPainter p(viewport());
    p.fillRect(QRect(4, y < 2 ? 0 : y, w, 2), palette().color(QPalette::Highlight));
}

// Replaces the base version, which removes the dragged rows itself after a move; here the row
// stays where it is.
void PatternBinList::startDrag(Qt::DropActions supportedActions)
{
    QListWidgetItem* current = currentItem();
    const QString id = current ? current->data(Qt::UserRole).toString() : QString();
    if (id.isEmpty())
        return;
    // exec() runs a nested event loop in which the list may be destroyed, so members are reached
    // through this guard afterwards.
    QPointer<PatternBinList> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(patternDragData(id, m_calls.patternSteps ? m_calls.patternSteps(id) : 0));
    drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    if (self && self->m_dropRow >= 0) {
        self->m_dropRow = -1;
        self->viewport()->update();
    }
}

namespace patternbin {

QMenu* buildMenu(const QString& name, int placements, const MenuCalls& calls, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const auto add = [menu](const QString& text, const std::function<void()>& call) {
        // The callback is copied into the action, so the MenuCalls argument need not outlive this
        // function.
        menu->addAction(text, menu, [call] {
            if (call)
                call();
        });
    };
    menu->addAction(name)->setEnabled(false);
    menu->addSeparator();
    add(QStringLiteral("Open in Piano Roll"), calls.openInPianoRoll);
    menu->addSeparator();
    add(QStringLiteral("Rename..."), calls.rename);
    add(QStringLiteral("Duplicate"), calls.duplicate);
    if (placements > 1)
        add(QStringLiteral("Select All %1 Placements").arg(placements), calls.selectPlacements);
    menu->addSeparator();
    add(QStringLiteral("Delete Pattern"), calls.remove);
    return menu;
}

QString placementsSelectedText(int count, const QString& name)
{
    // The two-argument arg() fills %2 and %3 in one pass, so a percent sequence inside the name is
    // not expanded.
    return QStringLiteral("Selected %1 placement%2 of \"%3\"")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"), name);
}

} // namespace patternbin

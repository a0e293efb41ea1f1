#include "ui/browser/library/FolderDropHost.h"

#include "ui/browser/library/AudioImport.h"
#include "ui/theme/ThemePalette.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QResizeEvent>

namespace filedrop {

FolderDropHost::FolderDropHost(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void FolderDropHost::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!dragHover)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = currentPalette()[PaletteRole::accent];
    fill.setAlpha(28);
    QPen pen(currentPalette()[PaletteRole::accent], 1.5);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

void FolderDropHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().height() != event->oldSize().height() && onHeightChanged)
        onHeightChanged();
}

void FolderDropHost::dragEnterEvent(QDragEnterEvent* event)
{
    if (foldersFromMime(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dragHover = true;
    update();
}

void FolderDropHost::dragMoveEvent(QDragMoveEvent* event)
{
    if (foldersFromMime(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void FolderDropHost::dragLeaveEvent(QDragLeaveEvent*)
{
    dragHover = false;
    update();
}

void FolderDropHost::dropEvent(QDropEvent* event)
{
    const QStringList folders = foldersFromMime(event->mimeData());
    dragHover = false;
    update();
    if (folders.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onFolders)
        onFolders(folders);
}

} // namespace filedrop

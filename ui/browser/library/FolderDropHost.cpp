/*
 * Accepts drags that carry folders, shows an outline while one hovers, and passes dropped folders
 * to a callback. Enter, move and drop each look into the mime data again, and both leave and drop
 * take the outline away. The outline is a child made at the first hover and then kept, so resizing
 * has to fit it to the host again.
 */
#include "ui/browser/library/FolderDropHost.h"

#include "ui/browser/library/AudioImport.h"
#include "ui/theme/ThemePalette.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QResizeEvent>

namespace filedrop {

namespace {

class Outline : public QWidget
{
public:
    explicit Outline(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own, the children below show through the faint fill.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = currentPalette()[PaletteRole::accent];
        fill.setAlpha(28);
        QPen pen(currentPalette()[PaletteRole::accent], 1.5);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(fill);
        // The inset keeps the full width of the pen inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
};

} // namespace

FolderDropHost::FolderDropHost(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void FolderDropHost::setDragHover(bool hover)
{
    dragHover = hover;
    if (hover && !m_outline)
        m_outline = new Outline(this);
    if (!m_outline)
        return;
    m_outline->setGeometry(rect());
    m_outline->setVisible(hover);
    // Children added since the outline was made would otherwise lie above it.
    if (hover)
        m_outline->raise();
}

void FolderDropHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_outline)
        m_outline->setGeometry(rect());
    // A change of width alone is not reported.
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
    setDragHover(true);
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
    setDragHover(false);
}

void FolderDropHost::dropEvent(QDropEvent* event)
{
    const QStringList folders = foldersFromMime(event->mimeData());
    // Qt sends no leave event after a drop, so the outline is hidden here, before the callback
    // runs and also when the drop is refused.
    setDragHover(false);
    if (folders.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (onFolders)
        onFolders(folders);
}

} // namespace filedrop

/*
 * Paints the program's visible top-level windows into one picture, and times such a capture to
 * land while a modal sheet is open. The timer is armed before the opening callback runs, because a
 * callback that blocks in a modal event loop still lets the timer fire, and closing the modal
 * widget then lets the callback return.
 */
#include "devtools/shots/SheetShots.h"

#include "devtools/hooks/DeveloperHooks.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace sheetshots {

bool captureWithPopups(QWidget* window, const QString& path)
{
    if (!window)
        return false;
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    const QPoint origin = window->geometry().topLeft();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible() || top->windowOpacity() < 0.02)
            continue;
        painter.setOpacity(top->windowOpacity());
        // Top-level positions are global, so a pop-up at (150, 90) over a window at (100, 50)
        // lands at (50, 40).
        painter.drawPixmap(top->geometry().topLeft() - origin, top->grab());
    }
    painter.end();
    return picture.save(path);
}

void captureAndClose(QWidget* window, const QString& path)
{
    captureWithPopups(window, path);
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void shotAfterDelay(QWidget* window, const QString& path, const std::function<void()>& opening)
{
    QPointer<QWidget> target(window);
    QTimer::singleShot(450, Qt::PreciseTimer, window, [target, path] { captureAndClose(target.data(), path); });
    if (opening)
        opening();
    waitInEventLoop(250);
}

} // namespace sheetshots

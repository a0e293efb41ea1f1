/*
 * Two event filters that react to windows as they appear and change. The first keeps title bars
 * and tool frames in line with the theme and never consumes an event. The second hooks menus and
 * starts the sheet handling of dialogs; it can consume only key presses in menus. Both put part of
 * their work off to a later turn of the event loop.
 */
#include "ui/theme/WindowFollowers.h"

#include "ui/theme/InputSheet.h"
#include "ui/theme/MenuSearch.h"
#include "ui/theme/SheetDim.h"
#include "ui/theme/WindowChrome.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace windowchrome {

Follower::Follower(QObject* parent)
    : QObject(parent)
{
}

bool Follower::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow())
        return false;
    const QEvent::Type type = event->type();
    // Handled before the window kind is checked; tintToolFrame itself leaves everything but
    // frameless tool windows alone.
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate) {
        tintToolFrame(window);
        return false;
    }
    const Qt::WindowType kind = window->windowType();
    if (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::Tool)
        return false;
    if (type == QEvent::Show) {
        applyTitleBarMode(window, false);
        tintToolFrame(window);
    } else if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange
               || type == QEvent::ThemeChange) {
        QPointer<QWidget> guarded(window);
        // The filter runs before the window has handled the event, so the update waits for the
        // event loop. Using the window as context drops the call if it is destroyed first.
        QTimer::singleShot(0, window, [guarded] {
            if (!guarded || !guarded->isVisible())
                return;
            applyTitleBarMode(guarded, true);
            tintToolFrame(guarded);
        });
    }
    return false;
}

} // namespace windowchrome

namespace uisheet::detail {

Follower::Follower(QObject* parent)
    : QObject(parent)
{
}

bool Follower::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Cheap test first, as most events end here before any cast is made.
    if (type != QEvent::KeyPress && type != QEvent::Show && type != QEvent::Hide && type != QEvent::ChildAdded
        && type != QEvent::Polish)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;

    if (type == QEvent::ChildAdded) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        // The option must be set before the box is shown, and children are added while it is being
        // built. Once set, further children change nothing.
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            if (!box->property("morvellanNoSheet").toBool() && !box->testOption(QMessageBox::Option::DontUseNativeDialog))
                box->setOption(QMessageBox::Option::DontUseNativeDialog);
        }
#endif
        return false;
    }

    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        if (!menuIsHookable(menu))
            return false;
        // Polish arrives before a menu first shows, so the hook is in place by then. The result of
        // findRowKey decides whether the menu still gets the key.
        if (type == QEvent::Polish)
            hookMenu(menu);
        else if (type == QEvent::Show)
            windowchrome::roundCorners(menu, true);
        else if (type == QEvent::KeyPress)
            return findRowKey(menu, static_cast<QKeyEvent*>(event));
        return false;
    }

    if (type == QEvent::Show && isSheetCandidate(widget)) {
        // Preparation happens before the dialog handles its Show event; followStep runs from the
        // event loop afterwards, with a guarded pointer.
        prepareSheet(widget);
        QPointer<QWidget> guarded(widget);
        QTimer::singleShot(0, widget, [guarded] { followStep(guarded); });
    } else if (type == QEvent::Hide && widget->isWindow() && sheetDims().contains(widget)) {
        // Reached only for windows that have an entry in sheetDims, so hiding other windows has no
        // effect here.
        sheetHidden(widget);
    }
    return false;
}

} // namespace uisheet::detail

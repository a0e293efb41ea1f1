#pragma once
// Dialogs and menus of the track headers and the ruler run through here so a
// test can answer them: the hook sees the dialog or menu just before it would
// run. [[ gui_thread ]]

#include <QPoint>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace framedlg {

/** Returns the dialog's result code, or for a menu anything but -1 after
    putting its choice (any action of the menu or its submenus, or none) in
    pickedAction(); -1 runs the dialog or menu itself. */
std::function<int(QWidget*)>& execHook();
QAction*& pickedAction();

int exec(QDialog& dialog);
/** The chosen action or null. */
QAction* exec(QMenu& menu, const QPoint& globalPos);

} // namespace framedlg

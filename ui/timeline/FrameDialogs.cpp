/*
 * Runs a dialog or menu, but first lets an installed hook answer in its place; a hook result of -1
 * falls through to Qt.
 */
#include "ui/timeline/FrameDialogs.h"

#include <QDialog>
#include <QMenu>

#include <utility>

namespace framedlg {

std::function<int(QWidget*)>& execHook()
{
    static std::function<int(QWidget*)> hook;
    return hook;
}

QAction*& pickedAction()
{
    static QAction* picked = nullptr;
    return picked;
}

int exec(QDialog& dialog)
{
    if (auto& hook = execHook()) {
        const int answer = hook(&dialog);
        if (answer != -1)
            return answer;
    }
    return dialog.exec();
}

QAction* exec(QMenu& menu, const QPoint& globalPos)
{
    if (auto& hook = execHook()) {
        // Cleared first, so a hook that picks nothing yields null, not an action left over from an
        // earlier menu.
        pickedAction() = nullptr;
        if (hook(&menu) != -1)
            return std::exchange(pickedAction(), nullptr);
    }
    return menu.exec(globalPos);
}

} // namespace framedlg

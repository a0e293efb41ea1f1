// The main window's settings dialogs.
#include "ui/mainwindow/MainWindow.h"

#include "ui/settings/LayoutHandlers.h"
#include "ui/settings/SettingsDialog.h"

// Builds the settings dialog with its layout handlers and theme refresh wired to the window, then
// runs it modally.
SettingsDialog* MainWindow::makeSettingsDialog()
{
    auto* dialog = new SettingsDialog(this);
    layouthandlers::connectLayoutHandlers(dialog, this);
    QObject::connect(dialog, &SettingsDialog::themeChanged, this, [this] { refreshTheme(); });
    return dialog;
}

void MainWindow::openSettings(const QString& page)
{
    SettingsDialog* dialog = makeSettingsDialog();
    if (!page.isEmpty())
        SettingsDialog::openPagePath(dialog, page);
    dialog->exec();
    // exec() returns once the dialog is closed; without this it would stay a child of the window.
    delete dialog;
}

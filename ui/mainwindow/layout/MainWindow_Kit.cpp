// The main window's settings dialogs and its centre notice.
#include "ui/mainwindow/MainWindow.h"

#include "ui/kit/CenterNotice.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/mainwindow/actions/SettingsReactions.h"
#include "ui/settings/LayoutHandlers.h"
#include "ui/settings/SettingsDialog.h"

#include <QCoreApplication>

// Creates a settings dialog wired to the window, so changes take effect while it is still open,
// then runs it modally and deletes it. Separately, one reusable notice is flashed over the
// window's centre.
SettingsDialog* MainWindow::makeSettingsDialog()
{
    auto* dialog = new SettingsDialog(this);
    layouthandlers::connectLayoutHandlers(dialog, this);
    connectPluginSignals(nullptr, nullptr, nullptr, dialog);
    QObject::connect(dialog, &SettingsDialog::themeChanged, this, [this] { refreshTheme(); });
    // The new settings must be loaded before the tick cadence is looked at again.
    QObject::connect(dialog, &SettingsDialog::frameRateChanged, this, [this] {
        loadFrameRateSettings();
        refreshTickCadence();
    });
    QObject::connect(dialog, &SettingsDialog::smartDisableChanged, this, &MainWindow::applySmartDisableSetting);
    QObject::connect(dialog, &SettingsDialog::mixThreadsChanged, this, &MainWindow::applyMixThreadSetting);
    QObject::connect(dialog, &SettingsDialog::savingPreferencesChanged, this, &MainWindow::loadAutosaveSettings);
    QObject::connect(dialog, &SettingsDialog::listenButtonChanged, this, &MainWindow::onListenSettingChanged);
    settingsreactions::connect(*this, dialog);
    return dialog;
}

void MainWindow::openSettings(const QString& page)
{
    SettingsDialog* dialog = makeSettingsDialog();
    if (!page.isEmpty())
        SettingsDialog::openPagePath(dialog, page);
    // Blocks until the dialog closes, so it can be deleted right after.
    dialog->exec();
    delete dialog;
}

void MainWindow::showCenterNotice(const QString& detail)
{
    if (!centerNotice)
        centerNotice = new centernotice::Notice(this);
    // The notice is kept between calls, so the offset of an earlier one must be cleared. With a
    // visible overlay 200 pixels high it becomes -160.
    centerNotice->yOffset = 0;
    if (m_loadOverlay && m_loadOverlay->isVisible())
        centerNotice->yOffset = -(m_loadOverlay->height() / 2) - 60; // above the overlay
    centerNotice->flash(QCoreApplication::translate("MainWindow", "Plug-ins still loading"), detail);
}

/*
 * Ties a settings dialog's change signals to one main window. When a signal fires, its handler
 * looks up the part concerned on the window and refreshes it, passing over a part that does not
 * exist at that moment. Apart from the workspace and preset names, the signals carry no values, so
 * handlers have the current settings read again.
 */
#include "ui/mainwindow/actions/SettingsReactions.h"

#include "app/core/Shortcuts.h"
#include "ui/mainwindow/actions/EditingConventions.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/TopHeaderBar.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

namespace settingsreactions {

void connect(MainWindow& window, SettingsDialog* dialog)
{
    // Call this once for each dialog: a second call would connect the lambdas again and run every
    // reaction twice.
    if (!dialog)
        return;
    // The window is also the context object of each connection, so Qt drops the connections if the
    // window goes first and the captured pointer is not used after that.
    MainWindow* w = &window;
    QObject::connect(dialog, &SettingsDialog::shortcutsChanged, w, [w] {
        if (w->playShortcut)
            w->playShortcut->setKey(QKeySequence(shortcuts::bindingFor(QStringLiteral("transport.play"))));
        if (TopHeaderBar* bar = w->topHeaderBar())
            bar->applyShortcuts();
    });
    QObject::connect(dialog, &SettingsDialog::layoutBuiltInRequested, w, [w](const QString& name) {
        if (w->engineStatusLabel && !name.isEmpty())
            w->engineStatusLabel->setText(QStringLiteral("Workspace: %1").arg(name));
    });
    QObject::connect(dialog, &SettingsDialog::conventionsBuiltInRequested, w,
                     [w](const QString& preset) { applyConventionsPreset(w, preset); });
    QObject::connect(dialog, &SettingsDialog::conventionsChanged, w, [w] {
        setConventionsPreset(QString());
        w->applyEditingControls(EditingConventionsHost::loadEditingConventions());
    });
    QObject::connect(dialog, &SettingsDialog::statusBadgesChanged, w, [w] {
        if (w->statusCluster)
            w->statusCluster->applyStatusBadges();
    });
    QObject::connect(dialog, &SettingsDialog::wallpaperChanged, w, [w] {
        if (w->timeline)
            w->timeline->syncWallpaper();
    });
}

} // namespace settingsreactions

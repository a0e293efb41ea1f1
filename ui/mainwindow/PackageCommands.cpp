/*
 * Turns the window's current workspace into a layout package on disk. The command asks for a name,
 * captures the layout as JSON, has the authoring hooks create and link the folder, and then marks
 * the new package as the active layout. A cancelled or blank name ends it silently, while a failed
 * step warns and returns before the active layout changes. Dialogs and the file manager are
 * reached through small helpers that prefer a replacement from the shared seams.
 */
#include "ui/mainwindow/PackageCommands.h"

#include "plugins/scan/ProgramFolders.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/WindowLayouts.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/PackageAuthoring.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace packagecommands {

// One function-local object serves all callers, so a replacement stays in force until it is
// assigned again.
Seams& seams()
{
    static Seams s;
    return s;
}

namespace {

bool askName(MainWindow& window, const QString& title, const QString& body, QString& name)
{
    // The replacement gets neither the window nor the body text; false from either route means
    // cancel.
    if (seams().askName)
        return seams().askName(title, name);
    return uisheet::detail::askTextSheet(&window, title, body, name);
}

void warn(MainWindow& window, const QString& title, const QString& text)
{
    if (seams().warn)
        seams().warn(title, text);
    else
        QMessageBox::warning(&window, title, text);
}

void openFolder(const QString& folder)
{
    if (seams().openFolder)
        seams().openFolder(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

void newLayoutPackageFromWorkspace(MainWindow& window)
{
    const QString title = QStringLiteral("New Layout Package");
    QString name = QStringLiteral("My Layout");
    if (!askName(window, title, QStringLiteral("Name this layout:"), name))
        return;
    // Trimming comes before the empty check, so a name of only spaces counts as none.
    name = name.trimmed();
    if (name.isEmpty())
        return;
    const packageauthoring::Hooks& hooks = packageauthoring::hooks();
    if (!hooks.createPackage) {
        warn(window, title, QStringLiteral("Packages cannot be made in this build."));
        return;
    }
    const QString id = packageauthoring::suggestPackageId(QStringLiteral("my"), name);
    const QString parent = documentsRoot() + QStringLiteral("/Layouts");
    const QByteArray content = writeLayoutJson(name, window.captureLayout());
    QString folder;
    const packageauthoring::Result made = hooks.createPackage(packageauthoring::layoutKind(), parent, name,
                                                               QStringLiteral("Me"), id, content,
                                                               packageauthoring::layoutReferenceMarkdown(), &folder);
    if (!made.ok) {
        warn(window, title, made.message);
        return;
    }
    // Linking is optional: without the hook the package is still activated. A non-empty string
    // from the hook is its error text.
    if (hooks.linkFolder) {
        const QString error = hooks.linkFolder(folder);
        if (!error.isEmpty()) {
            warn(window, title, error);
            return;
        }
    }
    // What the window shows is this layout: it is not applied again.
    Packages::setActiveLayoutId(made.id);
    setActiveBuiltInLayout(QString());
    openFolder(folder);
    window.flashStatus(
        QStringLiteral("Created layout package '%1'. Edit layout.json, then apply it from Browser > Extensions > Layouts")
            .arg(made.name));
    // The page is reopened only if it is already showing, so its list picks up the package without
    // pulling the user away from another page.
    BrowserPanel* panel = window.browserPanel;
    const QList<QString> layouts { QStringLiteral("Extensions"), QStringLiteral("Layouts") };
    if (panel && panel->openLevels() == layouts)
        panel->openPath(layouts);
}

} // namespace packagecommands

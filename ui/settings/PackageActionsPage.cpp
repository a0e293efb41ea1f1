// The Packages page's actions: install, load a folder, disable or enable,
// remove or unlink, export, use a package's theme or layout, reload, and
// the New Package dialog with the extension skeleton it writes.

#include "plugins/scan/ProgramFolders.h"
#include "ui/settings/PackagesPage.h"
#include "ui/settings/PluginsPage.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/Appearance.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace packagespage;
using settingsprompts::Tone;

namespace {

// A hook may be unset, so every use here tests it before calling. Install, link, remove, unlink
// and export fall back to missing(); the others take a plain default. Keep that test when adding a
// call.
const packageactions::Hooks& services()
{
    return packageactions::hooks();
}

// Stands in for the answer of an unset hook, so callers show this text in their usual failure
// message instead of returning silently as they do for a cancelled result.
packageactions::Result missing()
{
    return {false, QString(), QString(), QStringLiteral("Package services are not available."), false};
}

// Returns (started, message); callers show the message only when started is false. An unset hook
// counts as started, so installing or enabling a package raises no script warning in that case.
std::pair<bool, QString> startScripts(const QString& id)
{
    return services().startScriptsById ? services().startScriptsById(id) : std::pair<bool, QString> {true, QString()};
}

void unload(const QString& id)
{
    if (services().unloadExtension)
        services().unloadExtension(id);
}

// Empty without a tree or a current row, which the slots below take as nothing to act on.
QString currentId(QTreeWidget* tree)
{
    return tree && tree->currentItem() ? tree->currentItem()->data(0, IdRole).toString() : QString();
}

void tell(QWidget* parent, Tone tone, const QString& title, const QString& text)
{
    settingsprompts::current().tell(parent, tone, title, text);
}

} // namespace

// Matches the stored id, not the visible name, because the name cell may carry an "(active ...)"
// suffix. An unknown id leaves the selection as it was. Moving to another row fires
// currentItemChanged, which refreshes the details pane.
void SettingsDialog::focusPackage(const QString& id)
{
    if (!packageTree)
        return;
    for (int i = 0; i < packageTree->topLevelItemCount(); ++i)
        if (packageTree->topLevelItem(i)->data(0, IdRole).toString() == id) {
            packageTree->setCurrentItem(packageTree->topLevelItem(i));
            return;
        }
}

void SettingsDialog::installPackageViaDialog()
{
    const QString path = settingsprompts::current().openFile(this, tr("Install Package"), QString(),
                                                             tr("Morvellan Package (*.mvpkg);;All Files (*)"));
    if (!path.isEmpty())
        installArchiveFile(path);
}

// Runs in a fixed order: confirm and install, start the scripts, rebuild the lists, then report.
// Scripts start before the rebuild so that the Status column can already show a script error.
void SettingsDialog::installArchiveFile(const QString& path)
{
    // The install hook gets this callback to ask the user about the package it was given. The last
    // argument is false here and true when a folder is linked. With no confirm hook the answer is
    // yes.
    const packageactions::Confirm confirm = [this](const Packages::Package& p) {
        return services().confirmInstall ? services().confirmInstall(this, p, false) : true;
    };
    const packageactions::Result r =
        services().installFromArchive ? services().installFromArchive(path, confirm) : missing();
    // Declining is not a failure: nothing is said and nothing is rebuilt. Keep this ahead of the
    // ok test, or a cancelled result that is not ok would raise the warning.
    if (r.cancelled)
        return;
    if (!r.ok) {
        tell(this, Tone::Warning, tr("Install Package"),
             tr("%1 was not installed.\n\n%2").arg(QFileInfo(path).fileName(), r.message));
        return;
    }
    const auto [started, message] = startScripts(r.id);
    rebuildPackagesPage();
    rebuildThemeList();
    // A script that fails does not undo the install. The method returns here because the notes
    // below would claim that the script is running.
    if (!started) {
        tell(this, Tone::Warning, tr("Install Package"),
             tr("Installed '%1', but its script did not load.\n\n%2\n\nThe package is installed and enabled; fix the "
                "script and press Reload Scripts.")
                 .arg(r.name, message));
        return;
    }
    // Scanned after the install so that the new package is in the list. The lookup can still
    // return null, hence the tests on p below.
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* p = Packages::findById(packages, r.id);
    // A package with scripts and a theme gets both notes, split by a blank line. One with only
    // icons gets neither and falls back to the "It provides" line, as does a script-only package
    // while scripting is off.
    QStringList notes;
    if (p && p->provides.contains(QStringLiteral("scripts")) && skinparts::scriptingEnabled())
        notes << QStringLiteral("Its script is running now, and will run on every launch. Its output is on the "
                                "Extension Console.");
    if (p && (p->provides.contains(QStringLiteral("theme")) || p->provides.contains(QStringLiteral("layout"))))
        notes << QStringLiteral("Its theme and layout have not been applied - select it here or in Appearance to use "
                                "them.");
    if (notes.isEmpty())
        notes << tr("It provides: %1.").arg(p ? packageactions::providesText(*p) : tr("nothing"));
    tell(this, Tone::Information, tr("Install Package"),
         tr("Installed '%1'.\n\n%2").arg(r.name, notes.join(QStringLiteral("\n\n"))));
}

void SettingsDialog::linkPackageFolderViaDialog()
{
    const QString folder =
        pluginspage::chooseFolder()(this, tr("Load Package Folder - choose the folder that contains manifest.json"));
    if (folder.isEmpty())
        return;
    const packageactions::Confirm confirm = [this](const Packages::Package& p) {
        return services().confirmInstall ? services().confirmInstall(this, p, true) : true;
    };
    const packageactions::Result r = services().linkFolder ? services().linkFolder(folder, confirm) : missing();
    if (r.cancelled)
        return;
    if (!r.ok) {
        tell(this, Tone::Warning, tr("Load Folder"),
             tr("%1 was not loaded.\n\n%2").arg(QDir::toNativeSeparators(folder), r.message));
        return;
    }
    // The id may already be running, for example when the same folder is loaded a second time. The
    // old instance is stopped before the new start.
    unload(r.id);
    const auto [started, message] = startScripts(r.id);
    rebuildPackagesPage();
    rebuildThemeList();
    // Must follow the rebuild, which deletes all rows and creates new ones; a selection made
    // earlier would be looking through the old rows.
    focusPackage(r.id);
    if (started)
        tell(this, Tone::Information, tr("Load Folder"),
             tr("Loaded '%1' from:\n%2\n\nEdit its files there, save, and press Reload Scripts to run the new version. "
                "Morvellan never changes or deletes this folder; Unlink only stops loading it.")
                 .arg(r.name, QDir::toNativeSeparators(QDir::cleanPath(folder))));
    else
        tell(this, Tone::Warning, tr("Load Folder"),
             tr("Loaded '%1', but its script did not run.\n\n%2\n\nFix it in your editor and press Reload Scripts.")
                 .arg(r.name, message));
}

// Disabling also withdraws what the package has in force: its theme, its layout, then its scripts.
// Enabling only starts the scripts, so a theme or layout dropped earlier has to be chosen again.
void SettingsDialog::toggleSelectedPackage()
{
    const QString id = currentId(packageTree);
    if (id.isEmpty())
        return;
    // The current state comes from the service, not from the row. A disabled package gives
    // setDisabled(id, false) and takes the enabling branch; with no hook the package counts as
    // enabled.
    const bool wasDisabled = services().isDisabled ? services().isDisabled(id) : false;
    if (services().setDisabled)
        services().setDisabled(id, !wasDisabled);
    if (wasDisabled) {
        const auto [started, message] = startScripts(id);
        if (!started)
            tell(this, Tone::Warning, tr("Packages"),
                 tr("'%1' was enabled, but its script did not load.\n\n%2").arg(id, message));
    } else {
        if (activeThemeId() == id) {
            if (services().setActiveThemeId)
                services().setActiveThemeId(QString());
            resetToDefaultTheme();
        }
        // Only the stored id is cleared here. Putting the default layout back is left to whatever
        // is connected to the signal.
        if (packageactions::activeLayoutId() == id) {
            packageactions::setActiveLayoutId(QString());
            emit layoutResetRequested();
        }
        unload(id);
    }
    rebuildPackagesPage();
    rebuildThemeList();
}

void SettingsDialog::removeSelectedPackage()
{
    const QString id = currentId(packageTree);
    if (id.isEmpty())
        return;
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* p = Packages::findById(packages, id);
    const QString name = p ? p->name : id;
    // True only when p is not null, which is what allows p to be dereferenced in the question and
    // in the unlink call. p points into packages, so that list has to stay alive until then.
    const bool unlinking = p && p->linked;
    const QString title = unlinking ? tr("Unlink Package") : tr("Remove Package");
    const QString question =
        unlinking ? tr("Unlink '%1'?\n\nMorvellan stops loading it. The folder itself is not touched:\n%2")
                        .arg(name, QDir::toNativeSeparators(p->folder))
                  : tr("Remove '%1'?\n\nIts folder and everything in it will be deleted.").arg(name);
    if (!settingsprompts::current().confirm(this, title, question))
        return;
    // Noted before the removal, since afterwards the stored ids may no longer name this package.
    const bool wasTheme = activeThemeId() == id;
    const bool wasLayout = packageactions::activeLayoutId() == id;
    // Scripts are stopped before the folder is deleted or unlinked, so that none keeps running
    // from files that are going away.
    unload(id);
    packageactions::Result r;
    if (unlinking)
        r = services().unlinkFolder ? services().unlinkFolder(*p) : missing();
    else
        r = services().removePackage ? services().removePackage(id) : missing();
    if (!r.ok) {
        tell(this, Tone::Warning, title, r.message);
        return;
    }
    if (wasTheme)
        resetToDefaultTheme();
    if (wasLayout)
        emit layoutResetRequested();
    rebuildPackagesPage();
    rebuildThemeList();
}

void SettingsDialog::exportSelectedPackage()
{
    const QString id = currentId(packageTree);
    if (id.isEmpty())
        return;
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* found = Packages::findById(packages, id);
    if (!found)
        return;
    // A copy, because a linked package is read again from its folder to export the files as they
    // are now. found still supplies the folder path.
    Packages::Package record = *found;
    if (record.linked && services().readPackageFolder)
        record = services().readPackageFolder(found->folder, false);
    // A linked package proposes the parent of its folder, which keeps the archive out of the files
    // being packed. For /work/foo with id foo and version 1.2 the proposal is /work/foo-1.2.mvpkg.
    const QString folder = found->linked ? QFileInfo(found->folder).absolutePath()
                                         : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposal = folder + QLatin1Char('/') + record.id + QLatin1Char('-') + record.version + QStringLiteral(".mvpkg");
    QString path =
        settingsprompts::current().saveFile(this, tr("Export Package"), proposal, tr("Morvellan Package (*.mvpkg)"));
    if (path.isEmpty())
        return;
    // A name typed without the suffix gets it: "foo" becomes "foo.mvpkg", while "foo.MVPKG" is
    // kept because case is ignored.
    if (!path.endsWith(QStringLiteral(".mvpkg"), Qt::CaseInsensitive))
        path += QStringLiteral(".mvpkg");
    const packageactions::Result r = services().exportToArchive ? services().exportToArchive(record, path) : missing();
    if (r.ok)
        tell(this, Tone::Information, tr("Export Package"),
             tr("Exported '%1' to:\n%2\n\nIt was checked with the same rules the installer uses. Anyone can install it "
                "by dragging it onto the Morvellan window.")
                 .arg(record.name, QDir::toNativeSeparators(path)));
    else
        tell(this, Tone::Warning, tr("Export Package"), tr("'%1' was not exported.\n\n%2").arg(record.name, r.message));
}

void SettingsDialog::useSelectedPackageTheme()
{
    const QString id = currentId(packageTree);
    if (id.isEmpty())
        return;
    // Rebuilt only when the theme was really applied, to move the active marker to its new row.
    if (applyThemePackage(id, true)) {
        rebuildThemeList();
        rebuildPackagesPage();
    }
}

void SettingsDialog::usePackageLayout()
{
    const QString id = currentId(packageTree);
    if (!packageTree || !packageTree->currentItem())
        return;
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* p = Packages::findById(packages, id);
    // Checked against a fresh scan, so a package that was disabled or broken after the row was
    // drawn ends at the warning below. The layout file is not read here; its path goes out with
    // the signal.
    if (p && p->provides.contains(QStringLiteral("layout")) && isActive(*p)) {
        packageactions::setActiveLayoutId(id);
        emit layoutApplyRequested(p->folder + QStringLiteral("/layout.json"));
        rebuildPackagesPage();
        return;
    }
    tell(this, Tone::Warning, tr("Packages"),
         tr("That package's layout is not available (it may be disabled, broken, or blocked by safe mode)."));
}

// Skin and scripts are reloaded separately. A skin is read again only if this package is the one
// worn. A package without scripts stops after the skin message; one with both goes on to restart
// its scripts.
void SettingsDialog::reloadSelectedPackage()
{
    const QString id = currentId(packageTree);
    if (id.isEmpty())
        return;
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* p = Packages::findById(packages, id);
    if (p && p->providesSkin()) {
        bool wornAgain = false;
        const skinparts::Runtime& skin = skinparts::runtime();
        if (skin.worn && skin.package.id == id) {
            // Read from disk again to pick up edits. If the new copy is unusable, or no longer
            // provides both a theme and a skin, the skin is taken off instead of leaving the old
            // one worn.
            const Packages::Package again =
                services().readPackageFolder ? services().readPackageFolder(p->folder, p->builtIn) : *p;
            if (again.usable() && again.providesTheme() && again.providesSkin()) {
                skinparts::wear(again);
                wornAgain = true;
            } else {
                skinparts::takeOffSkin();
            }
        }
        if (!p->provides.contains(QStringLiteral("scripts"))) {
            if (wornAgain)
                tell(this, Tone::Information, tr("Reload Skin"),
                     tr("The skin of '%1' was read again and is worn. Anything it reported is on the Extension Console.")
                         .arg(id));
            else
                tell(this, Tone::Information, tr("Reload Skin"),
                     tr("'%1' is not the theme in use, so its skin is not worn; it is read again when you choose its theme.")
                         .arg(id));
            rebuildPackagesPage();
            return;
        }
    }
    // Unloaded first so that the start below runs the edited script in place of the old instance,
    // not beside it.
    unload(id);
    const auto [started, message] = startScripts(id);
    if (started)
        tell(this, Tone::Information, tr("Reload Scripts"), tr("'%1' was reloaded. Its output is on the Extension Console.").arg(id));
    else
        tell(this, Tone::Warning, tr("Reload Scripts"), tr("'%1' did not reload.\n\n%2").arg(id, message));
    rebuildPackagesPage();
}

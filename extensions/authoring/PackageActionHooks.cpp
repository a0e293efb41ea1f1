// Fills the settings pages' package table from the package services and the
// script host.

#include "extensions/authoring/PackageWriters.h"
#include "extensions/packages/PackageIds.h"
#include "extensions/packages/PackageInstaller.h"
#include "extensions/packages/PackageLinks.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/packages/PackageState.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ui/theme/PackageActions.h"

#include <QMessageBox>
#include <QPushButton>

namespace packageauthoring {

namespace {

// Five hooks return their outcome through this conversion. Values are matched by position, so a
// change to the member order of packageactions::Result must be repeated in this list.
packageactions::Result fromInstall(const PackageInstall::Result& r)
{
    return {r.ok, r.id, r.name, r.message, r.cancelled};
}

PackageInstall::Confirm toInstallConfirm(const packageactions::Confirm& confirm)
{
    // An empty confirm has to stay empty. Wrapped in the lambda below it would look like a set
    // callback, and calling it would reach an empty one.
    if (!confirm)
        return {};
    // Captured by copy, so the returned callback does not depend on how long the caller's
    // reference lives.
    return [confirm](const Packages::Package& p) { return confirm(p); };
}

} // namespace

void installPackageActionHooks()
{
    // A reference to the shared table, so the assignments below change the table itself; a second
    // call simply assigns the same entries again.
    auto& h = packageactions::hooks();
    h.installFromArchive = [](const QString& archive, const packageactions::Confirm& confirm) {
        return fromInstall(PackageInstall::installFromArchive(archive, toInstallConfirm(confirm)));
    };
    h.exportToArchive = [](const Packages::Package& package, const QString& target) {
        return fromInstall(PackageInstall::exportToArchive(package, target));
    };
    h.linkFolder = [](const QString& folder, const packageactions::Confirm& confirm) {
        return fromInstall(Packages::linkFolder(folder, toInstallConfirm(confirm)));
    };
    h.unlinkFolder = [](const Packages::Package& package) { return fromInstall(Packages::unlinkFolder(package)); };
    h.removePackage = [](const QString& id) { return fromInstall(Packages::removePackage(id)); };
    h.originOf = [](const QString& id) {
        const Packages::Origin o = Packages::originOf(id);
        return packageactions::Origin {o.kind, o.source};
    };
    h.isDisabled = [](const QString& id) { return Packages::isBundledEnabled(id); };
    h.setDisabled = [](const QString& id, bool disabled) { Packages::setBundledEnabled(id, disabled); };
    h.startScriptsById = [](const QString& id) { return Packages::findInstalled(id); };
    // The host is looked up when the hook runs, not while the table is being filled.
    h.unloadExtension = [](const QString& id) { Scripts::Host::instance().unloadExtension(id); };
    h.scriptError = [](const QString& id) { return Scripts::Host::instance().loadError(id); };
    h.describePermissions = [](const Packages::Package& package) { return describePackagePermissions(package); };
    h.readPackageFolder = [](const QString& folder, bool bundled) { return Packages::readPackageFolder(folder, bundled); };
    h.isValidId = [](const QString& id) { return Packages::isValidId(id); };
    h.setActiveThemeId = [](const QString& id) { Packages::setActiveThemeId(id); };
    h.proposePackageId = [](const QString& author, const QString& name) {
        return Packages::proposePackageId(author, name);
    };
    h.confirmInstall = [](QWidget* parent, const Packages::Package& package, bool fromFolder) {
        // A package without scripts is accepted with no dialog at all.
        if (!PackageInstall::carriesScripts(package))
            return true;
        QMessageBox box(parent);
        QPushButton* accept = PackageInstaller::confirmInstall(box, package, fromFolder, QString());
        box.exec();
        // Only a click on the accept button counts as consent; closing the box or choosing another
        // button gives false. The comparison must happen while box is alive, since the pointer
        // refers to one of its buttons.
        return box.clickedButton() == accept;
    };
}

} // namespace packageauthoring

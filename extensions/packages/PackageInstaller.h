#pragma once

// The install prompt for packages that carry code, and the window's install
// command with its toasts and message boxes.

#include "extensions/packages/PackageArchive.h"

#include <QString>

#include <functional>

class QMessageBox;
class QPushButton;
class QWidget;

/** Markdown lines on what the package's code may reach; empty for a package
    that carries no code and asks for no permission. */
QString describePackagePermissions(const Packages::Package& package);

namespace PackageInstaller {

/** Text with every Markdown marker escaped, line breaks folded to spaces. */
QString markdownEscaped(const QString& text);

/** The prompt's Markdown text. */
QString promptText(const Packages::Package& package, bool fromFolder, const QString& originNote);

/** Fills the box (title, icon, text, buttons) and returns its accept button;
    Cancel is the default and the escape button. */
QPushButton* confirmInstall(QMessageBox& box, const Packages::Package& package, bool fromFolder,
                            const QString& originNote);

/** The confirmation for Load Folder: no prompt for a package without code,
    else the from-folder prompt over `parent`. */
PackageInstall::Confirm folderLinkConfirm(QWidget* parent);

/** Installs an archive, prompting over `window` when the package carries
    code, and reports the outcome through `toast` and a message box. */
PackageInstall::Result installAndReport(QWidget* window, const QString& archivePath,
                                        const std::function<void(const QString&)>& toast);

/** Makes installAndReport the body of the main window's package install, its
    toasts shown for 4500 ms. */
void installWindowInstaller();

} // namespace PackageInstaller

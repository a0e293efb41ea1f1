#pragma once

// The package list: the bundled folder, the packages home and the linked
// folders, with the enable state and the linked folders' approvals.

#include "ui/theme/PackageServices.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Packages {

struct LinkApproval
{
    bool code = false;
    QStringList permissions;
};

/** Adds the packages of one root folder to the list. */
void scanFolder(PackageList& list, const QString& root, bool bundled);

/** Every package the program can see; the body behind scanPackages(). */
PackageList scanAll();

/** Makes scanPackages() answer with scanAll(). */
void installScanner();

/** True when the id is switched off. */
bool isBundledEnabled(const QString& id);
const QStringList& optInBundledIds();

/** Stored linked folders plus MORVELLAN_LINKED_FOLDER; keys are cleaned absolute paths. */
QVariantMap linkedFolders();
LinkApproval linkApproval(const QString& folder);

/** A folder path as the linked-folder map keys it. */
QString linkKey(const QString& folder);

} // namespace Packages

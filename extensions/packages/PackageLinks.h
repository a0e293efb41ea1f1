#pragma once

// Linked package folders ("Load Folder"): a working folder the program loads
// in place, remembered with what the user approved when linking it.

#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageScan.h"

#include <QString>
#include <QVariantMap>

namespace Packages {

/** Links the folder after the checks, asking `confirm` (may be empty);
    linking a linked folder again stores its current approval. */
PackageInstall::Result linkFolder(const QString& folder, const PackageInstall::Confirm& confirm);

/** Forgets a linked folder (the folder itself is left alone). */
PackageInstall::Result unlinkFolder(const Package& package);

/** Stores the approval under the folder's key, keeping the other keys. */
void setLinkApproval(const QString& folder, const LinkApproval& approval);

/** The linked-folder map exactly as stored. */
QVariantMap storedLinkedFolders();

/** The folder is a key of linkedFolders(). */
bool isLinkedFolder(const QString& folder);

/** The first linked folder, in key order, whose manifest declares the id; empty when none. */
QString linkedFolderProviding(const QString& id);

} // namespace Packages

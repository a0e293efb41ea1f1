#pragma once

// One package folder read into a record: the manifest with its rules, the
// payloads the folder holds, the id and required-version rules.

#include "ui/theme/PackageServices.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace Packages {

inline const QString kManifestFormat = QStringLiteral("morvellan.package");
constexpr int kManifestFormatVersion = 1;

/** The payload kinds in their fixed order. */
const QStringList& payloadKinds();

/** Reads manifest.json at `path` into the manifest fields and applies the
    manifest rules; false with one sentence in *error on failure. */
bool readPackageManifest(const QString& path, Package& package, QString* error);

/** Reads one package folder; never fails, problems end in the flags. */
Package readPackageFolder(const QString& folder, bool bundled);

QStringList detectPayloads(const QString& folder);
bool folderHasEntries(const QString& path);
bool isValidId(const QString& text);
bool checkRequiresApp(const QString& requirement, QString* error);
QList<int> versionParts(const QString& text);
bool skinFolderHasLua(const QString& folder);
QStringList jsonStringList(const QJsonValue& value);

/** The version this build answers requirements with. */
QString& buildVersionOverride();

} // namespace Packages

#pragma once
// Reading the versions kept beside a project: the folders they live in
// (Versions/<identity>/, the shared Versions/ folder and a fallback folder
// per project path in the diagnostics folder), their stems and files, the
// project identity of a file and the listing, newest first. Writing,
// naming and thinning versions belong to the saving side. [[ gui_thread ]]

#include "model/VersionEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace versions {

using Entry = projectversions::Entry;

/** The project's absolute folder + "/Versions"; empty for an empty path. */
QString versionsFolder(const QString& projectPath);
/** versionsFolder + "/" + identity; the versions folder itself for an empty
    identity or one that may not name a folder. */
QString versionsSubfolder(const QString& projectPath, const QString& identity);
/** The fallback folder of a project path: diagnostics folder +
    "/project-versions/" + MD5 of the lower-cased absolute path; empty for an
    empty path. */
QString fallbackFolder(const QString& projectPath);

/** Files "*.morvellan" in the folder whose names do not begin with a dot. */
int projectFileCount(const QString& folder);
/** Subfolder names not beginning with a dot, unsorted; empty when the folder does not exist. */
QStringList subfolderNames(const QString& folder);

/** The local time of a stem "yyyyMMdd-HHmmss-zzz" (UTC with a trailing "Z",
    local without); invalid for any other stem. */
QDateTime timeFromStem(const QString& stem);

/** The project identity in raw document bytes (see readProjectIdFromBytes). */
QString projectIdOf(const QByteArray& bytes);
/** The identity of a file, cached per path while its size and modification
    time stay the same; `decompress` reads it as a version file. */
QString identityOf(const QString& filePath, bool decompress);
/** Forgets every cached identity. */
void clearIdentityCache();

/** The project's versions, newest first; an empty identity is found from the
    folder or the project file. Empty for an empty path. */
QList<Entry> list(const QString& projectPath, const QString& identity = {});

/** The ".name" file of a ".mvv" or ".mvproj" version; empty for other files. */
QString versionName(const QString& versionPath);

/** The project document of a version: ".mvv" expanded, anything else as it
    is; empty when the file cannot be read or the data is refused. */
QByteArray readVersionFile(const QString& versionPath);

} // namespace versions

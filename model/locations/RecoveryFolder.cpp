/*
 * Both defaults come from the platform's standard paths. The recovery one has a fallback and is
 * created on disk; the projects one is a plain string.
 */
#include "model/locations/RecoveryFolder.h"

#include <QDir>
#include <QStandardPaths>

QString recoveryFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = docs.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Recovery")
        : docs + QStringLiteral("/Morvellan/Recovery");
    // mkpath succeeds on an existing folder, so repeated calls are harmless.
    QDir().mkpath(folder);
    return folder;
}

QString defaultProjectsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Morvellan/Songs");
}

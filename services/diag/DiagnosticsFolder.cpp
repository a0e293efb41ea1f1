/*
 * Picks the first folder, from the environment or else the user's data location, that can be
 * created and written to.
 */
#include "services/diag/DiagnosticsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace diag {

namespace {

bool usable(const QString& folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

} // namespace

QString diagnosticsFolder()
{
    // The static runs the lambda on the first call only, so later changes to the variable have no
    // effect, and an empty result is kept too.
    static const QString folder = [] {
        const QString fromEnv = qEnvironmentVariable("MORVELLAN_DIAGNOSTICS_DIR");
        if (usable(fromEnv))
            return QDir::cleanPath(fromEnv);
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        return usable(data) ? QDir::cleanPath(data) : QString();
    }();
    return folder;
}

} // namespace diag

/*
 * Paths are derived from the platform's standard locations; the settings root is returned
 * unchecked, while the documents folder passes through existingFolder().
 */
#include "model/locations/SpliceLocations.h"

#include "model/WinPath.h"

#include <QFileInfo>
#include <QStandardPaths>

QString spliceSettingsRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/SpliceSettings");
}

QString spliceDocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QString() : existingFolder(docs + QStringLiteral("/Splice"));
}

QString existingFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString clean = winpath::clean(path);
    // A path that names a plain file counts as missing too.
    return QFileInfo(clean).isDir() ? clean : QString();
}

/*
 * Judges a file by the part after its last dot alone, without opening it, so a name that passes
 * may still fail to decode.
 */
#include "ui/shared/ImportChecks.h"

#include "model/media/VideoFiles.h"
#include "ui/shared/PadMedia.h"

#include <QFileInfo>

namespace audioimport {

bool isImportable(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty()
           && (media::audioFileSuffixes().contains(suffix) || media::videoFileSuffixes().contains(suffix));
}

QString unsupportedReason(const QString& path)
{
    // The suffix keeps its case until it is capitalised for the message.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return QStringLiteral("file has no extension");
    return QStringLiteral("%1 files are not supported").arg(suffix.toUpper());
}

} // namespace audioimport

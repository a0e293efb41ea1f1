/*
 * Video files are recognised by suffix alone, against one shared list built on first use.
 */
#include "model/media/VideoFiles.h"

#include <QFileInfo>

namespace media {

const QStringList& videoFileSuffixes()
{
    static const QStringList suffixes { QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                        QStringLiteral("avi"), QStringLiteral("wmv"), QStringLiteral("webm") };
    return suffixes;
}

bool isVideoFileName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The list is lower case, so the suffix is lowered first; "clip.MOV" matches.
    return !suffix.isEmpty() && videoFileSuffixes().contains(suffix);
}

} // namespace media

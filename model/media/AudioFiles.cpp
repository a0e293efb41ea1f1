/*
 * Files are classified by suffix alone, without being opened, so they need not exist.
 */
#include "model/media/AudioFiles.h"

#include <QFileInfo>

namespace media {

const QStringList& audioFileSuffixes()
{
    static const QStringList s { "wav", "mp3", "flac", "aiff", "aif", "aifc", "m4a", "aac", "wv", "wma", "ogg" };
    return s;
}

bool isAudioFile(const QString& path)
{
    // "take.1.WAV" yields "wav"; a name without a dot yields an empty suffix, which matches
    // nothing.
    return audioFileSuffixes().contains(QFileInfo(path).suffix().toLower());
}

bool isMidiFileName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mid") || suffix == QLatin1String("midi");
}

} // namespace media

#pragma once
// Which media files are video.

#include <QString>
#include <QStringList>

namespace media {

/** The lower-case suffixes of video files: mp4, mov, m4v, avi, wmv, webm. [[ any_thread ]] */
const QStringList& videoFileSuffixes();

/** True when the name's last suffix, in lower case, is a video suffix. [[ any_thread ]] */
bool isVideoFileName(const QString& fileName);

} // namespace media

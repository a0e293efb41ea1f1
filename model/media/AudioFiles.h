#pragma once
// Which files are sound and which are MIDI, by name only.

#include <QString>
#include <QStringList>

namespace media {

/** "wav", "mp3", "flac", "aiff", "aif", "aifc", "m4a", "aac", "wv", "wma", "ogg". [[ any_thread ]] */
const QStringList& audioFileSuffixes();

/** True when the name's last suffix, in lower case, is an audio suffix. [[ any_thread ]] */
bool isAudioFile(const QString& path);

/** True when the text after the name's last "." is "mid" or "midi", in any case. [[ any_thread ]] */
bool isMidiFileName(const QString& path);

} // namespace media

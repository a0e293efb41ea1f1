#pragma once
// The program's own scratch files: folders of its own under the user's data
// folder, and the names of rendered bounces. [[ gui_thread ]]

#include <QString>

namespace audioclips {

/** "Morvellan/Temp/<sub>" in the per-user data folder, else in a private 0700 folder; created. */
QString scratchFolder(const QString& sub);
/** A file name of the base name (made safe), a space, the local time and ".wav" in "Bounces". */
QString bounceFilePath(const QString& baseName);
/** The nine characters no portable file name holds become "_". */
QString safeFileName(QString name);

} // namespace audioclips

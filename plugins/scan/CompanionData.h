#pragma once
// Plug-ins that load and then stay silent because a data file their maker
// ships beside the program file is missing: Csound programs without their
// .csd file and Maize Sampler instruments without their .instruments folder.
// [[ any_thread ]]: file checks only, so the data-check worker calls it too.

#include <QString>
#include <QStringList>

namespace pluginscan {

/** The sentence that says what is missing and how to fix it; empty for every
    other plug-in and when nothing is missing. */
QString missingCompanionDataText(const QString& pluginPath, const QString& displayName);

/** The program file searched for the markers: the bundle's Windows program, else
    its x86_64-linux module, else the file itself when it is a PE or ELF file. */
QString companionProgramFile(const QString& pluginPath);

} // namespace pluginscan

/** True when the file opens, holds 1 to 2 GiB bytes and every text occurs in it
    (mapped, else read whole). An empty list is true for any such file. */
bool fileContainsAllTexts(const QString& path, const QStringList& texts);

/** The Wine prefix's drive_c/ProgramData for a path inside one; else the
    ProgramData variable, or C:/ProgramData. Forward slashes. */
QString programDataFolderFor(const QString& path);

namespace fsutil {

/** The file name before its last "."; the whole name without one or when it leads. */
QString stripLastSuffix(const QString& path);

} // namespace fsutil

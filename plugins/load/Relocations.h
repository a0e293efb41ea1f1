#pragma once
// Moved plug-in files: the new locations the user chose (setting
// plugins/relocations, old normalised path to new path). [[ gui_thread ]]

#include <QString>

/** The remembered new location of a plug-in file that is not at its path, or empty. */
QString relocatedPluginPath(const QString& path);

/** Remembers where a moved plug-in now is; both paths must be given. */
void rememberPluginRelocation(const QString& oldPath, const QString& newPath);

#pragma once
// The folders the scan looks in for VST2 and VST3 plug-in files: the test
// variable, else the user's list (with later standard folders merged in once),
// else the standard folders of this system. [[ gui_thread ]]

#include <QStringList>

/** MORVELLAN_PLUGIN_FOLDERS split at ";" when set, else "plugins/searchPaths"
    (merging newer standard generations into it once), else the standard folders.
    May write "plugins/standardPathsVersion" and "plugins/searchPaths". */
QStringList pluginSearchFolders();

namespace pluginscan {

/** Generation 1 followed by generation 2; existence is not tested. */
QStringList standardFolders();

/** The folders of generation 1 or 2; an empty list for any other number. */
QStringList standardFolderSet(int generation);

} // namespace pluginscan

#pragma once
// Text rules for plug-in files: a key that recognises one plug-in across
// formats and file names, the vendor guessed from its folder, file-dialog
// filters and format descriptions. Pure functions. [[ any_thread ]]

#include <QString>

namespace pluginscan {

/** File name, lower case, one plug-in suffix and every non [a-z0-9] dropped, then
    architecture and format words stripped from the end ("Serum_x64.dll" gives "serum"). */
QString pluginNameKey(const QString& pathOrName);

/** The name of the folder holding the plug-in, unless generic or inside a VST3 bundle. */
QString vendorFromFolder(const QString& path);

/** Whether the file's suffix fits the type text "VST3", "CLAP" or "VST2"; any other type fits all. */
bool fileFitsPluginType(const QString& path, const QString& type);

/** The file-dialog filter of a type text. */
QString pluginFileFilter(const QString& type);

/** "VST2", "VST3", "CLAP", "Audio Unit" for kinds 1 to 4 (with " (32-bit)" when set), else "not a plug-in". */
QString describePluginFile(int formatKind, bool is32Bit);

} // namespace pluginscan

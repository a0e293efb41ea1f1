#pragma once
// Name rules the plug-in search and the browser's lists share: the cleaned name
// that recognises one plug-in across formats, and the rank of a format label
// when a plug-in comes in several. Pure functions. [[ any_thread ]]

#include <QString>

/** Trimmed, lower case, " (32-bit)" dropped, only a-z and 0-9, then format and
    architecture endings chopped while two characters stay. */
QString cleanPluginName(const QString& name);

/** "VST3" 0, "CLAP" 1, "AU" 2, "VST2" 3, "VST2, 32-bit" 4, anything else 5. */
int pluginFormatRank(const QString& label);

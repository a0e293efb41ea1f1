#pragma once
// The catalogue as the flat lists of search overlay entries that the plug-in
// search, the browser and the settings show: one entry per plug-in with its
// reference, keys, format, maker and category. [[ gui_thread ]]

#include <QList>
#include <QString>

#include "ui/browser/spotlight/SpotlightEntry.h"

#include <QHash>

struct PluginDescriptor;

/** The entry of one catalogue plug-in; false for a plug-in with nothing to load it by. */
bool catalogItemFor(const PluginDescriptor& entry, bool instrument, spotlight::Entry* item);

/** Kind 1 effects, 2 instruments, anything else instruments then effects.
    `table` receives path + "|" + pluginRef -> the catalogue record per entry;
    `fold` folds the formats of one plug-in (spotlight::foldFormats). */
QList<spotlight::Entry> catalogPlugins(int kind, QHash<QString, PluginDescriptor>* table = nullptr, bool fold = false);

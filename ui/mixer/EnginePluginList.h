#pragma once
// The engine's loaded plug-ins as ids and names, the instances kept out of
// every list, and the labels that tell instances of one name apart. [[ gui_thread ]]

#include "plugins/scan/PluginCatalogue.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

/** Asks for at most `capacity` instances: ids, names in buffers of `nameWidth` bytes; the count it wrote. */
using PluginInstanceQuery = std::function<int(std::int32_t* ids, char* names, int nameWidth, int capacity)>;

/** Every live instance of the engine with the name its back end gives (names of
    up to 127 bytes; empty when the back end gives none), hidden ids left out. */
QList<QPair<std::int32_t, QString>> listEnginePlugins();
/** The same through another query (room 256, doubled while full, at most 65,536). */
QList<QPair<std::int32_t, QString>> listEnginePlugins(const PluginInstanceQuery& query);

/** The instances other parts of the program run on clips and patterns: kept out of every list. */
std::vector<std::int32_t>& hiddenPluginIds();

/** id -> label: the user's instance name, else the name, else "Plugin %1"; the
    second and later of a label shared by several ids (in id order) get " #n". */
QHash<std::int32_t, QString> uniquePluginLabels(const QList<QPair<std::int32_t, QString>>& pairs);

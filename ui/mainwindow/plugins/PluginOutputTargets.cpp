/*
 * Trims a plug-in's list of output targets and passes it to the engine as a plain array.
 */
#include "ui/mainwindow/plugins/PluginOutputTargets.h"

#include "engine/graph/PluginBackend.h"

#include <vector>

void sendPluginOutputTargets(std::int32_t instanceId, QList<int> targets)
{
    // Inner gaps stay because the position is the bus: {3, -1, 5, -1} becomes {3, -1, 5}.
    while (!targets.isEmpty() && targets.constLast() < 0)
        targets.removeLast();
    constexpr qsizetype kMaxTargets = 31;
    if (targets.size() > kMaxTargets)
        targets.resize(kMaxTargets);
    const std::vector<std::int32_t> entries(targets.cbegin(), targets.cend());
    engine::setPluginOutputRoutes(instanceId, entries.data(), int(entries.size()));
}

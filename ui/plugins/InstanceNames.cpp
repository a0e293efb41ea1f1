#include "ui/plugins/InstanceNames.h"

#include "plugins/router/BackendInstanceNames.h"
#include "ui/mixer/EnginePluginList.h"

#include <algorithm>
#include <vector>

namespace pluginui {

QString instanceDisplayName(std::int32_t id)
{
    const QList<QPair<std::int32_t, QString>> listed = listEnginePlugins();
    for (const auto& entry : listed)
        if (entry.first == id)
            return uniquePluginLabels(listed).value(id);
    // Hidden instances are listed nowhere: the name their back end gives them.
    const std::vector<std::int32_t>& hidden = hiddenPluginIds();
    if (std::find(hidden.begin(), hidden.end(), id) != hidden.end())
        return QString::fromStdString(engine::backendInstanceName(id)).left(127);
    // Not loaded (yet): the user's name for it, when it has one.
    return givenInstanceName(id);
}

} // namespace pluginui

#pragma once
// Names the engine holds for plug-in instances. [[ gui_thread ]]

#include "engine/instances/PluginId.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <QString>

namespace engineapi {

/** The name the engine holds for the instance (an in-house plug-in's uid such as
    "morvellan.sampler"); empty when unknown. */
inline QString pluginName(std::int32_t id)
{
    if (engine::isInHousePluginId(id))
        return QString::fromStdString(morvellan::plugins::InHousePluginHost::instance().classId(id));
    return {};
}

} // namespace engineapi

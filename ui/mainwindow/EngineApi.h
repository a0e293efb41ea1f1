#pragma once
// Names the engine holds for plug-in instances. [[ gui_thread ]]

#include "engine/instances/PluginId.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <QByteArray>

#include <QString>

namespace engineapi {

/** The stock uid an in-house instance was made from ("morvellan.sampler"); empty for
    other instances and for a uid of 256 bytes or more. */
inline QString pluginName(std::int32_t id)
{
    if (!engine::isInHousePluginId(id))
        return {};
    const std::string uid = morvellan::plugins::InHousePluginHost::instance().classId(id);
    if (uid.size() >= 256)
        return {};
    return QString::fromUtf8(uid.c_str());
}

/** Hands the state to the instance's back end: 1 when it took it, else 0. */
inline int setPluginState(std::int32_t id, const QByteArray& state)
{
    return engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(state.constData()),
                                    std::int32_t(state.size()))
        ? 1
        : 0;
}

} // namespace engineapi

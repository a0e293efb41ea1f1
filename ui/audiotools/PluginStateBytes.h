#pragma once
// A plug-in instance's current state as bytes. [[ gui_thread ]]

#include "plugins/PluginStateEntries.h"

#include <QByteArray>

#include <cstdint>

/** The state the instance's back end gives now; empty when it gives none. */
inline QByteArray pluginStateBytes(std::int32_t id)
{
    const std::int32_t size = engine::getPluginState(id, nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray bytes(size, '\0');
    const std::int32_t got = engine::getPluginState(id, reinterpret_cast<std::uint8_t*>(bytes.data()), size);
    if (got <= 0)
        return {};
    bytes.truncate(got);
    return bytes;
}

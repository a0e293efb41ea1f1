#pragma once
// A plug-in instance's current state as bytes. [[ gui_thread ]]

#include "plugins/PluginStateEntries.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

inline constexpr std::int32_t kMaxPluginStateBytes = 256 * 1024 * 1024;

/** The state the instance's back end gives now: read into 64 KiB first, then
    up to 8 tries with the reported size plus a quarter plus 4096; empty when
    it gives none or reports more than 256 MiB. */
inline QByteArray pluginStateBytesFrom(std::int32_t id,
                                       const std::function<std::int32_t(std::int32_t, std::uint8_t*, std::int32_t)>& read)
{
    std::int32_t capacity = 64 * 1024;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray bytes(capacity, Qt::Uninitialized);
        const std::int32_t got = read(id, reinterpret_cast<std::uint8_t*>(bytes.data()), capacity);
        if (got <= 0)
            return {};
        if (got <= capacity) {
            bytes.truncate(got);
            return bytes;
        }
        if (got > kMaxPluginStateBytes)
            return {};
        capacity = got + got / 4 + 4096;
    }
    return {};
}

/** The state from the engine. */
inline QByteArray pluginStateBytes(std::int32_t id) { return pluginStateBytesFrom(id, engine::getPluginState); }

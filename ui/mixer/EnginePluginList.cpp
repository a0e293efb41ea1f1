#include "ui/mixer/EnginePluginList.h"

#include "engine/mixer/ChannelRouting.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <QSet>

#include <cstring>
#include <vector>

namespace {

/** The in-house host's names; the other back ends give none. */
void nameOf(std::int32_t id, char* out, int width)
{
    out[0] = '\0';
    for (const auto& [instance, name] : morvellan::plugins::InHousePluginHost::instance().instanceList())
        if (instance == id) {
            const std::size_t n = std::min<std::size_t>(name.size(), std::size_t(width - 1));
            std::memcpy(out, name.data(), n);
            out[n] = '\0';
            return;
        }
}

} // namespace

QList<QPair<std::int32_t, QString>> listEnginePlugins()
{
    engine::setPluginInstanceNamer(&nameOf);
    constexpr int kWidth = 128;
    int room = 256;
    std::vector<std::int32_t> ids;
    std::vector<char> names;
    int count = 0;
    for (;;) {
        ids.assign(std::size_t(room), 0);
        names.assign(std::size_t(room) * kWidth, '\0');
        count = engine::listPluginInstances(ids.data(), names.data(), kWidth, room);
        if (count < room || room > 65535)
            break;
        room *= 2;
    }
    QList<QPair<std::int32_t, QString>> list;
    QSet<std::int32_t> listed;
    for (int i = 0; i < count; ++i) {
        list.append({ ids[std::size_t(i)], QString::fromUtf8(names.data() + std::size_t(i) * kWidth) });
        listed.insert(ids[std::size_t(i)]);
    }
    // The in-house host's instances also while its back end is not registered with the engine.
    for (const auto& [id, name] : morvellan::plugins::InHousePluginHost::instance().instanceList())
        if (!listed.contains(id))
            list.append({ id, QString::fromStdString(name).left(127) });
    return list;
}

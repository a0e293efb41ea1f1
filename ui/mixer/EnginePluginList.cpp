#include "ui/mixer/EnginePluginList.h"

#include "engine/instances/PluginId.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <QHash>

QList<QPair<std::int32_t, QString>> listEnginePlugins()
{
    QList<QPair<std::int32_t, QString>> list;
    QHash<std::int32_t, QString> inHouse;
    for (const auto& [id, name] : morvellan::plugins::InHousePluginHost::instance().instanceList())
        inHouse.insert(id, QString::fromStdString(name).left(127));
    std::int32_t ids[1024];
    const int n = engine::collectLiveInstanceIds(ids, 1024);
    for (int i = 0; i < n; ++i)
        if (!inHouse.contains(ids[i]))
            list.append({ ids[i], QString() });
    for (const auto& [id, name] : morvellan::plugins::InHousePluginHost::instance().instanceList())
        list.append({ id, inHouse.value(id) });
    return list;
}

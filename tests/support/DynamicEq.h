#pragma once
// The built dynamic equaliser as an in-house instance on `channel`; 0 when the
// module is not built. The test target defines MVP_PLUGIN_DIR.
#include "plugins/mvphost/HostServices.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

#include <cstdint>

inline std::int32_t openDynamicEq(std::int32_t channel)
{
    const QString module = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
    if (!QFileInfo::exists(module))
        return 0;
    mvphost::publishHostServices(qApp);
    morvellan::plugins::InHousePluginHost::instance().openModule(module);
    return morvellan::plugins::InHousePluginHost::instance().createInstance("morvellan.dynamiceq", channel);
}

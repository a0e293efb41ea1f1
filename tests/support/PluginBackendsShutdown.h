#pragma once

// Takes every plug-in back end down after a test that loaded real plug-ins:
// the router's table, the bridge processes, and the in-process hosts.

#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/vst3/InProcHost.h"

namespace testsupport {

inline void shutdownPluginBackends()
{
    using namespace morvellan::plugins;
    unregisterPluginBackends();
    vst3OopClient().shutdown();
    for (Vst2OopProcess* p : vst2Processes())
        p->shutdown();
    ClapHost::removeAllInstances();
    InHousePluginHost::instance().removeAllInstances();
    vst3host::shutdownAll(vst3host::host());
}

} // namespace testsupport

#include "plugins/router/PluginBypass.h"

// The in-process host first: its rings name a member "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"

#include <mutex>

namespace engine {

void setPluginBypassed(std::int32_t id, bool bypassed)
{
    using namespace morvellan::plugins;
    if (id <= 0 || isReservedPluginId(id))
        return;
    if (isInHousePluginId(id)) {
        InHousePluginHost::instance().setBypassed(id, bypassed);
        return;
    }
    if (isClapPluginId(id)) {
        ClapHost::setBypassed(id, bypassed);
        return;
    }
    if (isInProcessPluginId(id)) {
        vst3host::InProcHost& host = vst3host::host();
        const std::lock_guard<std::recursive_mutex> lock(host.instancesLock);
        if (vst3host::InProcInstance* r = vst3host::findLive(host, id))
            r->bypassed.store(bypassed, std::memory_order_release);
    }
    // The host connections: a suspended instance is not exchanged with its host program.
    vst3OopClient().setSuspended(id, bypassed);
    for (Vst2OopProcess* p : vst2Processes())
        p->setSuspended(id, bypassed);
}

} // namespace engine

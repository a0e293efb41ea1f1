/*
 * Finds an instance's name by picking the back end from the id, taking that back end's whole list
 * of ids and names, and searching it for the id.
 */
#include "plugins/router/BackendInstanceNames.h"

// The hosts' clients first: their shared blocks name a member "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"

#include <utility>
#include <vector>

namespace engine {

std::string backendInstanceName(std::int32_t id)
{
    // Stays empty for an id of no known kind or when no VST2 process holds it; the search then
    // falls through to the empty result.
    std::vector<std::pair<std::int32_t, std::string>> list;
    if (isInProcessPluginId(id))
        vst3host::appendInstanceList(vst3host::host(), list);
    else if (isVst2HostPluginId(id)) {
        if (morvellan::plugins::Vst2OopProcess* p = morvellan::plugins::vst2ProcessOf(id))
            p->instanceNames(list);
    } else if (isVst3HostPluginId(id))
        morvellan::plugins::vst3OopClient().instanceNames(list);
    else if (isClapPluginId(id))
        morvellan::plugins::ClapHost::enumerateInstances(list);
    else if (isInHousePluginId(id))
        list = morvellan::plugins::InHousePluginHost::instance().instanceList();
    // The list is local, so the matching name is moved out; a plain return of the bound name would
    // copy it.
    for (auto& [each, name] : list)
        if (each == id)
            return std::move(name);
    return {};
}

} // namespace engine

/*
 * Forwards plug-in creation to the CLAP and in-house hosts after rejecting null or empty names
 * with -1, and routes sidechain sources and fault queries by literal id ranges: 1 to 99999 in
 * process, 100000 to 199999 VST2 host, 810000 to 899999 CLAP.
 */
#include "plugins/router/ProjectLoads.h"

// The in-process host first: its rings name a member "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/vst3/PluginFaults.h"
#include "engine/graph/PluginBackend.h"

#include <mutex>

namespace morvellan::plugins {

std::int32_t loadClap(const char* pathUtf8, const char* clapId, std::int32_t channel)
{
    if (!pathUtf8 || !*pathUtf8)
        return -1;
    // A null clapId is passed as an empty string, so the host sees one form for "no id given".
    return ClapHost::createInstance(pathUtf8, clapId ? clapId : "", channel);
}

} // namespace morvellan::plugins

namespace engine {

std::int32_t createInHousePlugin(const char* uidUtf8, std::int32_t channel)
{
    if (!uidUtf8 || !*uidUtf8)
        return -1;
    return morvellan::plugins::InHousePluginHost::instance().createInstance(uidUtf8, channel);
}

void setPluginSidechainSource(std::int32_t id, std::int32_t source)
{
    // 127 is kept, 128 becomes -1; negative values pass unchanged.
    const std::int32_t s = source >= 128 ? -1 : source;
    if (id >= 810000 && id <= 899999) {
        morvellan::plugins::ClapHost::setSidechainSource(id, s);
    } else if (id >= 100000 && id <= 199999) {
        // The VST2 host client of the instance.
        setPluginSidechain(id, s);
    } else if (id >= 1 && id <= 99999) {
        vst3host::InProcHost& h = vst3host::host();
        // The lookup and the write share one lock; an id without a live instance changes nothing.
        std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
        if (vst3host::InProcInstance* inst = vst3host::findLive(h, id))
            inst->sidechainSource = s;
    }
}

bool pluginFaulted(std::int32_t id)
{
    if (id <= 0)
        return false;
    // A VST2 instance whose host program reports it crashed.
    if (id >= 100000 && id <= 199999) {
        // For this range the host connection alone decides; the in-process fault list below is not
        // consulted.
        morvellan::plugins::Vst2OopProcess* p = morvellan::plugins::vst2ProcessOf(id);
        return p && p->isCrashed(id);
    }
    if (isPluginFaulted(id))
        return true;
    return oophost::isVst3Instance(id) && morvellan::plugins::vst3OopClient().isCrashed(id);
}

} // namespace engine

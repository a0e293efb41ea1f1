/*
 * Collects process ids by asking the VST3 client and then each VST2 object, keeping only values
 * above 0, so the list is empty when no host program reports one.
 */
#include "plugins/router/HostProgramPids.h"

#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"

namespace oophost {

std::vector<std::int32_t> hostProgramPids()
{
    std::vector<std::int32_t> pids;
    if (const std::int32_t pid = morvellan::plugins::vst3OopClient().hostPid(); pid > 0)
        pids.push_back(pid);
    // Null entries in the table are skipped.
    for (morvellan::plugins::Vst2OopProcess* process : morvellan::plugins::vst2Processes())
        if (process)
            if (const std::int32_t pid = process->hostPid(); pid > 0)
                pids.push_back(pid);
    return pids;
}

} // namespace oophost

/*
 * Forwards shutdown and the must-end query to what host() returns.
 */
#include "plugins/vst3/Vst3Host.h"

#include "plugins/vst3/InProcHost.h"

namespace vst3host {

void shutdownAll()
{
    shutdownAll(host());
}

bool mustEndAtOnce()
{
    return host().buildAbandoned.load();
}

} // namespace vst3host

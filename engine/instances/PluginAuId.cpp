/*
 * Reports that no plug-in instance has an identifier and leaves the buffer untouched.
 */
#include "engine/instances/PluginAuId.h"

namespace engine {

int pluginAuId(std::int32_t, char*, int)
{
    return -1;
}

} // namespace engine

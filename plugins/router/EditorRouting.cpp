#include "plugins/router/EditorRouting.h"

#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/vst3/InProcHost.h"

namespace engine {

bool showPluginEditor(std::int32_t id, std::uintptr_t parent)
{
    if (parent == 0)
        return false;
    if (isClapPluginId(id))
        return morvellan::plugins::ClapHost::openEditor(id, parent);
    if (isInProcessPluginId(id))
        return vst3host::showEditorById(id, reinterpret_cast<void*>(parent));
    return false; // the host programs' editors are not routed yet
}

bool hidePluginEditor(std::int32_t id)
{
    if (isClapPluginId(id))
        return morvellan::plugins::ClapHost::closeEditor(id);
    if (isInProcessPluginId(id))
        return vst3host::hideEditorById(id);
    return false;
}

} // namespace engine

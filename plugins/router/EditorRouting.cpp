/*
 * Routes editor calls to the back end whose id range holds the instance, testing the ranges one
 * after another and answering false when none matches. Opening and closing pass the back end's
 * answer straight on. The two size queries first collect the result in locals and write the
 * caller's outputs only after success with both sides above 0, so a false return leaves them
 * untouched.
 */
#include "plugins/router/EditorRouting.h"

// The in-process host first: its rings name a member "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "engine/instances/PluginId.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/router/BackendRouter.h"

namespace engine {

bool showPluginEditor(std::int32_t id, std::uintptr_t parent)
{
    if (parent == 0)
        return false;
    if (isClapPluginId(id))
        return morvellan::plugins::ClapHost::openEditor(id, parent);
    // The in-process host takes the parent as a pointer, so the integer window handle is cast back
    // here.
    if (isInProcessPluginId(id))
        return vst3host::showEditorById(id, reinterpret_cast<void*>(parent));
    // The host programs open the editor in their own X11 connection, under the same window.
    if (isVst2HostPluginId(id)) {
        morvellan::plugins::Vst2OopProcess* p = morvellan::plugins::vst2ProcessOf(id);
        // The lookup can yield null, and the && chain stops at the first false, so an instance
        // that is not ready is never asked to open an editor.
        return p && p->isReady(id) && p->showEditor(id, parent);
    }
    if (isVst3HostPluginId(id)) {
        morvellan::plugins::Vst3OopProcess& client = morvellan::plugins::vst3OopClient();
        return client.isReady(id) && !client.isCrashed(id) && client.showEditor(id, parent);
    }
    return false;
}

bool hidePluginEditor(std::int32_t id)
{
    if (isClapPluginId(id))
        return morvellan::plugins::ClapHost::closeEditor(id);
    if (isInProcessPluginId(id))
        return vst3host::hideEditorById(id);
    if (isVst2HostPluginId(id)) {
        morvellan::plugins::Vst2OopProcess* p = morvellan::plugins::vst2ProcessOf(id);
        // Unlike opening, closing does not ask whether the instance is ready.
        return p && p->hideEditor(id);
    }
    if (isVst3HostPluginId(id))
        return morvellan::plugins::vst3OopClient().hideEditor(id);
    return false;
}

bool pluginEditorSize(std::int32_t id, std::int32_t* width, std::int32_t* height)
{
    if (!width || !height)
        return false;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool ok = false;
    if (isClapPluginId(id)) {
        std::uint32_t cw = 0;
        std::uint32_t ch = 0;
        // CLAP reports unsigned sides, so they land in their own variables and are converted for
        // the shared check below.
        ok = morvellan::plugins::ClapHost::editorSize(id, &cw, &ch);
        w = std::int32_t(cw);
        h = std::int32_t(ch);
    } else if (isInProcessPluginId(id)) {
        ok = vst3host::editorSize(vst3host::host(), id, w, h);
    } else if (isVst2HostPluginId(id)) {
        if (morvellan::plugins::Vst2OopProcess* p = morvellan::plugins::vst2ProcessOf(id))
            ok = p->editorSize(id, w, h);
    } else if (isVst3HostPluginId(id)) {
        ok = morvellan::plugins::vst3OopClient().editorSize(id, w, h);
    }
    if (!ok || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

bool takeEditorResizeRequest(std::int32_t id, std::int32_t* width, std::int32_t* height)
{
    // Rejected before any back end is asked, because asking takes the pending request: with a
    // missing output the size would be consumed and lost.
    if (!width || !height || isInHousePluginId(id) || isReservedPluginId(id) || id <= 0)
        return false;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool ok = false;
    if (isClapPluginId(id))
        ok = morvellan::plugins::ClapHost::takeEditorResize(id, &w, &h);
    else if (isInProcessPluginId(id))
        ok = vst3host::takeEditorResize(vst3host::host(), id, w, h);
    else if (isVst2HostPluginId(id)) {
        if (morvellan::plugins::Vst2OopProcess* p = morvellan::plugins::vst2ProcessOf(id))
            ok = p->takeEditorResize(id, w, h);
    } else if (isVst3HostPluginId(id))
        ok = morvellan::plugins::vst3OopClient().takeEditorResize(id, w, h);
    // Covers both no pending request and a size with a side of 0 or less, such as 800 by 0.
    if (!ok || w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

} // namespace engine

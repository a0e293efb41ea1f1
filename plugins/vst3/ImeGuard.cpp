// The input-method guard of plug-in editor windows. On Windows it breaks a plug-in
// window's endless WM_IME_SETCONTEXT recursion with a focus hook and subclassing; X11
// has neither the message nor the hook, so each thread only decides once (reading
// MORVELLAN_IME_GUARD) and installs nothing.

#include "plugins/vst3/InProcHost.h"

#include <cstdlib>
#include <cstring>

namespace vst3host {

namespace {

thread_local bool tDecided = false;
thread_local bool tWanted = false;

} // namespace

void startImeGuard()
{
    if (tDecided)
        return;
    tDecided = true;
    const char* v = std::getenv("MORVELLAN_IME_GUARD");
    tWanted = !(v != nullptr && std::strcmp(v, "0") == 0);
}

bool imeGuardDecided()
{
    return tDecided;
}

bool imeGuardWanted()
{
    return tWanted;
}

void guardWindow(void*) {}

} // namespace vst3host

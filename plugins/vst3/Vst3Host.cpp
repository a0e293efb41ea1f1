#include "plugins/vst3/Vst3Host.h"

namespace vst3host {

// No in-process VST3 module is loaded yet.
void shutdownAll()
{
}

bool mustEndAtOnce()
{
    return false;
}

} // namespace vst3host

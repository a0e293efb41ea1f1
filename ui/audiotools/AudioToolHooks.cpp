/*
 * Holds the single ToolHooks instance, created with empty hooks on first use.
 */
#include "ui/audiotools/AudioToolHooks.h"

namespace audiotools {

ToolHooks& toolHooks()
{
    static ToolHooks hooks;
    return hooks;
}

} // namespace audiotools

/*
 * Keeps a plain count of holders, which a surplus release leaves at zero.
 */
#include "ui/plugins/PluginDialogWatcher.h"

namespace {

int holders = 0;

} // namespace

void acquirePluginDialogWatcher()
{
    ++holders;
}

void releasePluginDialogWatcher()
{
    if (holders > 0)
        --holders;
}

int pluginDialogWatcherHolders()
{
    return holders;
}

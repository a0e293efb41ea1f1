#pragma once
// The watch over dialogs that plug-in code opens while it runs in this process,
// held by a count: the first acquire starts it, the last release ends it.
// [[ gui_thread ]]

void acquirePluginDialogWatcher();
void releasePluginDialogWatcher();
/** How many holders the watch has now. */
int pluginDialogWatcherHolders();

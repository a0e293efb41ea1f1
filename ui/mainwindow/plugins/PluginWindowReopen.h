#pragma once
// After a project's plug-ins are in: the editor windows that were open when it
// was saved open again one after the other, 20 ms apart, behind the load
// overlay ("Opening %1's window"). [[ gui_thread ]]

#include "model/ProjectState.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>

class MainWindow;

struct PluginWindowReopen {
    QList<std::int32_t> queue;  // live ids of the editors still to open, in tab order
    std::int32_t front = 0;     // the plug-in whose tab was in front, 0 for none
    bool reopening = false;     // set while windows open; plug-in windows take no input then
    int total = 0;
    int opened = 0;

    /** The saved editors of the records on their live ids (through the id map): the
        open tabs by tab order, then stored order; the active one in front. Ids of
        plug-ins that did not load are left out. */
    void fill(const QList<morvellan::PluginState>& plugins,
              const std::function<std::int32_t(std::int32_t refId)>& liveId);
};

namespace pluginreopen {

/** Starts reopening when nothing else runs (no restore, the overlay not waiting), else tries again in 250 ms. */
void reopenPluginWindows(MainWindow& window);

/** Opens the next queued editor and schedules the one after it; at the end selects the front
    tab and fits the shown editors after 300 and again after 1200 ms. */
void openNextPluginWindow(MainWindow& window);

/** Fits every shown container window's editor to the size the editor now has. */
void settleEditorSizes(MainWindow& window);

} // namespace pluginreopen

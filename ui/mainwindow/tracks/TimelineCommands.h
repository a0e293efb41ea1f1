#pragma once
// The window calls the timeline makes, as a TimelineHost over the main window.
// [[ gui_thread ]]

#include "ui/timeline/ClipCommands.h"

#include <memory>

class MainWindow;
class TimelineHost;
class TimelineView;

namespace timelinecalls {
/** The window's side of the timeline: its undo stack, zoom limits, tracks and colours. */
std::unique_ptr<TimelineHost> makeHost(MainWindow* window, TimelineView* view);
}

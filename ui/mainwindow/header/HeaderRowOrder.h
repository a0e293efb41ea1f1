#pragma once
// The track header list in the timeline's row order: track headers and the
// automation lane rows under them move to where the timeline shows their rows
// (take lanes under their owner), keeping every header widget. [[ gui_thread ]]

class MainWindow;

namespace headerrows {

/** Moves the list's rows into the timeline's row order; rows the timeline does not show stay last. */
void followTimelineOrder(MainWindow& window);

} // namespace headerrows

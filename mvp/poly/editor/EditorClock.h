#pragma once
// The editor's monotonic millisecond clock; tests may replace it.

#include <functional>

namespace mpoly {

/** Milliseconds of a monotonic clock, whole microseconds. [[ gui_thread ]] */
double nowMs();

/** Replaces the clock (an empty function restores the real one). Tests only. */
void setEditorClock(std::function<double()> clock);

} // namespace mpoly

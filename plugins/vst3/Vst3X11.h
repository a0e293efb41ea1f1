#pragma once
// The few X11 window operations of the editor code, on a connection of their own
// (opened on first use, kept to the end of the process), so they may run on any
// thread without touching the toolkit's connection. Windows are X11 window ids
// carried as pointers, as the editor interfaces pass them.
//
// Threads: [[ any_thread ]]; every call holds the connection's lock.

#include <cstdint>

namespace vst3host::x11 {

/** Whether window names an existing window on the display. */
bool isWindow(void* window);
/** The number of direct children of window (0 when it is none). */
int childCount(void* window);
/** Resizes window without moving or raising it. */
void resizeWindow(void* window, std::int32_t width, std::int32_t height);
/** The size of window's first child, or 0x0 when it has none. */
void firstChildSize(void* window, long& width, long& height);
/** The size of window itself; false when it is none. */
bool windowSize(void* window, std::int32_t& width, std::int32_t& height);

} // namespace vst3host::x11

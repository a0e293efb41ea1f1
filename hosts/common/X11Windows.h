#pragma once
/*
 * The host programs' own X11 windows (plain C++, no Qt): editor containers made
 * inside the parent's window, the picture mode's owner window, the space-bar
 * grab and the host's event pump. Plug-ins talk to the server over connections
 * of their own; this is the host's one connection, opened on first use on the
 * thread that owns the editors (the serving loop's main thread, or the picture
 * mode's only thread).
 *
 * The client library is loaded at run time (platform/X11Client.h): without it,
 * or without a display, editorDisplay() is null and every call here fails or
 * does nothing. X errors are counted, never fatal, so a bad window id from the
 * parent only fails the command that named it.
 */

#include <cstdint>
#include <functional>
#include <string>

using Display = struct _XDisplay;
union _XEvent;

namespace hostcommon {

/** The host's display connection, opened on first use; null when libX11 or the
    display is missing (the reason, once, in *why). */
Display* editorDisplay(std::string* why = nullptr);
/** The descriptor of that connection, -1 when it is not open. */
int x11ConnectionFd();

/** True when window is an existing X11 window. */
bool isX11Window(std::uint64_t window);
/** A visible child of parent at (0, 0), width x height, black, with className as
    its WM_CLASS; 0 on failure. */
std::uint64_t createContainerWindow(std::uint64_t parent, int width, int height,
                                    const char* className = "MorvellanEditorContainer");
/** A never-activated top-level window of this process at (-32000, -32000),
    width x height, black, kept in an off-screen buffer (Composite) when the
    server can; 0 on failure. */
std::uint64_t createOwnerWindow(const char* className, int width, int height);
/** Moves the owner to (0, 0) below every other window at opacity 1 of 255. */
void showOwnerOnScreenInvisibly(std::uint64_t owner);
void destroyX11Window(std::uint64_t window);
void moveResizeX11Window(std::uint64_t window, int width, int height);
void resizeX11Window(std::uint64_t window, int width, int height);
/** The window's size; false when it is not a window. */
bool x11WindowSize(std::uint64_t window, int* width, int* height);
/** Number of child windows (0 when unknown). */
int x11ChildCount(std::uint64_t window);

/** Grabs the space bar (any modifiers) on window: presses while the focus is in
    it come to the host and never reach the plug-in. False when refused. */
bool grabSpaceKey(std::uint64_t window);
void ungrabSpaceKey(std::uint64_t window);

/** A key press the host's connection received: the window it came to, whether it
    was the space bar. */
using KeyPressFn = std::function<void(std::uint64_t window, bool space)>;
/** Reads every event waiting for the host's connection, handing key presses to
    onKey (when set) and dropping the rest. */
void pumpX11Events(const KeyPressFn& onKey = {});

/** Copies width x height pixels (blue, green, red, fourth byte; rows from the
    top) of drawable at (x, y) into out; false on an X error. */
bool readX11Pixels(std::uint64_t drawable, int x, int y, int width, int height, std::uint8_t* out);
/** The top-level window that holds window, and window's offset inside it. */
bool x11TopLevelOf(std::uint64_t window, std::uint64_t* topLevel, int* offsetX, int* offsetY);
/** The off-screen buffer of a redirected top-level window (free it with
    freeX11Pixmap); 0 when Composite is missing or the window is not redirected. */
std::uint64_t x11WindowPixmap(std::uint64_t topLevel);
void freeX11Pixmap(std::uint64_t pixmap);

} // namespace hostcommon

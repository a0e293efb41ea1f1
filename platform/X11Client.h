#pragma once
/*
 * The X11 client library, loaded at run time (libX11.so.6, and libXcomposite.so.1
 * when present), so that programs built for another word size start without it
 * and only the features that need a display fail. Callers use the Xlib types and
 * call through the table: x11::lib()->XMapWindow(...).
 *
 * Errors: installErrorTrap() puts in one process-wide error handler that counts
 * errors per thread instead of ending the process (Xlib's default); a caller
 * that runs requests with withoutError() learns whether they failed. The handler
 * runs on the thread that reads the replies of its display, so per-thread counts
 * stay apart when each thread uses its own display.
 *
 * Threads: [[ any_thread ]] for lib(); one Display is used by one thread.
 */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::x11 {

struct Library
{
    Display* (*XOpenDisplay)(const char*);
    int (*XCloseDisplay)(Display*);
    XErrorHandler (*XSetErrorHandler)(XErrorHandler);
    int (*XSync)(Display*, Bool);
    int (*XFlush)(Display*);
    int (*XPending)(Display*);
    int (*XNextEvent)(Display*, XEvent*);
    Window (*XCreateWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned, int, unsigned, Visual*,
                            unsigned long, XSetWindowAttributes*);
    int (*XDestroyWindow)(Display*, Window);
    int (*XMapWindow)(Display*, Window);
    int (*XUnmapWindow)(Display*, Window);
    int (*XMoveWindow)(Display*, Window, int, int);
    int (*XResizeWindow)(Display*, Window, unsigned, unsigned);
    int (*XMoveResizeWindow)(Display*, Window, int, int, unsigned, unsigned);
    int (*XLowerWindow)(Display*, Window);
    Status (*XGetWindowAttributes)(Display*, Window, XWindowAttributes*);
    Status (*XQueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*);
    Bool (*XTranslateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*);
    int (*XFree)(void*);
    Atom (*XInternAtom)(Display*, const char*, Bool);
    int (*XGetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
    int (*XChangeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    Status (*XSendEvent)(Display*, Window, Bool, long, XEvent*);
    int (*XSetClassHint)(Display*, Window, XClassHint*);
    int (*XStoreName)(Display*, Window, const char*);
    Status (*XFetchName)(Display*, Window, char**);
    XImage* (*XGetImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    int (*XFreePixmap)(Display*, Pixmap);
    int (*XGrabKey)(Display*, int, unsigned, Window, Bool, int, int);
    int (*XUngrabKey)(Display*, int, unsigned, Window);
    KeyCode (*XKeysymToKeycode)(Display*, KeySym);
    int (*XSelectInput)(Display*, Window, long);
    // Composite (null when libXcomposite is missing).
    Bool (*XCompositeQueryExtension)(Display*, int*, int*);
    void (*XCompositeRedirectWindow)(Display*, Window, int);
    Pixmap (*XCompositeNameWindowPixmap)(Display*, Window);
};

/** The loaded library, or null when libX11 cannot be loaded (reason in *error). */
const Library* lib(const char** error = nullptr);

/** Installs the counting error handler (once per process; needs lib()). */
void installErrorTrap();
/** X errors counted on this thread so far. */
int errorCount();

/** Runs f (requests on d) and reports whether the server answered it without an
    error; syncs before and after. */
template <class F>
bool withoutError(Display* d, F&& f)
{
    const Library* x = lib();
    x->XSync(d, False);
    const int before = errorCount();
    f();
    x->XSync(d, False);
    return errorCount() == before;
}

/** The 32-bit values (CARDINAL, WINDOW, ATOM) of a window property; false when the
    property is missing or has another format. */
bool readCardinals(Display* d, Window w, Atom property, unsigned long* values, int maxCount, int* count);

} // namespace platform::x11

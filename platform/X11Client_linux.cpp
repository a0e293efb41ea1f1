/*
 * Fills one process-wide table of Xlib function pointers on the first call to lib() and hands it
 * out only when every core function was found. load() writes gLibrary and then either publishes it
 * through gLoaded or leaves a reason in gError. The error handler raises a thread-local count,
 * which callers compare before and after their requests. readCardinals() uses the table unchecked,
 * so lib() must have succeeded before it is called.
 */
#include "platform/X11Client.h"

#include <dlfcn.h>
#include <mutex>

namespace platform::x11 {

namespace {

Library gLibrary {};
const Library* gLoaded = nullptr;
const char* gError = nullptr;
thread_local int tErrors = 0;

// Returning lets the program carry on after an X error; Xlib ignores the value.
int countError(Display*, XErrorEvent*)
{
    ++tErrors;
    return 0;
}

template <class T>
bool bind(void* module, const char* name, T& slot)
{
    slot = reinterpret_cast<T>(::dlsym(module, name));
    return slot != nullptr;
}

void load()
{
    // The handle is never closed, because the table's pointers lead into the library.
    void* core = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (core == nullptr) {
        gError = "libX11.so.6 cannot be loaded";
        return;
    }
    Library& l = gLibrary;
    bool ok = true;
// bind() stands before "&& ok" so that it still runs for the remaining names after one has failed.
#define MORVELLAN_X11_BIND(name) ok = bind(core, #name, l.name) && ok
    MORVELLAN_X11_BIND(XOpenDisplay);
    MORVELLAN_X11_BIND(XCloseDisplay);
    MORVELLAN_X11_BIND(XSetErrorHandler);
    MORVELLAN_X11_BIND(XSync);
    MORVELLAN_X11_BIND(XFlush);
    MORVELLAN_X11_BIND(XPending);
    MORVELLAN_X11_BIND(XNextEvent);
    MORVELLAN_X11_BIND(XCreateWindow);
    MORVELLAN_X11_BIND(XDestroyWindow);
    MORVELLAN_X11_BIND(XMapWindow);
    MORVELLAN_X11_BIND(XUnmapWindow);
    MORVELLAN_X11_BIND(XMoveWindow);
    MORVELLAN_X11_BIND(XResizeWindow);
    MORVELLAN_X11_BIND(XMoveResizeWindow);
    MORVELLAN_X11_BIND(XLowerWindow);
    MORVELLAN_X11_BIND(XGetWindowAttributes);
    MORVELLAN_X11_BIND(XQueryTree);
    MORVELLAN_X11_BIND(XTranslateCoordinates);
    MORVELLAN_X11_BIND(XFree);
    MORVELLAN_X11_BIND(XInternAtom);
    MORVELLAN_X11_BIND(XGetWindowProperty);
    MORVELLAN_X11_BIND(XChangeProperty);
    MORVELLAN_X11_BIND(XSendEvent);
    MORVELLAN_X11_BIND(XSetClassHint);
    MORVELLAN_X11_BIND(XStoreName);
    MORVELLAN_X11_BIND(XFetchName);
    MORVELLAN_X11_BIND(XGetImage);
    MORVELLAN_X11_BIND(XFreePixmap);
    MORVELLAN_X11_BIND(XGrabKey);
    MORVELLAN_X11_BIND(XUngrabKey);
    MORVELLAN_X11_BIND(XKeysymToKeycode);
    MORVELLAN_X11_BIND(XSelectInput);
#undef MORVELLAN_X11_BIND
    if (!ok) {
        gError = "libX11.so.6 lacks a function";
        return;
    }
    if (void* composite = ::dlopen("libXcomposite.so.1", RTLD_NOW | RTLD_LOCAL)) {
        const bool all = bind(composite, "XCompositeQueryExtension", l.XCompositeQueryExtension)
                         && bind(composite, "XCompositeRedirectWindow", l.XCompositeRedirectWindow)
                         && bind(composite, "XCompositeNameWindowPixmap", l.XCompositeNameWindowPixmap);
        // The && chain stops at the first missing name and may leave earlier slots filled, so all
        // three are cleared together: either the whole set is usable or none of it.
        if (!all) {
            l.XCompositeQueryExtension = nullptr;
            l.XCompositeRedirectWindow = nullptr;
            l.XCompositeNameWindowPixmap = nullptr;
        }
    }
    gLoaded = &gLibrary;
}

} // namespace

// A failed load is not tried again; later calls return null with the same reason. *error is left
// untouched on success.
const Library* lib(const char** error)
{
    static std::once_flag once;
    std::call_once(once, load);
    if (gLoaded == nullptr && error != nullptr)
        *error = gError;
    return gLoaded;
}

void installErrorTrap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (const Library* x = lib())
            x->XSetErrorHandler(countError);
    });
}

int errorCount()
{
    return tErrors;
}

bool readCardinals(Display* d, Window w, Atom property, unsigned long* values, int maxCount, int* count)
{
    *count = 0;
    const Library* x = lib();
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // maxCount is a length in 32-bit units from offset 0, so a longer property is cut off without
    // an error.
    if (x->XGetWindowProperty(d, w, property, 0, maxCount, False, AnyPropertyType, &type, &format, &items, &after,
                              &data)
            != Success
        || data == nullptr)
        return false;
    // A format-32 property with no items still gives true, with *count at 0.
    const bool ok = format == 32;
    if (ok) {
        // Format-32 data comes as longs, whatever the word size.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < items && static_cast<int>(i) < maxCount; ++i)
            values[(*count)++] = longs[i];
    }
    x->XFree(data);
    return ok;
}

} // namespace platform::x11

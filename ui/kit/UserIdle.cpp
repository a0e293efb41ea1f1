/*
 * Asks the X screen saver extension for the idle time, resolving libXss by hand so that the
 * program needs no link to it. Each obstacle on the way, such as another display platform, yields
 * -1.
 */
#include "ui/kit/UserIdle.h"

#include <QGuiApplication>

#include <X11/extensions/scrnsaver.h>
#include <dlfcn.h>

std::int64_t xServerIdleMs()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return -1;
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using AllocInfo = XScreenSaverInfo* (*)();
    using QueryInfo = Status (*)(Display*, Drawable, XScreenSaverInfo*);
    // Tried once: after a failed load the static stays null and later calls return -1 too.
    static void* lib = dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return -1;
    static auto query = reinterpret_cast<QueryExtension>(dlsym(lib, "XScreenSaverQueryExtension"));
    static auto alloc = reinterpret_cast<AllocInfo>(dlsym(lib, "XScreenSaverAllocInfo"));
    static auto info = reinterpret_cast<QueryInfo>(dlsym(lib, "XScreenSaverQueryInfo"));
    int event = 0, error = 0;
    if (!query || !alloc || !info || !query(display, &event, &error))
        return -1;
    // Allocated once and overwritten by each query.
    static XScreenSaverInfo* record = alloc();
    if (!record || !info(display, DefaultRootWindow(display), record))
        return -1;
    return std::int64_t(record->idle);
}

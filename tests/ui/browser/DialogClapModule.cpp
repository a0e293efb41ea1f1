// A CLAP module whose entry opens a dialog window in the loading process and
// waits for someone to close it (at most 20 s), as a plug-in asking for its
// registration does. It writes "closed" or "timed out" to the file named by
// DIALOG_CLAP_RESULT and offers one plug-in, "Dialog Clap".

#include "clap/entry.h"
#include "clap/plugin-factory.h"
#include "clap/plugin.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* kFeatures[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT, "com.morvellan.test.dialog", "Dialog Clap", "Morvellan Tests", "", "", "", "1.0.0",
    "Opens a dialog while it loads", kFeatures,
};

/** Opens the dialog and waits for its close request; true when it came. */
bool askAndWait()
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return false;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 200, 200, 320, 120, 0, 0, 0xFFFFFF);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom dialog = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &deleteWindow, 1);
    XStoreName(d, w, "Register Dialog Clap");
    XMapWindow(d, w);
    XFlush(d);
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow)
                closed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return closed;
}

bool entryInit(const char*)
{
    const bool closed = askAndWait();
    if (const char* out = std::getenv("DIALOG_CLAP_RESULT")) {
        if (FILE* f = std::fopen(out, "w")) {
            std::fputs(closed ? "closed" : "timed out", f);
            std::fclose(f);
        }
    }
    return true;
}

void entryDeinit() {}

uint32_t factoryCount(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* factoryDescriptor(const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}

const clap_plugin_t* factoryCreate(const clap_plugin_factory_t*, const clap_host_t*, const char*) { return nullptr; }

const clap_plugin_factory_t kFactory = { factoryCount, factoryDescriptor, factoryCreate };

const void* entryFactory(const char* id)
{
    return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

} // namespace

EXPORT const clap_plugin_entry_t clap_entry = { CLAP_VERSION_INIT, entryInit, entryDeinit, entryFactory };

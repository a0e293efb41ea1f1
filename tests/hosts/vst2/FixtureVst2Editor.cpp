// VST2 test plug-ins with an X11 editor of 400 x 300 (built 64-bit, and 32-bit
// when the x86 host is built), or with a dialog shown while they load.
//
// FIXTURE_EDITOR selects how the editor paints, in effEditIdle:
//   1 once, a few coloured bands, then never again;
//   2 the bands once, then a 2 x 8 caret that blinks on every idle call;
//   3 the bands only while its window lies on the screen (black otherwise);
//   4 effEditOpen writes through a null pointer.
//   5 like 1, but effEditGetRect gives no rectangle.
// Every key press the editor's window receives is reported to the host as an
// automation of parameter 0, so a host test sees keys that reached the plug-in
// as editSeq moving.
// FIXTURE_DIALOG: the entry point shows a dialog titled "Fixture notice" (transient,
// of type dialog) and a plain window at (100, 100), then waits up to 8 s for the
// dialog to be asked to close; the plain window is put back on screen each time
// it is moved away. Unanswered, the entry point gives no effect (probe code 2).

#include "hosts/vst2/Vst2Interface.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace vst2;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

HostCallback gHost = nullptr;

struct Editor
{
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    bool painted = false;
    bool caretOn = false;
};

struct Plugin
{
    AEffect effect;
    ERect rect{0, 0, kHeight, kWidth};
    Editor editor;
};

Plugin& self(AEffect* e)
{
    return *static_cast<Plugin*>(e->object);
}

unsigned long rgb(int r, int g, int b)
{
    return static_cast<unsigned long>((r << 16) | (g << 8) | b);
}

void paintBands(Editor& ed)
{
    const unsigned long colours[] = {rgb(200, 40, 40), rgb(40, 180, 60), rgb(50, 70, 210), rgb(230, 200, 40),
                                     rgb(120, 120, 120)};
    const int band = kWidth / 5;
    for (int i = 0; i < 5; ++i) {
        XSetForeground(ed.display, ed.gc, colours[i]);
        XFillRectangle(ed.display, ed.window, ed.gc, i * band, 0, static_cast<unsigned>(band), kHeight);
    }
    XSetForeground(ed.display, ed.gc, rgb(255, 255, 255));
    XFillRectangle(ed.display, ed.window, ed.gc, 20, 120, 360, 40);
}

#if FIXTURE_EDITOR == 3
bool onScreen(Editor& ed)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(ed.display, ed.window, DefaultRootWindow(ed.display), 0, 0, &x, &y, &child);
    const int sw = DisplayWidth(ed.display, DefaultScreen(ed.display));
    const int sh = DisplayHeight(ed.display, DefaultScreen(ed.display));
    return x >= 0 && y >= 0 && x + kWidth <= sw && y + kHeight <= sh;
}
#endif

void openEditor(AEffect* e, void* parent)
{
#if FIXTURE_EDITOR == 4
    volatile int* p = nullptr;
    *p = 4;
#endif
    Editor& ed = self(e).editor;
    ed.display = XOpenDisplay(nullptr);
    if (ed.display == nullptr)
        return;
    ed.window = XCreateSimpleWindow(ed.display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), 0, 0,
                                    kWidth, kHeight, 0, 0, 0);
    XSelectInput(ed.display, ed.window, ExposureMask | KeyPressMask);
    ed.gc = XCreateGC(ed.display, ed.window, 0, nullptr);
    XMapWindow(ed.display, ed.window);
    XSync(ed.display, False);
}

void closeEditor(AEffect* e)
{
    Editor& ed = self(e).editor;
    if (ed.display == nullptr)
        return;
    XFreeGC(ed.display, ed.gc);
    XDestroyWindow(ed.display, ed.window);
    XCloseDisplay(ed.display);
    ed = Editor{};
}

void idleEditor(AEffect* e)
{
    Editor& ed = self(e).editor;
    if (ed.display == nullptr)
        return;
    while (XPending(ed.display) > 0) {
        XEvent ev;
        XNextEvent(ed.display, &ev);
        if (ev.type == KeyPress)
            gHost(e, audioMasterAutomate, 0, 0, nullptr, 0.5f);
    }
#if FIXTURE_EDITOR == 3
    if (!onScreen(ed)) {
        XSetForeground(ed.display, ed.gc, 0);
        XFillRectangle(ed.display, ed.window, ed.gc, 0, 0, kWidth, kHeight);
        ed.painted = false;
        XFlush(ed.display);
        return;
    }
#endif
    if (!ed.painted) {
        paintBands(ed);
        ed.painted = true;
    }
#if FIXTURE_EDITOR == 2
    ed.caretOn = !ed.caretOn;
    XSetForeground(ed.display, ed.gc, ed.caretOn ? rgb(0, 0, 0) : rgb(255, 255, 255));
    XFillRectangle(ed.display, ed.window, ed.gc, 30, 130, 2, 8);
#endif
    XFlush(ed.display);
}

#ifdef FIXTURE_DIALOG
/** Shows the dialog and the stray window; true when the dialog was asked to close. */
bool showDialogUntilAnswered()
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return false;
    const Window root = DefaultRootWindow(d);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    auto makeWindow = [&](int x, int y) {
        const Window w = XCreateSimpleWindow(d, root, x, y, 200, 100, 0, 0, rgb(90, 90, 90));
        XChangeProperty(d, w, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(
                            const_cast<unsigned long*>(&pid)), 1);
        XSetWMProtocols(d, w, &deleteWindow, 1);
        XSelectInput(d, w, StructureNotifyMask);
        return w;
    };
    const Window stray = makeWindow(100, 100);
    XMapWindow(d, stray);
    const Window dialog = makeWindow(300, 300);
    XStoreName(d, dialog, "Fixture notice");
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dialogType = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(d, dialog, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialogType), 1);
    XMapWindow(d, dialog);
    XSync(d, False);
    bool answered = false;
    int strayReturns = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < end && (!answered || strayReturns < 8)) {
        while (XPending(d) > 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ClientMessage && ev.xclient.window == dialog && ev.xclient.message_type == protocols
                && static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow)
                answered = true;
            if (ev.type == ConfigureNotify && ev.xconfigure.window == stray && ev.xconfigure.x < 0
                && strayReturns < 8) {
                ++strayReturns;
                XMoveWindow(d, stray, 100, 100);
            }
        }
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(d, dialog);
    XDestroyWindow(d, stray);
    XCloseDisplay(d);
    return answered;
}
#endif

VstIntPtr dispatcher(AEffect* e, std::int32_t opcode, std::int32_t, VstIntPtr, void* ptr, float)
{
    switch (opcode) {
    case effClose:
        closeEditor(e);
        delete &self(e);
        return 0;
    case effEditGetRect:
#if FIXTURE_EDITOR == 5
        return 0;
#else
        *static_cast<ERect**>(ptr) = &self(e).rect;
        return 1;
#endif
    case effEditOpen:
        openEditor(e, ptr);
        return 1;
    case effEditClose:
        closeEditor(e);
        return 0;
    case effEditIdle:
        idleEditor(e);
        return 0;
    default:
        return 0;
    }
}

void processReplacing(AEffect*, float** in, float** out, std::int32_t frames)
{
    for (int c = 0; c < 2; ++c)
        std::memcpy(out[c], in[c], sizeof(float) * static_cast<std::size_t>(frames));
}

} // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host)
{
#ifdef FIXTURE_DIALOG
    if (!showDialogUntilAnswered())
        return nullptr;
#endif
    gHost = host;
    auto* plugin = new Plugin();
    AEffect& effect = plugin->effect;
    std::memset(&effect, 0, sizeof effect);
    effect.object = plugin;
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatcher;
    effect.processReplacing = processReplacing;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.flags = effFlagsCanReplacing | effFlagsHasEditor;
    effect.uniqueID = 0x4D764564; // 'MvEd'
    return &effect;
}

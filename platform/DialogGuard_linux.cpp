#include "platform/DialogGuard.h"

#include "platform/X11Client.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace proc {

bool isPluginHostProcess(std::int32_t pid)
{
    if (pid <= 0)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char path[261];
    const ssize_t n = ::readlink(link, path, 260);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return std::strstr(path, "MorvellanPluginHost") != nullptr;
}

} // namespace proc

namespace dialogguard {

namespace {

struct Atoms
{
    Atom pid, type, dialog, protocols, deleteWindow, active, netName, utf8, answeredMark;
};

const Atoms& atoms(Display* d)
{
    // One guard thread at a time; the atoms are the same on every connection to
    // one server, and a guard always talks to the process's display.
    static thread_local Display* forDisplay = nullptr;
    static thread_local Atoms a {};
    if (forDisplay != d) {
        const x11::Library* x = x11::lib();
        a.pid = x->XInternAtom(d, "_NET_WM_PID", False);
        a.type = x->XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        a.dialog = x->XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        a.protocols = x->XInternAtom(d, "WM_PROTOCOLS", False);
        a.deleteWindow = x->XInternAtom(d, "WM_DELETE_WINDOW", False);
        a.active = x->XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        a.netName = x->XInternAtom(d, "_NET_WM_NAME", False);
        a.utf8 = x->XInternAtom(d, "UTF8_STRING", False);
        a.answeredMark = x->XInternAtom(d, "_MORVELLAN_GUARD_ANSWERED", False);
        forDisplay = d;
    }
    return a;
}

bool exists(Display* d, WindowId w, XWindowAttributes* attributes = nullptr)
{
    // Replies come back synchronously and a failed one returns 0; the error itself
    // only goes to the counting handler. So the guard needs no extra round trips.
    XWindowAttributes a {};
    const Status status = x11::lib()->XGetWindowAttributes(d, w, &a);
    if (attributes != nullptr)
        *attributes = a;
    return status != 0;
}

std::int32_t windowPid(Display* d, WindowId w)
{
    unsigned long v[1];
    int n = 0;
    const bool read = x11::readCardinals(d, w, atoms(d).pid, v, 1, &n);
    return read && n == 1 ? static_cast<std::int32_t>(v[0]) : 0;
}

WindowId transientFor(Display* d, WindowId w)
{
    unsigned long v[1];
    int n = 0;
    const bool read = x11::readCardinals(d, w, XA_WM_TRANSIENT_FOR, v, 1, &n);
    return read && n == 1 ? v[0] : 0;
}

bool isDialog(Display* d, WindowId w)
{
    if (transientFor(d, w) != 0)
        return true;
    unsigned long types[8];
    int n = 0;
    const bool read = x11::readCardinals(d, w, atoms(d).type, types, 8, &n);
    return read && std::find(types, types + n, atoms(d).dialog) != types + n;
}

bool contains(const std::vector<WindowId>& list, WindowId w)
{
    return std::find(list.begin(), list.end(), w) != list.end();
}

/** The window's title, at most 126 characters, characters outside ASCII as "?". */
std::string titleOf(Display* d, WindowId w)
{
    const x11::Library* x = x11::lib();
    std::string raw;
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (x->XGetWindowProperty(d, w, atoms(d).netName, 0, 256, False, atoms(d).utf8, &type, &format, &items,
                                  &after, &data)
                == Success
            && data != nullptr) {
            if (format == 8)
                raw.assign(reinterpret_cast<const char*>(data), items);
            x->XFree(data);
        }
        if (raw.empty()) {
            char* name = nullptr;
            if (x->XFetchName(d, w, &name) != 0 && name != nullptr) {
                raw = name;
                x->XFree(name);
            }
        }
    }
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < raw.size() && characters < 126; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if ((c & 0xC0) == 0x80)
            continue; // the rest of a character already shown as "?"
        out += c > 127 ? '?' : static_cast<char>(c);
        ++characters;
    }
    return out;
}

/** True when w is protected: an own window, owned by one, or inside one. */
bool isProtected(Display* d, WindowId w, const std::vector<WindowId>& own)
{
    if (own.empty())
        return false;
    if (contains(own, w) || contains(own, transientFor(d, w)))
        return true;
    const x11::Library* x = x11::lib();
    WindowId at = w;
    for (int depth = 0; depth < 32; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        const Status ok = x->XQueryTree(d, at, &root, &parent, &children, &count);
        if (children != nullptr)
            x->XFree(children);
        if (ok == 0 || parent == 0 || parent == root)
            return false;
        if (contains(own, parent))
            return true;
        at = parent;
    }
    return false;
}

/** The root child that holds w (w itself without a window manager's frame). */
WindowId frameOf(Display* d, WindowId w)
{
    const x11::Library* x = x11::lib();
    WindowId at = w;
    for (int depth = 0; depth < 8; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        const Status ok = x->XQueryTree(d, at, &root, &parent, &children, &count);
        if (children != nullptr)
            x->XFree(children);
        if (ok == 0 || parent == 0 || parent == root)
            return at;
        at = parent;
    }
    return at;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

std::vector<WindowId> topLevelWindowsOf(Display* d, std::int32_t pid)
{
    const x11::Library* x = x11::lib();
    std::vector<WindowId> out;
    auto childrenOf = [&](WindowId w) {
        std::vector<WindowId> list;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        const Status ok = x->XQueryTree(d, w, &root, &parent, &children, &count);
        if (ok != 0 && children != nullptr)
            list.assign(children, children + count);
        if (children != nullptr)
            x->XFree(children);
        return list;
    };
    for (WindowId top : childrenOf(DefaultRootWindow(d))) {
        if (windowPid(d, top) == pid) {
            out.push_back(top);
            continue;
        }
        // A window manager's frame: the client is one level down.
        for (WindowId inner : childrenOf(top))
            if (windowPid(d, inner) == pid)
                out.push_back(inner);
    }
    return out;
}

Sweep snapshot(Guard& guard)
{
    Sweep s;
    s.pid = static_cast<std::int32_t>(::getpid());
    {
        std::lock_guard<std::recursive_mutex> lock(guard.mutex);
        s.ownWindows = guard.ownWindows;
    }
    s.answered = &guard.answered;
    s.log = &guard.log;
    return s;
}

bool answerDialog(Display* d, Sweep& sweep, WindowId w)
{
    // The cheap test first: most windows a sweep sees were answered before. A
    // window id is reused once its window is gone, so an answered one also
    // carries the guard's mark; a new window under an old id does not.
    if (w == 0)
        return false;
    if (sweep.answered != nullptr && contains(*sweep.answered, w)) {
        unsigned long mark[1];
        int n = 0;
        if (x11::readCardinals(d, w, atoms(d).answeredMark, mark, 1, &n) && n == 1)
            return false;
        sweep.answered->erase(std::remove(sweep.answered->begin(), sweep.answered->end(), w), sweep.answered->end());
    }
    if (!exists(d, w) || isProtected(d, w, sweep.ownWindows))
        return false;
    if (windowPid(d, w) != sweep.pid || !isDialog(d, w))
        return false;
    const x11::Library* x = x11::lib();
    const Atoms& a = atoms(d);
    const unsigned long mark = 1;
    x->XChangeProperty(d, w, a.answeredMark, XA_CARDINAL, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(&mark), 1);
    x->XMoveWindow(d, w, -32000, -32000);
    x->XUnmapWindow(d, w);
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = a.protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(a.deleteWindow);
    e.xclient.data.l[1] = CurrentTime;
    x->XSendEvent(d, w, False, NoEventMask, &e);
    x->XFlush(d);
    if (sweep.answered != nullptr)
        sweep.answered->push_back(w);
    if (sweep.log != nullptr && *sweep.log)
        (*sweep.log)("dismissed plugin dialog [" + titleOf(d, w) + "] via close");
    return true;
}

int moveOffScreen(Display* d, std::int32_t pid, const std::vector<WindowId>& ownWindows)
{
    const x11::Library* x = x11::lib();
    const int screenW = DisplayWidth(d, DefaultScreen(d));
    const int screenH = DisplayHeight(d, DefaultScreen(d));
    int moved = 0;
    for (WindowId w : topLevelWindowsOf(d, pid)) {
        if (isProtected(d, w, ownWindows))
            continue;
        const WindowId frame = frameOf(d, w);
        XWindowAttributes a {};
        if (!exists(d, frame, &a) || a.map_state != IsViewable)
            continue;
        const bool overlaps = a.x < screenW && a.y < screenH && a.x + a.width > 0 && a.y + a.height > 0;
        if (!overlaps)
            continue;
        x->XMoveWindow(d, frame, -32000, -32000);
        ++moved;
    }
    if (moved > 0)
        x->XFlush(d);
    return moved;
}

void keepFocus(Display* d, Guard& guard)
{
    const x11::Library* x = x11::lib();
    const Atoms& a = atoms(d);
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    unsigned long v[1];
    int n = 0;
    const bool read = x11::readCardinals(d, DefaultRootWindow(d), a.active, v, 1, &n);
    const WindowId active = read && n == 1 ? v[0] : 0;
    const std::int32_t activePid = active != 0 ? windowPid(d, active) : 0;
    if (active != 0 && activePid != self && active != guard.lastForeground) {
        guard.lastForeground = active;
        if (!proc::isPluginHostProcess(activePid))
            guard.windowToKeep = active;
    }
    if (active != 0 && activePid == self && guard.windowToKeep != 0 && exists(d, guard.windowToKeep)) {
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = guard.windowToKeep;
        e.xclient.message_type = a.active;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2; // a pager's request: honoured as the user's
        e.xclient.data.l[1] = CurrentTime;
        x->XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        x->XFlush(d);
        if (guard.log && guard.focusLogs < 5) {
            ++guard.focusLogs;
            guard.log("gave the focus back");
        }
    }
    std::vector<WindowId> own;
    {
        std::lock_guard<std::recursive_mutex> lock(guard.mutex);
        own = guard.ownWindows;
    }
    if (moveOffScreen(d, self, own) > 0 && guard.log && guard.offScreenLogs < 5) {
        ++guard.offScreenLogs;
        guard.log("moved a plug-in window off screen");
    }
}

void run(Guard* guard)
{
    const x11::Library* x = x11::lib();
    Display* d = x != nullptr ? x->XOpenDisplay(nullptr) : nullptr;
    if (d != nullptr && guard->keepFocus) {
        // The window in front when the guard started, unless it is one of ours.
        unsigned long v[1];
        int n = 0;
        const bool read = x11::readCardinals(d, DefaultRootWindow(d), atoms(d).active, v, 1, &n);
        if (read && n == 1 && v[0] != 0) {
            guard->lastForeground = v[0];
            const std::int32_t pid = windowPid(d, v[0]);
            if (pid != static_cast<std::int32_t>(::getpid()) && !proc::isPluginHostProcess(pid))
                guard->windowToKeep = v[0];
        }
    }
    for (unsigned round = 0; guard->running.load(); ++round) {
        if (d != nullptr) {
            bool sweep = true;
            if (guard->keepFocus) {
                keepFocus(d, *guard);
                sweep = round % 3 == 0;
            }
            if (sweep) {
                Sweep s = snapshot(*guard);
                for (WindowId w : topLevelWindowsOf(d, s.pid))
                    answerDialog(d, s, w);
                auto& answered = guard->answered;
                answered.erase(std::remove_if(answered.begin(), answered.end(),
                                              [&](WindowId w) { return !exists(d, w); }),
                               answered.end());
                std::lock_guard<std::recursive_mutex> lock(guard->mutex);
                auto& own = guard->ownWindows;
                own.erase(std::remove_if(own.begin(), own.end(), [&](WindowId w) { return !exists(d, w); }),
                          own.end());
            }
        }
        sleepMs(guard->keepFocus ? 20 : 60);
    }
    if (d != nullptr)
        x->XCloseDisplay(d);
}

void start(Guard& guard)
{
    if (guard.running.exchange(true))
        return;
    if (x11::lib() != nullptr)
        x11::installErrorTrap();
    try {
        guard.thread = std::thread(run, &guard);
    } catch (...) {
        guard.running.store(false);
    }
}

void stop(Guard& guard)
{
    guard.running.store(false);
    if (guard.thread.joinable())
        guard.thread.join();
    std::lock_guard<std::recursive_mutex> lock(guard.mutex);
    guard.ownWindows.clear();
    guard.answered.clear();
    guard.log = nullptr;
}

void protect(Guard& guard, WindowId window)
{
    std::lock_guard<std::recursive_mutex> lock(guard.mutex);
    guard.ownWindows.push_back(window);
}

} // namespace dialogguard

} // namespace platform

// The dialog guard of unattended runs on a real X server (runs under Xvfb):
// dialogs of this process are closed once, protected windows and what they own
// stay, stray windows leave the screen, and stopping ends the thread promptly.

#include "platform/DialogGuard.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Runs the dialog guard against windows that this same process opens on the X display, and judges
// it from outside: by window attributes, by the close messages the windows receive and by its log
// lines. Connection d creates the windows and also receives the messages sent to them, so a close
// request is counted only while waitFor is reading events. Log lines are kept under linesLock
// because the guard works on a thread of its own, while closeRequests belongs to the test's thread
// alone. Windows that must stay are protected before start, and TearDown stops the guard before
// the display closes.
class DialogGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d = XOpenDisplay(nullptr);
        if (d == nullptr)
            GTEST_SKIP() << "no X display";
        deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
        guard.keepFocus = true;
        guard.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesLock);
            lines.push_back(line);
        };
    }
    void TearDown() override
    {
        // GoogleTest runs this after a skipped SetUp too, so stop also meets a guard that was
        // never started and d may be null. Stopping comes first because the log callback writes
        // into members of this fixture.
        platform::dialogguard::stop(guard);
        if (d != nullptr)
            XCloseDisplay(d);
    }

    Window window(int x, int y, bool dialog, Window owner = 0, const char* title = nullptr)
    {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 160, 90, 0, 0, 0x808080);
        // Xlib takes property data of format 32 as an array of C longs, eight bytes each on 64-bit
        // Linux. Passing the address of a four-byte pid_t would make it read past the variable.
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        if (dialog) {
            Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
            XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
        }
        if (owner != 0)
            XSetTransientForHint(d, w, owner);
        if (title != nullptr)
            XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                            static_cast<int>(std::strlen(title)));
        XMapWindow(d, w);
        // Waits until the server has handled the requests above, so other connections can find the
        // window with its properties complete once this returns.
        XSync(d, False);
        return w;
    }
    XWindowAttributes attributes(Window w)
    {
        XWindowAttributes a {};
        XGetWindowAttributes(d, w, &a);
        return a;
    }
    /** Waits up to timeoutMs for done, reading this display's events meanwhile. */
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            // Reads everything queued before done is asked, so the condition sees the newest close
            // requests. The window is only noted, not unmapped or destroyed: when a test later
            // finds it unmapped, that was not this fixture's answer to the message.
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow)
                    closeRequests.push_back(e.xclient.window);
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Counts whole-line matches, not substrings, so an expected text has to be the complete log
    // line.
    int linesWith(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(linesLock);
        int n = 0;
        for (const std::string& l : lines)
            n += l == text ? 1 : 0;
        return n;
    }
    int closeRequestsFor(Window w) { return static_cast<int>(std::count(closeRequests.begin(), closeRequests.end(), w)); }

    Display* d = nullptr;
    Atom deleteWindow = 0;
    platform::dialogguard::Guard guard;
    std::mutex linesLock;
    std::vector<std::string> lines;
    std::vector<Window> closeRequests;
};

} // namespace

TEST_F(DialogGuardTest, StrayDialogsAreClosedOnceAndProtectedWindowsStay)
{
    const Window owner = window(200, 200, false);
    platform::dialogguard::protect(guard, owner);
    // It has the dialog type and this process's pid, just like the one to be closed; only the
    // transient-for link to the protected owner sets it apart.
    const Window owned = window(220, 220, true, owner, "Owned");
    const Window stray = window(100, 100, false);
    const Window dialog = window(300, 300, true, 0, "Plug-in notice \xc3\xa9t\xc3\xa9");
    platform::dialogguard::start(guard);

    ASSERT_TRUE(waitFor([&] { return closeRequestsFor(dialog) == 1 && attributes(dialog).map_state == IsUnmapped; }));
    ASSERT_TRUE(waitFor([&] { return attributes(stray).x == -32000; })) << "the stray window leaves the screen";
    // A few more sweeps change nothing.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(1, closeRequestsFor(dialog));
    EXPECT_EQ(1, linesWith("dismissed plugin dialog [Plug-in notice ?t?] via close"));
    EXPECT_EQ(0, closeRequestsFor(owned));
    EXPECT_EQ(IsViewable, attributes(owned).map_state);
    EXPECT_EQ(IsViewable, attributes(owner).map_state);
    EXPECT_EQ(200, attributes(owner).x);
    EXPECT_EQ(1, linesWith("moved a plug-in window off screen"));

    // A dialog that comes back as a new window is answered again.
    const Window again = window(300, 300, true, 0, "Plug-in notice");
    ASSERT_TRUE(waitFor([&] { return closeRequestsFor(again) == 1; }));
    EXPECT_EQ(1, linesWith("dismissed plugin dialog [Plug-in notice] via close"));
    // Stray windows put back again and again: every move, at most five lines.
    for (int i = 0; i < 7; ++i) {
        XMoveWindow(d, stray, 100, 100);
        XSync(d, False);
        ASSERT_TRUE(waitFor([&] { return attributes(stray).x == -32000; }));
    }
    EXPECT_EQ(5, linesWith("moved a plug-in window off screen"));
}

TEST_F(DialogGuardTest, StopEndsTheThreadWithinASleep)
{
    guard.keepFocus = false; // 60 ms rounds
    platform::dialogguard::start(guard);
    // Long enough for about two rounds of 60 ms, so stop meets a thread that is already looping
    // and not one that is just starting.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto before = std::chrono::steady_clock::now();
    platform::dialogguard::stop(guard);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    EXPECT_FALSE(guard.thread.joinable());
    EXPECT_LT(ms, 2000.0) << "generous: one round is 60 ms";
    EXPECT_FALSE(platform::proc::isPluginHostProcess(static_cast<std::int32_t>(::getpid())));
    EXPECT_FALSE(platform::proc::isPluginHostProcess(-1));
}

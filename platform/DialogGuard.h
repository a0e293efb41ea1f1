#pragma once
/*
 * The dialog guard of unattended runs (plug-in probes and editor pictures in the
 * host programs, picture and probe children of the main program): while a plug-in
 * of another maker loads or paints, a thread of its own watches this process's
 * top-level X11 windows (those whose _NET_WM_PID is ours), answers stray dialogs,
 * moves stray plug-in windows off the screen and gives the focus back to the
 * window the user was working in.
 *
 * On X11 a dialog is a top-level window of type _NET_WM_WINDOW_TYPE_DIALOG or one
 * that is transient for another. Another client can only ask a window to close,
 * so every dialog is answered the same way: moved off screen, unmapped and sent
 * WM_DELETE_WINDOW ("close"). The focus goes back through _NET_ACTIVE_WINDOW,
 * which needs a window manager; without one there is nothing to repair.
 *
 * Threads: start/stop and protect on the run's thread; everything else runs on
 * the guard's thread, with its own display connection. The own-windows list is
 * guarded by the guard's mutex; the thread works on copies.
 */

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Display = struct _XDisplay;

namespace platform {

namespace proc {
/** True when the program of process pid has "MorvellanPluginHost" in its path. */
bool isPluginHostProcess(std::int32_t pid);
} // namespace proc

namespace dialogguard {

using WindowId = unsigned long;
using LogFn = std::function<void(const std::string&)>;

struct Guard
{
    std::atomic<bool> running{false};
    bool keepFocus = false;               ///< repair the focus (20 ms rounds, sweep every third)
    WindowId windowToKeep = 0;            ///< guard thread only
    WindowId lastForeground = 0;          ///< guard thread only
    std::recursive_mutex mutex;           ///< guards ownWindows
    std::vector<WindowId> ownWindows;     ///< never answered nor moved, nor what they own
    std::vector<WindowId> answered;       ///< guard thread only
    LogFn log;                            ///< set before start; may be empty
    int focusLogs = 0;
    int offScreenLogs = 0;
    std::thread thread;
};

/** What one sweep works on. */
struct Sweep
{
    std::int32_t pid = 0;
    std::vector<WindowId> ownWindows;     ///< copy taken under the mutex
    std::vector<WindowId>* answered = nullptr;
    const LogFn* log = nullptr;
};

Sweep snapshot(Guard& guard);
/** Answers window when it is a stray dialog of this process; true when it did. */
bool answerDialog(Display* display, Sweep& sweep, WindowId window);
/** The focus step: follows the foreground window, gives the focus back, and moves
    stray windows off screen. */
void keepFocus(Display* display, Guard& guard);
/** Moves every visible, unprotected top-level window of pid that overlaps the
    screen to (-32000, -32000); returns how many it moved. */
int moveOffScreen(Display* display, std::int32_t pid, const std::vector<WindowId>& ownWindows);
/** The top-level windows of process pid (client windows, below any frames). */
std::vector<WindowId> topLevelWindowsOf(Display* display, std::int32_t pid);
/** The guard thread's body. */
void run(Guard* guard);

/** Starts the thread (nothing when it runs already). */
void start(Guard& guard);
/** Stops and joins the thread; frees the lists and the log callback. */
void stop(Guard& guard);
/** Adds a window to the own windows. */
void protect(Guard& guard, WindowId window);

} // namespace dialogguard

/** The host programs' name for the guard. */
class PluginDialogGuard
{
public:
    PluginDialogGuard() = default;
    ~PluginDialogGuard() { stop(); }
    PluginDialogGuard(const PluginDialogGuard&) = delete;
    PluginDialogGuard& operator=(const PluginDialogGuard&) = delete;

    void setFocusRepair(bool on) { m_guard.keepFocus = on; }
    void setLog(dialogguard::LogFn log) { m_guard.log = std::move(log); }
    void start() { dialogguard::start(m_guard); }
    void stop() { dialogguard::stop(m_guard); }
    void addProtectedWindow(dialogguard::WindowId window) { dialogguard::protect(m_guard, window); }

private:
    dialogguard::Guard m_guard;
};

} // namespace platform

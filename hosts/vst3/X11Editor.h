#pragma once
/*
 * Editor windows of the VST3 host program on X11: the container window made inside
 * the parent's window, and the run loop (IRunLoop) through which Linux editors hand
 * the host their file descriptors and timers. Both live on the main thread; the
 * serve loop polls runLoopFds() and the X connection and calls serviceEditors().
 *
 * Xlib's default error handler ends the process; ours records the error instead,
 * so a bad window id from the parent only fails the SHOW.
 */

#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <cstdint>
#include <poll.h>
#include <vector>

namespace morvellan::vst3host {

class HostRunLoop final : public vst3sdk::IRunLoop
{
public:
    static HostRunLoop& instance();

    vst3sdk::tresult queryInterface(const vst3sdk::TUID iid, void** obj) override;
    vst3sdk::uint32 addRef() override { return 1000; }
    vst3sdk::uint32 release() override { return 1000; }
    vst3sdk::tresult registerEventHandler(vst3sdk::IEventHandler* handler, vst3sdk::FileDescriptor fd) override;
    vst3sdk::tresult unregisterEventHandler(vst3sdk::IEventHandler* handler) override;
    vst3sdk::tresult registerTimer(vst3sdk::ITimerHandler* handler, vst3sdk::TimerInterval milliseconds) override;
    vst3sdk::tresult unregisterTimer(vst3sdk::ITimerHandler* handler) override;

    /** Appends the registered descriptors (POLLIN). */
    void addPollFds(std::vector<pollfd>& fds) const;
    /** Milliseconds until the next timer is due, at most cap. */
    int msUntilNextTimer(int cap) const;
    /** Calls the handlers whose descriptors are readable and the due timers. */
    void dispatch(const std::vector<pollfd>& polled);
    std::size_t handlerCount() const { return m_fds.size() + m_timers.size(); }

private:
    struct FdEntry
    {
        vst3sdk::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry
    {
        vst3sdk::ITimerHandler* handler;
        std::uint64_t intervalMs;
        std::uint64_t dueMs;
    };
    std::vector<FdEntry> m_fds;
    std::vector<TimerEntry> m_timers;
};

/** The descriptor of the editors' X connection once an editor opened it, else -1. */
int x11ConnectionFd();
/** True when window is an existing X11 window. */
bool isX11Window(std::uint64_t window);
/** A visible child window of parent at (0, 0) of width x height; 0 on failure. */
std::uint64_t createContainerWindow(std::uint64_t parent, int width, int height);
void destroyX11Window(std::uint64_t window);
void moveResizeX11Window(std::uint64_t window, int width, int height);
void resizeX11Window(std::uint64_t window, int width, int height);
/** Number of child windows (0 when unknown). */
int x11ChildCount(std::uint64_t window);
/** Reads and drops the X events waiting for the host's own connection. */
void pumpX11Events();

} // namespace morvellan::vst3host

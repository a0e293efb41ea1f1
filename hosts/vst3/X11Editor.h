#pragma once
/*
 * Editor windows of the VST3 host program on X11: the container window made inside
 * the parent's window, and the run loop (IRunLoop) through which Linux editors hand
 * the host their file descriptors and timers. Both live on the main thread; the
 * serve loop polls runLoopFds() and the X connection and calls serviceEditors().
 *
 * The windows themselves are the host programs' shared X11 layer, whose errors
 * are counted instead of ending the process, so a bad window id from the parent
 * only fails the SHOW.
 */

#include "hosts/common/X11Windows.h"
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

/** The host's X11 windows (hosts/common/X11Windows.h); containers of this
    program carry the class "MorvellanVst3EditorContainer". */
using hostcommon::destroyX11Window;
using hostcommon::isX11Window;
using hostcommon::moveResizeX11Window;
using hostcommon::pumpX11Events;
using hostcommon::resizeX11Window;
using hostcommon::x11ChildCount;
using hostcommon::x11ConnectionFd;

/** A visible child window of parent at (0, 0) of width x height; 0 on failure. */
inline std::uint64_t createContainerWindow(std::uint64_t parent, int width, int height)
{
    return hostcommon::createContainerWindow(parent, width, height, "MorvellanVst3EditorContainer");
}

} // namespace morvellan::vst3host

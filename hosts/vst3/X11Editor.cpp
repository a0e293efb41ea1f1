/*
 * Keeps the descriptors and timers that plug-in editors register with one process-wide run loop,
 * and calls their handlers. It does not wait itself: the caller collects descriptors with
 * addPollFds, limits its poll by msUntilNextTimer and passes the results to dispatch. The lists
 * have no lock, so registration and dispatch belong on the same thread.
 */
#include "hosts/vst3/X11Editor.h"

#include "platform/MonotonicClock.h"

#include <algorithm>

namespace morvellan::vst3host {

using namespace vst3sdk;

HostRunLoop& HostRunLoop::instance()
{
    static HostRunLoop loop;
    return loop;
}

tresult HostRunLoop::queryInterface(const TUID iid, void** obj)
{
    if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IRunLoop_iid)) {
        *obj = static_cast<IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult HostRunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    m_fds.push_back({handler, fd});
    return kResultOk;
}

tresult HostRunLoop::unregisterEventHandler(IEventHandler* handler)
{
    const auto before = m_fds.size();
    // Removes the handler from every descriptor it was registered for; a second call finds nothing
    // and gives kInvalidArgument.
    m_fds.erase(std::remove_if(m_fds.begin(), m_fds.end(), [&](const FdEntry& e) { return e.handler == handler; }),
                m_fds.end());
    return m_fds.size() != before ? kResultOk : kInvalidArgument;
}

tresult HostRunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // An interval of 0 would be due at every look and keep the caller's poll from ever waiting.
    const std::uint64_t interval = std::max<std::uint64_t>(1, milliseconds);
    m_timers.push_back({handler, interval, platform::getTickCount64() + interval});
    return kResultOk;
}

tresult HostRunLoop::unregisterTimer(ITimerHandler* handler)
{
    const auto before = m_timers.size();
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [&](const TimerEntry& e) { return e.handler == handler; }),
                   m_timers.end());
    return m_timers.size() != before ? kResultOk : kInvalidArgument;
}

void HostRunLoop::addPollFds(std::vector<pollfd>& fds) const
{
    for (const FdEntry& e : m_fds)
        fds.push_back({e.fd, POLLIN, 0});
}

int HostRunLoop::msUntilNextTimer(int cap) const
{
    const std::uint64_t now = platform::getTickCount64();
    int wait = cap;
    // Overdue is tested first because the unsigned difference would wrap, and the cap is applied
    // before narrowing to int. At 1000 with cap 17, due times 1005 and 1030 give 5; a due time of
    // 990 gives 0.
    for (const TimerEntry& t : m_timers)
        wait = std::min<int>(wait, t.dueMs <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(t.dueMs - now, cap)));
    return wait;
}

void HostRunLoop::dispatch(const std::vector<pollfd>& polled)
{
    // Handlers may register or unregister others while they run: work on copies
    // and call only entries that are still registered.
    const std::vector<FdEntry> fds = m_fds;
    for (const FdEntry& e : fds) {
        // Matched by descriptor number, so entries the caller added for itself are ignored.
        const bool ready = std::any_of(polled.begin(), polled.end(),
                                       [&](const pollfd& p) { return p.fd == e.fd && (p.revents & POLLIN) != 0; });
        const bool still = std::any_of(m_fds.begin(), m_fds.end(),
                                       [&](const FdEntry& x) { return x.handler == e.handler && x.fd == e.fd; });
        if (ready && still)
            e.handler->onFDIsSet(e.fd);
    }
    // Read after the descriptor handlers, so timers that fell due while they ran are included.
    const std::uint64_t now = platform::getTickCount64();
    std::vector<ITimerHandler*> due;
    for (TimerEntry& t : m_timers) {
        if (t.dueMs <= now) {
            due.push_back(t.handler);
            // Counted from now, so missed ticks are dropped: due at 100 with interval 20 and seen
            // at 150, it fires once and is next due at 170.
            t.dueMs = now + t.intervalMs;
        }
    }
    for (ITimerHandler* h : due)
        if (std::any_of(m_timers.begin(), m_timers.end(), [&](const TimerEntry& t) { return t.handler == h; }))
            h->onTimer();
}

} // namespace morvellan::vst3host

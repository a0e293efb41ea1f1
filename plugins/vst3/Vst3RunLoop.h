#pragma once
// The Linux run loop a VST3 editor asks its plug frame for: its file descriptors and
// timers are served on the GUI thread (QSocketNotifier, QTimer), each call into the
// plug-in under the fault guard. A fault records an editor fault for the instance
// and stops everything the plug-in registered.
//
// Threads: [[ gui_thread ]]; a registration from any other thread is refused.

#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace vst3host {

class MorvellanHostContext;

class HostRunLoop final : public vst3sdk::IRunLoop
{
public:
    explicit HostRunLoop(MorvellanHostContext* owner);
    ~HostRunLoop();

    vst3sdk::tresult queryInterface(const vst3sdk::TUID iid, void** obj) override;
    vst3sdk::uint32 addRef() override;
    vst3sdk::uint32 release() override;
    vst3sdk::tresult registerEventHandler(vst3sdk::IEventHandler* handler, vst3sdk::FileDescriptor fd) override;
    vst3sdk::tresult unregisterEventHandler(vst3sdk::IEventHandler* handler) override;
    vst3sdk::tresult registerTimer(vst3sdk::ITimerHandler* handler, vst3sdk::TimerInterval milliseconds) override;
    vst3sdk::tresult unregisterTimer(vst3sdk::ITimerHandler* handler) override;

    int handlerCount() const { return static_cast<int>(handlers_.size()); }
    int timerCount() const { return static_cast<int>(timers_.size()); }

private:
    struct FdEntry
    {
        vst3sdk::IEventHandler* handler;
        int fd;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    struct TimerEntry
    {
        vst3sdk::ITimerHandler* handler;
        std::unique_ptr<QTimer> timer;
    };
    void faulted();

    MorvellanHostContext* owner_;
    std::vector<FdEntry> handlers_;
    std::vector<TimerEntry> timers_;
    bool dead_ = false;
};

} // namespace vst3host

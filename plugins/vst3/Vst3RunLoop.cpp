/*
 * Serves the descriptors and timers a plug-in registers with QSocketNotifier and QTimer objects
 * that live on the GUI thread. Each registration takes a reference on the handler and connects a
 * lambda that calls it under the fault guard; unregistering gives the reference back. A fault in
 * such a call sets dead_, which refuses later registrations for good, and drops both lists without
 * touching the handlers. Reference counting and interface queries go to the owning host context,
 * so owner_ has to outlive this object.
 */
#include "plugins/vst3/Vst3RunLoop.h"

#include "plugins/vst3/PluginFaults.h"
#include "plugins/vst3/Vst3HostContext.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace vst3host {

using namespace vst3sdk;

HostRunLoop::HostRunLoop(MorvellanHostContext* owner) : owner_(owner) {}

HostRunLoop::~HostRunLoop()
{
    // Handlers still registered now are not released: their module may be on its way out.
    for (FdEntry& e : handlers_)
        e.notifier.release()->deleteLater();
    for (TimerEntry& e : timers_) {
        e.timer->stop();
        e.timer.release()->deleteLater();
    }
}

tresult HostRunLoop::queryInterface(const TUID iid, void** obj)
{
    return owner_->queryInterface(iid, obj);
}

uint32 HostRunLoop::addRef()
{
    return owner_->addRef();
}

uint32 HostRunLoop::release()
{
    return owner_->release();
}

// Called from inside the signal of the very notifier or timer whose handler faulted, so the Qt
// objects go by deleteLater(); deleting them here would destroy the sender during its own
// emission.
void HostRunLoop::faulted()
{
    dead_ = true;
    recordPluginFault(owner_->instanceId, kFaultEditor);
    // The plug-in's handlers are never called again; their references are abandoned.
    for (FdEntry& e : handlers_) {
        e.notifier->setEnabled(false);
        e.notifier.release()->deleteLater();
    }
    handlers_.clear();
    for (TimerEntry& e : timers_) {
        e.timer->stop();
        e.timer.release()->deleteLater();
    }
    timers_.clear();
}

namespace {

/** Notifiers and timers work only on the thread that runs the event loop. */
bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

tresult HostRunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd)
{
    if (handler == nullptr || fd < 0 || dead_)
        return kInvalidArgument;
    if (!onGuiThread())
        return kResultFalse;
    handler->addRef();
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, handler, fd] {
        // The signal can arrive while the instance is already in a call, for example from a nested
        // event loop. The plug-in is then not entered a second time.
        if (dead_ || isInPluginCall(owner_->instanceId))
            return;
        PluginCallScope scope(owner_->instanceId);
        std::uint32_t code = 0;
        if (!callPluginGuardedFn([&] { handler->onFDIsSet(fd); }, &code))
            faulted();
    });
    handlers_.push_back({handler, fd, std::move(notifier)});
    return kResultOk;
}

// One handler may be registered for several descriptors, each with its own reference, so the loop
// goes through the whole list and releases once per entry. After a fault the list is empty and the
// answer is kInvalidArgument.
tresult HostRunLoop::unregisterEventHandler(IEventHandler* handler)
{
    bool found = false;
    for (auto it = handlers_.begin(); it != handlers_.end();) {
        if (it->handler != handler) {
            ++it;
            continue;
        }
        it->notifier->setEnabled(false);
        it->notifier.release()->deleteLater();
        it->handler->release();
        it = handlers_.erase(it);
        found = true;
    }
    return found ? kResultOk : kInvalidArgument;
}

tresult HostRunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds)
{
    if (handler == nullptr || dead_)
        return kInvalidArgument;
    if (!onGuiThread())
        return kResultFalse;
    handler->addRef();
    auto timer = std::make_unique<QTimer>();
    // Clamped before the cast to int, so that a large interval cannot overflow it: 0 becomes 1 ms
    // and 3600000 becomes 60000.
    timer->setInterval(static_cast<int>(std::clamp<TimerInterval>(milliseconds, 1, 60000)));
    QObject::connect(timer.get(), &QTimer::timeout, [this, handler] {
        if (dead_ || isInPluginCall(owner_->instanceId))
            return;
        PluginCallScope scope(owner_->instanceId);
        std::uint32_t code = 0;
        if (!callPluginGuardedFn([&] { handler->onTimer(); }, &code))
            faulted();
    });
    timer->start();
    timers_.push_back({handler, std::move(timer)});
    return kResultOk;
}

tresult HostRunLoop::unregisterTimer(ITimerHandler* handler)
{
    bool found = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->handler != handler) {
            ++it;
            continue;
        }
        it->timer->stop();
        it->timer.release()->deleteLater();
        it->handler->release();
        it = timers_.erase(it);
        found = true;
    }
    return found ? kResultOk : kInvalidArgument;
}

} // namespace vst3host

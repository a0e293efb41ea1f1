/*
 * Turns sound server events into two sticky change flags and a timestamp that the GUI thread
 * polls. registerDefaultDeviceWatcher starts the source once. From then on a server event makes
 * onSubscription query the server, onServerInfo compares the default names, and a moved default
 * leads to a lookup whose callback caches the description and raises the flag.
 * takeDefaultDeviceChange clears the flags and reads the cached descriptions through
 * defaultEndpointInfo. The flags are atomics, the cached strings sit behind the mutex in Pulse,
 * and a replacement source has to be set before registration.
 */
#include "engine/devices/DefaultDeviceWatcher.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace audiodev {
namespace {

struct WatcherState {
    std::atomic<bool> renderDefaultChanged { false };
    std::atomic<bool> captureDefaultChanged { false };
    std::atomic<std::uint64_t> lastEndpointEvent { 0 };
    std::atomic<bool> registered { false };
    // Result of the one start attempt; while false, defaultEndpointInfo returns empty names
    // without asking the source.
    bool connected = false;
    // Null selects the PulseAudio source.
    const EndpointSource* source = nullptr;
};

WatcherState& watcher()
{
    static WatcherState s;
    return s;
}

void recordTime()
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    watcher().lastEndpointEvent.store(static_cast<std::uint64_t>(ns.count()));
}

const EndpointSource& currentSource() { return watcher().source ? *watcher().source : pulseEndpointSource(); }

// ---- PulseAudio: a threaded main loop subscribed to sinks, sources and the server.

struct Pulse {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::mutex mutex;                 // the names below
    std::string sinkName, sourceName; // default device names (server side)
    std::string sinkDescription, sourceDescription;
    bool serverSeen = false;          // pulse thread only
};

Pulse& pulse()
{
    static Pulse p;
    return p;
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* changed)
{
    // The server ends a reply with an extra call that has eol set and no info; a failed lookup
    // ends here too and keeps the previous description.
    if (eol || !info)
        return;
    {
        // The description is stored before the flag is raised, so a poll that sees the flag reads
        // the new text. The lock ends before the notification.
        std::lock_guard<std::mutex> lock(pulse().mutex);
        pulse().sinkDescription = info->description ? info->description : "";
    }
    if (changed)
        DefaultDeviceWatcher::instance().onDefaultDeviceChanged(kRenderFlow, kConsoleRole);
}

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* changed)
{
    if (eol || !info)
        return;
    {
        std::lock_guard<std::mutex> lock(pulse().mutex);
        pulse().sourceDescription = info->description ? info->description : "";
    }
    if (changed)
        DefaultDeviceWatcher::instance().onDefaultDeviceChanged(kCaptureFlow, kConsoleRole);
}

void onServerInfo(pa_context* c, const pa_server_info* info, void*)
{
    if (!info)
        return;
    Pulse& p = pulse();
    // The first reply only tells which defaults exist already. It fills the names and descriptions
    // but must not count as a change.
    const bool first = !p.serverSeen;
    p.serverSeen = true;
    const std::string sink = info->default_sink_name ? info->default_sink_name : "";
    const std::string source = info->default_source_name ? info->default_source_name : "";
    bool sinkMoved = false;
    bool sourceMoved = false;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        sinkMoved = sink != p.sinkName;
        sourceMoved = source != p.sourceName;
        p.sinkName = sink;
        p.sourceName = source;
    }
    // The marker travels as the lookup's user data; its only meaning is null or not null. Null
    // makes onSinkInfo and onSourceInfo store the description silently.
    void* const changed = first ? nullptr : reinterpret_cast<void*>(1);
    // Dropping the operation reference does not cancel the request; the callback still runs. An
    // empty name gives nothing to look up, so the last description stays.
    if (sinkMoved && !sink.empty())
        pa_operation_unref(pa_context_get_sink_info_by_name(c, sink.c_str(), &onSinkInfo, changed));
    if (sourceMoved && !source.empty())
        pa_operation_unref(pa_context_get_source_info_by_name(c, source.c_str(), &onSourceInfo, changed));
}

void onSubscription(pa_context* c, pa_subscription_event_type_t type, std::uint32_t, void*)
{
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A server event carries no names, so the defaults have to be requested again and compared.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        pa_operation_unref(pa_context_get_server_info(c, &onServerInfo, nullptr));
        return;
    }
    if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE)
        return;
    // Appearing and vanishing devices raise both flags; other sink or source events, such as a
    // volume change, only move the timestamp.
    if (kind == PA_SUBSCRIPTION_EVENT_NEW)
        DefaultDeviceWatcher::instance().onDeviceAdded();
    else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        DefaultDeviceWatcher::instance().onDeviceRemoved();
    else
        DefaultDeviceWatcher::instance().onDeviceStateChanged();
}

void onContextState(pa_context* c, void*)
{
    const pa_context_state_t s = pa_context_get_state(c);
    // Requests need a ready context. The subscription covers later changes, and the server query
    // fetches the defaults that hold now.
    if (s == PA_CONTEXT_READY) {
        pa_context_set_subscribe_callback(c, &onSubscription, nullptr);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                                                              | PA_SUBSCRIPTION_MASK_SERVER);
        pa_operation_unref(pa_context_subscribe(c, mask, nullptr, nullptr));
        pa_operation_unref(pa_context_get_server_info(c, &onServerInfo, nullptr));
    }
    if (s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)
        pa_threaded_mainloop_signal(pulse().loop, 0);
}

bool startPulse()
{
    Pulse& p = pulse();
    p.loop = pa_threaded_mainloop_new();
    if (!p.loop)
        return false;
    p.context = pa_context_new(pa_threaded_mainloop_get_api(p.loop), "Morvellan");
    if (!p.context)
        return false;
    pa_context_set_state_callback(p.context, &onContextState, nullptr);
    // NOAUTOSPAWN keeps this call from launching a sound server when none is running.
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // Once the loop thread runs, the context may only be touched with the loop lock held.
    pa_threaded_mainloop_lock(p.loop);
    if (pa_threaded_mainloop_start(p.loop) < 0) {
        pa_threaded_mainloop_unlock(p.loop);
        return false;
    }
    // Wait (bounded) for the connection to be made or refused.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    pa_context_state_t s = pa_context_get_state(p.context);
    while (s != PA_CONTEXT_READY && s != PA_CONTEXT_FAILED && s != PA_CONTEXT_TERMINATED
           && std::chrono::steady_clock::now() < deadline) {
        // The loop thread needs this lock to dispatch the connection's events; sleeping with it
        // held would stall the handshake until the deadline.
        pa_threaded_mainloop_unlock(p.loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pa_threaded_mainloop_lock(p.loop);
        s = pa_context_get_state(p.context);
    }
    pa_threaded_mainloop_unlock(p.loop);
    return s == PA_CONTEXT_READY;
}

std::string pulseDefaultName(int flow)
{
    std::lock_guard<std::mutex> lock(pulse().mutex);
    return flow == kRenderFlow ? pulse().sinkDescription : flow == kCaptureFlow ? pulse().sourceDescription : std::string();
}

const EndpointSource kPulseSource { &startPulse, &pulseDefaultName };

} // namespace

DefaultDeviceWatcher& DefaultDeviceWatcher::instance()
{
    static DefaultDeviceWatcher w;
    return w;
}

// Sets only the flag of the flow and leaves the timestamp alone. Other roles and unknown flows are
// ignored.
void DefaultDeviceWatcher::onDefaultDeviceChanged(int flow, int role)
{
    if (role != kConsoleRole)
        return;
    if (flow == kRenderFlow)
        watcher().renderDefaultChanged.store(true);
    else if (flow == kCaptureFlow)
        watcher().captureDefaultChanged.store(true);
}

void DefaultDeviceWatcher::onDeviceAdded()
{
    // No flow is passed in, so either default may be affected. The next poll then reports the
    // current names even if both defaults stayed the same.
    watcher().renderDefaultChanged.store(true);
    watcher().captureDefaultChanged.store(true);
    recordTime();
}

void DefaultDeviceWatcher::onDeviceRemoved() { onDeviceAdded(); }
void DefaultDeviceWatcher::onDeviceStateChanged() { recordTime(); }

const EndpointSource& pulseEndpointSource() { return kPulseSource; }
void setEndpointSource(const EndpointSource* source) { watcher().source = source; }

void registerDefaultDeviceWatcher()
{
    // The exchange lets one call through. A failed start is not retried by later calls.
    if (watcher().registered.exchange(true))
        return;
    const EndpointSource& s = currentSource();
    watcher().connected = s.start && s.start();
}

std::string defaultEndpointInfo(int flow)
{
    const EndpointSource& s = currentSource();
    if (!watcher().connected || !s.defaultName)
        return std::string();
    return s.defaultName(flow);
}

bool takeDefaultDeviceChange(DefaultDeviceChange* change)
{
    // Both flags are cleared before any name is read, so a change arriving meanwhile raises its
    // flag again and is found by the next poll.
    const bool render = watcher().renderDefaultChanged.exchange(false);
    const bool capture = watcher().captureDefaultChanged.exchange(false);
    if (!render && !capture)
        return false;
    DefaultDeviceChange taken;
    if (render) {
        taken.renderName = defaultEndpointInfo(kRenderFlow);
        // A flag without a readable name is used up but not reported; with both names empty the
        // function returns false.
        taken.renderChanged = !taken.renderName.empty();
    }
    if (capture) {
        taken.captureName = defaultEndpointInfo(kCaptureFlow);
        taken.captureChanged = !taken.captureName.empty();
    }
    if (change)
        *change = taken;
    return taken.renderChanged || taken.captureChanged;
}

std::uint64_t lastEndpointEventTime() { return watcher().lastEndpointEvent.load(); }

} // namespace audiodev

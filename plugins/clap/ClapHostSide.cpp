// What a CLAP plug-in sees of the host: the host descriptor and its extensions,
// timers and file-descriptor watches, the main-thread tick, and the embedded editor.

#include "plugins/clap/ClapInternal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace morvellan::plugins {

using namespace clapdetail;

namespace {

// Reads back the pointer that fillHostDescriptor stored in host_data. A null host gives null, so
// callbacks test the result before they use it.
ClapInstance* fromHost(const clap_host_t* host)
{
    return host ? static_cast<ClapInstance*>(host->host_data) : nullptr;
}

// The steady clock keeps timer due times unaffected by changes to the system's wall clock. Its
// zero point is arbitrary, so values are meaningful only against each other.
std::uint64_t steadyMs()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// --- Main thread and audio threads -------------------------------------------------

std::atomic<bool> gMainKnown{false};
// Meaningful only once gMainKnown is true; isMainThread tests that flag first.
std::thread::id gMainThread;
// Set per thread by markAudioThread and not cleared afterwards, so a marked thread counts as an
// audio thread until it ends.
thread_local bool tAudioThread = false;
thread_local bool tImeGuardDecided = false;
thread_local bool tImeGuardInstalled = false;
// Qt may delete the timer together with its parent, the application object. The QPointer then
// becomes null, which keeps destroyMainThreadTimer from deleting it twice.
QPointer<QTimer> gTick;
bool gTickCreated = false;

// --- Timers ------------------------------------------------------------------------

struct TimerRecord
{
    std::uint32_t id;
    std::uint32_t periodMs;
    // On the steadyMs scale.
    std::uint64_t dueMs;
    // The owner is stored as a serial number, not a pointer, so a record that outlives its
    // instance simply finds no match in serviceMainThread.
    std::uint64_t serial;
};

// Guards gTimers. It is not recursive, so plug-in code that may register or unregister a timer
// must not be called while it is held.
std::mutex gTimerMutex;
std::vector<TimerRecord> gTimers;
std::atomic<std::uint32_t> gNextTimerId{1};

// The timer does not run by itself: the record is added to gTimers, and serviceMainThread calls
// on_timer once the due time has passed. Ids come from one counter shared by all instances, so an
// id alone identifies a timer.
bool registerTimer(const clap_host_t* host, std::uint32_t periodMs, clap_id* timerId)
{
    ClapInstance* inst = fromHost(host);
    if (!inst || !timerId)
        return false;
    const std::uint32_t id = gNextTimerId.fetch_add(1);
    // Periods have a floor of 8 ms: a request for 0 or 3 becomes 8, and 50 stays 50.
    const std::uint32_t period = periodMs < 8 ? 8 : periodMs;
    {
        std::lock_guard<std::mutex> lock(gTimerMutex);
        gTimers.push_back({id, period, steadyMs() + period, inst->serial});
    }
    *timerId = id;
    return true;
}

// Comparing the size before and after the erase tells whether the id existed, so unregistering the
// same timer twice returns false the second time.
bool unregisterTimer(const clap_host_t* host, clap_id timerId)
{
    std::lock_guard<std::mutex> lock(gTimerMutex);
    const auto before = gTimers.size();
    std::erase_if(gTimers, [timerId](const TimerRecord& r) { return r.id == timerId; });
    return gTimers.size() != before;
}

// --- File descriptors (GUI thread only) --------------------------------------------

struct FdWatch
{
    // A null notifier means that the plug-in did not ask for that kind of event.
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    QSocketNotifier* error = nullptr;
};

// Keyed by instance and descriptor, so two plug-ins may watch the same descriptor number
// independently. There is no mutex; registration relies on canWatchHere to stay on the GUI thread.
std::map<std::pair<ClapInstance*, int>, FdWatch> gFdWatches;

// A plug-in may change or remove a watch from inside on_fd, which runs within the notifier's own
// signal. Deleting the notifier at once would destroy the sender during its emission, so it is
// disabled now and deleted later by the event loop.
void dropWatch(FdWatch& w)
{
    for (QSocketNotifier* n : {w.read, w.write, w.error})
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    // Clears the pointers so that a second call does not touch notifiers already queued for
    // deletion.
    w = FdWatch{};
}

// Runs from the notifier's signal. A quarantined plug-in is not entered again, even if its
// descriptor stays active. A crash in on_fd is caught and quarantines the instance.
void onFdActivity(ClapInstance* inst, int fd, clap_posix_fd_flags_t flags)
{
    if (!inst->plugin || inst->quarantined || !inst->posixFdSupport || !inst->posixFdSupport->on_fd)
        return;
    const clap_plugin_t* plugin = inst->plugin;
    const auto* ext = inst->posixFdSupport;
    if (!guarded([&] { ext->on_fd(plugin, fd, flags); })) {
        inst->quarantine(kFaultEditor);
        ClapHost::log("CRASHED in on_fd (caught, quarantined): " + inst->name);
    }
}

// Replaces the whole set of notifiers instead of adding to it. Going from READ to WRITE leaves
// just the write notifier; flags of 0 leave an entry without notifiers, which still counts as
// registered.
void setWatch(ClapInstance* inst, int fd, clap_posix_fd_flags_t flags)
{
    // The index operator creates an empty entry for a new pair, so registerFd and modifyFd can
    // share this function.
    FdWatch& w = gFdWatches[{inst, fd}];
    dropWatch(w);
    auto make = [&](QSocketNotifier::Type type, clap_posix_fd_flags_t flag) -> QSocketNotifier* {
        if (!(flags & flag))
            return nullptr;
        auto* n = new QSocketNotifier(static_cast<qintptr>(fd), type);
        // The notifier is also the connection's context object, so deleting it removes the lambda
        // and its raw instance pointer. That is why removeFdWatchesOf must run before an instance
        // goes away.
        QObject::connect(n, &QSocketNotifier::activated, n, [inst, fd, flag] { onFdActivity(inst, fd, flag); });
        return n;
    };
    w.read = make(QSocketNotifier::Read, CLAP_POSIX_FD_READ);
    w.write = make(QSocketNotifier::Write, CLAP_POSIX_FD_WRITE);
    w.error = make(QSocketNotifier::Exception, CLAP_POSIX_FD_ERROR);
}

// A QSocketNotifier works through the event loop of the thread it lives in, so watches are
// accepted only on the application's thread.
bool canWatchHere()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool registerFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags)
{
    ClapInstance* inst = fromHost(host);
    // A pair that is already watched is refused here; its flags are changed through modifyFd.
    if (!inst || fd < 0 || !canWatchHere() || gFdWatches.count({inst, fd}))
        return false;
    setWatch(inst, fd, flags);
    return true;
}

bool modifyFd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags)
{
    ClapInstance* inst = fromHost(host);
    // The reverse of registerFd's test: an unknown pair is refused, so modifying cannot create a
    // watch by accident.
    if (!inst || !canWatchHere() || !gFdWatches.count({inst, fd}))
        return false;
    setWatch(inst, fd, flags);
    return true;
}

bool unregisterFd(const clap_host_t* host, int fd)
{
    ClapInstance* inst = fromHost(host);
    if (!inst || !canWatchHere())
        return false;
    auto it = gFdWatches.find({inst, fd});
    if (it == gFdWatches.end())
        return false;
    dropWatch(it->second);
    gFdWatches.erase(it);
    return true;
}

// --- Host extension tables ---------------------------------------------------------

void hostLog(const clap_host_t*, clap_log_severity severity, const char* msg)
{
    // Debug and info messages rank below CLAP_LOG_WARNING and are dropped.
    if (!msg || severity < CLAP_LOG_WARNING)
        return;
    ClapHost::log(std::string("[plugin] ") + msg);
}

bool isMainThreadCb(const clap_host_t*) { return isMainThread(); }
bool isAudioThreadCb(const clap_host_t*) { return tAudioThread; }

void latencyChanged(const clap_host_t*) { raiseChangeCounter(); }
void markDirty(const clap_host_t*) {}

// Notes only changes to the parameter list or its descriptions. A rescan that carries just
// CLAP_PARAM_RESCAN_VALUES leaves the flag alone.
void paramsRescan(const clap_host_t* host, clap_param_rescan_flags flags)
{
    if (ClapInstance* inst = fromHost(host))
        if (flags & (CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_ALL))
            inst->paramsRescan = true;
}
void paramsClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void paramsRequestFlush(const clap_host_t*) {}

bool audioPortsFlagSupported(const clap_host_t*, uint32_t) { return true; }
// A changed port layout is handled as a restart: serviceMainThread later reactivates the instance,
// and switchOn configures the ports again.
void audioPortsRescan(const clap_host_t* host, uint32_t)
{
    if (ClapInstance* inst = fromHost(host))
        inst->restartRequested = true;
}

uint32_t notePortsDialects(const clap_host_t*) { return CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI; }
void notePortsRescan(const clap_host_t* host, uint32_t)
{
    if (ClapInstance* inst = fromHost(host))
        inst->restartRequested = true;
}

void guiHintsChanged(const clap_host_t*) {}
// Does not resize anything itself. The size is parked in the instance until takeEditorResize
// collects it, so true means that the request was accepted, not that the window has changed.
bool guiRequestResize(const clap_host_t* host, uint32_t width, uint32_t height)
{
    ClapInstance* inst = fromHost(host);
    if (!inst || width == 0 || height == 0)
        return false;
    inst->requestedWidth = width;
    inst->requestedHeight = height;
    // Raised after the size is stored, because takeEditorResize reads the size once it has taken
    // this flag.
    inst->resizePending = true;
    return true;
}
// Returning false tells the plug-in that its request to show the window was not carried out.
bool guiRequestShow(const clap_host_t*) { return false; }
bool guiRequestHide(const clap_host_t*) { return false; }
void guiClosed(const clap_host_t*, bool) {}

const clap_host_log_t kHostLog = {&hostLog};
const clap_host_thread_check_t kHostThreadCheck = {&isMainThreadCb, &isAudioThreadCb};
const clap_host_latency_t kHostLatency = {&latencyChanged};
const clap_host_state_t kHostState = {&markDirty};
const clap_host_params_t kHostParams = {&paramsRescan, &paramsClear, &paramsRequestFlush};
const clap_host_audio_ports_t kHostAudioPorts = {&audioPortsFlagSupported, &audioPortsRescan};
const clap_host_note_ports_t kHostNotePorts = {&notePortsDialects, &notePortsRescan};
const clap_host_gui_t kHostGui = {&guiHintsChanged, &guiRequestResize, &guiRequestShow, &guiRequestHide, &guiClosed};
const clap_host_timer_support_t kHostTimers = {&registerTimer, &unregisterTimer};
const clap_host_posix_fd_support_t kHostFds = {&registerFd, &modifyFd, &unregisterFd};

// Looks the id up by text, since the plug-in passes its own copy of the string. An unknown id
// gives null, which is how CLAP reports an unsupported extension. The tables have static storage,
// so the plug-in may keep the pointers.
const void* hostGetExtension(const clap_host_t*, const char* id)
{
    if (!id)
        return nullptr;
    static const std::pair<const char*, const void*> table[] = {
        {CLAP_EXT_LOG, &kHostLog},
        {CLAP_EXT_THREAD_CHECK, &kHostThreadCheck},
        {CLAP_EXT_LATENCY, &kHostLatency},
        {CLAP_EXT_STATE, &kHostState},
        {CLAP_EXT_PARAMS, &kHostParams},
        {CLAP_EXT_AUDIO_PORTS, &kHostAudioPorts},
        {CLAP_EXT_NOTE_PORTS, &kHostNotePorts},
        {CLAP_EXT_GUI, &kHostGui},
        {CLAP_EXT_TIMER_SUPPORT, &kHostTimers},
        {CLAP_EXT_POSIX_FD_SUPPORT, &kHostFds},
    };
    for (const auto& [name, ext] : table)
        if (std::strcmp(id, name) == 0)
            return ext;
    return nullptr;
}

void requestRestart(const clap_host_t* host)
{
    if (ClapInstance* inst = fromHost(host))
        inst->restartRequested = true;
}
void requestProcess(const clap_host_t*) {}
// Only raises a flag, so it returns at once whatever the calling thread. The next
// serviceMainThread pass makes the on_main_thread call.
void requestCallback(const clap_host_t* host)
{
    if (ClapInstance* inst = fromHost(host))
        inst->callbackRequested = true;
}

// Scale factor for the screen that shows the parent window, with 96 dpi as 1.0: 144 dpi gives 1.5.
// It falls back to 1.0 when no screen can be determined.
double scaleOf(std::uintptr_t parent)
{
    if (!parent || !QCoreApplication::instance())
        return 1.0;
    // Finds only widgets that belong to this process; a foreign window id gives null and so a
    // scale of 1.0.
    QWidget* w = QWidget::find(static_cast<WId>(parent));
    QScreen* screen = w ? w->screen() : nullptr;
    if (!screen)
        return 1.0;
    const double dpi = screen->logicalDotsPerInch();
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

} // namespace

namespace clapdetail {

// Must run before create_plugin, which receives this descriptor. The descriptor points back at the
// instance, so the instance must keep its address for as long as the plug-in can call the host.
void fillHostDescriptor(ClapInstance& inst)
{
    inst.host.clap_version = {1, 2, 10};
    inst.host.host_data = &inst;
    inst.host.name = "Morvellan";
    inst.host.vendor = "Morvellan";
    inst.host.url = "";
    inst.host.version = "1.0";
    inst.host.get_extension = &hostGetExtension;
    inst.host.request_restart = &requestRestart;
    inst.host.request_process = &requestProcess;
    inst.host.request_callback = &requestCallback;
}

// Answers false until a main thread has been recorded. The acquire load pairs with the release
// store in ensureMainThreadTimer, so a reader that sees the flag also sees the id written before
// it.
bool isMainThread() { return gMainKnown.load(std::memory_order_acquire) && std::this_thread::get_id() == gMainThread; }
void markAudioThread() { tAudioThread = true; }
bool isAudioThread() { return tAudioThread; }

// Safe to repeat: once the tick exists, it returns at once. Without an application object, or on
// another thread, it logs and leaves gTickCreated false, so a later call tries again.
void ensureMainThreadTimer()
{
    if (gTickCreated)
        return;
    // The first caller counts as the main thread for the time being, so that isMainThread has an
    // answer even without a Qt application.
    if (!gMainKnown.load()) {
        gMainThread = std::this_thread::get_id();
        gMainKnown.store(true, std::memory_order_release);
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        ClapHost::log("no QCoreApplication: plugin timers and host callbacks will not be serviced");
        return;
    }
    // On the application's thread the provisional choice is replaced by the real one.
    gMainThread = std::this_thread::get_id();
    auto* timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, timer, [] { ClapHost::serviceMainThread(); });
    // The tick limits timer resolution: a plug-in timer of 8 ms is served at most once per tick,
    // so roughly every 16 ms.
    timer->start(16);
    gTick = timer;
    gTickCreated = true;
}

// Resetting gTickCreated lets ensureMainThreadTimer build a new tick later.
void destroyMainThreadTimer()
{
    if (gTick) {
        gTick->stop();
        delete gTick.data();
    }
    gTick = nullptr;
    gTickCreated = false;
}

void removeTimersOf(std::uint64_t serial)
{
    std::lock_guard<std::mutex> lock(gTimerMutex);
    std::erase_if(gTimers, [serial](const TimerRecord& r) { return r.serial == serial; });
}

// Must run while the pointer is still valid as a key, before the instance is freed.
void removeFdWatchesOf(ClapInstance* instance)
{
    for (auto it = gFdWatches.begin(); it != gFdWatches.end();) {
        if (it->first.first == instance) {
            dropWatch(it->second);
            // Erasing invalidates the iterator, so the loop continues from the one that erase
            // returns.
            it = gFdWatches.erase(it);
        } else {
            ++it;
        }
    }
}

void discardAllTimers()
{
    std::lock_guard<std::mutex> lock(gTimerMutex);
    gTimers.clear();
}

std::size_t timerCount()
{
    std::lock_guard<std::mutex> lock(gTimerMutex);
    return gTimers.size();
}

// Returns the period after the 8 ms floor has been applied. Since no stored period is below 8, a
// result of 0 clearly means an unknown id.
std::uint32_t timerPeriod(std::uint32_t timerId)
{
    std::lock_guard<std::mutex> lock(gTimerMutex);
    for (const TimerRecord& r : gTimers)
        if (r.id == timerId)
            return r.periodMs;
    return 0;
}

bool imeGuardInstalledOnThisThread() { return tImeGuardInstalled; }

} // namespace clapdetail

// One tick on the main thread: first the callbacks and restarts that plug-ins asked for, then the
// timers that are due. Plug-in callbacks run without the registry lock, from a snapshot whose
// shared pointers keep the instances alive even if one is removed meanwhile.
void ClapHost::serviceMainThread()
{
    std::vector<std::shared_ptr<ClapInstance>> snapshot;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        for (auto& [id, inst] : registry())
            snapshot.push_back(inst);
    }
    // The registry is an unordered map; sorting by serial serves instances in the order they were
    // created.
    std::sort(snapshot.begin(), snapshot.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });

    for (auto& inst : snapshot) {
        if (!inst->plugin || inst->quarantined)
            continue;
        // The flag is taken before the call, so a request made from inside on_main_thread survives
        // until the next tick.
        if (inst->callbackRequested.exchange(false) && inst->plugin->on_main_thread) {
            const clap_plugin_t* plugin = inst->plugin;
            if (!guarded([plugin] { plugin->on_main_thread(plugin); })) {
                inst->quarantine(kFaultOther);
                log("CRASHED in on_main_thread (caught, quarantined): " + inst->name);
            }
        }
        if (inst->restartRequested.exchange(false)) {
            std::lock_guard<std::mutex> lock(registryMutex());
            // The instance may have been removed since the snapshot was taken. release sets the id
            // to 0, and the lock keeps it from changing during the reactivation.
            if (inst->pluginId.load() > 0) {
                inst->reactivate();
                raiseChangeCounter();
            }
        }
    }

    // Due timers are collected under the lock and called after it is released, because on_timer
    // may register or unregister timers and would otherwise deadlock on gTimerMutex.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> due;
    const std::uint64_t now = steadyMs();
    {
        std::lock_guard<std::mutex> lock(gTimerMutex);
        for (TimerRecord& r : gTimers)
            if (r.dueMs <= now) {
                // Counted from now, not from the missed due time, so a late tick causes no burst
                // of catch-up calls. A 50 ms timer due at 1000 and served at 1010 is next due at
                // 1060.
                r.dueMs = now + r.periodMs;
                due.emplace_back(r.serial, r.id);
            }
    }
    for (const auto& [serial, timerId] : due) {
        ClapInstance* inst = nullptr;
        for (auto& s : snapshot)
            if (s->serial == serial) {
                inst = s.get();
                break;
            }
        // No match means that the instance is not in this tick's snapshot, for example because it
        // is still being created. Quarantine is tested again since an earlier call in this same
        // pass may have crashed the plug-in.
        if (!inst || !inst->timerSupport || !inst->timerSupport->on_timer || !inst->plugin || inst->quarantined)
            continue;
        const clap_plugin_t* plugin = inst->plugin;
        const auto* ext = inst->timerSupport;
        const std::uint32_t id = timerId;
        if (!guarded([&] { ext->on_timer(plugin, id); })) {
            inst->quarantine(kFaultEditor);
            log("CRASHED in on_timer (caught, quarantined): " + inst->name);
        }
    }
}

// Expects plugin and gui to be set, and runs inside the guard of openEditor, which cleans up after
// a crash. Calling it again with the same parent reuses the existing GUI; a different parent
// destroys it and creates a new one.
bool ClapInstance::attachEditor(std::uintptr_t parent)
{
    if (!tImeGuardDecided) {
        // The nested input-method message this guard answers does not exist under X11:
        // only the decision is kept.
        tImeGuardDecided = true;
        const char* v = std::getenv("MORVELLAN_IME_GUARD");
        // The guard counts as installed unless the variable is exactly "0"; an unset variable
        // leaves it on.
        tImeGuardInstalled = !(v && std::strcmp(v, "0") == 0);
    }
    if (guiCreated && parentWindow != parent) {
        gui->hide(plugin);
        gui->destroy(plugin);
        guiCreated = false;
        parentWindow = 0;
    }
    if (!guiCreated) {
        if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)) {
            ClapHost::log(std::string("editor: plugin does not support embedded ") + CLAP_WINDOW_API_X11 + " GUI (" +
                          name + ")");
            return false;
        }
        if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) {
            ClapHost::log("editor: gui->create failed (" + name + ")");
            return false;
        }
        guiCreated = true;
    }
    // Set before the size is read, so that get_size can already reflect the scale.
    gui->set_scale(plugin, scaleOf(parent));
    clap_window_t window;
    std::memset(&window, 0, sizeof window);
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = static_cast<clap_xwnd>(parent);
    if (!gui->set_parent(plugin, &window)) {
        ClapHost::log("editor: set_parent failed (" + name + ")");
        // Destroying the half-opened GUI lets the next attempt start again from create.
        gui->destroy(plugin);
        guiCreated = false;
        return false;
    }
    parentWindow = parent;
    // The initial size is announced like a resize request, so the caller learns it through
    // takeEditorResize. A zero width or height is ignored.
    std::uint32_t w = 0, h = 0;
    if (gui->get_size(plugin, &w, &h) && w > 0 && h > 0) {
        requestedWidth = w;
        requestedHeight = h;
        resizePending = true;
    }
    gui->show(plugin);
    return true;
}

// Holds the registry lock throughout, so the instance cannot be removed while its window is being
// opened.
bool ClapHost::openEditor(PluginId id, std::uintptr_t parentWindow)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->plugin || inst->quarantined || !inst->gui)
        return false;
    bool ok = false;
    if (!guarded([&] { ok = inst->attachEditor(parentWindow); })) {
        inst->quarantine(kFaultEditor);
        log("CRASHED while opening its window (caught, quarantined): " + inst->name);
        // The GUI's state is unknown after a crash, so it is treated as not created.
        inst->guiCreated = false;
        inst->parentWindow = 0;
        return false;
    }
    return ok;
}

// A quarantined plug-in is not called; only the host's record of the window is cleared. A crash
// while closing still returns true, because the editor then counts as closed.
bool ClapHost::closeEditor(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->plugin || !inst->gui || !inst->guiCreated)
        return false;
    if (!inst->quarantined) {
        const clap_plugin_t* plugin = inst->plugin;
        const clap_plugin_gui_t* gui = inst->gui;
        if (!guarded([&] {
                gui->hide(plugin);
                gui->destroy(plugin);
            }))
            inst->quarantine(kFaultEditor);
    }
    inst->guiCreated = false;
    inst->parentWindow = 0;
    return true;
}

// Asks the plug-in for its current size and falls back on the last stored one. If get_size fails
// after an earlier 800 by 600, the answer is 800 by 600. False means that no editor is open or no
// size is known.
bool ClapHost::editorSize(PluginId id, std::uint32_t* widthOut, std::uint32_t* heightOut)
{
    if (!widthOut || !heightOut)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!inst || !inst->guiCreated)
        return false;
    if (inst->gui && inst->plugin && !inst->quarantined) {
        std::uint32_t w = 0, h = 0;
        bool ok = false;
        const clap_plugin_t* plugin = inst->plugin;
        const clap_plugin_gui_t* gui = inst->gui;
        if (!guarded([&] { ok = gui->get_size(plugin, &w, &h); }))
            inst->quarantine(kFaultEditor);
        else if (ok && w > 0 && h > 0) {
            inst->requestedWidth = w;
            inst->requestedHeight = h;
        }
    }
    const std::uint32_t w = inst->requestedWidth, h = inst->requestedHeight;
    if (w == 0 || h == 0)
        return false;
    *widthOut = w;
    *heightOut = h;
    return true;
}

namespace {
// The caller must hold the registry lock. The function pointers are tested as well as the
// extension, since the callers go on to use them.
bool resizableLocked(const std::shared_ptr<ClapInstance>& inst)
{
    return inst && inst->plugin && !inst->quarantined && inst->gui && inst->gui->can_resize && inst->gui->set_size &&
           inst->guiCreated;
}
} // namespace

bool ClapHost::editorCanResize(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!resizableLocked(inst))
        return false;
    bool can = false;
    const clap_plugin_t* plugin = inst->plugin;
    const clap_plugin_gui_t* gui = inst->gui;
    if (!guarded([&] { can = gui->can_resize(plugin); })) {
        inst->quarantine(kFaultEditor);
        return false;
    }
    return can;
}

// The size is a proposal that the plug-in may correct. If 801 by 600 is passed and adjust_size
// makes it 800 by 600, that is what gets set, stored and handed back. On failure the caller's
// values stay unchanged.
bool ClapHost::setEditorSize(PluginId id, std::uint32_t* widthInOut, std::uint32_t* heightInOut)
{
    if (!widthInOut || !heightInOut || *widthInOut < 1 || *heightInOut < 1)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    if (!resizableLocked(inst))
        return false;
    // Works on copies, because adjust_size overwrites its arguments even if set_size then refuses
    // the result.
    std::uint32_t w = *widthInOut, h = *heightInOut;
    bool ok = false;
    const clap_plugin_t* plugin = inst->plugin;
    const clap_plugin_gui_t* gui = inst->gui;
    if (!guarded([&] {
            if (!gui->can_resize(plugin))
                return;
            if (gui->adjust_size)
                gui->adjust_size(plugin, &w, &h);
            if (w > 0 && h > 0)
                ok = gui->set_size(plugin, w, h);
        })) {
        inst->quarantine(kFaultEditor);
        return false;
    }
    if (!ok)
        return false;
    inst->requestedWidth = w;
    inst->requestedHeight = h;
    *widthInOut = w;
    *heightInOut = h;
    return true;
}

// Hands out a pending resize once; further calls return false until a new size is announced. It
// goes through acquireForAudio instead of the registry lock, so a busy instance also gives false
// and its request stays pending.
bool ClapHost::takeEditorResize(PluginId id, std::int32_t* widthOut, std::int32_t* heightOut)
{
    if (!widthOut || !heightOut)
        return false;
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return false;
    bool ok = false;
    if (inst->resizePending.exchange(false)) {
        const std::uint32_t w = inst->requestedWidth, h = inst->requestedHeight;
        *widthOut = static_cast<std::int32_t>(w);
        *heightOut = static_cast<std::int32_t>(h);
        ok = w > 0 && h > 0;
    }
    releaseFromAudio(inst);
    return ok;
}

} // namespace morvellan::plugins

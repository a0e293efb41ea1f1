/*
 * Builds plug-in components on background threads ahead of need, so that a later load can take a
 * finished one. A request adds a record to the host's list and starts a builder, which opens the
 * module, initialises a component and publishes the outcome through the record's atomic state. A
 * load may wait for a running build and then take the result, which moves ownership to it. Dropped
 * copies are only marked unwanted; the shared clean-up joins and releases them once their build
 * has ended. The list and the unwanted marks are used under readyCopiesLock, which builders never
 * take.
 */
#include "plugins/vst3/ReadyCopies.h"

#include "platform/ThreadPriority.h"
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3Logs.h"
#include "plugins/vst3/Vst3Module.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstring>

namespace vst3host {

namespace {

constexpr std::uint32_t kCppExceptionCode = 0xE06D7363u;

// Longest time waitForReadyCopy waits for a build, in milliseconds: 120000 is two minutes.
std::atomic<std::int64_t> gWaitLimitMs{120000};

/** Notified by builders when a build ends. It is never destroyed: a builder left running
    at quit may still notify it while the process ends and the host object is gone. */
std::condition_variable& buildEnded()
{
    static auto* cv = new std::condition_variable;
    return *cv;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// CPU time is counted per thread, so a difference is meaningful only between two readings on the
// same thread.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool matches(const ReadyCopy& c, const std::u16string& key)
{
    return c.key == key;
}

// Gives the key under which a copy of this path is listed. It is empty for a null or empty path,
// or when no module binary is found; callers take that as no copy.
std::u16string keyOf(const char* path)
{
    if (path == nullptr || *path == 0)
        return {};
    const std::u16string module = bundleBinaryPath(path);
    return module.empty() ? std::u16string() : moduleKey(module);
}

/** Raises a builder to normal priority (best effort: a thread that was put in idle
    mode may switch back to the ordinary policy). */
void raiseToNormal(ReadyCopy& c)
{
    if (!c.thread.joinable())
        return;
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(c.thread.native_handle(), SCHED_OTHER, &param);
    c.priorityRaises.fetch_add(1);
}

// Gives up everything a finished copy owns, in dependency order: the component, its factory, the
// host context it was initialised with, and the module last, because the earlier releases run code
// inside it. A failed build left the component and factory null, so the guarded part does nothing
// then.
void releaseCopy(ReadyCopy& c)
{
    IComponent* component = c.component;
    IPluginFactory* factory = c.factory;
    std::uint32_t code = 0;
    const bool ok = callPluginGuardedFn(
        [&] {
            if (component != nullptr) {
                component->terminate();
                component->release();
            }
            if (factory != nullptr)
                factory->release();
        },
        &code);
    c.component = nullptr;
    c.factory = nullptr;
    if (c.hostContext != nullptr) {
        c.hostContext->ownerReleased.store(true);
        c.hostContext->release();
        c.hostContext = nullptr;
    }
    if (ok)
        releaseModule(c.module);
    c.module = nullptr; // a copy that faulted while being released keeps its module loaded
}

} // namespace

void setReadyCopyWaitLimitMs(std::int64_t ms)
{
    gWaitLimitMs.store(ms);
}

void setReadyCopyUsedHook(void (*hook)(const char*))
{
    host().readyCopyUsedHook.exchange(hook);
}

// Shares one slot with setReadyCopyUsedHook, so setting either replaces the other's hook.
void setReadyCopyHandoverHook(void (*hook)(const char*))
{
    setReadyCopyUsedHook(hook);
}

// Copies the class id of a live instance; on false, out is left untouched. The lock is held
// through the copy because findLive needs it and the record could otherwise be removed meanwhile.
bool instanceClassId(std::int32_t id, std::uint8_t out[16])
{
    InProcHost& h = host();
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* inst = findLive(h, id);
    if (!inst || !inst->hasClassId)
        return false;
    std::memcpy(out, inst->classId, 16);
    return true;
}

// Body of a builder thread. The record must outlive it: other code either joins the thread before
// erasing the record or, at shutdown, deliberately gives up ownership of it. Results are written
// to the record only on success, and the state comes last.
void readyCopyBuilderThread(ReadyCopy* copy)
{
    ReadyCopy& c = *copy;
    if (!c.urgent.load())
        platform::lowerThreadPriority();
    const double t0 = loadTimingNowMs();
    const double cpu0 = threadCpuMs();

    bool made = false;
    ModuleResult mod = openModule(c.modulePath);
    if (mod.status == 0) {
        auto* ctx = new MorvellanHostContext;
        IPluginFactory* factory = mod.factory;
        IComponent* component = nullptr;
        std::uint8_t cid[16] = {};
        std::uint32_t code = 0;
        // The whole class search is one guarded call, so a fault in any class ends the build.
        // Classes are tried in factory order, and the first that can be both created and
        // initialised wins.
        const bool ok = callPluginGuardedFn(
            [&] {
                const std::int32_t n = factory->countClasses();
                for (std::int32_t i = 0; i < n && component == nullptr; ++i) {
                    PClassInfo info{};
                    if (factory->getClassInfo(i, &info) != kResultOk)
                        continue;
                    if (std::strncmp(info.category, "Audio Module Class", sizeof info.category) != 0)
                        continue;
                    void* obj = nullptr;
                    if (factory->createInstance(info.cid, IComponent_iid.bytes, &obj) != kResultOk || obj == nullptr) {
                        if (obj != nullptr)
                            static_cast<FUnknown*>(obj)->release();
                        continue;
                    }
                    auto* comp = static_cast<IComponent*>(obj);
                    if (comp->initialize(ctx->unknown()) != kResultOk) {
                        comp->release();
                        continue;
                    }
                    // Set only after initialize succeeded; this also ends the loop, so later
                    // classes are not created.
                    component = comp;
                    std::memcpy(cid, info.cid, 16);
                }
            },
            &code);
        if (!ok) {
            // The module and host context are abandoned: the plug-in may still use them.
            if (code == kCppExceptionCode)
                loadTimingMark("    ready copy: the plug-in THREW while being set up off the main thread");
            else
                loadTimingMark("    ready copy: the plug-in FAULTED while being set up");
        } else if (component != nullptr) {
            c.module = mod.module;
            c.factory = factory;
            c.component = component;
            c.hostContext = ctx;
            std::memcpy(c.classId, cid, 16);
            made = true;
        } else {
            // No class gave a component, so nothing will use the context, factory or module. The
            // module is released only if the factory's release did not fault.
            ctx->ownerReleased.store(true);
            ctx->release();
            std::uint32_t releaseCode = 0;
            if (callPluginGuardedFn([&] { factory->release(); }, &releaseCode)) {
                const double t1 = loadTimingNowMs();
                releaseModule(mod.module);
                const double t2 = loadTimingStage("vst3 ExitDll", t1);
                loadTimingStage("vst3 FreeLibrary", t2);
            }
        }
    }
    // X11 has no windows owned by a thread, so none can be listed.
    loadTimingMark("    ready copy thread windows: none");
    loadTimingStage(made ? "vst3 ready copy built (background thread)" : "vst3 ready copy FAILED (background thread)",
                    t0);
    loadTimingMark("    background thread CPU " + std::to_string(static_cast<std::int64_t>(threadCpuMs() - cpu0))
                   + " ms");
    // Publishes the result: whoever reads the built state also sees the module, component and
    // class id written before it. The record must not be touched after this.
    c.state.exchange(made ? kReadyCopyBuilt : kReadyCopyFailed);
    buildEnded().notify_all();
}

// Makes sure a copy exists or is on its way. True means a build was started or a usable copy was
// already listed, not that the copy is ready. A failed or unwanted record does not count, so
// asking again after a failure starts a fresh build.
bool startReadyCopyBuild(InProcHost& h, const char* path, bool urgent)
{
    if (h.shuttingDown.load())
        return false;
    if (path == nullptr || *path == 0)
        return false;
    const std::u16string modulePath = bundleBinaryPath(path);
    if (modulePath.empty())
        return false;
    const std::u16string key = moduleKey(modulePath);
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    finishReadyCopyBuild(h);
    for (auto& c : h.readyCopies) {
        if (!matches(*c, key) || c->unwanted || c->state.load() == kReadyCopyFailed)
            continue;
        if (urgent) {
            // The exchange makes the raise happen once per build: a second urgent request finds
            // true and skips it. A build that has ended has no running work to speed up.
            const bool was = c->urgent.exchange(true);
            if (!was && c->state.load() == kReadyCopyBuilding)
                raiseToNormal(*c);
        }
        return true;
    }
    auto copy = std::make_unique<ReadyCopy>();
    copy->modulePath = modulePath;
    copy->key = key;
    copy->urgent.store(urgent);
    copy->startTime = nowMs();
    copy->state.store(kReadyCopyBuilding);
    // The builder gets the record's heap address, which stays the same when the unique_ptr moves
    // into the list. All fields it reads are set before the thread starts.
    ReadyCopy* raw = copy.get();
    try {
        copy->thread = std::thread([raw] { readyCopyBuilderThread(raw); });
    } catch (const std::system_error&) {
        return false; // no thread to be had: the next load opens the module itself
    }
    h.readyCopies.push_back(std::move(copy));
    loadTimingMark(std::string("vst3 ready copy: building ") + path);
    return true;
}

bool requestReadyCopy(const char* path)
{
    return startReadyCopyBuild(host(), path, false);
}

bool requestReadyCopyUrgent(const char* path)
{
    return startReadyCopyBuild(host(), path, true);
}

// Joins every builder that has ended and releases the copies marked unwanted. The caller must hold
// readyCopiesLock. Running builds are skipped, so the join waits only for a thread's last few
// steps. Wanted copies stay listed, including failed ones.
void finishReadyCopyBuild(InProcHost& h)
{
    for (auto it = h.readyCopies.begin(); it != h.readyCopies.end();) {
        ReadyCopy& c = **it;
        const std::int32_t s = c.state.load();
        if (s != kReadyCopyBuilt && s != kReadyCopyFailed) {
            ++it;
            continue;
        }
        if (c.thread.joinable())
            c.thread.join();
        if (!c.unwanted) {
            ++it;
            continue;
        }
        releaseCopy(c);
        it = h.readyCopies.erase(it);
    }
}

// Hands a built copy to the caller and removes its record. The pointers are not released here, so
// from then on the caller owns the module, factory, component and host context. On false, out is
// unchanged.
bool takeReadyCopy(InProcHost& h, const std::u16string& modulePath, TakenReadyCopy& out)
{
    const std::u16string key = moduleKey(modulePath);
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    finishReadyCopyBuild(h);
    for (auto it = h.readyCopies.begin(); it != h.readyCopies.end(); ++it) {
        ReadyCopy& c = **it;
        if (!matches(c, key) || c.unwanted || c.state.load() != kReadyCopyBuilt)
            continue;
        // A builder may have ended after the clean-up above passed it by. Destroying a joinable
        // std::thread would end the process, so it is joined before the erase.
        if (c.thread.joinable())
            c.thread.join();
        out.module = c.module;
        out.factory = c.factory;
        out.component = c.component;
        out.hostContext = c.hostContext;
        std::memcpy(out.classId, c.classId, 16);
        h.readyCopies.erase(it);
        return true;
    }
    return false;
}

// Blocks while a wanted copy of this module is being built. True means only that the build ended
// or was dropped, perhaps without success, so the caller still has to try takeReadyCopy. False
// means nothing was being built or the time limit passed; in the latter case the build carries on.
bool waitForReadyCopy(InProcHost& h, const std::u16string& modulePath)
{
    const std::u16string key = moduleKey(modulePath);
    // Walks the list, so it must be called with readyCopiesLock held.
    auto building = [&] {
        for (auto& c : h.readyCopies)
            if (matches(*c, key) && !c->unwanted && c->state.load() == kReadyCopyBuilding)
                return true;
        return false;
    };
    {
        std::lock_guard<std::mutex> lock(h.readyCopiesLock);
        if (!building())
            return false;
    }
    loadTimingMark("vst3 a ready copy is still being built: waiting for it");
    const double t0 = loadTimingNowMs();
    const std::int64_t start = nowMs();
    for (;;) {
        std::unique_lock<std::mutex> lock(h.readyCopiesLock);
        if (!building()) {
            lock.unlock();
            loadTimingStage("vst3 waited for the ready copy", t0);
            return true;
        }
        if (nowMs() - start > gWaitLimitMs.load()) {
            lock.unlock();
            loadTimingMark("vst3 gave up waiting for the ready copy; loading the ordinary way");
            return false;
        }
        // Woken by a builder that ends; no events of this thread are handled meanwhile.
        buildEnded().wait_for(lock, std::chrono::milliseconds(20));
    }
}

// State of the first wanted copy of this path, or 0 when there is none or the path gives no key.
std::int32_t readyCopyState(const char* path)
{
    const std::u16string key = keyOf(path);
    if (key.empty())
        return 0;
    InProcHost& h = host();
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    for (auto& c : h.readyCopies)
        if (matches(*c, key) && !c->unwanted)
            return c->state.load();
    return 0;
}

// Milliseconds since the running build was requested, or -1 when none is running; a finished copy
// also gives -1.
std::int64_t readyCopyBuildAgeMs(const char* path)
{
    const std::u16string key = keyOf(path);
    if (key.empty())
        return -1;
    InProcHost& h = host();
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    for (auto& c : h.readyCopies)
        if (matches(*c, key) && !c->unwanted && c->state.load() == kReadyCopyBuilding)
            return nowMs() - c->startTime;
    return -1;
}

// Marks every copy of this path unwanted and releases those whose build has ended. One still
// building cannot be stopped; a later clean-up releases it after it ends.
void dropReadyCopy(const char* path)
{
    const std::u16string key = keyOf(path);
    if (key.empty())
        return;
    InProcHost& h = host();
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    for (auto& c : h.readyCopies)
        if (matches(*c, key))
            c->unwanted = true;
    finishReadyCopyBuild(h);
}

void releaseAllReadyCopies()
{
    InProcHost& h = host();
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    for (auto& c : h.readyCopies)
        c->unwanted = true;
    finishReadyCopyBuild(h);
}

// Ends all copies at quit, giving running builds up to waitMs to finish. Returns true when at
// least one had to be left running, which buildAbandoned also records.
bool shutdownReadyCopies(InProcHost& h, std::int64_t waitMs)
{
    std::lock_guard<std::mutex> lock(h.readyCopiesLock);
    for (auto& c : h.readyCopies)
        c->unwanted = true;
    const std::int64_t start = nowMs();
    auto anyBuilding = [&] {
        for (auto& c : h.readyCopies)
            if (c->state.load() == kReadyCopyBuilding)
                return true;
        return false;
    };
    // Polls with the lock held, which cannot deadlock because builders finish without taking it.
    // With waitMs at 0 the loop does not sleep at all.
    while (anyBuilding() && nowMs() - start < waitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool abandonedAny = false;
    for (auto it = h.readyCopies.begin(); it != h.readyCopies.end();) {
        // The state is read again, so a build that ended just after the wait is kept for the
        // normal clean-up below.
        if ((*it)->state.load() != kReadyCopyBuilding) {
            ++it;
            continue;
        }
        (*it)->thread.detach();
        (void)it->release(); // the running builder still uses its record
        it = h.readyCopies.erase(it);
        abandonedAny = true;
        h.buildAbandoned.store(true);
        loadTimingMark("vst3 quit during a ready-copy build: left it, the process ends at once");
    }
    // Only ended builds are left in the list and all are marked unwanted, so this joins and
    // releases every one and empties the list.
    finishReadyCopyBuild(h);
    return abandonedAny;
}

} // namespace vst3host

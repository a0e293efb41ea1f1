/*
 * Owns the VST3 instances that run inside this process, from their published list to their
 * release, and passes parameter calls to their controllers. GUI-side code changes the live list
 * under instancesLock and publishes a fresh Snapshot of pointers by atomic exchange, so a reader
 * of the snapshot needs no lock. A removed record moves to the retired list and is freed by
 * reclaimRetired only after enough audio blocks have passed. Calls into a plug-in run guarded; a
 * fault quarantines the instance, after which its objects are abandoned rather than released. MIDI
 * events take a separate path through one ring per instance, under ringsLock.
 */
#include "plugins/vst3/InProcHost.h"

#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/Vst3Module.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <thread>

namespace vst3host {

namespace {

std::atomic<std::int32_t> gNoteGeneration{0};

const Snapshot gEmptySnapshot;

void stopUsingPlugin(InProcInstance& r)
{
    // The plug-in's objects are left as they are and never called again.
    r.view = nullptr;
    r.component = nullptr;
    r.processor = nullptr;
    r.controller = nullptr;
    r.hostContext = nullptr;
    r.module = nullptr;
    r.factory = nullptr;
}

} // namespace

bool PluginMidiRing::push(const MidiRingEvent& e)
{
    std::lock_guard<std::mutex> lock(writeLock);
    const std::uint64_t w = writeIndex.load(std::memory_order_relaxed);
    const std::uint64_t r = readIndex.load(std::memory_order_acquire);
    // The indices run on without wrapping and only the slot number is taken modulo kSlots, so w -
    // r is the number of waiting events. At most kSlots - 1 wait at once; a further event is
    // counted as overflow and dropped, never written over an older one.
    if (w - r >= kSlots - 1) {
        engine::midiRingOverflowCount().fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    slots[w % kSlots] = e;
    // The release store comes after the slot is filled, so a reader that acquires the new index
    // also sees the whole event. The mutex only keeps writers apart.
    writeIndex.store(w + 1, std::memory_order_release);
    return true;
}

// Starting from the shared empty snapshot keeps published from being null. That object is static,
// so each place that deletes a snapshot must first compare against it.
InProcHost::InProcHost() : published(&gEmptySnapshot) {}

InProcHost::~InProcHost()
{
    shutdownAll(*this);
}

InProcHost& host()
{
    static InProcHost h;
    return h;
}

const Snapshot* emptySnapshot()
{
    return &gEmptySnapshot;
}

void debugLine(const std::string& text)
{
    std::string line = text + "\n";
    std::fputs(line.c_str(), stdout);
    // Flushed at once, so the line is out even if the process dies in the next plug-in call.
    std::fflush(stdout);
}

void syncQuarantine(InProcHost& h)
{
    const std::int32_t count = pluginFaultCount();
    bool anyFlagged = false;
    for (auto* list : {&h.live, &h.retired})
        for (InProcInstance& r : *list)
            if (!r.quarantined && r.processFaulted.load(std::memory_order_acquire))
                anyFlagged = true;
    // The usual case ends here: no new entry in the fault list and no record with an unhandled
    // flag of its own.
    if (count == h.lastSeenFaultCount && !anyFlagged)
        return;
    h.lastSeenFaultCount = count;
    for (auto* list : {&h.live, &h.retired}) {
        for (InProcInstance& r : *list) {
            if (r.quarantined || r.id <= 0)
                continue;
            // The record's own flag also catches faults beyond the list's 64 entries.
            if (isPluginFaulted(r.id) || r.processFaulted.load(std::memory_order_acquire)) {
                r.quarantined = true;
                r.suspended.store(true, std::memory_order_release);
                // Keeps the last state known to have been applied, since a quarantined plug-in is
                // not asked for its state again. A state already kept is not overwritten.
                if (r.vaultedState.empty())
                    r.vaultedState = r.lastAppliedState;
            }
        }
    }
}

void publishSnapshot(InProcHost& h)
{
    auto* fresh = new Snapshot;
    fresh->reserve(h.live.size());
    for (InProcInstance& r : h.live)
        fresh->push_back(&r);
    // The block count is read after the exchange, so the stamp is never older than the moment the
    // old list went out of use. A block already under way may still be walking that list, which is
    // why it is set aside and not deleted.
    const Snapshot* old = h.published.exchange(fresh, std::memory_order_acq_rel);
    const std::uint64_t b = engine::processedBlockCount();
    if (old != nullptr && old != &gEmptySnapshot)
        h.retiredSnapshots.emplace_back(old, b);
    // A stamp of 0 means "retired but not yet published without it". Callers therefore move a
    // record out of live first, add it with 0, and then publish.
    for (auto& entry : h.retiredRecords)
        if (entry.second == 0)
            entry.second = b;
}

void reclaimRetired(InProcHost& h)
{
    // Nothing is freed while a plug-in call is active; the entries stay queued for a later call of
    // this method.
    if (anyPluginCallActive())
        return;
    syncQuarantine(h);
    if (h.retiredSnapshots.empty() && h.retiredRecords.empty())
        return;
    const std::uint64_t now = engine::processedBlockCount();
    const bool running = engine::isProcessing();
    // A stamp of 100 stays in use at counts 100 and 101 and is free at 102, so the block running
    // at the exchange has surely ended. With processing stopped there is no block to wait for.
    auto inUse = [&](std::uint64_t stamp) { return running && now < stamp + 2; };

    std::vector<std::pair<const Snapshot*, std::uint64_t>> keptSnapshots;
    for (auto& entry : h.retiredSnapshots) {
        if (inUse(entry.second))
            keptSnapshots.push_back(entry);
        else
            delete entry.first;
    }
    h.retiredSnapshots.swap(keptSnapshots);

    std::vector<std::pair<InProcInstance*, std::uint64_t>> keptRecords;
    for (auto& entry : h.retiredRecords) {
        if (inUse(entry.second)) {
            keptRecords.push_back(entry);
            continue;
        }
        // Looks the record up by address, which holds because list nodes do not move when spliced.
        // The plug-in is released before erase destroys the record.
        for (auto it = h.retired.begin(); it != h.retired.end(); ++it) {
            if (&*it == entry.first) {
                releaseInstanceGuarded(*it);
                h.retired.erase(it);
                break;
            }
        }
    }
    h.retiredRecords.swap(keptRecords);
}

InProcInstance* findLive(InProcHost& h, std::int32_t id)
{
    // Brings the quarantine flags up to date first, so callers can rely on r.quarantined.
    // Quarantined records are returned too, hence the callers' own test; the pointer holds only
    // while instancesLock is held.
    syncQuarantine(h);
    for (InProcInstance& r : h.live)
        if (r.id == id)
            return &r;
    return nullptr;
}

void suspendInstance(InProcInstance& r)
{
    r.suspended.store(true, std::memory_order_release);
    if (!engine::isProcessing())
        return;
    const std::uint64_t b = engine::processedBlockCount();
    // Waits until two more blocks are counted, from 50 to 52 for instance, so that no block that
    // began before the flag was set is still running. After 200 naps of 1 ms it gives up waiting,
    // but the instance stays suspended.
    for (int i = 0; i < 200; ++i) {
        if (engine::processedBlockCount() >= b + 2 || !engine::isProcessing())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void resumeInstance(InProcInstance& r)
{
    r.suspended.store(false, std::memory_order_release);
}

std::int32_t noteGeneration()
{
    return gNoteGeneration.load(std::memory_order_acquire);
}

void bumpNoteGeneration()
{
    gNoteGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void appendInstanceList(InProcHost& h, std::vector<std::pair<std::int32_t, std::string>>& list)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    for (const InProcInstance& r : h.live)
        list.emplace_back(r.id, r.name);
}

bool queueMidiEvent(InProcHost& h, std::int32_t id, MidiRingEvent e)
{
    // The shared pointer is copied under ringsLock and the push happens outside it. If
    // removeInstance erases the map entry meanwhile, this copy keeps the ring alive until the push
    // is done.
    std::shared_ptr<PluginMidiRing> ring;
    {
        std::lock_guard<std::mutex> lock(h.ringsLock);
        auto it = h.ringsById.find(id);
        if (it == h.ringsById.end())
            return false;
        ring = it->second;
    }
    // Stamped here, whatever the caller filled in, so events queued before a bumpNoteGeneration
    // can be told from those after it.
    e.generation = noteGeneration();
    return ring->push(e);
}

// ---- removal and shut-down ---------------------------------------------------

bool removeInstance(InProcHost& h, std::int32_t id)
{
    if (id <= 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    syncQuarantine(h);
    auto it = h.live.begin();
    while (it != h.live.end() && it->id != id)
        ++it;
    if (it == h.live.end())
        return false;
    InProcInstance* record = &*it;
    // Splicing moves the list node without copying, so pointers to this record in older snapshots
    // stay valid until it is reclaimed.
    h.retired.splice(h.retired.end(), h.live, it);
    h.retiredRecords.emplace_back(record, 0);
    publishSnapshot(h);
    {
        std::lock_guard<std::mutex> rings(h.ringsLock);
        h.ringsById.erase(id);
    }
    // While audio runs the record has only just been stamped, so this call frees entries from
    // earlier removals and leaves the new one for a later call.
    reclaimRetired(h);
    return true;
}

void retireAllInProcessInstances(InProcHost& h)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    syncQuarantine(h);
    while (!h.live.empty()) {
        InProcInstance* record = &h.live.front();
        h.retired.splice(h.retired.end(), h.live, h.live.begin());
        h.retiredRecords.emplace_back(record, 0);
    }
    // Published once after all records have moved, so readers go from the full list straight to an
    // empty one and all new entries share one stamp.
    publishSnapshot(h);
    {
        std::lock_guard<std::mutex> rings(h.ringsLock);
        h.ringsById.clear();
    }
    reclaimRetired(h);
}

void releaseInstanceGuarded(InProcInstance& r)
{
    if (r.quarantined) {
        stopUsingPlugin(r); // its module stays loaded until the process ends
        return;
    }
    struct Teardown
    {
        InProcInstance* r;
        void run()
        {
            InProcInstance& x = *r;
            if (x.view != nullptr) {
                // An exception from removed() is swallowed here, so the view is still released and
                // the rest of the teardown still runs.
                try {
                    x.view->removed();
                } catch (...) {
                }
                x.view->release();
                x.view = nullptr;
            }
            if (x.processingReady) {
                // Processing stops before the component is made inactive, the reverse of the order
                // in which VST3 starts them.
                x.processor->setProcessing(0);
                x.component->setActive(0);
            }
            // Only a controller that is an object of its own has a connection to undo. Each
            // successful queryInterface adds a reference, so both points are released even when
            // just one was found.
            if (x.separateController && x.component != nullptr && x.controller != nullptr) {
                IConnectionPoint* a = nullptr;
                IConnectionPoint* b = nullptr;
                if (x.component->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&a)) == kResultOk
                    && a != nullptr)
                    x.controller->queryInterface(IConnectionPoint_iid.bytes, reinterpret_cast<void**>(&b));
                if (a != nullptr && b != nullptr) {
                    a->disconnect(b);
                    b->disconnect(a);
                }
                if (a != nullptr)
                    a->release();
                if (b != nullptr)
                    b->release();
            }
            if (x.controller != nullptr) {
                x.controller->setComponentHandler(nullptr);
                // When component and controller are one object, the component's terminate below
                // covers both; calling it here too would terminate the same object twice.
                if (x.separateController)
                    x.controller->terminate();
                x.controller->release();
                x.controller = nullptr;
            }
            // The processor face goes before the component's last reference.
            if (x.component != nullptr)
                x.component->terminate();
            if (x.processor != nullptr) {
                x.processor->release();
                x.processor = nullptr;
            }
            if (x.component != nullptr) {
                x.component->release();
                x.component = nullptr;
            }
            if (x.hostContext != nullptr) {
                // Set before the host's reference goes, because the plug-in may still hold one and
                // use the context after the record is gone.
                x.hostContext->ownerReleased.store(true);
                x.hostContext->release();
                x.hostContext = nullptr;
            }
            // GetPluginFactory hands the host a reference of its own.
            if (x.factory != nullptr) {
                x.factory->release();
                x.factory = nullptr;
            }
        }
    } teardown{&r};
    std::uint32_t code = 0;
    enterPluginCall(r.id);
    // The whole teardown is one guarded call, so a fault at any step skips the remaining ones. The
    // pointers are then dropped and the module is kept loaded, as the plug-in's state is unknown.
    const bool ok = callPluginGuardedFn([&] { teardown.run(); }, &code);
    leavePluginCall();
    if (!ok) {
        debugLine("DEBUG: VST3 faulted while being freed; abandoned");
        stopUsingPlugin(r);
        return;
    }
    // The module goes last and outside the guarded call, since the release code of every object
    // above lives in it.
    if (r.module != nullptr) {
        releaseModule(r.module);
        r.factory = nullptr;
    }
}

void shutdownAll(InProcHost& h)
{
    h.shuttingDown.store(true);
    // A build still running after the grace period is left: the process must then end at once.
    shutdownReadyCopies(h, 250);
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    syncQuarantine(h);
    // Unlike reclaimRetired, this waits for no block count, so the audio side must have stopped
    // reading snapshots before shutdownAll is called.
    for (InProcInstance& r : h.live)
        releaseInstanceGuarded(r);
    h.live.clear();
    for (InProcInstance& r : h.retired)
        releaseInstanceGuarded(r);
    h.retired.clear();
    h.retiredRecords.clear();
    for (auto& entry : h.retiredSnapshots)
        delete entry.first;
    h.retiredSnapshots.clear();
    const Snapshot* old = h.published.exchange(&gEmptySnapshot, std::memory_order_acq_rel);
    if (old != nullptr && old != &gEmptySnapshot)
        delete old;
    {
        std::lock_guard<std::mutex> rings(h.ringsLock);
        h.ringsById.clear();
    }
    // An abandoned build may still be running, so the pinned modules are then left loaded.
    if (!h.buildAbandoned.load())
        releasePinnedModules();
}

// ---- parameters --------------------------------------------------------------

namespace {

// Quarantines r after a fault in a GUI-side call.
void quarantineAfterFault(InProcInstance& r, std::int32_t kind, const char* what, std::uint32_t code)
{
    // Sets the flags directly instead of waiting for the next syncQuarantine, so the very next
    // call on this instance is already refused.
    r.quarantined = true;
    r.suspended.store(true, std::memory_order_release);
    if (r.vaultedState.empty())
        r.vaultedState = r.lastAppliedState;
    recordPluginFault(r.id, kind);
    // A 32-bit code has at most 8 hexadecimal digits, so 16 bytes hold it with its ending zero.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    debugLine(std::string("DEBUG: VST3 faulted in ") + what + " (0x" + hex + "); quarantined id="
              + std::to_string(r.id));
}

bool setParameter(InProcHost& h, std::int32_t id, std::uint32_t paramId, double value, bool fromHost)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    // instancesLock is recursive and would let the same thread back in from a plug-in's callback;
    // this test refuses such a nested call.
    if (isInPluginCall(id))
        return false;
    PluginCallScope scope(id);
    InProcInstance* r = findLive(h, id);
    if (r == nullptr || r->quarantined || r->controller == nullptr)
        return false;
    if (fromHost && r->hostContext == nullptr)
        return false;
    if (value < 0.0)
        value = 0.0;
    if (value > 1.0)
        value = 1.0;
    MorvellanHostContext* ctx = r->hostContext;
    // Raised for the length of the guarded call and lowered before the fault test, so a faulting
    // call cannot leave it raised.
    if (ctx != nullptr)
        ctx->suppressEdits = true;
    tresult result = kResultFalse;
    std::uint32_t code = 0;
    IEditController* controller = r->controller;
    const bool ok = callPluginGuardedFn([&] { result = controller->setParamNormalized(paramId, value); }, &code);
    if (ctx != nullptr)
        ctx->suppressEdits = false;
    if (!ok) {
        quarantineAfterFault(*r, kFaultOther, "setParamNormalized", code);
        return false;
    }
    if (!fromHost)
        return result == kResultOk;
    // The controller's own result is ignored on this path: the value is queued for the plug-in
    // even if the controller refused it. ctx cannot be null here, as fromHost without a context
    // was turned away above.
    ctx->pushEdit(paramId, value);
    return true;
}

} // namespace

bool setParameterFromHost(InProcHost& h, std::int32_t id, std::uint32_t paramId, double value)
{
    return setParameter(h, id, paramId, value, true);
}

bool setParameterNormalized(InProcHost& h, std::int32_t id, std::uint32_t paramId, double value)
{
    return setParameter(h, id, paramId, value, false);
}

bool lastTouchedParameter(InProcHost& h, std::int32_t id, std::uint32_t* outParamId)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    // Makes no plug-in call, so it also answers for a quarantined instance. Until a parameter has
    // been touched it returns false and leaves outParamId alone.
    if (r == nullptr || r->hostContext == nullptr || !r->hostContext->touched)
        return false;
    if (outParamId != nullptr)
        *outParamId = r->hostContext->lastTouchedParamId;
    return true;
}

std::int32_t parameterCount(InProcHost& h, std::int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    if (r == nullptr || r->controller == nullptr || r->quarantined || isInPluginCall(id))
        return 0;
    PluginCallScope scope(id);
    std::int32_t n = 0;
    std::uint32_t code = 0;
    IEditController* controller = r->controller;
    if (!callPluginGuardedFn([&] { n = controller->getParameterCount(); }, &code)) {
        quarantineAfterFault(*r, kFaultOther, "getParameterCount", code);
        return 0;
    }
    // A negative count from the plug-in reads as 0, the same answer as for an unknown, quarantined
    // or busy instance.
    return n < 0 ? 0 : n;
}

bool parameterNormalized(InProcHost& h, std::int32_t id, std::uint32_t paramId, double* out)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    if (r == nullptr || r->controller == nullptr || r->quarantined || isInPluginCall(id) || out == nullptr)
        return false;
    PluginCallScope scope(id);
    double value = 0.0;
    std::uint32_t code = 0;
    IEditController* controller = r->controller;
    if (!callPluginGuardedFn([&] { value = controller->getParamNormalized(paramId); }, &code)) {
        quarantineAfterFault(*r, kFaultOther, "getParamNormalized", code);
        return false;
    }
    // NaN and infinity count as no answer, and *out keeps its old value. Finite values outside the
    // range are pulled to the nearer end, so 1.2 gives 1.0.
    if (!std::isfinite(value))
        return false;
    *out = std::clamp(value, 0.0, 1.0);
    return true;
}

bool parameterInfo(InProcHost& h, std::int32_t id, std::int32_t index, char* nameBuffer, std::int32_t bufferSize,
                   std::uint32_t* outParamId, double* outDefault, std::int32_t* outFlags)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    if (r == nullptr || r->controller == nullptr || r->quarantined || isInPluginCall(id) || index < 0)
        return false;
    PluginCallScope scope(id);
    IEditController* controller = r->controller;
    std::int32_t count = 0;
    ParameterInfo info{};
    tresult result = kResultFalse;
    std::uint32_t code = 0;
    const bool ok = callPluginGuardedFn(
        [&] {
            // Count and info are fetched in one guarded call, and the plug-in is never asked for
            // an index beyond its own count.
            count = controller->getParameterCount();
            if (index < count)
                result = controller->getParameterInfo(index, info);
        },
        &code);
    if (!ok) {
        quarantineAfterFault(*r, kFaultOther, "getParameterInfo", code);
        return false;
    }
    // The outputs are written only past this point, so a false return leaves all of them
    // untouched.
    if (index >= count || result != kResultOk)
        return false;
    if (nameBuffer != nullptr && bufferSize >= 1) {
        // A parameter without a title gets a name counted from 1: index 4 becomes "Param 5".
        std::string title = utf16ToUtf8(info.title, 128);
        if (title.empty())
            title = "Param " + std::to_string(index + 1);
        // One byte is kept for the ending zero: "Resonance" in a buffer of 6 copies 5 bytes,
        // "Reson", and puts the zero at index 5. A buffer of 1 gets just the zero.
        const std::size_t n = std::min<std::size_t>(title.size(), static_cast<std::size_t>(bufferSize - 1));
        std::memcpy(nameBuffer, title.data(), n);
        nameBuffer[n] = 0;
    }
    if (outParamId != nullptr)
        *outParamId = info.id;
    if (outDefault != nullptr)
        *outDefault = info.defaultNormalizedValue;
    if (outFlags != nullptr)
        *outFlags = info.flags;
    return true;
}

} // namespace vst3host

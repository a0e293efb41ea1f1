// CLAP instances: creation, activation, the registry, the published audio list,
// quarantine and removal.

#include "plugins/clap/ClapInternal.h"

#include "engine/Vst3EngineHooks.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace morvellan::plugins {

namespace {

// An immutable snapshot of the registry for readers that take no lock. The raw pointers in entries
// stay valid because refs owns the same instances for as long as the list exists.
struct AudioList
{
    std::vector<std::pair<PluginId, ClapInstance*>> entries; // sorted by PluginId
    std::vector<std::shared_ptr<ClapInstance>> refs;
};

// Published at start-up so that readers always find a list and need no null test. It is static and
// must not be deleted.
AudioList gEmptyList;
std::atomic<AudioList*> gAudioList{&gEmptyList};
// Replaced lists, each with the processed-block count at which it was retired.
std::vector<std::pair<AudioList*, std::uint64_t>> gRetired; // registry mutex

std::unordered_map<PluginId, std::shared_ptr<ClapInstance>> gRegistry;
// Owns quarantined instances, whose plug-in was not destroyed and may still hold pointers to the
// host descriptor inside them.
std::vector<std::shared_ptr<ClapInstance>> gKeptForever;
std::atomic<PluginId> gNextId{ClapHost::kFirstId};
// Guarded by the registry mutex in createInstance. Unlike a PluginId, a serial exists before the
// plug-in is created, so timers registered during init already have an owner.
std::uint64_t gNextSerial = 1;
std::atomic<std::uint64_t> gChangeCounter{0};
std::atomic<double> gSampleRate{44100.0};
std::uint32_t gActivationMax = ClapHost::kMaxFrames;

// Watches what the plug-in sends out, to remember the parameter touched last. Only value changes
// and the start of a gesture count. Other events are accepted and ignored, so the plug-in sees
// true in every case.
bool outputTryPush(const clap_output_events_t* list, const clap_event_header_t* event)
{
    if (!list || !list->ctx || !event)
        return true;
    auto* ctx = static_cast<ClapOutputContext*>(list->ctx);
    // The type number has its core meaning only within the core event space, so the space is
    // checked before the casts.
    if (event->space_id == CLAP_CORE_EVENT_SPACE_ID &&
        (event->type == CLAP_EVENT_PARAM_VALUE || event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN)) {
        std::uint32_t paramId = 0;
        if (event->type == CLAP_EVENT_PARAM_VALUE)
            paramId = reinterpret_cast<const clap_event_param_value_t*>(event)->param_id;
        else
            paramId = reinterpret_cast<const clap_event_param_gesture_t*>(event)->param_id;
        ctx->lastTouched->store(static_cast<std::int32_t>(paramId), std::memory_order_relaxed);
        // The instance's own id, so that the touched parameter can be found again.
        engine::noteParameterTouched(ctx->pluginId->load(std::memory_order_relaxed));
    }
    return true;
}

/** Setup fault path: the module is marked crashed and the instance kept for good. */
PluginId reportSetupFault(std::shared_ptr<ClapInstance> inst, std::uint32_t code, const std::string& descriptorId)
{
    if (inst->module)
        inst->module->markCrashed();
    inst->quarantined = true;
    // Keeps acquireForAudio from handing out the instance.
    inst->busy = true;
    clapdetail::keepForever(inst);
    // Zero would read as no fault, so a missing code is replaced by a fixed non-zero one.
    setLastLoadFaultCode(code == 0 ? 0xC0000005u : code);
    ClapHost::log("create: CRASHED while being set up (caught; never called again): " + descriptorId);
    // The value -9 lets the caller tell a crash from an ordinary failure, which gives -1.
    return -9;
}

} // namespace

ClapInstance::ClapInstance()
{
    // These pointers refer to the object's own members, so an instance must not be copied or moved
    // after construction.
    outContext.lastTouched = &lastTouchedParameter;
    outContext.pluginId = &pluginId;
    outEvents.ctx = &outContext;
    outEvents.try_push = &outputTryPush;
}

namespace clapdetail {

double hostSampleRate() { return gSampleRate.load(std::memory_order_relaxed); }
// Zero, negative and NaN rates fail the comparison and leave the previous rate in place.
void setHostSampleRate(double rate)
{
    if (rate > 0)
        gSampleRate.store(rate, std::memory_order_relaxed);
}

std::unordered_map<PluginId, std::shared_ptr<ClapInstance>>& registry() { return gRegistry; }

void raiseChangeCounter() { gChangeCounter.fetch_add(1, std::memory_order_acq_rel); }

void keepForever(std::shared_ptr<ClapInstance> instance) { gKeptForever.push_back(std::move(instance)); }

// Call with the registry mutex held, after every change to the registry. It builds a complete new
// list, swaps it in atomically and retires the old one, so readers see either the old or the new
// state and not a mixture.
void republishAudioList()
{
    auto* list = new AudioList;
    list->entries.reserve(gRegistry.size());
    for (auto& [id, inst] : gRegistry) {
        list->entries.emplace_back(id, inst.get());
        list->refs.push_back(inst);
    }
    std::sort(list->entries.begin(), list->entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // From here on new readers get the new list, but an audio block already under way may still be
    // walking the old one, so the old list cannot be deleted straight away.
    AudioList* old = gAudioList.exchange(list, std::memory_order_acq_rel);
    const std::uint64_t now = engine::processedBlockCount();
    if (old != &gEmptyList)
        gRetired.emplace_back(old, now);
    const bool processing = engine::isProcessing();
    for (auto it = gRetired.begin(); it != gRetired.end();) {
        // A list retired at block 100 is deleted by the first republish that sees a count of 102
        // or more, or at once when the engine is not processing. Deletion happens only during a
        // republish, so a retired list may stay longer.
        if (!processing || now >= it->second + 2) {
            delete it->first;
            it = gRetired.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace clapdetail

using namespace clapdetail;

// The exchange makes sure that a crash is handled once: the first caller gets true, later ones get
// false without any further effect.
bool ClapInstance::quarantine(std::int32_t faultKind)
{
    if (quarantined.exchange(true))
        return false;
    busy = true;
    if (module)
        module->markCrashed();
    const PluginId id = pluginId.load();
    // release sets the id to 0 before it calls the plug-in, so a crash during freeing is not
    // recorded against an id.
    if (id > 0)
        recordPluginFault(id, faultKind);
    return true;
}

// Raises busy first, so that new calls to acquireForAudio are refused, then waits for the current
// users to finish. A thread that itself holds the instance through acquireForAudio must not call
// this, as it would wait for itself forever.
void ClapInstance::makeBusyAndWait()
{
    busy = true;
    while (audioUsers.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
}

// Fills the extension pointers, leaving null where the plug-in offers nothing, and works out how
// notes should be delivered. It must follow a successful init. False means that the plug-in
// crashed, with the code in faultCode.
bool ClapInstance::queryExtensions(std::uint32_t* faultCode)
{
    return guarded(
        [this] {
            auto ext = [this](const char* id) { return plugin->get_extension ? plugin->get_extension(plugin, id) : nullptr; };
            audioPorts = static_cast<const clap_plugin_audio_ports_t*>(ext(CLAP_EXT_AUDIO_PORTS));
            notePorts = static_cast<const clap_plugin_note_ports_t*>(ext(CLAP_EXT_NOTE_PORTS));
            params = static_cast<const clap_plugin_params_t*>(ext(CLAP_EXT_PARAMS));
            state = static_cast<const clap_plugin_state_t*>(ext(CLAP_EXT_STATE));
            gui = static_cast<const clap_plugin_gui_t*>(ext(CLAP_EXT_GUI));
            latency = static_cast<const clap_plugin_latency_t*>(ext(CLAP_EXT_LATENCY));
            timerSupport = static_cast<const clap_plugin_timer_support_t*>(ext(CLAP_EXT_TIMER_SUPPORT));
            posixFdSupport = static_cast<const clap_plugin_posix_fd_support_t*>(ext(CLAP_EXT_POSIX_FD_SUPPORT));

            hasNoteInput = notesAsMidi = midiSupported = false;
            if (notePorts && notePorts->count && notePorts->get && notePorts->count(plugin, true) != 0) {
                clap_note_port_info_t info;
                std::memset(&info, 0, sizeof info);
                // Only the first note input port decides the dialect.
                if (notePorts->get(plugin, 0, true, &info)) {
                    hasNoteInput = true;
                    midiSupported = (info.supported_dialects & CLAP_NOTE_DIALECT_MIDI) != 0;
                    // With both dialects on offer, the plug-in's preference decides: preferring
                    // MIDI gives notesAsMidi true, preferring CLAP gives false. A port that takes
                    // MIDI but not CLAP gets MIDI whatever it prefers.
                    if (info.supported_dialects & CLAP_NOTE_DIALECT_CLAP)
                        notesAsMidi = info.preferred_dialect == CLAP_NOTE_DIALECT_MIDI && midiSupported;
                    else
                        notesAsMidi = midiSupported;
                }
            }
            // A plug-in that takes notes but has no audio input is treated as an instrument even
            // if its descriptor did not say so. The reverse is not done: a declared instrument
            // stays one.
            if (!isInstrument && hasNoteInput) {
                const std::uint32_t inputs =
                    audioPorts && audioPorts->count ? audioPorts->count(plugin, true) : 0;
                if (inputs == 0)
                    isInstrument = true;
            }
        },
        faultCode);
}

// Activates the plug-in with the current sample rate, deactivating it first if needed, because
// CLAP allows a new rate only through a fresh activation. For a running instance, the caller must
// have stopped audio use, as reactivate does.
bool ClapInstance::switchOn()
{
    if (!plugin || quarantined)
        return false;
    bool ok = false;
    const double rate = hostSampleRate() > 0 ? hostSampleRate() : 44100.0;
    const bool clean = guarded([&] {
        if (activated) {
            // CLAP requires processing to be stopped before deactivate; the exchange avoids a stop
            // without a matching start.
            if (processing.exchange(false))
                plugin->stop_processing(plugin);
            plugin->deactivate(plugin);
            activated = false;
        }
        ok = plugin->activate(plugin, rate, 1, gActivationMax);
        if (ok) {
            activated = true;
            configurePorts();
            // start_processing belongs on the audio thread in CLAP, so this only leaves a note
            // that it is still to be done.
            startPending = true;
        }
    });
    if (!clean) {
        quarantine(kFaultStateLoad);
        ClapHost::log("CRASHED while being switched on (caught, quarantined): " + name);
        return false;
    }
    if (!ok)
        ClapHost::log("activate() failed for " + name);
    return ok;
}

void ClapInstance::reactivate()
{
    makeBusyAndWait();
    switchOn();
    // Gives the instance back to the audio side unless it was quarantined in the meantime.
    busy = quarantined.load();
}

// Takes the plug-in down in the reverse order of its setup: editor, processing, activation, then
// the plug-in itself. A quarantined plug-in is not called and stays in memory. Afterwards the
// caller must pass a quarantined instance to keepForever.
void ClapInstance::release()
{
    // Cleared before the wait, so that acquireForAudio refuses the old id even where a reader
    // still has an older list.
    pluginId = 0;
    makeBusyAndWait();
    // Done before destroy, so that no timer or descriptor event is left pointing at a plug-in that
    // is gone.
    removeTimersOf(serial);
    removeFdWatchesOf(this);
    const bool wasQuarantined = quarantined.load();
    if (plugin && !wasQuarantined) {
        const bool clean = guarded([this] {
            if (gui && guiCreated) {
                gui->hide(plugin);
                gui->destroy(plugin);
            }
            if (processing.exchange(false))
                plugin->stop_processing(plugin);
            if (activated) {
                activated = false;
                plugin->deactivate(plugin);
            }
            plugin->destroy(plugin);
        });
        if (!clean)
            quarantine(kFaultOther);
    }
    if (plugin && (wasQuarantined || quarantined)) {
        ClapHost::log("not freed (it crashed, or crashed while being freed): " + name);
    }
    guiCreated = false;
    parentWindow = 0;
    // The pointer is dropped even if the plug-in was not destroyed, so later code cannot call into
    // it.
    plugin = nullptr;
    module = nullptr;
    busy = quarantined.load();
}

// Returns the new id, -1 for an ordinary failure or -9 after a crash. An empty or null class id
// picks the module's first descriptor. The instance enters the registry only after the whole setup
// has succeeded, so the audio side does not meet a half-built one.
PluginId ClapHost::createInstance(const char* pathUtf8, const char* clapIdUtf8, int channel)
{
    if (!pathUtf8 || !*pathUtf8)
        return -1;
    const std::string path = pathUtf8;
    const std::string clapId = clapIdUtf8 ? clapIdUtf8 : "";
    ensureMainThreadTimer();

    std::lock_guard<std::mutex> lock(registryMutex());
    ClapModule* module = findModule(path);
    if (!module) {
        openModule(path);
        // openModule reports a crash through the thread's fault code, which is checked before the
        // module is looked up again.
        if (threadFaultCode() != 0) {
            setLastLoadFaultCode(threadFaultCode());
            log("create: the module CRASHED while starting (caught): " + path);
            return -9;
        }
        module = findModule(path);
        if (!module) {
            log("create: cannot load module " + path);
            return -1;
        }
    }
    const ClapDescriptorInfo* desc = nullptr;
    for (const ClapDescriptorInfo& d : module->descriptors)
        if (clapId.empty() || d.id == clapId) {
            desc = &d;
            break;
        }
    if (!desc) {
        log("create: unknown class '" + clapId + "' in " + path);
        return -1;
    }

    auto inst = std::make_shared<ClapInstance>();
    // Set before create_plugin, because a timer registered during init is filed under this serial.
    inst->serial = gNextSerial++;
    inst->module = module;
    inst->channel = channel;
    inst->clapId = desc->id;
    inst->name = desc->name;
    inst->isInstrument = desc->isInstrument;
    inst->path = path;
    fillHostDescriptor(*inst);

    // One crash bars the whole module, since its instances share the same code and global data.
    if (module->isCrashed()) {
        log("create: refused, a plug-in from this module crashed earlier: " + path);
        return -1;
    }

    const std::string descriptorId = desc->id;
    const clap_plugin_factory_t* factory = module->factory;
    const clap_plugin_t* plugin = nullptr;
    bool initOk = false;
    std::uint32_t code = 0;
    // plugin lives outside the guarded block, so if init crashes after create_plugin succeeded,
    // the pointer is still known and can be kept with the instance.
    if (!guarded(
            [&] {
                plugin = factory->create_plugin(factory, &inst->host, descriptorId.c_str());
                if (plugin)
                    initOk = plugin->init(plugin);
            },
            &code)) {
        inst->plugin = plugin;
        return reportSetupFault(inst, code, descriptorId);
    }
    if (!plugin) {
        log("create_plugin returned null for " + descriptorId);
        return -1;
    }
    // Timers and file descriptors that a plug-in registered before it was given up.
    auto forget = [&inst] {
        removeTimersOf(inst->serial);
        removeFdWatchesOf(inst.get());
    };
    if (!initOk) {
        log("init() failed for " + descriptorId);
        // CLAP still requires destroy after a failed init, and that call may crash as well.
        if (!guarded([&] { plugin->destroy(plugin); }, &code)) {
            inst->plugin = plugin;
            return reportSetupFault(inst, code, descriptorId);
        }
        forget();
        return -1;
    }
    inst->plugin = plugin;
    if (!inst->queryExtensions(&code))
        return reportSetupFault(inst, code, descriptorId);

    if (!inst->switchOn()) {
        // Separates a crash during activation from a plain refusal. After a refusal the plug-in is
        // still usable and is destroyed normally.
        if (inst->quarantined)
            return reportSetupFault(inst, 0xC0000005u, descriptorId);
        if (!guarded([&] { plugin->destroy(plugin); }, &code))
            return reportSetupFault(inst, code, descriptorId);
        inst->plugin = nullptr;
        forget();
        return -1;
    }

    const PluginId id = gNextId.fetch_add(1);
    // Ids are not reused, so the range can run out. The finished plug-in is then released again.
    if (id >= kIdLimit) {
        log("create: CLAP id space exhausted");
        inst->release();
        if (inst->quarantined)
            keepForever(inst);
        return -1;
    }
    // Must be set before the list is published: acquireForAudio compares it with the id in the
    // list and would refuse a mismatch.
    inst->pluginId = id;
    gRegistry[id] = inst;
    republishAudioList();
    raiseChangeCounter();
    log("created id " + std::to_string(id) + " (" + inst->name + ") on channel " + std::to_string(channel) +
        (inst->isInstrument ? " [instrument]" : " [effect]"));
    return id;
}

// The instance leaves the registry and the published list before release, so no new reader can
// find it while it is being taken down. An unknown id is ignored.
void ClapHost::removeInstance(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = gRegistry.find(id);
    if (it == gRegistry.end())
        return;
    // Holds a reference of its own, since erasing the registry entry could otherwise free the
    // instance before release has run.
    std::shared_ptr<ClapInstance> inst = it->second;
    gRegistry.erase(it);
    republishAudioList();
    inst->release();
    if (inst->quarantined)
        keepForever(inst);
    raiseChangeCounter();
}

// Clears the registry first and publishes a single empty list, instead of one list per instance.
// The copies are then released in creation order.
void ClapHost::removeAllInstances()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    std::vector<std::shared_ptr<ClapInstance>> all;
    for (auto& [id, inst] : gRegistry)
        all.push_back(inst);
    gRegistry.clear();
    republishAudioList();
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
    for (auto& inst : all) {
        inst->release();
        if (inst->quarantined)
            keepForever(inst);
    }
    raiseChangeCounter();
}

void ClapHost::setSampleRate(double rate)
{
    // Written as a negation so that NaN is rejected too.
    if (!(rate > 0))
        return;
    std::lock_guard<std::mutex> lock(registryMutex());
    setHostSampleRate(rate);
    // Each instance is interrupted just for its own reactivation: reactivate waits for its audio
    // users, switches it on at the new rate and lets audio back in.
    for (auto& [id, inst] : gRegistry)
        inst->reactivate();
    raiseChangeCounter();
}

void ClapHost::setMaxBlockSize(int frames)
{
    // The activation maximum stays at the size of every port buffer.
    const std::uint32_t f = static_cast<std::uint32_t>(std::clamp(frames, 1, static_cast<int>(kMaxFrames)));
    if (f > gActivationMax)
        gActivationMax = f;
}

// Holds the instance through acquireForAudio instead of the registry lock. If it is unknown or
// busy, the request has no effect.
void ClapHost::setBypassed(PluginId id, bool on)
{
    ClapInstance* inst = acquireForAudio(id);
    if (!inst)
        return;
    inst->bypassed = on;
    releaseFromAudio(inst);
    raiseChangeCounter();
}

// Appends to the caller's list and leaves existing entries alone. The new rows are sorted by id,
// because the registry has no order of its own.
void ClapHost::enumerateInstances(std::vector<std::pair<PluginId, std::string>>& list)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    std::vector<std::pair<PluginId, std::string>> rows;
    for (auto& [id, inst] : gRegistry)
        rows.emplace_back(id, inst->name);
    std::sort(rows.begin(), rows.end());
    list.insert(list.end(), rows.begin(), rows.end());
}

bool ClapHost::instanceExists(PluginId id)
{
    // Ids outside the CLAP range are answered without taking the lock.
    if (id < kFirstId || id >= kIdLimit)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex());
    return gRegistry.count(id) != 0;
}

// Returns a copy made under the lock, so it stays valid after the instance is removed. An unknown
// id gives an empty string.
std::string ClapHost::instancePath(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    return inst ? inst->path : std::string();
}

std::string ClapHost::instanceClapId(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    return inst ? inst->clapId : std::string();
}

bool ClapHost::instanceIsInstrument(PluginId id)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto inst = findInstance(id);
    return inst && inst->isInstrument;
}

// Takes no lock itself: the caller must hold the registry mutex. The returned shared pointer keeps
// the object alive, but not its plug-in, which release may destroy once the lock is gone.
std::shared_ptr<ClapInstance> ClapHost::findInstance(PluginId id)
{
    auto it = gRegistry.find(id);
    return it == gRegistry.end() ? nullptr : it->second;
}

// Finds an instance without taking a lock, so it can be used on the audio thread. A non-null
// result must be given back through releaseFromAudio, or makeBusyAndWait would wait forever. Null
// means unknown, busy or being removed.
ClapInstance* ClapHost::acquireForAudio(PluginId id)
{
    const AudioList* list = gAudioList.load(std::memory_order_acquire);
    for (const auto& [entryId, inst] : list->entries) {
        if (entryId != id)
            continue;
        // The count goes up before the checks. Checking first would leave a gap in which
        // makeBusyAndWait sees no users and goes on while this caller takes the instance.
        inst->audioUsers.fetch_add(1, std::memory_order_acq_rel);
        if (inst->pluginId.load(std::memory_order_acquire) != id || inst->busy.load(std::memory_order_acquire)) {
            inst->audioUsers.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
        return inst;
    }
    return nullptr;
}

// Accepts null, so a failed acquire may be passed on without a test.
void ClapHost::releaseFromAudio(ClapInstance* instance)
{
    if (instance)
        instance->audioUsers.fetch_sub(1, std::memory_order_acq_rel);
}

std::uint64_t ClapHost::changeCounter() { return gChangeCounter.load(std::memory_order_acquire); }

namespace clapdetail {
/** The published list, for the audio-side walks of the processing file. */
const std::vector<std::pair<PluginId, ClapInstance*>>& publishedEntries()
{
    return gAudioList.load(std::memory_order_acquire)->entries;
}
} // namespace clapdetail

} // namespace morvellan::plugins

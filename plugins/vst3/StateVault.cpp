/*
 * Reads and applies plug-in state as byte blobs, with the in-process getState and setState calls
 * wrapped in callPluginGuardedFn so that a fault turns into a return value. captureOne and
 * restoreOne each handle one instance under instancesLock, and both maintain lastAppliedState, the
 * fallback once a read has faulted. captureAll walks an instance list, sends each id by its range
 * to captureOne or the in-house host, and stores the results in one static list. Afterwards
 * restoreAll hands the entries back by id, or discardVault drops them, so the ids must still name
 * the same instances by then.
 */
#include "plugins/vst3/StateVault.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/core/DebugOut.h"
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3Logs.h"
#include "interchange/presets/Vst3StateBlob.h"
// Last: it brings in Qt's keyword macros.
#include "plugins/mvphost/InHousePluginHost.h"

#include <chrono>
#include <cstdio>

namespace statevault {

using namespace vst3host;

namespace {

// Pads to eight digits, so 5 becomes 00000005; the buffer has room for those and the terminator.
std::string hex8(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// An empty state counts as nothing to answer, so false goes with an empty out.
bool answer(const std::vector<std::uint8_t>& state, std::vector<std::uint8_t>& out)
{
    out = state;
    return !out.empty();
}

} // namespace

// Takes the state from the first source that applies: the last applied state while this plug-in is
// already being called, the vaulted state if it is quarantined, the last applied state after an
// earlier read fault, and otherwise a fresh read. Only the fresh read calls the plug-in.
bool captureOne(InProcHost& h, std::int32_t id, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    // The mutex is recursive, so the same thread can come back here from inside a plug-in call.
    // The lock does not stop a nested getState; this check does, and it has to run before the
    // scope below marks the id as being called.
    if (isInPluginCall(id))
        return r != nullptr && answer(r->lastAppliedState, out);
    PluginCallScope scope(id);
    if (r == nullptr)
        return false;
    // vaultedState holds either the blob whose loading faulted or, after an editor fault, a copy
    // of the last applied state.
    if (r->quarantined)
        return answer(r->vaultedState, out);
    if (r->component == nullptr)
        return false;
    // The flag is not cleared here, so one fault is enough to keep later captures away from
    // getState.
    if (r->stateReadFaulted)
        return answer(r->lastAppliedState, out);

    InProcMemoryStream comp;
    tresult result = kResultFalse;
    std::uint32_t code = 0;
    IComponent* component = r->component;
    if (!callPluginGuardedFn([&] { result = component->getState(&comp); }, &code)) {
        r->stateReadFaulted = true;
        recordStateReadFault(id);
        engine::ipdbgLog("GETSTATE FAULT id=" + std::to_string(id) + " name=" + r->name + " code=0x" + hex8(code)
                         + " -- saving the last applied state (" + std::to_string(r->lastAppliedState.size())
                         + " bytes); the plugin keeps running");
        return answer(r->lastAppliedState, out);
    }
    InProcMemoryStream ctrl;
    if (r->controller != nullptr) {
        tresult ctrlResult = kResultFalse;
        IEditController* controller = r->controller;
        if (!callPluginGuardedFn([&] { ctrlResult = controller->getState(&ctrl); }, &code)) {
            // The controller part is optional. Whatever was written before the fault is thrown
            // away, so that no half-written chunk gets into the blob.
            ctrl.data.clear();
            engine::ipdbgLog("GETSTATE (controller) FAULT id=" + std::to_string(id) + " name=" + r->name
                             + " -- component state saved without it");
        } else if (ctrlResult != kResultOk) {
            ctrl.data.clear();
        }
    }
    // A component that refuses fails the whole capture, even if the controller answered; out is
    // still empty and lastAppliedState keeps its earlier value.
    if (result != kResultOk)
        return false;
    packState(comp.data, ctrl.data, out);
    // A later faulting read answers this state, so edits made since the last apply survive.
    r->lastAppliedState = out;
    return true;
}

// True depends on the component's setState result alone; what the controller returns is not looked
// at. A refused state still resumes the instance, while a fault leaves it suspended and
// quarantined.
bool restoreOne(InProcHost& h, std::int32_t id, const std::uint8_t* bytes, std::int64_t length)
{
    if (bytes == nullptr || length < 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    InProcInstance* r = findLive(h, id);
    if (r == nullptr || r->component == nullptr || r->quarantined || isInPluginCall(id))
        return false;
    PluginCallScope scope(id);
    suspendInstance(*r);

    const std::uint8_t* compPart = nullptr;
    const std::uint8_t* ctrlPart = nullptr;
    std::size_t compLen = 0, ctrlLen = 0;
    vst3state::unpack(bytes, static_cast<std::size_t>(length), compPart, compLen, ctrlPart, ctrlLen);
    InProcMemoryStream comp, ctrl;
    if (compPart != nullptr)
        comp.data.assign(compPart, compPart + compLen);
    if (ctrlPart != nullptr)
        ctrl.data.assign(ctrlPart, ctrlPart + ctrlLen);
    const auto t0 = std::chrono::steady_clock::now();

    tresult result = kResultFalse;
    std::uint32_t code = 0;
    IComponent* component = r->component;
    IEditController* controller = r->controller;
    // Without a controller part the controller learns the values through setComponentState only.
    const bool hasCtrlPart = ctrlLen > 0;
    const bool ok = callPluginGuardedFn(
        [&] {
            result = component->setState(&comp);
            if (controller != nullptr) {
                // setState has moved the read position, so without this rewind the controller
                // would start reading where the component stopped.
                comp.seek(0, IBStream::kIBSeekSet, nullptr);
                controller->setComponentState(&comp);
                if (hasCtrlPart)
                    controller->setState(&ctrl);
            }
        },
        &code);
    if (!ok) {
        r->quarantined = true;
        // Kept so that captureOne can still answer with this blob, and a later save does not lose
        // the state that could not be loaded.
        r->vaultedState.assign(bytes, bytes + length);
        recordPluginFault(id, kFaultStateLoad);
        engine::ipdbgLog("SETSTATE FAULT id=" + std::to_string(id) + " name=" + r->name + " code=0x" + hex8(code)
                         + " bytes=" + std::to_string(length) + " -- plugin quarantined, DAW continues");
        return false;
    }
    resumeInstance(*r);
    // Large states are kept too: dropping them would lose the sound at the next faulting read.
    if (result != kResultOk)
        r->lastAppliedState.clear();
    else
        r->lastAppliedState.assign(bytes, bytes + length);
    // The time covers the plug-in calls and resumeInstance, but not the unpacking before t0.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    engine::ipdbgLog("SETSTATE id=" + std::to_string(id) + " bytes=" + std::to_string(length) + " compRes=0x"
                     + hex8(static_cast<std::uint32_t>(result)) + " took=" + std::to_string(ms.count()) + "ms");
    return result == kResultOk;
}

// ---- the vault ----------------------------------------------------------------

namespace {

using VaultEntry = std::pair<std::int32_t, std::vector<std::uint8_t>>;

std::vector<VaultEntry>& vault()
{
    static std::vector<VaultEntry> v; // GUI thread only
    return v;
}

InstanceLister& lister()
{
    static InstanceLister l;
    return l;
}

void defaultList(std::vector<std::pair<std::int32_t, std::string>>& list)
{
    appendInstanceList(host(), list);
    for (auto& entry : morvellan::plugins::InHousePluginHost::instance().instanceList())
        list.emplace_back(entry.first, entry.second);
}

// Ids below 100000 go to captureOne, ids from 900000 up go to the in-house host, and those between
// are skipped: 250000, for example, is counted as skipped.
constexpr std::int32_t kFirstBridgedId = 100000;
constexpr std::int32_t kFirstInHouseId = 900000;

} // namespace

void setInstanceLister(InstanceLister l)
{
    lister() = std::move(l);
}

const std::vector<VaultEntry>& vaultEntries()
{
    return vault();
}

void log(const std::string& line)
{
    engine::debugOut(("Morvellan vault: " + line + "\n").c_str());
    appendProgramFolderLog("plugin_state_log.txt", line + "\n");
}

// Replaces the earlier vault contents. An instance that fails gets no entry, so restoreAll leaves
// it as it is.
void captureAll()
{
    std::vector<VaultEntry>& v = vault();
    v.clear();
    std::vector<std::pair<std::int32_t, std::string>> list;
    if (lister())
        lister()(list);
    else
        defaultList(list);
    std::int32_t skipped = 0;
    std::int32_t failed = 0;
    for (const auto& entry : list) {
        const std::int32_t id = entry.first;
        if (id >= kFirstBridgedId && id < kFirstInHouseId) {
            ++skipped; // bridged and CLAP instances keep their state across a device restart
            continue;
        }
        std::vector<std::uint8_t> bytes;
        bool ok = false;
        if (id < kFirstBridgedId)
            ok = captureOne(host(), id, bytes);
        else
            ok = morvellan::plugins::InHousePluginHost::instance().getState(id, bytes);
        // Success without bytes counts as a failure, because an empty entry would give restoreAll
        // nothing to apply.
        if (ok && !bytes.empty()) {
            v.emplace_back(id, std::move(bytes));
            continue;
        }
        ++failed;
        log("capture FAILED id=" + std::to_string(id) + (ok ? " (empty chunk)" : " (save returned false)"));
    }
    // The three counts add up to the list: of 10 instances with 2 skipped and 1 failed, it logs 7
    // of 10 vaulted.
    log("capture: " + std::to_string(v.size()) + " of " + std::to_string(list.size()) + " plugins vaulted ("
        + std::to_string(skipped) + " skipped by design, " + std::to_string(failed) + " failed)");
}

void restoreAll()
{
    std::vector<VaultEntry> entries;
    // The swap empties the vault before any plug-in is called, so a second restoreAll finds
    // nothing and a change to the vault during the loop cannot disturb it.
    entries.swap(vault());
    std::int32_t restored = 0;
    for (const auto& entry : entries) {
        if (entry.second.empty())
            continue;
        bool ok = false;
        // One bound is enough here, since captureAll stores no entry for the skipped range.
        if (entry.first < kFirstInHouseId)
            ok = restoreOne(host(), entry.first, entry.second.data(), static_cast<std::int64_t>(entry.second.size()));
        else
            ok = morvellan::plugins::InHousePluginHost::instance().setState(entry.first, entry.second);
        if (ok)
            ++restored;
        else
            log("restore FAILED id=" + std::to_string(entry.first) + " bytes=" + std::to_string(entry.second.size()));
    }
    log("restore: " + std::to_string(restored) + " of " + std::to_string(entries.size()) + " plugins restored");
}

void discardVault()
{
    vault().clear();
}

} // namespace statevault

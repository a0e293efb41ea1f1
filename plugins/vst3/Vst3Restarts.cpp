// Component restarts asked for by plug-ins (latency, buses, MIDI assignments) and
// the re-preparation of every instance at a new sample rate. GUI thread, under
// instancesLock; each reconfiguration is one guarded call, and a fault quarantines
// the instance instead of ending the program.

#include "plugins/vst3/InProcHost.h"

#include "engine/Vst3EngineHooks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace vst3host {

namespace {

// Kept just under three seconds. A latency request that comes this soon after activation with an
// unchanged value is taken as the echo of that activation.
constexpr std::int64_t kEchoWindowNs = 2999999999LL;
constexpr std::int64_t kRestartWindowNs = 10000000000LL;
// With a window opened at 0 s and restarts at 0, 1, 2 and 3 s, a fifth request at 4 s is dropped;
// one at 10.5 s opens a new window and counts as its first.
constexpr std::int32_t kMaxRestartsPerWindow = 4;
constexpr std::int32_t kMaxLatency = 1920000; // 10 s at 192 kHz

// The position in this list is the slot index of readChannelMidiMapping's tables, so its length
// and order have to match their second dimension and the code that reads them.
const CtrlNumber kChannelControllers[7] = {kPitchBend, kAfterTouch, 74, 100, 101, 6, 38};

std::int64_t steadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The smaller value is taken while still unsigned, so a huge report cannot turn negative in the
// cast: 4294967295 becomes 1920000, and 512 stays 512.
std::int32_t clampLatency(std::uint32_t latency)
{
    return static_cast<std::int32_t>(std::min<std::uint32_t>(latency, kMaxLatency));
}

// Takes an instance out of use after a fault without calling into it again. The last applied state
// is vaulted only when nothing is there yet, so an earlier vaulted state is not overwritten.
void quarantine(InProcInstance& r, std::int32_t kind)
{
    r.quarantined = true;
    r.suspended.store(true, std::memory_order_release);
    if (r.vaultedState.empty())
        r.vaultedState = r.lastAppliedState;
    recordPluginFault(r.id, kind);
}

// Runs inside the guarded call of handleRestartRequests, as each query enters the plug-in. Both
// outcomes write the slot, so an assignment dropped since the last read is cleared and not left
// behind. Pitch bend is asked for on its own because the loop covers only controllers 0 to 127.
void readCcMapping(IMidiMapping* mapping, InProcInstance& r)
{
    ParamID pid = 0;
    if (mapping->getMidiControllerAssignment(0, 0, kPitchBend, pid) == kResultOk) {
        r.pitchBendParam = pid;
        r.hasPitchBendParam = true;
    } else {
        r.pitchBendParam = 0;
        r.hasPitchBendParam = false;
    }
    for (int cc = 0; cc < 128; ++cc) {
        if (mapping->getMidiControllerAssignment(0, 0, static_cast<CtrlNumber>(cc), pid) == kResultOk) {
            r.ccParams[cc] = pid;
            r.ccMapped[cc] = true;
        } else {
            r.ccParams[cc] = 0;
            r.ccMapped[cc] = false;
        }
    }
}

} // namespace

// Asks for bus 0 on each of the 16 channels. The tables are cleared before the null check, so a
// null mapping leaves them wholly unmapped. Whether a slot is assigned is told by mapped and not
// by a zero in params, since 0 can be a parameter id too.
void readChannelMidiMapping(IMidiMapping* mapping, std::uint32_t (&params)[16][7], bool (&mapped)[16][7])
{
    for (auto& row : params)
        std::fill(std::begin(row), std::end(row), 0u);
    for (auto& row : mapped)
        std::fill(std::begin(row), std::end(row), false);
    if (mapping == nullptr)
        return;
    for (int ch = 0; ch < 16; ++ch) {
        for (int s = 0; s < 7; ++s) {
            ParamID pid = 0;
            if (mapping->getMidiControllerAssignment(0, static_cast<int16>(ch), kChannelControllers[s], pid)
                == kResultOk) {
                params[ch][s] = pid;
                mapped[ch][s] = true;
            }
        }
    }
}

// Rebuilds the instance's bus picture from the component and switches the main buses on. The
// caller runs it inside its guarded call, before setActive(1) and after setActive(0) if the
// instance was running, because VST3 buses are to be activated only while the component is
// inactive.
void ioRestart(InProcHost&, InProcInstance& r)
{
    IComponent* c = r.component;
    r.audioInputBuses = std::max(0, c->getBusCount(kAudio, kInput));
    r.audioOutputBuses = std::max(0, c->getBusCount(kAudio, kOutput));
    r.eventInputBuses = std::max(0, c->getBusCount(kEvent, kInput));
    r.mainInputChannels = 0;
    r.mainOutputChannels = 0;
    BusInfo info{};
    if (r.audioInputBuses > 0 && c->getBusInfo(kAudio, kInput, 0, info) == kResultOk)
        r.mainInputChannels = std::max(0, info.channelCount);
    if (r.audioOutputBuses > 0 && c->getBusInfo(kAudio, kOutput, 0, info) == kResultOk)
        r.mainOutputChannels = std::max(0, info.channelCount);
    // Input bus 0 is the main input, so a side-chain is a bus above 0. When that bus is gone the
    // connection is forgotten: if two inputs shrink to one, sidechainBus 1 is no longer below the
    // count and becomes -1.
    if (r.sidechainBus >= r.audioInputBuses) {
        r.sidechainBus = -1;
        r.sidechainChannels = 0;
        r.sidechainConnected = false;
    } else if (r.sidechainBus > 0 && c->getBusInfo(kAudio, kInput, r.sidechainBus, info) == kResultOk) {
        r.sidechainChannels = info.channelCount;
    }
    r.outputBusChannels.assign(static_cast<std::size_t>(r.audioOutputBuses), 0);
    for (std::int32_t n = 0; n < r.audioOutputBuses && n < 16; ++n)
        if (c->getBusInfo(kAudio, kOutput, n, info) == kResultOk)
            r.outputBusChannels[static_cast<std::size_t>(n)] = std::clamp(info.channelCount, 0, 16);
    std::vector<OutputPair> kept;
    // A pair survives if its bus still exists and its first channel lies inside it. On a bus cut
    // from 4 channels to 2, the pair starting at 0 stays and the one starting at 2 goes.
    for (const OutputPair& p : r.outputPairs)
        if (p.bus < r.audioOutputBuses && p.firstChannel < r.outputBusChannels[static_cast<std::size_t>(p.bus)])
            kept.push_back(p);
    r.outputPairs.swap(kept);
    if (r.audioInputBuses > 0)
        c->activateBus(kAudio, kInput, 0, 1);
    if (r.audioOutputBuses > 0)
        c->activateBus(kAudio, kOutput, 0, 1);
    if (r.eventInputBuses > 0)
        c->activateBus(kEvent, kInput, 0, 1);
}

void handleRestartRequests(InProcHost& h)
{
    // Tested before restartPending is taken, so the request stays pending for a later pass.
    if (anyPluginCallActive())
        return;
    if (!restartPending.exchange(false))
        return;
    // Only a try: this pass does not wait for the lock, and the flag taken above is put back so
    // that the request is not lost.
    std::unique_lock<std::recursive_mutex> lock(h.instancesLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        restartPending.store(true);
        return;
    }
    syncQuarantine(h);
    bool restarted = false;
    for (InProcInstance& r : h.live) {
        MorvellanHostContext* ctx = r.hostContext;
        if (ctx == nullptr)
            continue;
        // Both are taken before the checks, so requests from an instance that is quarantined or
        // has no component are used up and not met again on the next pass.
        const bool latency = ctx->latencyChangePending.exchange(false);
        const std::uint32_t flags = ctx->pendingRestartFlags.exchange(0);
        if ((!latency && flags == 0) || r.component == nullptr || r.processor == nullptr || r.quarantined)
            continue;
        PluginCallScope scope(r.id);
        const std::string id = std::to_string(r.id);
        std::uint32_t code = 0;

        if ((flags & kMidiCCAssignmentChanged) != 0 && r.controller != nullptr) {
            suspendInstance(r);
            IEditController* controller = r.controller;
            const bool ok = callPluginGuardedFn(
                [&] {
                    IMidiMapping* mapping = nullptr;
                    if (controller->queryInterface(IMidiMapping_iid.bytes, reinterpret_cast<void**>(&mapping))
                            == kResultOk
                        && mapping != nullptr) {
                        readCcMapping(mapping, r);
                        readChannelMidiMapping(mapping, r.channelControllerParams, r.channelControllerMapped);
                        mapping->release();
                    }
                },
                &code);
            if (!ok) {
                quarantine(r, kFaultOther);
                continue;
            }
            resumeInstance(r);
            engine::ipdbgLog("MIDI MAPPING re-read id=" + id);
        }

        // A latency request matters only to an instance that is processing. A reload or bus change
        // goes on even when it is not, which gives an instance that refused activation another
        // try.
        const bool reloadOrIo = (flags & (kReloadComponent | kIoChanged)) != 0;
        if (!((latency || reloadOrIo) && (r.processingReady || reloadOrIo)))
            continue;
        const std::int64_t now = steadyNs();
        std::int32_t before = 0;
        if (r.processingReady) {
            IAudioProcessor* p = r.processor;
            std::uint32_t value = 0;
            if (!callPluginGuardedFn([&] { value = p->getLatencySamples(); }, &code)) {
                quarantine(r, kFaultOther);
                continue;
            }
            before = clampLatency(value);
        }
        // Activation can itself make a plug-in announce its latency. If the value equals the
        // stored one, a restart would change nothing and could set off the next announcement. A
        // different value, or a reload or bus change, passes.
        if (!reloadOrIo && now - r.activatedAt <= kEchoWindowNs && before == r.latencySamples) {
            engine::ipdbgLog("LATENCY RESTART skipped (echo of its switch-on) id=" + id
                             + " latency=" + std::to_string(before));
            continue;
        }
        if (now - r.restartWindowStart > kRestartWindowNs) {
            r.restartWindowStart = now;
            r.restartCount = 0;
        }
        ++r.restartCount;
        // Requests over the limit are dropped, not postponed, and only the first of them in a
        // window is logged.
        if (r.restartCount > kMaxRestartsPerWindow) {
            if (r.restartCount == kMaxRestartsPerWindow + 1)
                engine::ipdbgLog("RESTART skipped (too many) id=" + id);
            continue;
        }

        // Lowered again right after the guarded call, before its result is looked at, so a fault
        // does not leave it raised.
        ctx->restarting.store(true, std::memory_order_release);
        suspendInstance(r);
        bool activated = false;
        std::uint32_t after = 0;
        const bool wasReady = r.processingReady;
        const bool ok = callPluginGuardedFn(
            [&] {
                if (wasReady) {
                    r.processor->setProcessing(0);
                    r.component->setActive(0);
                }
                if (reloadOrIo)
                    ioRestart(h, r);
                activated = r.component->setActive(1) == kResultOk;
                if (activated) {
                    r.processor->setProcessing(1);
                    after = r.processor->getLatencySamples();
                }
            },
            &code);
        ctx->restarting.store(false, std::memory_order_release);
        if (!ok) {
            quarantine(r, kFaultOther);
            publishSnapshot(h);
            continue;
        }
        r.processingReady = activated;
        resumeInstance(r);
        publishSnapshot(h);
        if (r.processingReady) {
            r.activatedAt = steadyNs();
            r.latencySamples = clampLatency(after);
        }
        engine::ipdbgLog(std::string(reloadOrIo ? "IO RESTART" : "LATENCY RESTART") + " id=" + id
                         + " before=" + std::to_string(before)
                         + " after=" + std::to_string(r.processingReady ? r.latencySamples : 0)
                         + " outCh=" + std::to_string(r.mainOutputChannels)
                         + (activated ? "" : " (refused setActive(true))"));
        restarted = true;
    }
    if (restarted)
        countLatencyChange();
}

// Waits for the lock, unlike handleRestartRequests. processingReady is lowered first and raised
// only after full success, so an instance that refuses the rate is resumed but stays marked as not
// ready, while a faulted one stays suspended.
void changeSampleRate(InProcHost& h, double rate)
{
    std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
    syncQuarantine(h);
    for (InProcInstance& r : h.live) {
        if (r.component == nullptr || r.processor == nullptr || r.quarantined || isInPluginCall(r.id))
            continue;
        PluginCallScope scope(r.id);
        r.processingReady = false;
        suspendInstance(r);
        IComponent* c = r.component;
        IAudioProcessor* p = r.processor;
        tresult result = kResultFalse;
        bool activated = false;
        std::uint32_t latency = 0;
        std::uint32_t code = 0;
        const bool ok = callPluginGuardedFn(
            [&] {
                p->setProcessing(0);
                c->setActive(0);
                ProcessSetup setup{kRealtime, kSample32, 2048, rate};
                result = p->setupProcessing(setup);
                if (result == kInternalError) {
                    // Some plug-ins accept a new set-up only after they have been active once.
                    if (c->setActive(1) == kResultOk) {
                        c->setActive(0);
                        result = p->setupProcessing(setup);
                    }
                }
                if (result != kResultOk)
                    return;
                activated = c->setActive(1) == kResultOk;
                if (activated) {
                    p->setProcessing(1);
                    latency = p->getLatencySamples();
                }
            },
            &code);
        if (!ok) {
            quarantine(r, kFaultStateLoad);
            continue;
        }
        if (result != kResultOk || !activated) {
            debugLine("Morvellan: in-process plugin refused the new sample rate; it will stay silent until reloaded");
        } else {
            r.processingReady = true;
            r.activatedAt = steadyNs();
            r.latencySamples = clampLatency(latency);
        }
        resumeInstance(r);
    }
    publishSnapshot(h);
}

void handleRestartRequests()
{
    handleRestartRequests(host());
}

void changeSampleRate(double rate)
{
    changeSampleRate(host(), rate);
}

} // namespace vst3host

/*
 * Connects the engine to five plug-in back ends: in-process VST3, out-of-process VST3, VST2,
 * in-house and CLAP. Small adapters forward the engine's hooks to the hosts and are gathered into
 * one audio table and one note table per back end, which registerPluginBackends hands over
 * together with a sub-block listener. Loading goes through loadVst3, and removePluginInstance
 * finds the host from the id. The oophost functions work on the same shared VST3 client and VST2
 * processes. Their VST2 parameter lookups read a cache that vst2ParameterCount must fill first.
 */
#include "plugins/router/BackendRouter.h"

// The host headers come before any Qt header (Qt defines "slots").
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3HostContext.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/callback/AudioCallback.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/NoteNames.h"
#include "engine/instances/PluginId.h"
#include "engine/tuning/Tuning.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unistd.h>

namespace morvellan::plugins {

namespace {

void debugOut(const std::string& line)
{
    // Text and newline are joined first so that both go out in a single write to standard error;
    // two writes could be split by another thread's output.
    const std::string text = line + "\n";
    if (::write(2, text.data(), text.size()) < 0) {
        // diagnostics only
    }
}

// These ranges decide in removePluginInstance which host an id belongs to. Both ends count: 810000
// and 899999 are CLAP, 900000 is not. The in-house test has no upper end, so it takes each id from
// kFirstId up.
bool isReserved(std::int32_t id) { return id >= 700000 && id <= 799999; }
bool isClap(std::int32_t id) { return id >= 810000 && id <= 899999; }
bool isInHouse(std::int32_t id) { return id >= InHousePluginHost::kFirstId; }
bool isVst2Range(std::int32_t id) { return id >= 100000 && id <= 199999; }

InHousePluginHost& inHouse() { return InHousePluginHost::instance(); }

// ---- back-end tables ------------------------------------------------------------

// Scratch for the free-standing passes; only the audio thread runs them.
constexpr int kScratchFrames = 8192;
// One stereo pair is shared by the free-standing passes of all back ends. They must run one after
// another, and nothing may rely on the contents once a pass is over.
float gScratchLeft[kScratchFrames];
float gScratchRight[kScratchFrames];

// Fits hosts that take mutable channel pointers. No samples are copied, so a host that wrote
// through them would change the caller's buffers.
float* const* mutableChannels(const float* const* channels) { return const_cast<float* const*>(channels); }

// In-process VST3.
bool ipProcess(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames, bool,
               const float* const* sidechain, const engine::ExtraOutputs* extra)
{
    // The table lives on this stack frame, so its address is good only until processInChain
    // returns. Without extra outputs the host gets a null pointer rather than an empty table.
    vst3host::OutputRouteTable routes;
    const vst3host::OutputRouteTable* routesPtr = nullptr;
    if (extra && extra->count > 0) {
        // At most 31 extra stereo pairs are routed: with a count of 40 the first 31 are passed on
        // and the other nine are not.
        routes.count = std::min(extra->count, 31);
        for (int i = 0; i < routes.count; ++i) {
            routes.left[i] = extra->left[i];
            routes.right[i] = extra->right[i];
        }
        routesPtr = &routes;
    }
    return vst3host::processInChain(vst3host::host(), id, mutableChannels(in), out, frames, false,
                                    sidechain ? mutableChannels(sidechain) : nullptr, routesPtr);
}
std::int32_t ipLatency(void*, std::int32_t id, bool, std::int32_t)
{
    // The published list is the audio side's lock-free view of the live records.
    const vst3host::Snapshot* live = vst3host::host().published.load(std::memory_order_acquire);
    if (!live)
        return 0;
    // An instance that is listed but not ready for processing counts as 0 samples, the same answer
    // as for an unknown id.
    for (const vst3host::InProcInstance* r : *live)
        if (r && r->id == id)
            return r->processingReady ? r->latencySamples : 0;
    return 0;
}
// The signature is a change count, not a latency: comparing it with an earlier value shows that
// something changed without asking each instance.
std::uint64_t ipSignature(void*) { return vst3host::latencyChangeCount(); }
void ipSetParameter(void*, std::int32_t id, std::int32_t index, double value)
{
    vst3host::setParameterFromHost(vst3host::host(), id, static_cast<std::uint32_t>(index), value);
}
void ipRestarts(void*) { vst3host::handleRestartRequests(); }
void ipFreeStanding(void*, const float* const* direct, float* const* master, std::int32_t frames,
                    const std::int32_t* list, int count)
{
    // A block longer than the scratch is skipped whole and master stays as it was, because
    // processing it would run past the end of the buffers. 8192 frames still fit, 8193 do not. The
    // passes of the other back ends keep the same limit.
    if (frames > kScratchFrames)
        return;
    vst3host::processAdding(vst3host::host(), mutableChannels(direct), master, gScratchLeft, gScratchRight, frames,
                            list, count);
}

// Out-of-process VST3.
bool v3Process(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames, bool,
               const float* const*, const engine::ExtraOutputs*)
{
    return vst3OopClient().processOne(id, in, out, frames, false);
}
std::int32_t v3Latency(void*, std::int32_t id, bool withPipeline, std::int32_t blockFrames)
{
    // The client gets withPipeline and the block length as well, which the in-process, in-house
    // and CLAP adapters ignore.
    return vst3OopClient().latencyOf(id, withPipeline, blockFrames);
}
void v3Skip(void*, std::int32_t id) { vst3OopClient().dropDueEvents(id); }
void v3SetParameter(void*, std::int32_t id, std::int32_t index, double value)
{
    vst3OopClient().setParameterNow(id, static_cast<std::uint32_t>(index), value);
}
std::uint64_t v3Signature(void*) { return static_cast<std::uint64_t>(vst3OopClient().latencyChangeCount()); }
void v3FreeStanding(void*, const float* const* direct, float* const* master, std::int32_t frames,
                    const std::int32_t* list, int count)
{
    if (frames > kScratchFrames)
        return;
    // This client takes the master as two separate channels, so master must hold at least two
    // pointers.
    vst3OopClient().processAll(direct, master[0], master[1], gScratchLeft, gScratchRight, frames, list, count);
}

// Out-of-process VST2: the nine objects in order; the first that holds the id answers.
bool v2Process(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames, bool,
               const float* const* sidechain, const engine::ExtraOutputs*)
{
    // False from one process only moves the search on to the next. False from all of them tells
    // the caller that no VST2 process rendered the block.
    for (Vst2OopProcess* p : vst2Processes())
        if (p->processOne(id, in, out, frames, false, sidechain))
            return true;
    return false;
}
std::int32_t v2Latency(void*, std::int32_t id, bool withPipeline, std::int32_t blockFrames)
{
    // No process is singled out: all are asked and the largest answer wins. That is the holder's
    // latency as long as the others report 0.
    std::uint32_t most = 0;
    for (Vst2OopProcess* p : vst2Processes())
        most = std::max(most, p->latencyOf(id, withPipeline, blockFrames));
    return static_cast<std::int32_t>(most);
}
void v2Skip(void*, std::int32_t id)
{
    // The call gives nothing back that is used here to tell who holds the id, so each process is
    // told.
    for (Vst2OopProcess* p : vst2Processes())
        p->dropDueEvents(id);
}
std::int32_t v2Sidechain(void*, std::int32_t id)
{
    // -1 stands for no sidechain. Channel 0 is a valid answer, hence the test for c >= 0 below
    // instead of a test for non-zero.
    std::int32_t channel = -1;
    for (Vst2OopProcess* p : vst2Processes())
        if (const std::int32_t c = p->sidechainSource(id); c >= 0)
            channel = c;
    return channel;
}
void v2SetParameter(void*, std::int32_t id, std::int32_t index, double value)
{
    // Automation calls this on the audio thread: the lock-free path.
    for (Vst2OopProcess* p : vst2Processes())
        if (p->setParameterNow(id, index, value))
            return;
}
std::uint64_t v2Signature(void*)
{
    // Adding the counts gives one number that moves when any process counts a change: 2 and 5 make
    // 7, and one more change in either makes 8.
    std::uint64_t sum = 0;
    for (Vst2OopProcess* p : vst2Processes())
        sum += p->latencyChangeCount();
    return sum;
}
void v2SetSidechain(void*, std::int32_t id, std::int32_t channel)
{
    for (Vst2OopProcess* p : vst2Processes())
        if (p->setSidechainSource(id, channel))
            return;
}
void v2FreeStanding(void*, const float* const* direct, float* const* master, std::int32_t frames,
                    const std::int32_t* list, int count)
{
    if (frames > kScratchFrames)
        return;
    // The id list is not split up here, so each process gets all of it and has to pick out its own
    // ids. Running them in turn lets them share the scratch pair.
    for (Vst2OopProcess* p : vst2Processes())
        p->processAll(direct, master, gScratchLeft, gScratchRight, frames, list, count);
}

// In-house.
bool mvProcess(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames,
               bool firstBlock, const float* const* sidechain, const engine::ExtraOutputs*)
{
    // This is the one back end that is told firstBlock; the other adapters leave that parameter
    // unnamed.
    return inHouse().processInChain(id, const_cast<float**>(in), const_cast<float**>(out),
                                    const_cast<float**>(sidechain), frames, firstBlock);
}
// A negative answer from the host is raised to 0, so the engine gets no latency below zero from
// here.
std::int32_t mvLatency(void*, std::int32_t id, bool, std::int32_t) { return std::max(0, inHouse().latency(id)); }
void mvSkip(void*, std::int32_t id) { inHouse().dropDueEvents(id); }
std::int32_t mvSidechain(void*, std::int32_t id) { return inHouse().sidechainChannel(id); }
void mvSetParameter(void*, std::int32_t id, std::int32_t index, double value)
{
    inHouse().setParameter(id, index, static_cast<float>(value));
}
// Here the host's latency total itself serves as the signature, not a count of changes.
std::uint64_t mvSignature(void*) { return static_cast<std::uint64_t>(inHouse().totalLatency()); }
// The direct input is not handed on, and neither is it for CLAP; the VST3 and VST2 passes do
// receive it.
void mvFreeStanding(void*, const float* const*, float* const* master, std::int32_t frames, const std::int32_t* list,
                    int count)
{
    if (frames > kScratchFrames)
        return;
    float* scratch[2] = {gScratchLeft, gScratchRight};
    inHouse().processInstruments(const_cast<float**>(master), scratch, frames, list, count);
}

// CLAP.
bool clProcess(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames, bool,
               const float* const* sidechain, const engine::ExtraOutputs* extra)
{
    // As in ipProcess, the table is valid only during the call, a null pointer stands for no extra
    // outputs, and pairs past the 31st are left out.
    ClapAuxOutputs aux;
    ClapAuxOutputs* auxPtr = nullptr;
    if (extra && extra->count > 0) {
        aux.requestedCount = std::min(extra->count, 31);
        for (int i = 0; i < aux.requestedCount; ++i) {
            aux.left[i] = extra->left[i];
            aux.right[i] = extra->right[i];
        }
        auxPtr = &aux;
    }
    return ClapHost::processInChain(id, mutableChannels(in), out, frames, false,
                                    sidechain ? mutableChannels(sidechain) : nullptr, auxPtr);
}
std::int32_t clLatency(void*, std::int32_t id, bool, std::int32_t)
{
    return static_cast<std::int32_t>(ClapHost::latency(id));
}
void clSkip(void*, std::int32_t id) { ClapHost::dropDueEvents(id); }
std::int32_t clSidechain(void*, std::int32_t id) { return ClapHost::sidechainSource(id); }
void clSetParameter(void*, std::int32_t id, std::int32_t index, double value)
{
    ClapHost::setParamFromAutomation(id, static_cast<std::uint32_t>(index), value);
}
// Change counter and latency total are joined, so that either one moving alone shows in the same
// number.
std::uint64_t clSignature(void*) { return ClapHost::changeCounter() + ClapHost::latencyTotal(); }
void clSetSidechain(void*, std::int32_t id, std::int32_t channel) { ClapHost::setSidechainSource(id, channel); }
void clFreeStanding(void*, const float* const*, float* const* master, std::int32_t frames, const std::int32_t* list,
                    int count)
{
    if (frames > kScratchFrames)
        return;
    ClapHost::renderInstruments(master, gScratchLeft, gScratchRight, frames, list, count);
}

// Sets only the hooks this back end has; the others keep the defaults of engine::PluginBackend, so
// the engine must cope with unset ones. handleRestartRequests is set in this table alone, while
// skipBlock and both sidechain hooks are absent.
engine::PluginBackend makeInProcess()
{
    engine::PluginBackend b;
    b.process = ipProcess;
    b.latency = ipLatency;
    b.latencySignature = ipSignature;
    b.setParameter = ipSetParameter;
    b.handleRestartRequests = ipRestarts;
    b.freeStandingPass = ipFreeStanding;
    return b;
}
// Has no sidechain hooks, in line with v3Process, which ignores the sidechain channels.
engine::PluginBackend makeVst3Oop()
{
    engine::PluginBackend b;
    b.process = v3Process;
    b.latency = v3Latency;
    b.skipBlock = v3Skip;
    b.setParameter = v3SetParameter;
    b.latencySignature = v3Signature;
    b.freeStandingPass = v3FreeStanding;
    return b;
}
engine::PluginBackend makeVst2()
{
    engine::PluginBackend b;
    b.process = v2Process;
    b.latency = v2Latency;
    b.skipBlock = v2Skip;
    b.sidechainChannel = v2Sidechain;
    b.setParameter = v2SetParameter;
    b.latencySignature = v2Signature;
    b.setSidechain = v2SetSidechain;
    b.freeStandingPass = v2FreeStanding;
    return b;
}
// The sidechain channel can be read through this table but not set: setSidechain is filled for
// VST2 and CLAP only.
engine::PluginBackend makeInHouse()
{
    engine::PluginBackend b;
    b.process = mvProcess;
    b.latency = mvLatency;
    b.skipBlock = mvSkip;
    b.sidechainChannel = mvSidechain;
    b.setParameter = mvSetParameter;
    b.latencySignature = mvSignature;
    b.freeStandingPass = mvFreeStanding;
    return b;
}
engine::PluginBackend makeClap()
{
    engine::PluginBackend b;
    b.process = clProcess;
    b.latency = clLatency;
    b.skipBlock = clSkip;
    b.sidechainChannel = clSidechain;
    b.setParameter = clSetParameter;
    b.latencySignature = clSignature;
    b.setSidechain = clSetSidechain;
    b.freeStandingPass = clFreeStanding;
    return b;
}

// The engine is given the addresses of these tables, so they need static lifetime and must not be
// replaced by temporaries.
const engine::PluginBackend kInProcess = makeInProcess();
const engine::PluginBackend kVst3Oop = makeVst3Oop();
const engine::PluginBackend kVst2 = makeVst2();
const engine::PluginBackend kInHouse = makeInHouse();
const engine::PluginBackend kClap = makeClap();

// ---- note tables ----------------------------------------------------------------

vst3host::MidiRingEvent ringEvent(const engine::InProcMidiEvent& in)
{
    // The engine's event and the host's ring event are separate types, so each field is carried
    // over by hand. A new kind of event in the engine's type needs its flag copied here too, or
    // the host will not see it.
    vst3host::MidiRingEvent e;
    e.noteOn = in.noteOn;
    e.pitchBend = in.isPitchBend;
    e.controlChange = in.isControlChange;
    e.number = in.data1;
    e.value = in.data2;
    e.bendValue = in.bend;
    e.dueFrame = in.dueClock;
    e.channel = in.channel;
    e.channelPressure = in.isChannelPressure;
    return e;
}

// Claims go by a lookup of live instances, so the id of a removed instance is not claimed.
bool ipClaims(void*, engine::PluginId id) { return vst3host::findLive(vst3host::host(), id) != nullptr; }
// In-process events travel as whole records, with the kind told by flags. That is why this back
// end fills pushRing and not the separate note, controller and bend hooks.
bool ipPush(void*, engine::PluginId id, const engine::InProcMidiEvent& e)
{
    return vst3host::queueMidiEvent(vst3host::host(), id, ringEvent(e));
}
void ipAllOff(void*) { vst3host::bumpNoteGeneration(); }

bool v3Claims(void*, engine::PluginId id) { return vst3OopClient().hasInstance(id); }
bool v3NoteOn(void*, engine::PluginId id, int pitch, int velocity, std::uint64_t due)
{
    // A due of 0 means at once; any other value is a frame on the block clock. So 0 takes
    // sendNoteOn and 48000 takes sendNoteOnAt. Note-offs follow the same rule.
    return due ? vst3OopClient().sendNoteOnAt(id, pitch, velocity, due) : vst3OopClient().sendNoteOn(id, pitch, velocity);
}
bool v3NoteOff(void*, engine::PluginId id, int pitch, std::uint64_t due)
{
    return due ? vst3OopClient().sendNoteOffAt(id, pitch, due) : vst3OopClient().sendNoteOff(id, pitch);
}
bool v3Cc(void*, engine::PluginId id, int controller, int value)
{
    return vst3OopClient().sendControlChange(id, controller, value);
}
bool v3Bend(void*, engine::PluginId id, int value) { return vst3OopClient().sendPitchBend(id, value); }
// Only raises a counter and sends no message from here, so the cost does not grow with the number
// of notes. It concerns the whole client, not one instance.
void v3AllOff(void*) { vst3OopClient().generation.fetch_add(1); }

// The range test comes first, so an id of another back end is refused without a lookup.
bool v2Claims(void*, engine::PluginId id) { return id >= 100000 && id <= 199999 && vst2ProcessOf(id) != nullptr; }
bool v2NoteOn(void*, engine::PluginId id, int pitch, int velocity, std::uint64_t due)
{
    // The loop ends at the first process that accepts the note, so it is not offered to the rest.
    // The other VST2 event functions search in the same way.
    for (Vst2OopProcess* p : vst2Processes())
        if (due ? p->sendNoteOnAt(id, pitch, velocity, due) : p->sendNoteOn(id, pitch, velocity))
            return true;
    return false;
}
bool v2NoteOff(void*, engine::PluginId id, int pitch, std::uint64_t due)
{
    for (Vst2OopProcess* p : vst2Processes())
        if (due ? p->sendNoteOffAt(id, pitch, due) : p->sendNoteOff(id, pitch))
            return true;
    return false;
}
bool v2Cc(void*, engine::PluginId id, int controller, int value)
{
    for (Vst2OopProcess* p : vst2Processes())
        if (p->sendControlChange(id, controller, value))
            return true;
    return false;
}
bool v2Bend(void*, engine::PluginId id, int value)
{
    for (Vst2OopProcess* p : vst2Processes())
        if (p->sendPitchBend(id, value))
            return true;
    return false;
}
bool v2Raw(void*, engine::PluginId id, int status, int d1, int d2, std::uint64_t due)
{
    // Each of the three numbers keeps its low eight bits: 144 stays 144, while 400 would also
    // arrive as 144. The due frame is passed on as it is, 0 included, without a separate live
    // call.
    for (Vst2OopProcess* p : vst2Processes())
        if (p->sendMidi(id, static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1),
                        static_cast<std::uint8_t>(d2), static_cast<std::int64_t>(due)))
            return true;
    return false;
}
void v2AllOff(void*)
{
    for (Vst2OopProcess* p : vst2Processes())
        p->generation.fetch_add(1);
}
int v2Depth(void*)
{
    // The engine gets one depth for the whole back end, so the deepest process sets it: depths of
    // 1, 3 and 2 give 3.
    std::uint32_t most = 0;
    for (Vst2OopProcess* p : vst2Processes())
        most = std::max(most, p->maxDepth.load());
    return static_cast<int>(most);
}

bool mvClaims(void*, engine::PluginId id) { return inHouse().exists(id); }
bool mvNoteOn(void*, engine::PluginId id, int pitch, int velocity, std::uint64_t due)
{
    // The in-house queue takes the due frame in all cases; the split into live and scheduled calls
    // made for the other hosts is not made here.
    return inHouse().queueNoteOn(id, pitch, velocity, due);
}
bool mvNoteOff(void*, engine::PluginId id, int pitch, std::uint64_t due) { return inHouse().queueNoteOff(id, pitch, due); }
bool mvCc(void*, engine::PluginId id, int controller, int value)
{
    return inHouse().queueControlChange(id, controller, value);
}
bool mvBend(void*, engine::PluginId id, int value) { return inHouse().queuePitchBend(id, value); }
void mvAllOff(void*) { inHouse().bumpNoteGeneration(); }
void mvInstanceOff(void*, engine::PluginId id) { inHouse().queueAllNotesOff(id); }
bool mvExpression(void*, engine::PluginId id, int pitch, int kind, float value, std::uint64_t due)
{
    return inHouse().queueNoteExpression(id, pitch, kind, value, due);
}
// The same test as mvClaims: each existing in-house instance answers yes, without the plug-in
// being asked.
bool mvTakesExpression(void*, engine::PluginId id) { return inHouse().exists(id); }
int mvNoteNames(void*, engine::PluginId id, std::int32_t* notes, char* names, int nameBytes, std::uint32_t* colours,
                int capacity)
{
    return inHouse().keyNames(id, notes, names, nameBytes, colours, capacity);
}
const engine::NoteNameSource kInHouseNoteNames { nullptr, &mvNoteNames };

bool clClaims(void*, engine::PluginId id) { return ClapHost::instanceExists(id); }
bool clNoteOn(void*, engine::PluginId id, int pitch, int velocity, std::uint64_t due)
{
    // The rule for due is that of v3NoteOn, with the frame turned into a signed number for this
    // host. clExpression passes the frame on without the split.
    return due ? ClapHost::noteOnSequenced(id, pitch, velocity, static_cast<std::int64_t>(due))
               : ClapHost::noteOnLive(id, pitch, velocity);
}
bool clNoteOff(void*, engine::PluginId id, int pitch, std::uint64_t due)
{
    return due ? ClapHost::noteOffSequenced(id, pitch, static_cast<std::int64_t>(due))
               : ClapHost::noteOffLive(id, pitch);
}
bool clCc(void*, engine::PluginId id, int controller, int value) { return ClapHost::controlChange(id, controller, value); }
bool clBend(void*, engine::PluginId id, int value) { return ClapHost::pitchBend(id, value); }
void clAllOff(void*) { ClapHost::bumpNoteGeneration(); }
void clInstanceOff(void*, engine::PluginId id) { ClapHost::allNotesOff(id); }
bool clExpression(void*, engine::PluginId id, int pitch, int kind, float value, std::uint64_t due)
{
    return ClapHost::noteExpression(id, pitch, kind, value, static_cast<std::int64_t>(due));
}

// Live ids and unloading per back end, for the engine's instance list and removal.
int copyIds(const std::vector<std::pair<std::int32_t, std::string>>& list, engine::PluginId* out, int capacity)
{
    // The result is the number of ids written, not the number that exist: ten instances with a
    // capacity of 4 give 4. With a capacity of 0 nothing is written to out.
    int n = 0;
    for (const auto& entry : list)
        if (n < capacity)
            out[n++] = entry.first;
    return n;
}
int ipLiveIds(void*, engine::PluginId* out, int capacity)
{
    std::vector<std::pair<std::int32_t, std::string>> list;
    {
        // The lock covers only the building of the list and is released at the end of this block.
        // The ids are a snapshot: an instance may be gone by the time the caller uses its id.
        vst3host::InProcHost& h = vst3host::host();
        std::lock_guard<std::recursive_mutex> lock(h.instancesLock);
        vst3host::appendInstanceList(h, list);
    }
    return copyIds(list, out, capacity);
}
int v3LiveIds(void*, engine::PluginId* out, int capacity)
{
    std::vector<std::pair<std::int32_t, std::string>> list;
    vst3OopClient().instanceNames(list);
    return copyIds(list, out, capacity);
}
int v2LiveIds(void*, engine::PluginId* out, int capacity)
{
    std::vector<std::pair<std::int32_t, std::string>> list;
    // The processes fill one list in turn, which relies on instanceNames adding to the list and
    // not replacing it.
    for (auto* p : morvellan::plugins::vst2Processes())
        p->instanceNames(list);
    return copyIds(list, out, capacity);
}
int mvLiveIds(void*, engine::PluginId* out, int capacity)
{
    return copyIds(InHousePluginHost::instance().instanceList(), out, capacity);
}
int clLiveIds(void*, engine::PluginId* out, int capacity)
{
    std::vector<std::pair<std::int32_t, std::string>> list;
    ClapHost::enumerateInstances(list);
    return copyIds(list, out, capacity);
}
// One function serves all kinds, because removePluginInstance works out the host from the id.
bool unloadInstance(void*, engine::PluginId id) { return morvellan::plugins::removePluginInstance(id); }

// Builds the note table of one kind. Hooks that a back end lacks keep the defaults of
// engine::NoteBackend, and an unknown kind yields a table with none set. rawMidi and pipelineDepth
// are filled for VST2 only, instanceNotesOff and noteExpression for in-house and CLAP.
engine::NoteBackend noteTable(engine::BackendKind kind)
{
    engine::NoteBackend b;
    switch (kind) {
    case engine::BackendKind::InProcessVst3:
        b.claims = ipClaims;
        b.pushRing = ipPush;
        b.allNotesOff = ipAllOff;
        b.liveIds = ipLiveIds;
        b.unload = unloadInstance;
        break;
    case engine::BackendKind::OutOfProcessVst3:
        b.claims = v3Claims;
        b.noteOn = v3NoteOn;
        b.noteOff = v3NoteOff;
        b.controlChange = v3Cc;
        b.pitchBend = v3Bend;
        b.allNotesOff = v3AllOff;
        b.liveIds = v3LiveIds;
        b.unload = unloadInstance;
        break;
    case engine::BackendKind::Vst2:
        b.claims = v2Claims;
        b.noteOn = v2NoteOn;
        b.noteOff = v2NoteOff;
        b.controlChange = v2Cc;
        b.pitchBend = v2Bend;
        b.rawMidi = v2Raw;
        b.allNotesOff = v2AllOff;
        b.pipelineDepth = v2Depth;
        b.liveIds = v2LiveIds;
        b.unload = unloadInstance;
        break;
    case engine::BackendKind::InHouse:
        b.claims = mvClaims;
        b.noteOn = mvNoteOn;
        b.noteOff = mvNoteOff;
        b.controlChange = mvCc;
        b.pitchBend = mvBend;
        b.allNotesOff = mvAllOff;
        b.instanceNotesOff = mvInstanceOff;
        b.noteExpression = mvExpression;
        b.takesExpression = mvTakesExpression;
        b.liveIds = mvLiveIds;
        b.unload = unloadInstance;
        break;
    case engine::BackendKind::Clap:
        b.claims = clClaims;
        b.noteOn = clNoteOn;
        b.noteOff = clNoteOff;
        b.controlChange = clCc;
        b.pitchBend = clBend;
        b.allNotesOff = clAllOff;
        b.instanceNotesOff = clInstanceOff;
        b.noteExpression = clExpression;
        b.liveIds = clLiveIds;
        b.unload = unloadInstance;
        break;
    default:
        break;
    }
    return b;
}

// registerPluginBackends indexes this array by the number of the kind. The order must therefore
// match engine::BackendKind, with one entry for each value below Count; a kind added or moved
// there needs the same change here.
const engine::NoteBackend kNotes[] = {
    noteTable(engine::BackendKind::InProcessVst3), noteTable(engine::BackendKind::OutOfProcessVst3),
    noteTable(engine::BackendKind::Vst2),          noteTable(engine::BackendKind::InHouse),
    noteTable(engine::BackendKind::Clap)};

// Every sub-block, before any plug-in runs: the block clock the queued events'
// due frames are measured on, and the transport. Only atomic stores.
void tellBackEndsTheBlock(const engine::BlockTransportInfo& info, void* user)
{
    const double position = static_cast<double>(info.position);
    // Reaches the out-of-process VST3 client as well as the VST2 processes; the transport call
    // after it goes to VST2 only.
    oophost::setBlockPosition(info.clock, info.frames);
    oophost::setVst2Transport(info.tempo, position, info.playing);
    // The user pointer is the one registered with this listener in registerPluginBackends. The
    // cast holds only as long as an InHousePluginHost is passed there.
    auto* mvp = static_cast<InHousePluginHost*>(user);
    mvp->setBlockPosition(info.clock, info.frames);
    mvp->setTransport(info.sampleRate, info.tempo, position, info.playing);
    ClapHost::setBlockPosition(static_cast<std::int64_t>(info.clock), static_cast<std::int32_t>(info.frames));
    ClapHost::setTransport(info.sampleRate, info.tempo, position, info.playing);
}

// Takes both letter cases: c and C both give 12. -1 marks any other character, since 0 is a real
// digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Vst3OopProcess& vst3OopClient()
{
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together. Both namespaces reach the out-of-process VST3 host through this one
    // object.
    static Vst3OopProcess client;
    return client;
}

void ensureOopConfigured()
{
    // Later calls do nothing, and a caller that arrives during the first run waits until it is
    // done. Whoever returns from here can count on the settings and listeners being in place.
    static std::once_flag once;
    std::call_once(once, [] {
        Vst3OopProcess& v3 = vst3OopClient();
        v3.autoReload.store(true);
        // The crash listeners capture nothing, so they hold no reference that could outlive its
        // object.
        v3.onInstanceCrashed = [](std::int32_t id, std::int32_t code) {
            debugOut("Morvellan OOP VST3 plugin " + std::to_string(id) + " crashed (exit=" + std::to_string(code) + ")");
        };
        for (Vst2OopProcess* p : vst2Processes()) {
            p->autoReload.store(true);
            p->crashListener = [](std::int32_t id, std::int32_t code) {
                debugOut("Morvellan OOP VST2 plugin " + std::to_string(id) + " crashed (exit=" + std::to_string(code) +
                         ")");
            };
        }
    });
}

// Loads a VST3 in-process or through the host program and returns its id. A negative useOop takes
// the engine's default, 0 forces in-process, and any other number forces out-of-process, where
// each failure returns -1.
std::int32_t loadVst3(const char* path, std::int32_t channel, std::int32_t useOop)
{
    const std::string p = path ? path : "";
    const bool oop = useOop < 0 ? engine::vst3OutOfProcessDefault() : useOop != 0;
    debugOut(std::string("Morvellan OOP: loadVst3 useOop=") + (oop ? "1" : "0") + " path=" + p);
    if (!oop) {
        // Only a positive result is an id that can be retuned; zero and negative results go back
        // to the caller unchanged.
        const int result = vst3host::loadVst3InProcess(p.c_str(), channel);
        if (result > 0)
            engine::retunePlugin(result);
        return result;
    }
    // Cleared before the checks below, so that even a refused call leaves no pending class id
    // behind for a later load.
    engine::setPendingVst3ClassId(nullptr);
    // A null path has become an empty one above and is refused here. Channel -1 passes, -2 and
    // below do not.
    if (p.empty() || channel < -1)
        return -1;
    ensureOopConfigured();
    Vst3OopInstance::Config config;
    config.path = p;
    // While the engine reports no rate, that is 0 or less, the plug-in starts at 44100.
    // setBackendSampleRate can give the client another rate later.
    const std::int32_t rate = engine::sampleRate();
    config.sampleRate = rate > 0 ? rate : 44100;
    const std::int32_t id = vst3OopClient().load(config);
    if (id < 0) {
        debugOut("Morvellan OOP: load() FAILED -> returning -1");
        return -1;
    }
    debugOut("Morvellan OOP: load() OK id=" + std::to_string(id));
    // Needs the new id, so it comes after the load; the in-process path does the same.
    engine::retunePlugin(id);
    return id;
}

void initVst3OutOfProcessDefault(bool settingOutOfProcess)
{
    // The environment variable wins over the setting whenever it exists. Only its first character
    // counts: 1 turns the default on, while 0, true or an empty value turn it off.
    if (const char* v = std::getenv("MORVELLAN_USE_OOP_VST3"))
        engine::setVst3OutOfProcessDefault(v[0] == '1');
    else
        engine::setVst3OutOfProcessDefault(settingOutOfProcess);
}

// Turns 32 hex digits, with or without the vst3: prefix, into 16 bytes in the order written. When
// it returns false, classId is left unchanged.
bool parseVst3ClassReference(const std::string& reference, std::uint8_t classId[16])
{
    std::string digits = reference;
    // 37 is the 5 characters of the prefix plus 32 digits. Text with another prefix stays whole
    // and fails the length test below.
    if (digits.size() == 37 && digits.compare(0, 5, "vst3:") == 0)
        digits = digits.substr(5);
    if (digits.size() != 32)
        return false;
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        // Two digits make one byte, the high one first: 4F gives 4 * 16 + 15 = 79.
        const int hi = hexDigit(digits[2 * i]);
        const int lo = hexDigit(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    // Copied only once all 32 digits have proved valid, so a bad last digit cannot leave a
    // half-written class id.
    std::memcpy(classId, bytes, 16);
    return true;
}

// Whatever is set here must be cleared in unregisterPluginBackends as well, or the engine keeps a
// pointer into this module after the rest is gone.
void registerPluginBackends()
{
    engine::setPluginBackend(engine::BackendKind::InProcessVst3, &kInProcess);
    engine::setPluginBackend(engine::BackendKind::OutOfProcessVst3, &kVst3Oop);
    engine::setPluginBackend(engine::BackendKind::Vst2, &kVst2);
    engine::setPluginBackend(engine::BackendKind::InHouse, &kInHouse);
    engine::setPluginBackend(engine::BackendKind::Clap, &kClap);
    for (int k = 0; k < static_cast<int>(engine::BackendKind::Count); ++k)
        engine::setNoteBackend(static_cast<engine::BackendKind>(k), &kNotes[k]);
    engine::setNoteNameSource(engine::BackendKind::InHouse, &kInHouseNoteNames);
    engine::setSubBlockListener(&tellBackEndsTheBlock, &inHouse());
}

void unregisterPluginBackends()
{
    // Name sources are cleared for each kind, although only the in-house one is set, so another
    // kind can gain a source without a change here.
    for (int k = 0; k < static_cast<int>(engine::BackendKind::Count); ++k)
    {
        engine::setPluginBackend(static_cast<engine::BackendKind>(k), nullptr);
        engine::setNoteBackend(static_cast<engine::BackendKind>(k), nullptr);
        engine::setNoteNameSource(static_cast<engine::BackendKind>(k), nullptr);
    }
    engine::setSubBlockListener(nullptr, nullptr);
}

// The order of the tests matters: fixed id ranges come first, then a live lookup, and what is left
// goes to the in-process host. An id such as 700000 is refused before either VST3 host is asked.
bool removePluginInstance(std::int32_t id)
{
    if (isInHouse(id)) {
        // This test supplies the return value, since no result of removeInstance is used. CLAP is
        // handled the same way.
        if (!inHouse().exists(id))
            return false;
        inHouse().removeInstance(id);
        return true;
    }
    if (isClap(id)) {
        if (!ClapHost::instanceExists(id))
            return false;
        ClapHost::removeInstance(id);
        return true;
    }
    if (isReserved(id))
        return false;
    if (isVst2Range(id))
        return oophost::removeVst2Instance(id);
    // Only the live lookup tells the two VST3 hosts apart here, so an id that the client does not
    // hold is tried in-process.
    if (vst3OopClient().hasInstance(id))
        return oophost::removeVst3Instance(id);
    return vst3host::removeInstance(vst3host::host(), id);
}

} // namespace morvellan::plugins

namespace oophost {

using morvellan::plugins::vst2ProcessOf;
using morvellan::plugins::vst3OopClient;

bool isVst2Instance(std::int32_t id)
{
    return id >= 100000 && id <= 199999 && vst2ProcessOf(id) != nullptr;
}

// Range and live lookup must both hold. The VST3 state and removal functions below use this as
// their guard, so an id of another kind does not get as far as the client's state or unload calls.
bool isVst3Instance(std::int32_t id) { return id >= 200000 && id <= 699999 && vst3OopClient().hasInstance(id); }

bool getVst2State(std::int32_t id, std::vector<std::uint8_t>& out)
{
    auto* p = vst2ProcessOf(id);
    // A null pointer means that no VST2 process holds the id, and the answer is then false without
    // a call. The functions below that look up one VST2 process keep to this pattern.
    return p && p->saveState(id, out);
}

bool setVst2State(std::int32_t id, const std::vector<std::uint8_t>& bytes)
{
    auto* p = vst2ProcessOf(id);
    return p && p->loadState(id, bytes);
}

bool getVst3State(std::int32_t id, std::vector<std::uint8_t>& out)
{
    return isVst3Instance(id) && vst3OopClient().saveState(id, out);
}

bool setVst3State(std::int32_t id, const std::vector<std::uint8_t>& bytes)
{
    return isVst3Instance(id) && vst3OopClient().loadState(id, bytes.data(), bytes.size());
}

bool setVst2ParameterNormalized(std::int32_t id, std::int32_t index, double value)
{
    auto* p = vst2ProcessOf(id);
    // Goes through queueParameter, whereas automation in v2SetParameter uses setParameterNow, the
    // path meant for the audio thread.
    return p && p->queueParameter(id, index, value);
}

bool removeVst2Instance(std::int32_t id)
{
    auto* p = vst2ProcessOf(id);
    return p && p->unload(id);
}

bool removeVst3Instance(std::int32_t id) { return isVst3Instance(id) && vst3OopClient().unload(id); }

bool saveVst2State(std::int32_t id)
{
    auto* p = vst2ProcessOf(id);
    // First half of a save in two steps: this only asks for the state, and takeVst2SavedState
    // collects it later. getVst2State does both in one call.
    return p && p->requestState(id);
}

std::int32_t takeVst2SavedState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    auto* p = vst2ProcessOf(id);
    // -1 is returned here when no process holds the id; other results come straight from
    // collectState.
    return p ? p->collectState(id, out) : -1;
}

bool setEditorStretch(std::uint64_t page, const std::int32_t* block, std::int32_t count)
{
    // The call carries no instance id, so the processes are tried in turn until one accepts the
    // page.
    for (morvellan::plugins::Vst2OopProcess* p : morvellan::plugins::vst2Processes())
        if (p->setStretchState(page, block, count))
            return true;
    return false;
}

namespace {
// GUI thread only.
std::unordered_map<std::int32_t, std::vector<morvellan::plugins::Vst2ParameterEntry>> gVst2Parameters;

// A row is a position in the cached list, not the plug-in's own parameter index. The pointer is
// good until vst2ParameterCount runs again for the same id, which replaces or erases the list.
// Null means no cached list or a row out of range.
const morvellan::plugins::Vst2ParameterEntry* cachedRow(std::int32_t id, std::int32_t row)
{
    const auto it = gVst2Parameters.find(id);
    if (it == gVst2Parameters.end() || row < 0 || row >= static_cast<std::int32_t>(it->second.size()))
        return nullptr;
    return &it->second[std::size_t(row)];
}
} // namespace

// Fetches a fresh list and caches it under the id. The name, value and index lookups below read
// only that copy, so call this first, and again when the parameters may have changed.
std::int32_t vst2ParameterCount(std::int32_t id)
{
    if (id < 100000 || id > 199999)
        return 0;
    auto* p = vst2ProcessOf(id);
    std::vector<morvellan::plugins::Vst2ParameterEntry> list;
    if (!p || !p->fetchParameterInfo(id, list)) {
        // A failed fetch drops the old rows too, so later lookups fail instead of describing an
        // instance that no longer answers.
        gVst2Parameters.erase(id);
        return 0;
    }
    // Counted before the move below, after which the size of list can no longer be relied on.
    const auto count = static_cast<std::int32_t>(list.size());
    gVst2Parameters[id] = std::move(list);
    return count;
}

std::int32_t vst2ParameterIndexOf(std::int32_t id, std::int32_t parameterIndex)
{
    const auto it = gVst2Parameters.find(id);
    if (it == gVst2Parameters.end())
        return -1;
    // Searches from the plug-in's index to the row: with cached indexes 4, 7 and 9, index 7 gives
    // row 1. An unknown index ends in -1, like a missing cache.
    for (std::size_t row = 0; row < it->second.size(); ++row)
        if (it->second[row].index == parameterIndex)
            return static_cast<std::int32_t>(row);
    return -1;
}

bool vst2ParameterName(std::int32_t id, std::int32_t row, char* buffer, std::int32_t capacity,
                       std::int32_t* parameterIndex, double* value)
{
    const auto* e = cachedRow(id, row);
    if (!e)
        return false;
    if (buffer && capacity > 0) {
        // One byte is kept back for the terminator, so a capacity of 8 takes at most 7 bytes of
        // the name. A null buffer or a capacity of 0 skips the text but still fills the other
        // outputs.
        const std::size_t n = std::min(e->name.size(), std::size_t(capacity - 1));
        std::memcpy(buffer, e->name.data(), n);
        buffer[n] = 0;
    }
    if (parameterIndex)
        *parameterIndex = e->index;
    // This is the value from the time the list was fetched, not a live reading.
    if (value)
        *value = e->value;
    return true;
}

bool vst2ParameterValues(std::int32_t id, std::int32_t row, double* minimum, double* maximum, bool* stepped)
{
    const auto* e = cachedRow(id, row);
    if (!e)
        return false;
    // Null outputs are skipped, so a caller can ask for just one of the three. When the row is
    // unknown, none is written.
    if (minimum)
        *minimum = e->minimum;
    if (maximum)
        *maximum = e->maximum;
    if (stepped)
        *stepped = e->stepped;
    return true;
}

namespace {
// Shuts out the VST2 range and the ids held by the out-of-process client. Any other id, CLAP and
// in-house ones included, is left for vst3host to look up. For an out-of-process VST3 the four
// functions below therefore answer 0 or false.
bool inProcessParameterId(std::int32_t id) { return !(id >= 100000 && id <= 199999) && !vst3OopClient().hasInstance(id); }
} // namespace

std::int32_t vst3ParameterCount(std::int32_t id)
{
    return inProcessParameterId(id) ? vst3host::parameterCount(vst3host::host(), id) : 0;
}

bool vst3ParameterInfo(std::int32_t id, std::int32_t index, char* nameBuffer, std::int32_t bufferSize,
                       std::uint32_t* paramId, double* defaultValue, std::int32_t* flags)
{
    return inProcessParameterId(id) &&
           vst3host::parameterInfo(vst3host::host(), id, index, nameBuffer, bufferSize, paramId, defaultValue, flags);
}

bool setVst3ParameterById(std::int32_t id, std::uint32_t paramId, double value)
{
    return inProcessParameterId(id) && vst3host::setParameterNormalized(vst3host::host(), id, paramId, value);
}

bool vst3LastTouchedParameter(std::int32_t id, std::uint32_t* paramId)
{
    return inProcessParameterId(id) && vst3host::lastTouchedParameter(vst3host::host(), id, paramId);
}

void setBlockPosition(std::uint64_t blockStartFrame, std::uint32_t blockFrames)
{
    // CLAP and the in-house host are not covered here; tellBackEndsTheBlock gives them the
    // position directly.
    vst3OopClient().blockStartSample.store(blockStartFrame);
    vst3OopClient().blockFrames.store(blockFrames);
    for (auto* p : morvellan::plugins::vst2Processes()) {
        p->blockStart.store(blockStartFrame);
        p->blockFrames.store(blockFrames);
    }
}

void setVst2Transport(double tempoBpm, double positionFrames, bool playing)
{
    for (auto* p : morvellan::plugins::vst2Processes()) {
        p->tempo.store(tempoBpm);
        p->songFrame.store(positionFrames);
        p->playing.store(playing);
    }
}

void setVst2BlockSize(std::int32_t frames)
{
    for (auto* p : morvellan::plugins::vst2Processes())
        p->setBlockFrames(frames);
    // CLAP gets its maximum block size here as well, although the name speaks of VST2 only.
    morvellan::plugins::ClapHost::setMaxBlockSize(frames);
}

std::int32_t maxVst2PipelineDepth()
{
    // The same maximum as in v2Depth, offered to callers that do not go through the note table.
    std::uint32_t most = 0;
    for (auto* p : morvellan::plugins::vst2Processes())
        most = std::max(most, p->maxDepth.load());
    return static_cast<std::int32_t>(most);
}

void listVst3Instances(std::vector<std::pair<std::int32_t, std::string>>& list) { vst3OopClient().instanceNames(list); }

void listVst2Instances(std::vector<std::pair<std::int32_t, std::string>>& list)
{
    for (auto* p : morvellan::plugins::vst2Processes())
        p->instanceNames(list);
}

void removeAllVst3Instances() { vst3OopClient().unloadAll(); }

void removeAllVst2Instances()
{
    for (auto* p : morvellan::plugins::vst2Processes())
        p->unloadAll();
}

// Going through vst3OopClient builds the client object if nothing has used it yet.
void shutdownVst3Host() { vst3OopClient().shutdown(); }

void shutdownVst2Hosts()
{
    for (auto* p : morvellan::plugins::vst2Processes())
        p->shutdown();
}

void prestartVst3Host()
{
    // Configured before the process is started, as in loadVst3, so that reloading and crash
    // reports are set up from the start.
    morvellan::plugins::ensureOopConfigured();
    vst3OopClient().ensureProcess();
}

} // namespace oophost

namespace engine {

void setBackendSampleRate(std::int32_t rate)
{
    // A rate of 0 or less is ignored, so the hosts keep the one they have. The in-process VST3
    // host is not addressed by this function.
    if (rate <= 0)
        return;
    for (auto* p : morvellan::plugins::vst2Processes())
        p->setSampleRate(rate);
    morvellan::plugins::vst3OopClient().setSampleRate(rate);
    morvellan::plugins::ClapHost::setSampleRate(rate);
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(rate);
}

void hostProcessUsage(std::uint64_t& memoryBytes, std::uint64_t& cpuTime)
{
    // Both totals pass through each host in turn and are not zeroed here, so the caller must set
    // their starting values.
    morvellan::plugins::vst3OopClient().addHostUsage(memoryBytes, cpuTime);
    for (auto* p : morvellan::plugins::vst2Processes())
        p->addHostUsage(memoryBytes, cpuTime);
}

} // namespace engine

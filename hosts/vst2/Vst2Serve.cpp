// Serving mode of the VST2 host program: the shared block, the audio thread, the
// VST2 parts of the pipe commands and the serving loop's setup.

#include "hosts/vst2/Vst2HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/HostServerMethods.h"
#include "hosts/common/StateFile.h"
#include "hosts/vst2/Vst2Editor.h"
#include "platform/FaultGuard.h"
#include "platform/MonotonicClock.h"

#include <chrono>
#include <cstdio>
#include <pmmintrin.h>
#include <thread>
#include <xmmintrin.h>

using hostcommon::logLine;

// An explicit instantiation: the compiler emits the server template's members for this entry type
// here, so other sources can link against them.
template class hostcommon::HostServer<morvellan::vst2host::InstanceEntry>;

namespace morvellan::vst2host {

using namespace hostproto;

namespace {

std::string idText(std::uint32_t id)
{
    return std::to_string(id);
}

// Ten characters and the terminator fit the 16-byte buffer: 11 comes out as 0x0000000B.
std::string hex32(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

} // namespace

// Opens the block in two steps, a header-sized probe and then the full mapping. A false return
// from the header checks leaves its reason in error, which may be null.
bool SharedBlock::open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error)
{
    // One suffix names the shared memory and both the request and response objects, so all of them
    // belong to the same parent, instance and token.
    const std::string suffix = objectSuffix(parentPid, id, token);
    // Map the header first: a block of another size must be refused with its own
    // line, and mapping 4 MB of a smaller object would fail without saying why.
    platform::SharedMemory probe = platform::SharedMemory::open(kVst2ShmPrefix + suffix, sizeof(Vst2Header), error);
    if (!probe.isValid())
        return false;
    const auto* h = static_cast<const Vst2Header*>(probe.data());
    // Magic and version come first, because the fields read after this have a known meaning only
    // when both match.
    if (h->magic != kVst2Magic || h->version != kVst2Version) {
        if (error != nullptr)
            *error = "block header mismatch";
        return false;
    }
    if (h->blockBytes != kVst2BlockBytes) {
        logLine("ipc.open: blockBytes mismatch host=" + std::to_string(h->blockBytes) + " child="
                + std::to_string(kVst2BlockBytes));
        if (error != nullptr)
            *error = "block size mismatch";
        return false;
    }
    if (h->instanceId != id) {
        if (error != nullptr)
            *error = "block id mismatch";
        return false;
    }
    // h points into the probe's mapping, so no header read through it may follow this line.
    probe.close();
    platform::SharedMemory whole = platform::SharedMemory::open(kVst2ShmPrefix + suffix, kVst2BlockBytes, error);
    if (!whole.isValid())
        return false;
    return attach(std::move(whole), kVst2ReqPrefix + suffix, kVst2RespPrefix + suffix, error);
}

namespace {

// The guarded call takes a plain function and one untyped pointer, so the lambda below cannot
// capture; this bundle carries what it needs.
struct ProcessCall
{
    Vst2Instance* plugin;
    Vst2SharedBlock* block;
    Vst2Slot* slot;
};

} // namespace

// Works through the requests in sequence order until none is ready. Both counters are references,
// so progress carries over to the next call. False means the plug-in faulted and the entry must
// not be served again.
bool processDueSlots(InstanceEntry& entry, std::uint64_t& expected, std::uint32_t& resyncs)
{
    Vst2SharedBlock& block = *entry.block.view;
    Vst2Header& h = block.header;
    for (;;) {
        for (;;) {
            // Sequence numbers wrap around the slots: if there were 4, request 9 would sit in slot
            // 1. The slot holds the expected request only when its submitSeq is exactly that
            // number.
            Vst2Slot& slot = block.slots[expected % kVst2Slots];
            if (loadAcquire(slot.submitSeq) != expected)
                break;
            ProcessCall call{&entry.plugin, &block, &slot};
            std::uint32_t code = 0;
            const bool ok = platform::callGuarded(
                [](void* p) {
                    auto* c = static_cast<ProcessCall*>(p);
                    c->plugin->process(*c->block, *c->slot);
                },
                &call, &code);
            if (!ok) {
                // The fault code is released before the dead state, so a reader that acquires the
                // state also finds the code. The slot's doneSeq is left alone, since its request
                // did not finish.
                storeRelease(h.faultCode, code);
                storeRelease(h.state, std::int32_t{kStateDead});
                entry.faulted.store(true);
                entry.running.store(false);
                logLine("process FAULTED id=" + idText(entry.id) + " " + hex32(code));
                return false;
            }
            // Released after process returns, so whoever acquires this number also sees what was
            // written to the slot before it.
            storeRelease(slot.doneSeq, expected);
            incrementShared(h.heartbeat);
            ++expected;
        }
        // The lowest waiting request at or after the expected one.
        std::uint64_t lowest = 0;
        // Looks for a gap, with 0 standing for no candidate. If 5 is expected but the slots hold
        // unfinished 7 and 8, lowest becomes 7, and the outer loop resumes there and reaches 8
        // next.
        for (const Vst2Slot& s : block.slots) {
            const std::uint64_t seq = loadAcquire(s.submitSeq);
            if (seq >= expected && seq > loadAcquire(s.doneSeq) && (lowest == 0 || seq < lowest))
                lowest = seq;
        }
        // Nothing waiting, or a request outside its own slot (never processed).
        if (lowest == 0 || lowest == expected)
            return true;
        if (lowest != expected) {
            ++resyncs;
            // Logs the first three resyncs and then every hundredth, so a host that keeps dropping
            // blocks cannot flood the log.
            if (resyncs <= 3 || resyncs % 100 == 0)
                logLine("audio id=" + idText(entry.id) + " resync #" + std::to_string(resyncs) + ": block "
                        + std::to_string(expected) + " was dropped by the host, resuming at " + std::to_string(lowest));
            expected = lowest;
        }
    }
}

// One pass over an instance. Finished means it stopped or faulted, Done that the expected number
// moved, Idle that it did not.
hostcommon::HostCrew::Served serveInstance(void* context)
{
    using Served = hostcommon::HostCrew::Served;
    auto* entry = static_cast<InstanceEntry*>(context);
    if (!entry->running.load())
        return Served::Finished;
    Vst2Header& h = entry->block.view->header;
    // Counts up even when no request is waiting, so the heartbeat also moves while the instance is
    // idle.
    incrementShared(h.heartbeat);
    // These modes belong to the calling thread's control register and plug-in code can change
    // them, so each pass sets them again before processing. They keep very small floats from
    // slowing the audio code.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    const std::uint64_t before = entry->expected;
    if (!processDueSlots(*entry, entry->expected, entry->resyncs))
        return Served::Finished;
    // Reading the delay field is not a plug-in call; it needs no pause.
    entry->plugin.updateLatency();
    // Checked again because running may have been cleared by another thread during the pass.
    if (!entry->running.load())
        return Served::Finished;
    return entry->expected != before ? Served::Done : Served::Idle;
}

void tickInstance(void* context)
{
    serveInstance(context);
}

namespace {

// A plug-in that never loaded or faulted is left alone without a word.
constexpr hostcommon::HostServerSetup kSetup{serveInstance, tickInstance, vst2StateFilePath, false, ""};

} // namespace

Vst2Server::Vst2Server(std::uint32_t parentPid, std::string token) : HostServer(parentPid, std::move(token), kSetup) {}

// Virtual calls no longer reach this class's overrides once its destructor has finished, so the
// instances are destroyed here and not left to the base.
Vst2Server::~Vst2Server()
{
    destroyAll();
}

bool Vst2Server::loadPlugin(InstanceEntry& e)
{
    return e.plugin.load(e.path, static_cast<std::int32_t>(e.sampleRate), static_cast<std::int32_t>(e.maxBlock),
                         e.block.view);
}

bool Vst2Server::showPlugin(InstanceEntry& e, std::uint64_t window, std::int32_t* width, std::int32_t* height)
{
    return e.plugin.showEditor(window, width, height);
}

// Signals the request event so that a thread waiting on it wakes and can look at the entry's flags
// again.
void Vst2Server::afterStateFault(InstanceEntry& e)
{
    e.block.request.set();
}

void Vst2Server::beforeErase(InstanceEntry& e)
{
    // A faulted instance keeps its editor, but its block goes: nothing may write there.
    stopKeyForwardingForBlock(e.block.view);
}

void Vst2Server::idleEditors()
{
    for (auto& [id, e] : m_table) {
        if (!e->loaded || e->faulted.load() || !e->plugin.editorOpen())
            continue;
        hostcommon::FaultRecord fault;
        // Each editor is guarded separately, so a fault in one is logged and the loop goes on to
        // the next.
        if (!hostcommon::guardedCall([&] { e->plugin.idle(); }, &fault))
            logLine("idle id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
    }
}

void Vst2Server::idle()
{
    watchCrew();
    idleEditors();
    serviceEditorWindows();
}

void Vst2Server::waitUntil(std::uint64_t until)
{
    const std::uint64_t now = platform::getTickCount64();
    // The times are unsigned: without this test a deadline already passed would wrap to an
    // enormous sleep. With until 1000 and now 990 it sleeps 10 ms.
    if (until > now)
        std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
}

// Answers PARAMINFO by writing the parameter list to a file and reporting through the block
// header. Other commands are ignored; a malformed line or an id without an entry returns before
// any acknowledgement.
void Vst2Server::handleOtherCommand(const std::string& line)
{
    if (!hostcommon::startsWithWord(line, "PARAMINFO"))
        return;
    unsigned id = 0;
    if (std::sscanf(line.c_str(), "PARAMINFO %u", &id) != 1) {
        logLine("PARAMINFO malformed: " + line);
        return;
    }
    InstanceEntry* e = findForCommand("PARAMINFO", id);
    if (e == nullptr)
        return;
    std::string text;
    bool ok = false;
    // Starts as failure and becomes 0 only when the list was built and its file written, so an
    // unloaded or faulted plug-in reports 1.
    int status = 1;
    hostcommon::FaultRecord fault;
    if (e->loaded && !e->faulted.load()) {
        if (!hostcommon::guardedCall([&] { ok = e->plugin.buildParameterList(text); }, &fault)) {
            logLine("PARAMINFO id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
            // Drops whatever was built before the fault, so the closing log line reports 0 bytes.
            text.clear();
        } else if (ok) {
            const std::vector<std::uint8_t> bytes(text.begin(), text.end());
            status = writeStateFile(vst2ParamsFilePath(parentPid(), static_cast<std::int32_t>(id)), bytes) ? 0 : 1;
        }
    }
    if (e->block.view != nullptr) {
        // The result goes in before the acknowledgement counter moves, so a reader that waits for
        // the counter finds the matching status.
        storeRelease(e->block.view->header.paramInfoResult, status);
        incrementShared(e->block.view->header.paramInfoAck);
    }
    logLine("PARAMINFO id=" + idText(id) + " status=" + std::to_string(status) + " (" + std::to_string(text.size())
            + " bytes)");
}

// Hands the arguments on as they are; the factory builds the server when the shared serving loop
// supplies the parent's pid and token.
int runServe(const std::vector<std::string>& args)
{
    hostcommon::ServeOptions options;
    options.runNote = " arch=" + std::to_string(kArchBits) + "-bit";
    options.watchParent = true;
    options.pipeEveryMs = 48;
    return hostcommon::runServeMode(args, options, [](std::uint32_t parentPid, const std::string& token) {
        return std::make_unique<Vst2Server>(parentPid, token);
    });
}

} // namespace morvellan::vst2host

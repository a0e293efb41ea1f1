// Serving mode of the VST2 host program: the shared block, the audio thread, the
// pipe commands with their instance entries, and the serving loop.

#include "hosts/vst2/Vst2HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/StateFile.h"
#include "hosts/vst2/Vst2Editor.h"
#include "platform/ChildProcess.h"
#include "platform/FaultGuard.h"
#include "platform/LocalSocket.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pmmintrin.h>
#include <thread>
#include <unistd.h>
#include <xmmintrin.h>

using hostcommon::logLine;

namespace morvellan::vst2host {

using namespace hostproto;

namespace {

std::string idText(std::uint32_t id)
{
    return std::to_string(id);
}

std::string hex32(std::uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

} // namespace

bool SharedBlock::open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error)
{
    const std::string suffix = objectSuffix(parentPid, id, token);
    // Map the header first: a block of another size must be refused with its own
    // line, and mapping 4 MB of a smaller object would fail without saying why.
    platform::SharedMemory probe = platform::SharedMemory::open(kVst2ShmPrefix + suffix, sizeof(Vst2Header), error);
    if (!probe.isValid())
        return false;
    const auto* h = static_cast<const Vst2Header*>(probe.data());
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
    probe.close();
    mapping = platform::SharedMemory::open(kVst2ShmPrefix + suffix, kVst2BlockBytes, error);
    if (!mapping.isValid())
        return false;
    view = static_cast<Vst2SharedBlock*>(mapping.data());
    request = platform::SharedEvent::open(kVst2ReqPrefix + suffix, error);
    response = platform::SharedEvent::open(kVst2RespPrefix + suffix, error);
    return request.isValid() && response.isValid();
}

void SharedBlock::close()
{
    view = nullptr;
    request = platform::SharedEvent();
    response = platform::SharedEvent();
    mapping.close();
}

namespace {

struct ProcessCall
{
    Vst2Instance* plugin;
    Vst2SharedBlock* block;
    Vst2Slot* slot;
};

} // namespace

bool processDueSlots(InstanceEntry& entry, std::uint64_t& expected, std::uint32_t& resyncs)
{
    Vst2SharedBlock& block = *entry.block.view;
    Vst2Header& h = block.header;
    for (;;) {
        for (;;) {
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
                storeRelease(h.faultCode, code);
                storeRelease(h.state, std::int32_t{kStateDead});
                entry.faulted.store(true);
                entry.running.store(false);
                logLine("process FAULTED id=" + idText(entry.id) + " " + hex32(code));
                return false;
            }
            storeRelease(slot.doneSeq, expected);
            incrementShared(h.heartbeat);
            ++expected;
        }
        // The lowest waiting request at or after the expected one.
        std::uint64_t lowest = 0;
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
            if (resyncs <= 3 || resyncs % 100 == 0)
                logLine("audio id=" + idText(entry.id) + " resync #" + std::to_string(resyncs) + ": block "
                        + std::to_string(expected) + " was dropped by the host, resuming at " + std::to_string(lowest));
            expected = lowest;
        }
    }
}

hostcommon::HostCrew::Served serveInstance(void* context)
{
    using Served = hostcommon::HostCrew::Served;
    auto* entry = static_cast<InstanceEntry*>(context);
    if (!entry->running.load())
        return Served::Finished;
    Vst2Header& h = entry->block.view->header;
    incrementShared(h.heartbeat);
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    const std::uint64_t before = entry->expected;
    if (!processDueSlots(*entry, entry->expected, entry->resyncs))
        return Served::Finished;
    // Reading the delay field is not a plug-in call; it needs no pause.
    entry->plugin.updateLatency();
    if (!entry->running.load())
        return Served::Finished;
    return entry->expected != before ? Served::Done : Served::Idle;
}

void tickInstance(void* context)
{
    serveInstance(context);
}

InstanceEntry* Vst2Server::find(std::uint32_t id)
{
    return hostcommon::findInstanceEntry(m_table, id);
}

void Vst2Server::eraseInstance(std::uint32_t id)
{
    // A faulted instance keeps its editor, but its block goes: nothing may write there.
    if (InstanceEntry* e = find(id); e != nullptr)
        stopKeyForwardingForBlock(e->block.view);
    hostcommon::eraseInstanceEntry(m_table, id, m_crew);
}

void Vst2Server::destroyAll()
{
    hostcommon::eraseAllInstanceEntries(m_table, m_crew);
}

void Vst2Server::idleEditors()
{
    for (auto& [id, e] : m_table) {
        if (!e->loaded || e->faulted.load() || !e->plugin.editorOpen())
            continue;
        hostcommon::FaultRecord fault;
        if (!hostcommon::guardedCall([&] { e->plugin.idle(); }, &fault))
            logLine("idle id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
    }
}

void Vst2Server::writeCommandStatus(InstanceEntry& e, std::int32_t status)
{
    hostcommon::writeCommandStatus(e.block.view, status);
}

InstanceEntry* Vst2Server::findForCommand(const char* word, std::uint32_t id)
{
    InstanceEntry* e = find(id);
    if (e == nullptr)
        logLine(std::string(word) + " id=" + idText(id) + " no such instance");
    return e;
}

void Vst2Server::handleLoadCommand(std::uint32_t id, std::uint32_t sampleRate, std::uint32_t maxBlock,
                                   const std::string& path)
{
    eraseInstance(id);
    auto entry = std::make_unique<InstanceEntry>();
    entry->id = id;
    entry->path = path;
    entry->sampleRate = sampleRate == 0 ? 44100 : sampleRate;
    entry->maxBlock = maxBlock == 0 ? 2048 : maxBlock;
    std::string error;
    if (!entry->block.open(m_parentPid, static_cast<std::int32_t>(id), m_token, &error)) {
        logLine("LOAD id=" + idText(id) + " ipc.open FAILED gle=" + error);
        entry->block.close();
        return;
    }
    Vst2Header& h = entry->block.view->header;
    InstanceEntry* e = entry.get();
    hostcommon::FaultRecord fault;
    bool result = false;
    const bool clean = hostcommon::guardedCall(
        [&] {
            result = e->plugin.load(e->path, static_cast<std::int32_t>(e->sampleRate),
                                    static_cast<std::int32_t>(e->maxBlock), e->block.view);
        },
        &fault);
    hostcommon::finishLoad(*e, h, clean, result, fault, m_crew, serveInstance, tickInstance);
    m_table[id] = std::move(entry);
}

void Vst2Server::handlePipeCommand(const std::string& line)
{
    const char* c = line.c_str();
    if (hostcommon::startsWithWord(line, "LOAD")) {
        unsigned id = 0, rate = 0, block = 0;
        int consumed = -1;
        if (std::sscanf(c, "LOAD %u %u %u %n", &id, &rate, &block, &consumed) < 3 || consumed < 1) {
            logLine("LOAD malformed: " + line);
            return;
        }
        const std::size_t at = static_cast<std::size_t>(consumed);
        handleLoadCommand(id, rate, block, at < line.size() ? line.substr(at) : std::string());
        return;
    }
    if (hostcommon::startsWithWord(line, "SHOW")) {
        unsigned id = 0;
        unsigned long long window = 0;
        if (std::sscanf(c, "SHOW %u %llu", &id, &window) != 2) {
            logLine("SHOW malformed: " + line);
            return;
        }
        InstanceEntry* e = findForCommand("SHOW", id);
        if (e == nullptr)
            return;
        std::int32_t w = 0, hgt = 0;
        bool ok = false;
        hostcommon::FaultRecord fault;
        if (!e->loaded || e->faulted.load())
            logLine("SHOW id=" + idText(id) + " failed");
        else if (!hostcommon::guardedCall([&] { ok = e->plugin.showEditor(window, &w, &hgt); }, &fault))
            logLine("SHOW id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault)
                    + " (editor unavailable, plugin kept)");
        else if (ok)
            logLine("SHOW id=" + idText(id) + " ok " + std::to_string(w) + "x" + std::to_string(hgt));
        else
            logLine("SHOW id=" + idText(id) + " failed");
        return;
    }
    if (hostcommon::startsWithWord(line, "HIDE")) {
        unsigned id = 0;
        if (std::sscanf(c, "HIDE %u", &id) != 1) {
            logLine("HIDE malformed: " + line);
            return;
        }
        if (InstanceEntry* e = find(id); e != nullptr && e->loaded && !e->faulted.load())
            e->plugin.hideEditor();
        logLine("HIDE id=" + idText(id));
        return;
    }
    if (hostcommon::startsWithWord(line, "UNLOAD")) {
        unsigned id = 0;
        if (std::sscanf(c, "UNLOAD %u", &id) != 1) {
            logLine("UNLOAD malformed: " + line);
            return;
        }
        eraseInstance(id);
        logLine("UNLOAD id=" + idText(id));
        return;
    }
    if (hostcommon::startsWithWord(line, "SETRATE")) {
        unsigned id = 0;
        double rate = 0;
        if (std::sscanf(c, "SETRATE %u %lf", &id, &rate) != 2) {
            logLine("SETRATE malformed: " + line);
            return;
        }
        InstanceEntry* e = findForCommand("SETRATE", id);
        if (e == nullptr)
            return;
        bool ok = false;
        hostcommon::FaultRecord fault;
        if (e->loaded && !e->faulted.load()
            && !hostcommon::guardedCall([&] { ok = e->plugin.setSampleRate(rate); }, &fault)) {
            logLine("SETRATE id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
            e->plugin.pauseRequest.exchange(0);
        }
        const int status = ok ? 0 : 1;
        writeCommandStatus(*e, status);
        logLine("SETRATE id=" + idText(id) + " hz=" + std::to_string(static_cast<long long>(rate))
                + " status=" + std::to_string(status));
        return;
    }
    if (hostcommon::startsWithWord(line, "SAVESTATE")) {
        unsigned id = 0;
        if (std::sscanf(c, "SAVESTATE %u", &id) != 1) {
            logLine("SAVESTATE malformed: " + line);
            return;
        }
        InstanceEntry* e = findForCommand("SAVESTATE", id);
        if (e == nullptr)
            return;
        std::vector<std::uint8_t> bytes;
        bool ok = false;
        int status = 1;
        hostcommon::FaultRecord fault;
        if (e->loaded && !e->faulted.load()) {
            if (!hostcommon::guardedCall([&] { ok = e->plugin.getState(bytes); }, &fault)) {
                logLine("SAVESTATE id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
                e->plugin.pauseRequest.exchange(0);
                bytes.clear();
            } else if (ok) {
                status = writeStateFile(vst2StateFilePath(m_parentPid, static_cast<std::int32_t>(id)), bytes) ? 0 : 1;
            }
        }
        writeCommandStatus(*e, status);
        logLine("SAVESTATE id=" + idText(id) + " status=" + std::to_string(status) + " (" + std::to_string(bytes.size())
                + " bytes)");
        return;
    }
    if (hostcommon::startsWithWord(line, "LOADSTATE")) {
        unsigned id = 0;
        if (std::sscanf(c, "LOADSTATE %u", &id) != 1) {
            logLine("LOADSTATE malformed: " + line);
            return;
        }
        InstanceEntry* e = findForCommand("LOADSTATE", id);
        if (e == nullptr)
            return;
        std::vector<std::uint8_t> bytes;
        int status = 1;
        if (!readStateFile(vst2StateFilePath(m_parentPid, static_cast<std::int32_t>(id)), bytes) || bytes.empty()) {
            logLine("LOADSTATE id=" + idText(id) + " temp file missing/unreadable");
        } else if (e->loaded && !e->faulted.load()) {
            bool ok = false;
            hostcommon::FaultRecord fault;
            if (!hostcommon::guardedCall([&] { ok = e->plugin.setState(bytes.data(), bytes.size()); }, &fault)) {
                logLine("LOADSTATE id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
                storeRelease(e->block.view->header.state, std::int32_t{kStateDead});
                e->faulted.store(true);
                e->running.store(false);
                // The pause flag stays up, so the audio thread never calls it again.
                e->plugin.pauseRequest.store(1);
                e->block.request.set();
            } else if (ok) {
                status = 0;
            }
        }
        writeCommandStatus(*e, status);
        logLine("LOADSTATE id=" + idText(id) + " status=" + std::to_string(status) + " (" + std::to_string(bytes.size())
                + " bytes)");
        return;
    }
    if (hostcommon::startsWithWord(line, "PARAMINFO")) {
        unsigned id = 0;
        if (std::sscanf(c, "PARAMINFO %u", &id) != 1) {
            logLine("PARAMINFO malformed: " + line);
            return;
        }
        InstanceEntry* e = findForCommand("PARAMINFO", id);
        if (e == nullptr)
            return;
        std::string text;
        bool ok = false;
        int status = 1;
        hostcommon::FaultRecord fault;
        if (e->loaded && !e->faulted.load()) {
            if (!hostcommon::guardedCall([&] { ok = e->plugin.buildParameterList(text); }, &fault)) {
                logLine("PARAMINFO id=" + idText(id) + " FAULTED " + hostcommon::describeFault(fault));
                text.clear();
            } else if (ok) {
                const std::vector<std::uint8_t> bytes(text.begin(), text.end());
                status = writeStateFile(vst2ParamsFilePath(m_parentPid, static_cast<std::int32_t>(id)), bytes) ? 0 : 1;
            }
        }
        if (e->block.view != nullptr) {
            storeRelease(e->block.view->header.paramInfoResult, status);
            incrementShared(e->block.view->header.paramInfoAck);
        }
        logLine("PARAMINFO id=" + idText(id) + " status=" + std::to_string(status) + " (" + std::to_string(text.size())
                + " bytes)");
        return;
    }
    // Any other line is ignored without a log line.
}

namespace {

long numberOf(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

int runServe(const std::vector<std::string>& args)
{
    std::string hostId, hostPidText, pipeName, rateText, blockText;
    bool havePipe = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string* target = nullptr;
        if (args[i] == kOptHostId)
            target = &hostId;
        else if (args[i] == kOptHostPid)
            target = &hostPidText;
        else if (args[i] == kOptPipe) {
            target = &pipeName;
            havePipe = true;
        } else if (args[i] == kOptSampleRate)
            target = &rateText;
        else if (args[i] == kOptMaxBlock)
            target = &blockText;
        if (target == nullptr)
            continue;
        *target = i + 1 < args.size() ? args[i + 1] : std::string();
        ++i;
    }
    if (!havePipe || pipeName.empty()) {
        logLine("main: parseArgs FAILED, exit 1");
        return 1;
    }
    const std::uint32_t hostPid = static_cast<std::uint32_t>(numberOf(hostPidText));
    logLine("run: hostId=" + std::to_string(numberOf(hostId)) + " pipe=" + pipeName + " arch="
            + std::to_string(kArchBits) + "-bit");

    const std::string token = hostcommon::takeHostToken();

    platform::LocalServer server;
    if (!hostcommon::listenForParent(pipeName, &server))
        return 10;

    // Only the parent may connect. While waiting, a parent that has ended ends us
    // too; without a parent pid we wait at most 30 s.
    platform::ProcessWatch parent;
    if (hostPid != 0)
        parent = platform::ProcessWatch(static_cast<std::int32_t>(hostPid));
    platform::LocalSocket pipe;
    const std::uint64_t connectDeadline = platform::getTickCount64() + 30000;
    while (!pipe.isOpen()) {
        if (hostPid != 0 && (!parent.isValid() || parent.hasEnded(0))) {
            logLine("run: the DAW's process ended; exiting");
            return 0;
        }
        if (hostPid == 0 && platform::getTickCount64() >= connectDeadline) {
            logLine("run: no client connected; exiting");
            return 0;
        }
        std::string why;
        pipe = server.accept(200, static_cast<std::int32_t>(hostPid), &why);
        if (!pipe.isOpen() && !why.empty())
            logLine("run: refused a pipe client: " + why);
    }
    server.close();

    if (hostPid != 0) {
        try {
            std::thread([hostPid] {
                platform::ProcessWatch watch(static_cast<std::int32_t>(hostPid));
                if (watch.isValid())
                    watch.hasEnded(-1);
                logLine("run: the DAW's process ended; exiting");
                ::_exit(0);
            }).detach();
        } catch (...) {
            logLine("run: watchdog thread could not start; going on without it");
        }
    }

    Vst2Server table(hostPid, token);
    hostcommon::PipeLineReader reader;
    std::uint64_t nextIdle = platform::getTickCount64();
    std::uint64_t nextPipe = nextIdle;
    for (;;) {
        std::uint64_t now = platform::getTickCount64();
        if (now >= nextIdle) {
            nextIdle = now + 16;
            table.watchCrew();
            table.idleEditors();
            serviceEditorWindows();
        }
        if (now >= nextPipe) {
            if (!hostcommon::serveOnePipeLine(pipe, reader,
                                              [&](const std::string& line) { table.handlePipeCommand(line); }))
                break;
            nextPipe = platform::getTickCount64() + 48;
        }
        now = platform::getTickCount64();
        const std::uint64_t next = std::min(nextIdle, nextPipe);
        if (next > now)
            std::this_thread::sleep_for(std::chrono::milliseconds(next - now));
    }
    logLine("run: host pipe broken (DAW gone), exiting");
    table.destroyAll();
    return 0;
}

} // namespace morvellan::vst2host

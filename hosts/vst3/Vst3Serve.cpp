// Serve mode of the VST3 host program: the pipe loop, the command handlers, the
// instance table and what the crew's audio threads do for an instance.

#include "hosts/vst3/Vst3HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/vst3/StateBlob.h"
#include "hosts/vst3/X11Editor.h"
#include "platform/LocalSocket.h"
#include "platform/MonotonicClock.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <xmmintrin.h>
#include <pmmintrin.h>

using hostcommon::logLine;

namespace morvellan::vst3host {

using namespace hostproto;

bool SharedBlock::open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error)
{
    const std::string suffix = objectSuffix(parentPid, id, token);
    mapping = platform::SharedMemory::open(kVst3ShmPrefix + suffix, kVst3BlockBytes, error);
    if (!mapping.isValid())
        return false;
    auto* b = static_cast<Vst3SharedBlock*>(mapping.data());
    if (b->header.magic != kVst3Magic || b->header.version != kVst3Version || b->header.instanceId != id) {
        if (error != nullptr)
            *error = "block header mismatch";
        return false;
    }
    view = b;
    request = platform::SharedEvent::open(kVst3ReqPrefix + suffix, error);
    response = platform::SharedEvent::open(kVst3RespPrefix + suffix, error);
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

// The latency query is a plug-in call: it runs inside the pause handshake, never
// beside a state or rate change on the main thread.
void beatAndReportLatency(InstanceEntry& entry)
{
    SharedBlockHeader& h = entry.block.view->header;
    incrementShared(h.heartbeat);
    PluginInstance& plugin = entry.plugin;
    plugin.inProcess.store(true);
    if (!plugin.pauseRequest.load())
        plugin.reportLatency(h);
    plugin.inProcess.store(false);
}

} // namespace

void tickInstance(void* context)
{
    auto* entry = static_cast<InstanceEntry*>(context);
    if (entry->running.load())
        beatAndReportLatency(*entry);
}

hostcommon::HostCrew::Served serveInstance(void* context)
{
    using Served = hostcommon::HostCrew::Served;
    auto* entry = static_cast<InstanceEntry*>(context);
    if (!entry->running.load())
        return Served::Finished;
    SharedBlock& sb = entry->block;
    Vst3SharedBlock& block = *sb.view;
    SharedBlockHeader& h = block.header;
    PluginInstance& plugin = entry->plugin;
    beatAndReportLatency(*entry);
    const std::uint64_t seq = loadAcquire(h.requestSeq);
    if (seq == entry->lastSeq)
        return Served::Idle;
    // Per block: a plug-in may have changed the control register.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    plugin.inProcess.store(true);
    if (plugin.pauseRequest.load()) {
        plugin.inProcess.store(false);
        const std::uint32_t frames = std::min<std::uint32_t>(loadAcquire(h.frames), kMaxFrames);
        const int outs = std::clamp(h.numOutputs, 0, kMaxChannels);
        for (int c = 0; c < outs; ++c)
            std::fill_n(block.output[c], frames, 0.0f);
    } else {
        std::uint32_t code = 0;
        const bool ok = plugin.processBlock(block, &code);
        plugin.inProcess.store(false);
        if (!ok) {
            storeRelease(h.faultCode, code);
            storeRelease(h.state, std::int32_t{kStateDead});
            entry->faulted.store(true);
            char text[96];
            std::snprintf(text, sizeof text, "audio id=%u FAULTED in process seh=0x%08" PRIX32, entry->id, code);
            logLine(text);
            sb.response.set();
            entry->running.store(false);
            return Served::Finished;
        }
    }
    storeRelease(h.responseSeq, seq);
    sb.response.set();
    entry->lastSeq = seq;
    return Served::Done;
}

InstanceEntry* Vst3Server::find(std::uint32_t id)
{
    return hostcommon::findInstanceEntry(m_table, id);
}

void Vst3Server::eraseInstance(std::uint32_t id)
{
    hostcommon::eraseInstanceEntry(m_table, id, m_crew);
}

void Vst3Server::destroyAll()
{
    hostcommon::eraseAllInstanceEntries(m_table, m_crew);
}

void Vst3Server::writeCommandStatus(InstanceEntry& e, std::int32_t status)
{
    hostcommon::writeCommandStatus(e.block.view, status);
}

void Vst3Server::handleLoadCommand(std::uint32_t id, std::uint32_t sampleRate, std::uint32_t maxBlock,
                                   const std::string& path)
{
    eraseInstance(id);
    auto entry = std::make_unique<InstanceEntry>();
    entry->id = id;
    entry->path = path;
    entry->sampleRate = sampleRate == 0 ? 44100 : static_cast<std::int32_t>(sampleRate);
    entry->maxBlock = maxBlock == 0 ? 2048 : static_cast<std::int32_t>(maxBlock);
    std::string error;
    if (!entry->block.open(m_parentPid, static_cast<std::int32_t>(id), m_token, &error)) {
        logLine("LOAD id=" + std::to_string(id) + " ipc.open FAILED gle=" + error);
        entry->block.close();
        return;
    }
    SharedBlockHeader& h = entry->block.view->header;
    hostcommon::FaultRecord fault;
    bool result = false;
    InstanceEntry* e = entry.get();
    const bool clean = hostcommon::guardedCall(
        [&] { result = e->plugin.load(e->path, static_cast<std::uint32_t>(e->sampleRate), e->maxBlock, {}); },
        &fault);
    hostcommon::finishLoad(*e, h, clean, result, fault, m_crew, serveInstance, tickInstance);
    m_table[id] = std::move(entry);
}

void Vst3Server::handlePipeCommand(const std::string& line)
{
    const char* c = line.c_str();
    if (hostcommon::startsWithWord(line, "LOAD")) {
        unsigned id = 0, rate = 0, block = 0;
        int consumed = -1;
        if (std::sscanf(c, "LOAD %u %u %u %n", &id, &rate, &block, &consumed) < 3 || consumed < 0) {
            logLine("LOAD malformed: " + line);
            return;
        }
        handleLoadCommand(id, rate, block, line.substr(static_cast<std::size_t>(consumed)));
        return;
    }
    if (hostcommon::startsWithWord(line, "SHOW")) {
        unsigned id = 0;
        unsigned long long window = 0;
        if (std::sscanf(c, "SHOW %u %llu", &id, &window) != 2) {
            logLine("SHOW malformed: " + line);
            return;
        }
        InstanceEntry* e = find(id);
        if (e == nullptr) {
            logLine("SHOW id=" + std::to_string(id) + " no such instance");
            return;
        }
        if (e->faulted.load()) {
            logLine("SHOW id=" + std::to_string(id) + " failed (plugin faulted earlier; not called)");
            return;
        }
        std::int32_t w = 0, h = 0;
        bool ok = false;
        hostcommon::FaultRecord fault;
        if (!hostcommon::guardedCall([&] { ok = e->plugin.showEditor(window, &w, &h, &e->block.view->header); },
                                     &fault))
            logLine("SHOW id=" + std::to_string(id) + " FAULTED " + hostcommon::describeFault(fault)
                    + " (editor unavailable, plugin kept)");
        else if (ok)
            logLine("SHOW id=" + std::to_string(id) + " ok " + std::to_string(w) + "x" + std::to_string(h));
        else
            logLine("SHOW id=" + std::to_string(id) + " failed");
        return;
    }
    if (hostcommon::startsWithWord(line, "HIDE")) {
        unsigned id = 0;
        if (std::sscanf(c, "HIDE %u", &id) != 1) {
            logLine("HIDE malformed: " + line);
            return;
        }
        if (InstanceEntry* e = find(id); e != nullptr && !e->faulted.load())
            e->plugin.hideEditor();
        logLine("HIDE id=" + std::to_string(id));
        return;
    }
    if (hostcommon::startsWithWord(line, "UNLOAD")) {
        unsigned id = 0;
        if (std::sscanf(c, "UNLOAD %u", &id) != 1) {
            logLine("UNLOAD malformed: " + line);
            return;
        }
        eraseInstance(id);
        logLine("UNLOAD id=" + std::to_string(id));
        return;
    }
    if (hostcommon::startsWithWord(line, "SETRATE")) {
        unsigned id = 0;
        double rate = 0;
        if (std::sscanf(c, "SETRATE %u %lf", &id, &rate) != 2) {
            logLine("SETRATE malformed: " + line);
            return;
        }
        InstanceEntry* e = find(id);
        if (e == nullptr) {
            logLine("SETRATE id=" + std::to_string(id) + " no such instance");
            return;
        }
        bool ok = false;
        hostcommon::FaultRecord fault;
        if (e->faulted.load())
            logLine("SETRATE id=" + std::to_string(id) + " refused: plugin faulted earlier");
        else if (!hostcommon::guardedCall([&] { ok = e->plugin.setSampleRate(rate); }, &fault)) {
            logLine("SETRATE id=" + std::to_string(id) + " FAULTED " + hostcommon::describeFault(fault));
            // The fault skipped the operation's own resume.
            e->plugin.resumeAudio();
        }
        const int status = ok ? 0 : 1;
        writeCommandStatus(*e, status);
        logLine("SETRATE id=" + std::to_string(id) + " hz=" + std::to_string(static_cast<long long>(rate))
                + " status=" + std::to_string(status));
        return;
    }
    if (hostcommon::startsWithWord(line, "SAVESTATE")) {
        unsigned id = 0;
        if (std::sscanf(c, "SAVESTATE %u", &id) != 1) {
            logLine("SAVESTATE malformed: " + line);
            return;
        }
        InstanceEntry* e = find(id);
        if (e == nullptr) {
            logLine("SAVESTATE id=" + std::to_string(id) + " no such instance");
            return;
        }
        std::vector<std::uint8_t> blob;
        bool ok = false;
        int status = 1;
        hostcommon::FaultRecord fault;
        if (e->faulted.load()) {
            logLine("SAVESTATE id=" + std::to_string(id) + " refused: plugin faulted earlier");
        } else if (!hostcommon::guardedCall([&] { ok = e->plugin.getState(blob); }, &fault)) {
            logLine("SAVESTATE id=" + std::to_string(id) + " FAULTED " + hostcommon::describeFault(fault));
            e->plugin.resumeAudio();
        } else if (ok) {
            status = writeStateFile(vst3StateFile(m_parentPid, static_cast<std::int32_t>(id)), blob) ? 0 : 1;
        }
        writeCommandStatus(*e, status);
        logLine("SAVESTATE id=" + std::to_string(id) + " status=" + std::to_string(status) + " ("
                + std::to_string(blob.size()) + " bytes)");
        return;
    }
    if (hostcommon::startsWithWord(line, "LOADSTATE")) {
        unsigned id = 0;
        if (std::sscanf(c, "LOADSTATE %u", &id) != 1) {
            logLine("LOADSTATE malformed: " + line);
            return;
        }
        InstanceEntry* e = find(id);
        if (e == nullptr) {
            logLine("LOADSTATE id=" + std::to_string(id) + " no such instance");
            return;
        }
        std::vector<std::uint8_t> bytes;
        std::uint64_t fileSize = 0;
        int status = 1;
        if (e->faulted.load()) {
            logLine("LOADSTATE id=" + std::to_string(id) + " refused: plugin faulted earlier");
        } else if (!readStateFile(vst3StateFile(m_parentPid, static_cast<std::int32_t>(id)), bytes, &fileSize)) {
            logLine("LOADSTATE id=" + std::to_string(id) + " temp file missing/unreadable");
        } else {
            bool ok = false;
            hostcommon::FaultRecord fault;
            if (!hostcommon::guardedCall([&] { ok = e->plugin.setState(bytes.data(), bytes.size()); }, &fault)) {
                logLine("LOADSTATE id=" + std::to_string(id) + " FAULTED " + hostcommon::describeFault(fault));
                if (e->block.view != nullptr)
                    storeRelease(e->block.view->header.state, std::int32_t{kStateDead});
                e->faulted.store(true);
                e->running.store(false);
                // A plug-in stopped by the fault inside setState keeps the pause flag
                // up, so the audio thread never calls it again either.
                e->plugin.pauseRequest.store(true);
            } else if (ok) {
                status = 0;
            }
        }
        writeCommandStatus(*e, status);
        logLine("LOADSTATE id=" + std::to_string(id) + " status=" + std::to_string(status) + " ("
                + std::to_string(fileSize) + " bytes)");
        return;
    }
    // Unknown words (PARAMINFO among them) are ignored without a line.
}

int runServe(const std::vector<std::string>& args)
{
    const std::string hostId = hostcommon::optionValue(args, kOptHostId);
    const std::uint32_t hostPid = static_cast<std::uint32_t>(hostcommon::leadingNumber(hostcommon::optionValue(args, kOptHostPid)));
    const std::string pipeName = hostcommon::optionValue(args, kOptPipe);
    if (pipeName.empty()) {
        logLine("main: parseArgs FAILED, exit 1");
        return 1;
    }
    logLine("run: hostId=" + std::to_string(hostcommon::leadingNumber(hostId)) + " pipe=" + pipeName);

    const std::string token = hostcommon::takeHostToken();

    platform::LocalServer server;
    if (!hostcommon::listenForParent(pipeName, &server))
        return 10;

    // Only the parent may talk to us (same uid and, when given, its pid). A parent
    // that never connects does not leave us waiting for ever.
    platform::LocalSocket pipe;
    const std::uint64_t connectDeadline = platform::getTickCount64() + 30000;
    while (!pipe.isOpen()) {
        const std::uint64_t now = platform::getTickCount64();
        if (now >= connectDeadline) {
            logLine("run: parent never connected; exiting");
            return 0;
        }
        std::string why;
        pipe = server.accept(static_cast<int>(connectDeadline - now), static_cast<std::int32_t>(hostPid), &why);
        if (!pipe.isOpen() && !why.empty())
            logLine("run: refused a pipe client: " + why);
    }
    server.close();

    Vst3Server table(hostPid, token);
    hostcommon::PipeLineReader reader;
    for (;;) {
        const auto pollStart = std::chrono::steady_clock::now();
        if (!hostcommon::serveOnePipeLine(pipe, reader,
                                          [&](const std::string& line) { table.handlePipeCommand(line); }))
            break;
        // Until the next poll, serve the editors: their X connection, descriptors and
        // timers.
        table.watchCrew();
        const auto nextPoll = pollStart + std::chrono::milliseconds(16);
        for (auto now = std::chrono::steady_clock::now(); now < nextPoll; now = std::chrono::steady_clock::now()) {
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(nextPoll - now).count()) + 1;
            HostRunLoop& loop = HostRunLoop::instance();
            std::vector<pollfd> fds;
            if (const int x = x11ConnectionFd(); x >= 0)
                fds.push_back({x, POLLIN, 0});
            loop.addPollFds(fds);
            ::poll(fds.empty() ? nullptr : fds.data(), fds.size(), loop.msUntilNextTimer(left));
            loop.dispatch(fds);
            pumpX11Events();
        }
    }
    logLine("run: host pipe broken (DAW gone), exiting");
    table.destroyAll();
    return 0;
}

} // namespace morvellan::vst3host

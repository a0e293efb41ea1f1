// Serve mode of the VST3 host program: the shared block, what the crew's audio
// threads do for an instance, the VST3 parts of the pipe commands and the editors'
// service between pipe looks.

#include "hosts/vst3/Vst3HostProgram.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/HostServerMethods.h"
#include "hosts/vst3/X11Editor.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <poll.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

using hostcommon::logLine;

// The one instantiation that the extern template line in the header refers to; without it, sources
// that use the server's shared members would not link.
template class hostcommon::HostServer<morvellan::vst3host::InstanceEntry>;

namespace morvellan::vst3host {

using namespace hostproto;

bool SharedBlock::open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error)
{
    const std::string suffix = objectSuffix(parentPid, id, token);
    // Held in a local until the header has passed the checks, so a mismatch returns without having
    // touched this object's handles.
    platform::SharedMemory whole = platform::SharedMemory::open(kVst3ShmPrefix + suffix, kVst3BlockBytes, error);
    if (!whole.isValid())
        return false;
    const auto* b = static_cast<const Vst3SharedBlock*>(whole.data());
    if (b->header.magic != kVst3Magic || b->header.version != kVst3Version || b->header.instanceId != id) {
        if (error != nullptr)
            *error = "block header mismatch";
        return false;
    }
    // Takes over the mapping; the request and response names carry the same suffix as the block,
    // which ties all three to one instance.
    return attach(std::move(whole), kVst3ReqPrefix + suffix, kVst3RespPrefix + suffix, error);
}

namespace {

// The latency query is a plug-in call: it runs inside the pause handshake, never
// beside a state or rate change on the main thread.
void beatAndReportLatency(InstanceEntry& entry)
{
    SharedBlockHeader& h = entry.block.view->header;
    incrementShared(h.heartbeat);
    PluginInstance& plugin = entry.plugin;
    // The order matters: inProcess is raised before pauseRequest is read. The main thread raises
    // its request and then watches inProcess, so at least one side sees the other. Read first, and
    // both could enter the plug-in together.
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

// Handles at most one request per call. Samples are written first, then responseSeq, then the
// event is set, so whoever wakes on the event finds the finished block.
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
    // The acquire load keeps the reads of the request's other fields behind it.
    const std::uint64_t seq = loadAcquire(h.requestSeq);
    // Compared for equality, so any number other than the last one answered counts as a new
    // request.
    if (seq == entry->lastSeq)
        return Served::Idle;
    // Per block: a plug-in may have changed the control register.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    // Flush-to-zero covers results only; this covers denormal inputs, which would slow the
    // arithmetic just as much.
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    plugin.inProcess.store(true);
    // While the main thread holds the plug-in, the request is still answered, with silence, so the
    // waiting side is not held up for the length of a state or rate change.
    if (plugin.pauseRequest.load()) {
        plugin.inProcess.store(false);
        // Both counts come from shared memory and index fixed arrays, so they are limited first; a
        // numOutputs of -1 becomes 0 and nothing is filled.
        const std::uint32_t frames = std::min<std::uint32_t>(loadAcquire(h.frames), kMaxFrames);
        const int outs = std::clamp(h.numOutputs, 0, kMaxChannels);
        for (int c = 0; c < outs; ++c)
            std::fill_n(block.output[c], frames, 0.0f);
    } else {
        std::uint32_t code = 0;
        const bool ok = plugin.processBlock(block, &code);
        plugin.inProcess.store(false);
        if (!ok) {
            // The code is stored before the state, so a reader that sees kStateDead with acquire
            // order also sees the code that belongs to it.
            storeRelease(h.faultCode, code);
            storeRelease(h.state, std::int32_t{kStateDead});
            entry->faulted.store(true);
            char text[96];
            std::snprintf(text, sizeof text, "audio id=%u FAULTED in process seh=0x%08" PRIX32, entry->id, code);
            logLine(text);
            // Wakes the waiting side although responseSeq has not moved; the state tells it why.
            // With running cleared, later calls end at the top of this function.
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

namespace {

// Commands call a plug-in whose load failed (its calls fail on their own) but log
// why they leave a faulted one alone.
constexpr hostcommon::HostServerSetup kSetup{serveInstance, tickInstance, vst3StateFile, true,
                                             "plugin faulted earlier"};

} // namespace

Vst3Server::Vst3Server(std::uint32_t parentPid, std::string token) : HostServer(parentPid, std::move(token), kSetup) {}

bool Vst3Server::loadPlugin(InstanceEntry& e)
{
    return e.plugin.load(e.path, static_cast<std::uint32_t>(e.sampleRate), e.maxBlock, {});
}

bool Vst3Server::showPlugin(InstanceEntry& e, std::uint64_t window, std::int32_t* width, std::int32_t* height)
{
    return e.plugin.showEditor(window, width, height, &e.block.view->header);
}

void Vst3Server::idle()
{
    watchCrew();
}

void Vst3Server::waitUntil(std::uint64_t until)
{
    for (std::uint64_t now = platform::getTickCount64(); now < until; now = platform::getTickCount64()) {
        // One more than the remaining time, so a full wait ends past until: 16 ms left polls for
        // 17 instead of needing another short round.
        const int left = static_cast<int>(until - now) + 1;
        HostRunLoop& loop = HostRunLoop::instance();
        // Rebuilt in each round, because handlers called by dispatch may have registered or
        // removed descriptors.
        std::vector<pollfd> fds;
        if (const int x = x11ConnectionFd(); x >= 0)
            fds.push_back({x, POLLIN, 0});
        // The X connection is in the set only to end the wait; dispatch calls handlers for
        // registered descriptors, and pumpX11Events is called whatever poll reported.
        loop.addPollFds(fds);
        ::poll(fds.empty() ? nullptr : fds.data(), fds.size(), loop.msUntilNextTimer(left));
        loop.dispatch(fds);
        pumpX11Events();
    }
}

int runServe(const std::vector<std::string>& args)
{
    // A maker is passed, not a server, because the parent's pid and the token only become known
    // inside runServeMode.
    return hostcommon::runServeMode(args, hostcommon::ServeOptions{}, [](std::uint32_t parentPid, const std::string& token) {
        return std::make_unique<Vst3Server>(parentPid, token);
    });
}

} // namespace morvellan::vst3host

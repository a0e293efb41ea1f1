#include "hosts/common/ServeMode.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/HostProtocol.h"
#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace hostcommon {

namespace {

constexpr std::uint64_t kConnectWaitMs = 30000;

/** Waits for the parent's connection; false (logged) when the parent ended first
    or did not connect in time. */
bool acceptParent(platform::LocalServer& server, std::uint32_t hostPid, bool watchParent, platform::LocalSocket* pipe)
{
    const bool watching = watchParent && hostPid != 0;
    platform::ProcessWatch parent;
    if (watching)
        parent = platform::ProcessWatch(static_cast<std::int32_t>(hostPid));
    const std::uint64_t deadline = platform::getTickCount64() + kConnectWaitMs;
    while (!pipe->isOpen()) {
        const std::uint64_t now = platform::getTickCount64();
        if (watching && (!parent.isValid() || parent.hasEnded(0))) {
            logLine("run: the DAW's process ended; exiting");
            return false;
        }
        if (!watching && now >= deadline) {
            logLine("run: parent never connected; exiting");
            return false;
        }
        // A watched parent is looked at every 200 ms while we wait.
        const int waitMs = watching ? 200 : static_cast<int>(deadline - now);
        std::string why;
        *pipe = server.accept(waitMs, static_cast<std::int32_t>(hostPid), &why);
        if (!pipe->isOpen() && !why.empty())
            logLine("run: refused a pipe client: " + why);
    }
    return true;
}

void startParentWatchdog(std::uint32_t hostPid)
{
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

} // namespace

int runServeMode(const std::vector<std::string>& args, const ServeOptions& options,
                 const PipeServerFactory& makeServer)
{
    const std::string hostId = optionValue(args, hostproto::kOptHostId);
    const auto hostPid = static_cast<std::uint32_t>(leadingNumber(optionValue(args, hostproto::kOptHostPid)));
    const std::string pipeName = optionValue(args, hostproto::kOptPipe);
    if (pipeName.empty()) {
        logLine("main: parseArgs FAILED, exit 1");
        return 1;
    }
    logLine("run: hostId=" + std::to_string(leadingNumber(hostId)) + " pipe=" + pipeName + options.runNote);

    const std::string token = takeHostToken();

    // Only the parent may talk to us (same uid and, when given, its pid).
    platform::LocalServer server;
    if (!listenForParent(pipeName, &server))
        return 10;
    platform::LocalSocket pipe;
    if (!acceptParent(server, hostPid, options.watchParent, &pipe))
        return 0;
    server.close();
    if (options.watchParent && hostPid != 0)
        startParentWatchdog(hostPid);

    const std::unique_ptr<PipeServer> table = makeServer(hostPid, token);
    PipeLineReader reader;
    std::uint64_t nextIdle = platform::getTickCount64();
    std::uint64_t nextPipe = nextIdle;
    for (;;) {
        const std::uint64_t now = platform::getTickCount64();
        if (now >= nextIdle) {
            nextIdle = now + 16;
            table->idle();
        }
        if (now >= nextPipe) {
            if (!serveOnePipeLine(pipe, reader, [&](const std::string& line) { table->handlePipeCommand(line); }))
                break;
            nextPipe = platform::getTickCount64() + static_cast<std::uint64_t>(options.pipeEveryMs);
        }
        table->waitUntil(std::min(nextIdle, nextPipe));
    }
    logLine("run: host pipe broken (DAW gone), exiting");
    table->destroyAll();
    return 0;
}

} // namespace hostcommon

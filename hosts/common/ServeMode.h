#pragma once
/*
 * Serve mode of the host programs: the command line, the pipe the parent connects
 * to, and the loop that hands the parent's command lines to the format's server
 * one at a time while the server idles its editors in between.
 *
 * The loop: every 16 ms the server's idle(); every pipeEveryMs one command line at
 * the most; until the next of the two is due, the server's waitUntil(). It ends
 * when the pipe breaks (the parent has gone).
 *
 * Threads: the host's main thread; a host that watches its parent also has a
 * watchdog thread that ends the process with code 0 when the parent ends.
 */

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hostcommon {

/** What serve mode drives: the format's instance table and its editors. */
class PipeServer
{
public:
    virtual ~PipeServer() = default;
    /** Handles one command line. */
    virtual void handlePipeCommand(const std::string& line) = 0;
    /** Every 16 ms: replaces stuck crew workers and idles the editors. */
    virtual void idle() = 0;
    /** Until the monotonic tick until (ms): serves the editors' windows or sleeps. */
    virtual void waitUntil(std::uint64_t until) = 0;
    /** Ends every instance. */
    virtual void destroyAll() = 0;
};

struct ServeOptions
{
    /** Appended to the "run:" log line. */
    std::string runNote;
    /** With a parent pid: wait for the parent's connection while the parent lives
        (else 30 s at the most), and end with the parent. */
    bool watchParent = false;
    /** How often the pipe is looked at. */
    int pipeEveryMs = 16;
};

/** The format's server for the parent's pid and name token. */
using PipeServerFactory = std::function<std::unique_ptr<PipeServer>(std::uint32_t parentPid, const std::string& token)>;

/** Serve mode over args (argv[1] on): exit code 0 (the parent ended or never
    connected, or the pipe broke), 1 (no pipe given) or 10 (no pipe created). */
int runServeMode(const std::vector<std::string>& args, const ServeOptions& options,
                 const PipeServerFactory& makeServer);

} // namespace hostcommon

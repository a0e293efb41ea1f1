#pragma once
/*
 * The VST3 host program's serve mode and one-shot modes.
 *
 * Serve mode: the main thread listens on the pipe (a Unix-domain socket in the
 * private runtime folder), accepts only the parent (our uid, pid = --host-pid),
 * and takes one command line per 16 ms poll. The loaded instances are served by
 * the server's crew of audio threads (hosts/common/HostCrew.h): serveInstance
 * answers a request, tickInstance beats the heartbeat while none comes.
 *
 * Threads: everything here runs on the main thread except serveInstance and
 * tickInstance (a crew worker, one at a time per instance).
 */

#include "hosts/common/HostCrew.h"
#include "hosts/common/HostProtocol.h"
#include "hosts/vst3/PluginInstance.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace morvellan::vst3host {

/** The host's handles of one instance's block. */
struct SharedBlock
{
    platform::SharedMemory mapping;
    platform::SharedEvent request;
    platform::SharedEvent response;
    hostproto::Vst3SharedBlock* view = nullptr;

    /** Opens the block and events of id (suffix from parentPid, id and token) and
        checks magic, version and id. False with the reason in *error. */
    bool open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error);
    void close();
};

struct alignas(64) InstanceEntry
{
    std::uint32_t id = 0;
    std::string path;
    std::int32_t sampleRate = 44100;
    std::int32_t maxBlock = 2048;
    SharedBlock block;
    PluginInstance plugin;
    int crewSlot = -1;
    std::uint64_t lastSeq = 0; ///< the crew's: the request answered last
    std::atomic<bool> running{false};
    std::atomic<bool> faulted{false};
    bool loaded = false;
};

/** Answers the instance's request, if a new one waits (context: the entry). */
hostcommon::HostCrew::Served serveInstance(void* context);
/** Heartbeat and latency report while no request comes (context: the entry). */
void tickInstance(void* context);

/** The instance table and the command handlers of serve mode. */
class Vst3Server
{
public:
    Vst3Server(std::uint32_t parentPid, std::string token) : m_parentPid(parentPid), m_token(std::move(token)) {}
    ~Vst3Server() { destroyAll(); }

    /** Handles one command line. */
    void handlePipeCommand(const std::string& line);
    void handleLoadCommand(std::uint32_t id, std::uint32_t sampleRate, std::uint32_t maxBlock, const std::string& path);
    void destroyAll();
    InstanceEntry* find(std::uint32_t id);
    std::size_t size() const { return m_table.size(); }
    /** Replaces crew workers stuck in a plug-in; called from the pipe loop. */
    void watchCrew() { m_crew.watch(); }
    const hostcommon::HostCrew& crew() const { return m_crew; }

private:
    void eraseInstance(std::uint32_t id);
    void writeCommandStatus(InstanceEntry& e, std::int32_t status);

    std::uint32_t m_parentPid;
    std::string m_token;
    hostcommon::HostCrew m_crew;
    std::unordered_map<std::uint32_t, std::unique_ptr<InstanceEntry>> m_table;
};

/** Serve mode over args (argv[1] on): exit code 0, 1 or 10. */
int runServe(const std::vector<std::string>& args);

/** Blank for tab, line feed and carriage return; cut at the first zero or size. */
std::string tsvField(const char* text, std::size_t size);
/** 10 instrument, 11 effect, 2 not usable. */
int classifyFactory(void* module);
/** 0 when at least one line was written into out, else 2. */
int listFactoryClasses(void* module, std::string& out);
/** --probe: 2, 3, 10 or 11. */
int runProbe(const std::string& path);
/** --classes: ends the process with 0 once the file is in place; else 2 or 3. */
int runListClasses(const std::string& bundle, const std::string& outFile);
/** Writes the class list file through OUT + ".part"; 0 or 2 (no exit). */
int writeClassList(const std::string& bundle, const std::string& outFile);
/** --time-load: ends the process with 0 (loaded) or 2. */
[[noreturn]] void runTimeLoad(const std::string& path, const std::string& outFile);
/** The load-timing line for ms elapsed and growth bytes, or "fail\t0\n". */
std::string timeLoadLine(bool loaded, double elapsedMs, std::int64_t growthBytes);

/** --shot: the editor's picture as a BMP file, waiting up to waitMs for it to
    settle; 0 written, 2 not loaded (or no class matches classFilter) or no owner
    window, 3 the editor faulted while opening, 4 no editor, 5 no picture or the
    file was not written (Vst3Shot.cpp). */
int runShot(const std::string& path, const std::string& outFile, int waitMs, const std::string& classFilter);

/** The mode choice and its work; returns the exit code. */
int hostMain(const std::vector<std::string>& args);

} // namespace morvellan::vst3host

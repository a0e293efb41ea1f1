#pragma once
/*
 * The VST3 host program's serve mode and one-shot modes.
 *
 * Serve mode (hosts/common/ServeMode.h): the main thread listens on the pipe (a
 * Unix-domain socket in the private runtime folder), accepts only the parent (our
 * uid, pid = --host-pid), and takes one command line per 16 ms poll. The loaded instances are served by
 * the server's crew of audio threads (hosts/common/HostCrew.h): serveInstance
 * answers a request, tickInstance beats the heartbeat while none comes.
 *
 * Threads: everything here runs on the main thread except serveInstance and
 * tickInstance (a crew worker, one at a time per instance).
 */

#include "hosts/common/HostCrew.h"
#include "hosts/common/HostProtocol.h"
#include "hosts/common/HostServer.h"
#include "hosts/vst3/PluginInstance.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvellan::vst3host {

/** The host's handles of one instance's block. */
struct SharedBlock : hostcommon::BlockHandles<hostproto::Vst3SharedBlock>
{
    /** Opens the block and events of id (suffix from parentPid, id and token) and
        checks magic, version and id. False with the reason in *error. */
    bool open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error);
};

struct alignas(64) InstanceEntry : hostcommon::ServedEntry<SharedBlock, PluginInstance>
{
    std::int32_t sampleRate = 44100;
    std::int32_t maxBlock = 2048;
    std::uint64_t lastSeq = 0; ///< the crew's: the request answered last
};

/** Answers the instance's request, if a new one waits (context: the entry). */
hostcommon::HostCrew::Served serveInstance(void* context);
/** Heartbeat and latency report while no request comes (context: the entry). */
void tickInstance(void* context);

} // namespace morvellan::vst3host

// The table's shared parts are instantiated with the serve mode's source.
extern template class hostcommon::HostServer<morvellan::vst3host::InstanceEntry>;

namespace morvellan::vst3host {

/** The instance table and the command handlers of serve mode. */
class Vst3Server : public hostcommon::HostServer<InstanceEntry>
{
public:
    Vst3Server(std::uint32_t parentPid, std::string token);

    /** Crew watch; the editors are served while waiting. */
    void idle() override;
    /** Serves the editors until then: their X connection, descriptors and timers. */
    void waitUntil(std::uint64_t until) override;

private:
    bool loadPlugin(InstanceEntry& e) override;
    bool showPlugin(InstanceEntry& e, std::uint64_t window, std::int32_t* width, std::int32_t* height) override;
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

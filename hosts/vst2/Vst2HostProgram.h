#pragma once
/*
 * The VST2 host program (MorvellanPluginHostVST2_x64, and the same sources built
 * 32-bit as MorvellanPluginHostVST2_x86): mode choice, the probe, and the serving
 * mode with its instance table, pipe commands and the crew of audio threads that
 * serves every instance (hosts/common/HostCrew.h).
 *
 * Serve mode: the main thread listens on the pipe (a Unix-domain socket in the
 * private runtime folder; only the parent may connect), looks at it every 48 ms and
 * takes at most one command line per look; idle calls for open editors run every
 * 16 ms. A watchdog thread ends the process with code 0 when the parent ends.
 *
 * Threads: everything here runs on the main thread except serveInstance and
 * tickInstance (a crew worker, one at a time per instance) and the watchdog.
 */

#include "hosts/common/HostCrew.h"
#include "hosts/vst2/Vst2Instance.h"
#include "hosts/vst2/Vst2Protocol.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace morvellan::vst2host {

/** 64 in the x64 build, 32 in the x86 build. */
constexpr int kArchBits = static_cast<int>(sizeof(void*) * 8);

/** The host's handles of one instance's block. */
struct SharedBlock
{
    platform::SharedMemory mapping;
    platform::SharedEvent request;
    platform::SharedEvent response;
    hostproto::Vst2SharedBlock* view = nullptr;

    /** Opens the block and both events of id and checks magic, version, size and
        id. False with the reason in *error (a size mismatch is also logged). */
    bool open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error);
    void close();
};

struct InstanceEntry
{
    std::uint32_t id = 0;
    std::string path;
    std::uint32_t sampleRate = 44100;
    std::uint32_t maxBlock = 2048;
    SharedBlock block;
    Vst2Instance plugin;
    int crewSlot = -1;
    std::uint64_t expected = 1;  ///< the crew's: the next request sequence
    std::uint32_t resyncs = 0;   ///< the crew's
    std::atomic<bool> running{false};
    std::atomic<bool> faulted{false};
    bool loaded = false;
};

/** Processes the instance's due slots, beats the heartbeat and reads the latency
    (context: the entry). */
hostcommon::HostCrew::Served serveInstance(void* context);
/** The same while no request comes. */
void tickInstance(void* context);
/** Processes every due slot from *expected on and skips missing ones; false when
    the plug-in faulted (the fault is then recorded). Used by serveInstance. */
bool processDueSlots(InstanceEntry& entry, std::uint64_t& expected, std::uint32_t& resyncs);

class Vst2Server
{
public:
    Vst2Server(std::uint32_t parentPid, std::string token) : m_parentPid(parentPid), m_token(std::move(token)) {}
    ~Vst2Server() { destroyAll(); }

    void handlePipeCommand(const std::string& line);
    void handleLoadCommand(std::uint32_t id, std::uint32_t sampleRate, std::uint32_t maxBlock, const std::string& path);
    void destroyAll();
    /** effEditIdle/effIdle for every open editor of a healthy instance. */
    void idleEditors();
    InstanceEntry* find(std::uint32_t id);
    std::size_t size() const { return m_table.size(); }
    /** Replaces crew workers stuck in a plug-in; called from the serving loop. */
    void watchCrew() { m_crew.watch(); }
    const hostcommon::HostCrew& crew() const { return m_crew; }

private:
    void eraseInstance(std::uint32_t id);
    static void writeCommandStatus(InstanceEntry& e, std::int32_t status);
    InstanceEntry* findForCommand(const char* word, std::uint32_t id);

    std::uint32_t m_parentPid;
    std::string m_token;
    hostcommon::HostCrew m_crew;
    std::unordered_map<std::uint32_t, std::unique_ptr<InstanceEntry>> m_table;
};

/** Serve mode over args (argv[1] on): 0, 1 or 10. */
int runServe(const std::vector<std::string>& args);
/** --probe: 10 instrument, 11 effect, 2 not a usable VST2 module, 3 fault. */
int runProbe(const std::string& path, const std::string& idFile);
/** --shot: the editor's picture as a BMP file; 0 written, 2 not loaded or no
    owner window, 3 the editor faulted while opening, 4 no editor, 5 no picture
    or the file was not written (Vst2Shot.cpp). */
int runShot(const std::string& path, const std::string& outPath, int budgetMs);
/** The mode choice; returns the exit code. */
int hostMain(const std::vector<std::string>& args);

} // namespace morvellan::vst2host

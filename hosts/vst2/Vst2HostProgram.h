#pragma once
/*
 * The VST2 host program (MorvellanPluginHostVST2_x64, and the same sources built
 * 32-bit as MorvellanPluginHostVST2_x86): mode choice, the probe, and the serving
 * mode with its instance table, pipe commands and the crew of audio threads that
 * serves every instance (hosts/common/HostCrew.h).
 *
 * Serve mode (hosts/common/ServeMode.h): the main thread listens on the pipe (a
 * Unix-domain socket in the private runtime folder; only the parent may connect),
 * looks at it every 48 ms and takes at most one command line per look; idle calls
 * for open editors run every 16 ms. A watchdog thread ends the process with code 0
 * when the parent ends.
 *
 * Threads: everything here runs on the main thread except serveInstance and
 * tickInstance (a crew worker, one at a time per instance) and the watchdog.
 */

#include "hosts/common/HostCrew.h"
#include "hosts/common/HostServer.h"
#include "hosts/vst2/Vst2Instance.h"
#include "hosts/vst2/Vst2Protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvellan::vst2host {

/** 64 in the x64 build, 32 in the x86 build. */
constexpr int kArchBits = static_cast<int>(sizeof(void*) * 8);

/** The host's handles of one instance's block. */
struct SharedBlock : hostcommon::BlockHandles<hostproto::Vst2SharedBlock>
{
    /** Opens the block and both events of id and checks magic, version, size and
        id. False with the reason in *error (a size mismatch is also logged). */
    bool open(std::uint32_t parentPid, std::int32_t id, const std::string& token, std::string* error);
};

struct InstanceEntry : hostcommon::ServedEntry<SharedBlock, Vst2Instance>
{
    std::uint32_t sampleRate = 44100;
    std::uint32_t maxBlock = 2048;
    std::uint64_t expected = 1;  ///< the crew's: the next request sequence
    std::uint32_t resyncs = 0;   ///< the crew's
};

/** Processes the instance's due slots, beats the heartbeat and reads the latency
    (context: the entry). */
hostcommon::HostCrew::Served serveInstance(void* context);
/** The same while no request comes. */
void tickInstance(void* context);
/** Processes every due slot from *expected on and skips missing ones; false when
    the plug-in faulted (the fault is then recorded). Used by serveInstance. */
bool processDueSlots(InstanceEntry& entry, std::uint64_t& expected, std::uint32_t& resyncs);

} // namespace morvellan::vst2host

// The table's shared parts are instantiated with the serve mode's source.
extern template class hostcommon::HostServer<morvellan::vst2host::InstanceEntry>;

namespace morvellan::vst2host {

/** The instance table and the command handlers of serve mode; PARAMINFO is the
    VST2 host's own command. */
class Vst2Server : public hostcommon::HostServer<InstanceEntry>
{
public:
    Vst2Server(std::uint32_t parentPid, std::string token);
    ~Vst2Server() override;

    /** effEditIdle/effIdle for every open editor of a healthy instance. */
    void idleEditors();
    /** Crew watch, editor idle calls and the editor windows' events. */
    void idle() override;
    void waitUntil(std::uint64_t until) override;

private:
    bool loadPlugin(InstanceEntry& e) override;
    bool showPlugin(InstanceEntry& e, std::uint64_t window, std::int32_t* width, std::int32_t* height) override;
    /** PARAMINFO: the parameter list through its file. */
    void handleOtherCommand(const std::string& line) override;
    /** Wakes the crew's worker, which then lets the instance go. */
    void afterStateFault(InstanceEntry& e) override;
    /** Ends the key forwarding into the block. */
    void beforeErase(InstanceEntry& e) override;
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

#pragma once
/*
 * The main program's side of the VST3 host program: one client owns the host
 * process, its pipe, the crash monitor and one Vst3OopInstance (block, events,
 * queues) per out-of-process VST3 plug-in (PluginId 200,000 to 699,999).
 *
 * Design
 * - Locks, always taken in this order: processLock (the host process, spawning,
 *   ending), instancesLock (the map, the published lists, instance fields written
 *   off the audio path), pipeWriteLock (the pipe and every write to it).
 * - The audio path (processAll, processOne, dropDueEvents) takes none of them: it
 *   reads the published list through an atomic pointer. A replaced list, and the
 *   instances only it still names, are freed on the GUI side once the engine has
 *   processed two more blocks (or at once while it does not process).
 * - The monitor thread waits on the host's process descriptor; when the host ends
 *   it rebuilds every instance in a new host, at most four times in 15 s.
 * - Command lines are refused when they would not arrive as one line (a line feed,
 *   carriage return or NUL inside, or longer than 512 bytes), so a plug-in path can
 *   never smuggle a second command.
 *
 * Threads: tagged per function; the audio functions never allocate or lock outside
 * the crash path (markCrashed runs the crash callbacks).
 */

#include "hosts/common/HostProtocol.h"
#include "plugins/oopcommon/OopChild.h"
#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvellan::plugins {

/** One queued note or controller (24 bytes). */
struct OopEvent
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t zero[5] = {};
    std::uint64_t time = 0;       ///< engine sample position when due; kAtOnce for now
    std::int32_t generation = 0;  ///< the client's generation when queued
    std::uint32_t zero2 = 0;
    static constexpr std::uint64_t kAtOnce = ~std::uint64_t{0};
};
static_assert(sizeof(OopEvent) == 24);

class alignas(64) Vst3OopInstance
{
public:
    struct Config
    {
        std::string path;             ///< file or bundle path, UTF-8
        std::int32_t sampleRate = 44100;
        std::int32_t maxBlock = 2048;
        std::int32_t numInputs = 2;
        std::int32_t numOutputs = 2;
        std::int32_t responseTimeoutMs = 8; ///< wait after spinning (8 to 60)
        std::int32_t spinCount = 2000;      ///< busy checks, then a quarter block by the clock, before sleeping
    };
    static constexpr int kPendingCapacity = 512;
    static constexpr int kParamQueueCapacity = 256;

    Config config;
    std::int32_t id = 0;
    platform::SharedMemory mapping;
    platform::SharedEvent requestEvent;
    platform::SharedEvent responseEvent;
    hostproto::Vst3SharedBlock* block = nullptr;

    OopEvent pending[kPendingCapacity];
    std::atomic<std::int32_t> pendingWrite{0};
    std::atomic<std::int32_t> pendingRead{0};
    OopEvent staged[kPendingCapacity];
    std::int32_t stagedCount = 0;
    struct ParamPoint
    {
        std::int32_t paramId = 0;
        double value = 0;
        std::int32_t sampleOffset = 0;
    };
    ParamPoint paramQueue[kParamQueueCapacity];
    std::atomic<std::int32_t> paramQueueWrite{0};
    std::atomic<std::int32_t> paramQueueRead{0};

    std::atomic<std::uint8_t> dead{0};
    std::atomic<std::uint8_t> active{1};
    std::atomic<std::uint8_t> suspended{0};
    std::atomic<std::int32_t> misses{0};
    std::atomic<std::uint8_t> hangFlagged{0};
    std::atomic<std::uint32_t> ackSnapshot{0};
    std::atomic<std::uint64_t> graceDeadline{0};
    std::function<void(std::int32_t)> onCrashed;
    std::uint32_t lastEditorSizeSeq = 0;
    std::uint32_t lastEditSeq = 0;
    std::atomic<std::uint64_t> parentWindow{0};

    bool pipelined = true;
    std::uint64_t pendingSeq = 0;
    std::uint8_t hasOutput = 0;
    std::int32_t storedFrames = 0;
    float storedOutput[hostproto::kMaxChannels][hostproto::kMaxFrames];

    // Note-off de-duplication within one pass, stamped with the pass number.
    std::uint32_t passNumber = 0;
    std::uint32_t noteOffMark[16 * 128] = {};

    /** Set by the audio path around its work on the instance (events and exchange);
        a reset waits for it to clear after clearing active. */
    std::atomic<std::uint8_t> inExchange{0};
    /** processAll's request between its two passes (audio thread only): 0 none,
        kBatchPipelined for a pipelined instance, else the direct request's sequence. */
    std::uint64_t batchSeq = 0;
    static constexpr std::uint64_t kBatchPipelined = ~std::uint64_t{0};
    /** The last state this instance was given or gave (instancesLock); a reload
        hands it to the new host. */
    std::vector<std::uint8_t> lastState;
    bool hasLastState = false;
};

class Vst3OopProcess
{
public:
    Vst3OopProcess();
    ~Vst3OopProcess();
    Vst3OopProcess(const Vst3OopProcess&) = delete;
    Vst3OopProcess& operator=(const Vst3OopProcess&) = delete;

    /** Creates the instance and its block, starts the host when none runs, sends
        LOAD. The new id, or -1. [[ gui_thread ]] */
    std::int32_t load(const Vst3OopInstance::Config& config);
    /** False while shutting down; true when the host runs or was started. */
    bool ensureProcess();
    bool unload(std::int32_t id);
    void unloadAll();
    void shutdown();
    bool showEditor(std::int32_t id, std::uint64_t window);
    bool hideEditor(std::int32_t id);
    /** SAVESTATE handshake (4000 ms); out receives the state file's bytes. */
    bool saveState(std::int32_t id, std::vector<std::uint8_t>& out);
    /** LOADSTATE handshake (5000 ms, then the 120 s grace window). */
    bool loadState(std::int32_t id, const std::uint8_t* data, std::size_t size);
    /** SETRATE to every ready instance; how many confirmed success. */
    std::int32_t setSampleRate(std::int32_t rate);
    void setSuspended(std::int32_t id, bool suspended);

    bool sendNoteOn(std::int32_t id, std::int32_t note, std::int32_t velocity);
    bool sendNoteOnAt(std::int32_t id, std::int32_t note, std::int32_t velocity, std::uint64_t time);
    bool sendNoteOff(std::int32_t id, std::int32_t note);
    bool sendNoteOffAt(std::int32_t id, std::int32_t note, std::uint64_t time);
    bool sendControlChange(std::int32_t id, std::int32_t controller, std::int32_t value);
    bool sendPitchBend(std::int32_t id, std::int32_t value);

    bool hasInstance(std::int32_t id);
    bool isCrashed(std::int32_t id);
    bool isReady(std::int32_t id);
    bool editorSize(std::int32_t id, std::int32_t& width, std::int32_t& height);
    bool takeEditorResize(std::int32_t id, std::int32_t& width, std::int32_t& height);
    /** [[ any_thread ]] (reads the published list). */
    std::int32_t latencyOf(std::int32_t id, bool addPipelineBlock, std::int32_t blockFrames);
    std::int32_t latencyChangeCount();
    void pollEdits();
    std::string pluginPath(std::int32_t id);
    void instanceNames(std::vector<std::pair<std::int32_t, std::string>>& out);
    void addHostUsage(std::uint64_t& bytes, std::uint64_t& time);

    /** Rebuilds one instance; for a hang-flagged one ends the host (exit code
        0xDEAD0001) so that the monitor rebuilds all. */
    bool reloadInstance(std::int32_t id);

    // Audio path. [[ audio_thread ]]
    void processAll(const float* const* inputs, float* mixLeft, float* mixRight, float* scratchLeft,
                    float* scratchRight, std::int32_t frames, const std::int32_t* skip, std::int32_t skipCount);
    bool processOne(std::int32_t id, const float* const* inputs, float* const* outputs, std::int32_t frames,
                    bool allNotesOff);
    void dropDueEvents(std::int32_t id);

    /** Block timing, written by the router at the start of every audio block. */
    std::atomic<std::uint64_t> blockStartSample{0};
    std::atomic<std::uint32_t> blockFrames{0};
    std::atomic<std::int32_t> generation{0};

    /** Installed by the router; called with code 0 for each instance declared crashed. */
    std::function<void(std::int32_t, std::int32_t)> onInstanceCrashed;
    std::atomic<bool> autoReload{true};

    /** Switches one instance between the direct and the pipelined exchange (the
        program-wide switch chooses at creation); benchmarks compare both in one run.
        False for an unknown id. */
    bool setPipelined(std::int32_t id, bool on);

    /** Process id of the running host, 0 when none (diagnostics and tests). */
    std::int32_t hostPid();
    /** Lines the client logged (also written to standard error), for diagnostics. */
    std::vector<std::string> logLines();
    /** The host program's path: MORVELLAN_VST3_HOST_EXE, else beside this program. */
    static std::string locateHostExe();
    /** Whether MORVELLAN_OOP_PIPELINE leaves pipelining on for value (null: unset). */
    static bool pipelineSwitchFor(const char* value);

private:
    using InstancePtr = std::shared_ptr<Vst3OopInstance>;
    struct PublishedList
    {
        std::vector<std::pair<std::int32_t, InstancePtr>> entries;
    };
    struct Timing
    {
        std::uint64_t blockStart = 0;
        std::uint32_t frames = 0;
        std::int32_t generation = 0;
    };

    static PublishedList* emptyList();
    bool spawnProcess();
    bool isHostAlive();
    void endHostProcess();
    bool createIpc(Vst3OopInstance& inst);
    bool sendCommand(const std::string& line);
    bool sendLoad(const Vst3OopInstance& inst);
    static bool loadLineFits(const Vst3OopInstance::Config& config, std::int32_t id);
    bool waitStateAck(Vst3OopInstance& inst, std::uint32_t snapshot, int timeoutMs);
    void startGraceWindow(Vst3OopInstance& inst);
    static bool inGraceWindow(const Vst3OopInstance& inst);
    InstancePtr findInstance(std::int32_t id);
    void publishLocked();
    void freeRetiredLocked();
    void log(const std::string& text);

    // Crash monitor and reload.
    void startMonitorLocked();
    void stopMonitor();
    void monitorThreadMain();
    void monitorHost(std::uint32_t exitCode);
    void markCrashed(Vst3OopInstance& inst);
    static void resetBlock(Vst3OopInstance& inst);
    /** Clears active and waits until the audio path has left the instance. */
    static void quiesce(Vst3OopInstance& inst);
    /** After the instance's LOAD: sends its last known state (LOADSTATE) and
        starts the grace window; false when it has none or it could not be sent. */
    bool sendLastState(Vst3OopInstance& inst);
    /** Waits for the answers of the restores sent by a reload and logs one line each. */
    void confirmRestores(const std::vector<InstancePtr>& restoring);
    void keepState(Vst3OopInstance& inst, const std::uint8_t* data, std::size_t size);

    // Block exchange.
    Timing timing() const;
    void flushEvents(Vst3OopInstance& inst, const Timing& t);
    bool exchangeBlock(Vst3OopInstance& inst, const float* const* inputs, std::int32_t inCount, float* const* outputs,
                       std::int32_t outCount, std::int32_t frames);
    bool exchangePipelined(Vst3OopInstance& inst, const float* const* inputs, std::int32_t inCount,
                           float* const* outputs, std::int32_t outCount, std::int32_t frames, std::int32_t n);
    /** The direct exchange in two halves: the request (inputs, frames, signal) and
        the answer (wait, outputs, or the miss handling); the sequence joins them. */
    std::uint64_t submitDirect(Vst3OopInstance& inst, const float* const* inputs, std::int32_t ic, std::int32_t n);
    bool collectDirect(Vst3OopInstance& inst, std::uint64_t seq, float* const* outputs, std::int32_t oc,
                       std::int32_t outCount, std::int32_t n);
    bool waitForResponse(Vst3OopInstance& inst, std::uint64_t seq);
    void countMiss(Vst3OopInstance& inst);
    bool queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::uint64_t time);

    std::atomic<std::int32_t> m_hostSeq{0};
    platform::ChildProcess m_process;
    platform::LocalSocket m_pipe;
    std::string m_pipeName;
    std::string m_token;
    OopChildMonitor m_monitor;
    std::mutex m_pipeWriteLock;
    std::mutex m_processLock;
    std::mutex m_instancesLock;
    std::unordered_map<std::int32_t, InstancePtr> m_instances;
    std::atomic<PublishedList*> m_published;
    std::vector<std::pair<PublishedList*, std::uint64_t>> m_retired;
    std::atomic<bool> m_shuttingDown{false};
    OopCrashWindow m_crashes;
    std::int32_t m_nextId = 200000;
    OopLog m_log;
};

} // namespace morvellan::plugins

#pragma once
/*
 * The main program's side of the VST2 host programs: nine Vst2OopProcess objects
 * (one for MorvellanPluginHostVST2_x64, eight for MorvellanPluginHostVST2_x86),
 * each owning at most one running host, its pipe, its crash monitor and one
 * Vst2OopInstance (shared block, events, queues, pipeline) per plug-in instance
 * (PluginId 100,000 to 199,999).
 *
 * Design
 * - Locks, always in this order: processLock (host process, spawning, ending),
 *   instancesLock (the map and the instance fields written off the audio path),
 *   pipeLock (the pipe handle and every write to it).
 * - The audio path (processOne, processAll, dropDueEvents, setParameterNow) takes
 *   no lock: it reads an immutable published list through an atomic pointer; a
 *   replaced list (and the instances only it names) is freed once the engine has
 *   processed two more blocks, or at once while it does not process.
 * - Audio is pipelined: each exchange collects the block submitted depth blocks
 *   earlier and submits the current one; the host never signals back. A late
 *   block fades out, the next delivered one fades in, and a host whose heartbeat
 *   stands still across two starvation thresholds is declared hung and crashed.
 * - Command lines that would not arrive as one line (line feed, carriage return or
 *   NUL inside, or longer than 512 bytes) are refused, so a path cannot smuggle a
 *   second command; object names carry a per-process random token.
 *
 * Threads: tagged per function.
 */

#include "hosts/vst2/Vst2Protocol.h"
#include "plugins/oopcommon/OopChild.h"
#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <array>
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

/** One queued MIDI event. */
struct Vst2QueuedMidi
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::int64_t time = -1;      ///< absolute song frame; -1 for at once
    std::int32_t generation = 0;
};

/** One entry of a VST2 parameter list (PARAMINFO). */
struct Vst2ParameterEntry
{
    std::string name;
    double value = 0;
    std::int32_t index = 0;
    double minimum = 0;
    double maximum = 1;
    bool stepped = false;
};

/** The block record the engine writes before it processes instances. */
struct Vst2BlockRecord
{
    std::uint64_t blockStart = 0;
    std::uint32_t blockFrames = 0;
    std::int32_t generation = 0;
};

class alignas(64) Vst2OopInstance
{
public:
    struct Config
    {
        std::string path;          ///< UTF-8
        std::string extra;         ///< appended to LOAD after a tab when not empty
        std::int32_t sampleRate = 44100;
        std::int32_t maxBlock = 2048;
        std::int32_t inputs = 2;
        std::int32_t outputs = 2;
        double runwayMs = 12.0;
        std::int32_t blockFrames = 512;
    };
    static constexpr int kRing = 512;
    static constexpr int kParamQueue = 256;

    ~Vst2OopInstance();

    /** Re-initialises the block for a reload and clears the pipeline. */
    void resetBlock();
    /** Declares the instance crashed once: inactive, block state 2, onCrashed. */
    void markCrashed();
    /** Polls stateAck every millisecond until it differs from seq. */
    bool waitStateAck(std::uint32_t seq, int timeoutMs);
    /** Stores frames and recomputes the depth (override, else the runway). */
    void setBlockFrames(std::int32_t frames);
    // Audio thread.
    void drainPending();
    void flushEvents(const Vst2BlockRecord& record);
    void queueAllNotesOff();
    bool processBlock(const float* const* inputs, int inCount, float* const* outputs, int outCount, int frames,
                      double tempo, double songFrame, bool playing);
    bool exchangeBlock(const float* const* inputs, int inCount, float* const* outputs, int outCount, int n, int total,
                       double tempo, double songFrame, bool playing);

    std::atomic<bool> savePending{false};
    std::atomic<std::uint32_t> stateSeqAtSave{0};
    std::atomic<std::uint64_t> saveTick{0};
    Config config;
    std::int32_t id = 0;
    platform::SharedMemory mapping;
    platform::SharedEvent requestEvent;
    platform::SharedEvent responseEvent;
    hostproto::Vst2SharedBlock* block = nullptr;

    alignas(64) std::atomic<std::uint32_t> midiWrite{0};
    alignas(64) std::atomic<std::uint32_t> midiRead{0};
    alignas(64) Vst2QueuedMidi midiRing[kRing];
    Vst2QueuedMidi staged[kRing];
    std::int32_t stagedCount = 0;
    struct ParamChange
    {
        std::int32_t index = 0;
        double value = 0;
    };
    alignas(64) std::atomic<std::uint32_t> paramQueueWrite{0};
    alignas(64) std::atomic<std::uint32_t> paramQueueRead{0};
    alignas(64) ParamChange paramQueue[kParamQueue];

    std::atomic<std::uint8_t> crashed{0};
    std::atomic<bool> active{true};
    std::atomic<bool> suspended{false};
    std::atomic<std::int32_t> consecutiveMisses{0};
    std::atomic<bool> hangFlag{false};
    std::uint32_t lastChildBeat = 0;
    std::int32_t sameBeatEpisodes = 0;
    std::atomic<std::uint64_t> missCount{0};
    std::atomic<std::uint64_t> overrunCount{0};
    std::function<void(std::int32_t)> onCrashed;
    std::uint32_t lastEditorSizeSeq = 0;
    std::uint32_t lastEditSeq = 0;
    std::atomic<std::uint64_t> editorParent{0};
    std::atomic<std::uint32_t> depth{2};
    std::uint64_t submitSeq = 0;
    bool haveLastOutput = false;
    std::uint32_t lastOutputFrames = 0;
    std::int32_t lastOutputChannels = 0; ///< channels of lastOutput that hold the kept block
    bool fadeInPending = false;
    float lastOutput[hostproto::kVst2SlotOutputs][hostproto::kVst2SlotFrames];
    std::int32_t sidechainSource = -1;
    std::atomic<std::int32_t> flags{0};
    hostproto::Vst2SlotEvent events[hostproto::kVst2SlotEvents];
    std::int32_t eventCount = 0;

    /** Set by the audio path around its work on the instance; a reset waits for it
        to clear after clearing active. */
    std::atomic<std::uint8_t> inExchange{0};
    /** The last state this instance was given or gave (instancesLock); a reload
        hands it to the new host. */
    std::vector<std::uint8_t> lastState;
    bool hasLastState = false;
};

class Vst2OopProcess
{
public:
    /** arch 1: the x86 host program; 2: the x64 one. */
    explicit Vst2OopProcess(std::int32_t arch);
    ~Vst2OopProcess();
    Vst2OopProcess(const Vst2OopProcess&) = delete;
    Vst2OopProcess& operator=(const Vst2OopProcess&) = delete;

    // Life cycle. [[ gui_thread ]] (or the engine's control paths)
    std::int32_t load(const Vst2OopInstance::Config& config);
    bool unload(std::int32_t id);
    bool reloadInstance(std::int32_t id);
    void shutdown();
    void unloadAll();
    static std::string locateHostExe(std::int32_t arch);
    bool isHostAlive();
    bool hasInstance(std::int32_t id);
    bool isCrashed(std::int32_t id);
    bool isReady(std::int32_t id);
    std::size_t instanceCount();
    void instanceNames(std::vector<std::pair<std::int32_t, std::string>>& out);
    std::string pluginPath(std::int32_t id);
    std::string instanceExtra(std::int32_t id);
    std::uint64_t committedMemory();
    void addHostUsage(std::uint64_t& workingSet, std::uint64_t& cpuTime);
    std::int32_t arch() const { return m_arch; }
    std::int32_t hostPid();
    std::int32_t hostSeq() const { return m_hostSeq.load(); }

    // Commands. [[ gui_thread ]]
    bool requestState(std::int32_t id);
    std::int32_t collectState(std::int32_t id, std::vector<std::uint8_t>& out);
    bool saveState(std::int32_t id, std::vector<std::uint8_t>& out);
    bool loadState(std::int32_t id, const std::vector<std::uint8_t>& bytes);
    bool fetchParameterInfo(std::int32_t id, std::vector<Vst2ParameterEntry>& out);
    std::int32_t setSampleRate(std::int32_t rate);
    bool showEditor(std::int32_t id, std::uint64_t window);
    bool hideEditor(std::int32_t id);
    bool editorSize(std::int32_t id, std::int32_t& width, std::int32_t& height);
    bool takeEditorResize(std::int32_t id, std::int32_t& width, std::int32_t& height);
    bool lastTouchedParameter(std::int32_t id, std::int32_t& index);
    void pollEdits();
    bool popForwardedKey(std::uint32_t& key);
    bool setStretchState(std::uint64_t window, const std::int32_t* values, std::int32_t count);
    bool setSidechainSource(std::int32_t id, std::int32_t source);
    bool setRoutedBuses(std::int32_t id, std::uint32_t mask);
    std::int32_t sidechainSource(std::int32_t id);
    std::string outputBusName(std::int32_t id, std::int32_t bus);
    void setBlockFrames(std::int32_t frames);
    void setSuspended(std::int32_t id, bool suspended);

    // Events and parameters. [[ any_thread ]] except where noted.
    bool sendControlChange(std::int32_t id, std::int32_t controller, std::int32_t value);
    bool sendNoteOff(std::int32_t id, std::int32_t note);
    bool sendNoteOffAt(std::int32_t id, std::int32_t note, std::uint64_t frame);
    bool sendNoteOn(std::int32_t id, std::int32_t note, std::int32_t velocity);
    bool sendNoteOnAt(std::int32_t id, std::int32_t note, std::int32_t velocity, std::uint64_t frame);
    bool sendPitchBend(std::int32_t id, std::int32_t value);
    bool sendMidi(std::int32_t id, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::int64_t frame);
    bool queueParameter(std::int32_t id, std::int32_t index, double value);
    /** [[ audio_thread ]] */
    bool setParameterNow(std::int32_t id, std::int32_t index, double value);
    /** [[ audio_thread ]] */
    void dropDueEvents(std::int32_t id);

    // Audio path. [[ audio_thread ]]
    bool processOne(std::int32_t id, const float* const* input, float* const* output, std::int32_t frames,
                    bool allNotesOff, const float* const* sidechain = nullptr, float* const* extraBuses = nullptr,
                    std::int32_t extraBusCount = 0);
    void processAll(const float* const* input, float* const* destination, float* scratchLeft, float* scratchRight,
                    std::int32_t frames, const std::int32_t* excluded, std::int32_t excludedCount);
    std::uint32_t latencyOf(std::int32_t id, bool includePipeline, std::int32_t blockFrames);
    std::uint32_t latencyChangeCount();
    bool blockStatistics(std::int32_t id, std::uint64_t& misses, std::uint64_t& overruns);
    std::int32_t extraOutputBuses(std::int32_t id);
    bool hasSidechainInput(std::int32_t id);
    /** Writes the block as creation and a reset for a reload leave it. */
    static void initBlock(hostproto::Vst2SharedBlock& block, std::int32_t sampleRate, std::int32_t maxBlock,
                          std::int32_t inputs, std::int32_t outputs, std::int32_t id)
    {
        hostproto::initVst2Block(block, sampleRate, maxBlock, inputs, outputs, id);
    }
    /** The exchange depth of an instance, 0 when unknown (tests, diagnostics). */
    std::uint32_t depthOf(std::int32_t id);

    // Per-block fields written by the engine before it processes any instance.
    std::atomic<std::uint64_t> blockStart{0};
    std::atomic<std::uint32_t> blockFrames{0};
    std::atomic<std::int32_t> generation{0};
    std::atomic<std::uint32_t> maxDepth{0};
    std::atomic<double> tempo{120.0};
    std::atomic<double> songFrame{0.0};
    std::atomic<bool> playing{false};
    std::atomic<bool> autoReload{true};
    /** (id, exit code) for every instance declared crashed. */
    std::function<void(std::int32_t, std::int32_t)> crashListener;

    /** Diagnostic lines this process logged (also written to standard error). */
    std::vector<std::string> logLines();

private:
    using InstancePtr = std::shared_ptr<Vst2OopInstance>;
    struct PublishedList
    {
        std::vector<std::pair<std::int32_t, Vst2OopInstance*>> entries;
        std::vector<InstancePtr> owners;
    };

    static PublishedList* emptyList();
    bool createIpc(Vst2OopInstance& inst, std::int32_t id, const Vst2OopInstance::Config& config);
    bool spawnProcess();
    void endHostProcess();
    bool sendCommand(const std::string& line);
    bool sendLoad(std::int32_t id, const Vst2OopInstance::Config& config);
    void publishLocked();
    Vst2OopInstance* findPublished(std::int32_t id) const;
    InstancePtr findReady(std::int32_t id);
    InstancePtr find(std::int32_t id);
    bool queueMidi(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int64_t time);
    void startMonitorLocked();
    void stopMonitor();
    void monitorThreadMain();
    void monitorHost(std::uint32_t exitCode);
    /** Clears active and waits until the audio path has left the instance. */
    static void quiesce(Vst2OopInstance& inst);
    /** After the instance's LOAD: sends its last known state (LOADSTATE); false when
        it has none or it could not be sent. The caller holds instancesLock. */
    bool sendLastState(Vst2OopInstance& inst, std::uint32_t& snapshot);
    /** Waits for the answers of the restores sent by a reload and logs one line each. */
    void confirmRestores(const std::vector<std::pair<InstancePtr, std::uint32_t>>& restoring);
    void keepState(Vst2OopInstance& inst, const std::vector<std::uint8_t>& bytes);
    void log(const std::string& text);

    std::int32_t m_arch;
    std::atomic<std::int32_t> m_hostSeq{0};
    platform::ChildProcess m_process;
    platform::LocalSocket m_pipe;
    std::string m_pipeName;
    std::string m_token;
    OopChildMonitor m_monitor;
    std::mutex m_pipeLock;
    std::mutex m_processLock;
    std::mutex m_instancesLock;
    std::unordered_map<std::int32_t, InstancePtr> m_instances;
    std::atomic<PublishedList*> m_published;
    std::vector<std::pair<PublishedList*, std::uint64_t>> m_retired;
    std::atomic<bool> m_shuttingDown{false};
    OopCrashWindow m_crashes;
    OopLog m_log;
};

/** Blocks of runway: ceil(runwayMs / block duration), 1 to 22; 2 without frames or rate. */
std::int32_t pipelineDepthFor(double runwayMs, std::int32_t blockFrames, std::uint32_t sampleRate);
/** MORVELLAN_OOP_DEPTH read once: 1 to 22, 0 when not set. */
std::int32_t oopDepthOverride();
/** The depth parse of one value of MORVELLAN_OOP_DEPTH (null: not set). */
std::int32_t parseDepthOverride(const char* value);
/** Misses and overruns of every VST2 instance since start. */
std::uint64_t vst2TotalMisses();
std::uint64_t vst2TotalOverruns();
/** Parses a parameter file's text (one entry per accepted line). */
std::vector<Vst2ParameterEntry> parseParameterFile(const std::string& text);

/** The nine processes: x64 first, then the eight x86 ones. */
std::array<Vst2OopProcess*, 9> vst2Processes();
/** 1 for a 32-bit x86 ELF file, 2 for a 64-bit x86-64 one, 0 for anything else. */
std::int32_t vst2FileArch(const std::string& path);
/** The process a new instance of arch goes to (placement rules); null for arch 0. */
Vst2OopProcess* placeVst2(std::int32_t arch);
/** Loads a VST2 file out of process in the host of its architecture; the new id or
    a negative value. channel must be -1 or more. */
std::int32_t loadVst2(const std::string& path, std::int32_t channel);
/** The process that holds id, or null. */
Vst2OopProcess* vst2ProcessOf(std::int32_t id);

} // namespace morvellan::plugins

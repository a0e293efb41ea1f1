#pragma once
/*
 * The main program's side of the VST2 host programs: nine Vst2OopProcess clients
 * (one for MorvellanPluginHostVST2_x64, eight for MorvellanPluginHostVST2_x86),
 * each an OopClient (plugins/oopcommon/OopClient.h) owning at most one running
 * host, its pipe, its crash monitor and one Vst2OopInstance (shared block, events,
 * queues, pipeline) per plug-in instance (PluginId 100,000 to 199,999).
 *
 * Design
 * - Lock order and the published list: see OopClient.h. The audio path
 *   (processOne, processAll, dropDueEvents, setParameterNow) takes no lock.
 * - Audio is pipelined: each exchange collects the block submitted depth blocks
 *   earlier and submits the current one; the host never signals back. A late
 *   block fades out, the next delivered one fades in, and a host whose heartbeat
 *   stands still across two starvation thresholds is declared hung and crashed.
 *
 * Threads: tagged per function.
 */

#include "hosts/vst2/Vst2Protocol.h"
#include "plugins/oopcommon/OopClient.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace morvellan::plugins {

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

/** One queued MIDI event. */
struct Vst2QueuedMidi
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::int64_t time = -1;      ///< absolute song frame; -1 for at once
    std::int32_t generation = 0;
};

/** The block record the engine writes before it processes instances. */
struct Vst2BlockRecord
{
    std::uint64_t blockStart = 0;
    std::uint32_t blockFrames = 0;
    std::int32_t generation = 0;
};

class alignas(64) Vst2OopInstance : public OopInstanceBase<hostproto::Vst2SharedBlock>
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
    std::atomic<std::uint64_t> saveMark{0}; ///< the journal mark of the open SAVESTATE
    Config config;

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

    std::uint32_t lastChildBeat = 0;
    std::int32_t sameBeatEpisodes = 0;
    std::atomic<std::uint64_t> missCount{0};
    std::atomic<std::uint64_t> overrunCount{0};
    std::atomic<std::uint32_t> depth{2};
    std::uint64_t submitSeq = 0;
    bool haveLastOutput = false;
    std::uint32_t lastOutputFrames = 0;
    std::int32_t lastOutputChannels = 0; ///< channels of the last answered slot that were read
    std::uint64_t lastOutputSeq = 0;     ///< that slot's sequence number
    bool fadeInPending = false;
    std::int32_t sidechainSource = -1;
    std::atomic<std::int32_t> flags{0};
    hostproto::Vst2SlotEvent events[hostproto::kVst2SlotEvents];
    std::int32_t eventCount = 0;
};

// The client's shared parts are instantiated with the format's sources.
extern template class OopClient<Vst2OopInstance>;

class Vst2OopProcess : public OopClient<Vst2OopInstance>
{
public:
    /** arch 1: the x86 host program; 2: the x64 one. */
    explicit Vst2OopProcess(std::int32_t arch);
    ~Vst2OopProcess() override;

    // Life cycle. [[ gui_thread ]] (or the engine's control paths)
    static std::string locateHostExe(std::int32_t arch);
    using OopClient::isHostAlive;
    using OopClient::instanceCount;
    std::string instanceExtra(std::int32_t id);
    std::uint64_t committedMemory();
    std::int32_t arch() const { return m_arch; }
    using OopClient::hostSeq;

    // Commands. [[ gui_thread ]]
    bool requestState(std::int32_t id);
    std::int32_t collectState(std::int32_t id, std::vector<std::uint8_t>& out);
    bool saveState(std::int32_t id, std::vector<std::uint8_t>& out);
    bool loadState(std::int32_t id, const std::vector<std::uint8_t>& bytes);
    bool fetchParameterInfo(std::int32_t id, std::vector<Vst2ParameterEntry>& out);
    std::int32_t setSampleRate(std::int32_t rate);
    bool lastTouchedParameter(std::int32_t id, std::int32_t& index);
    bool popForwardedKey(std::uint32_t& key);
    bool setStretchState(std::uint64_t window, const std::int32_t* values, std::int32_t count);
    bool setSidechainSource(std::int32_t id, std::int32_t source);
    bool setRoutedBuses(std::int32_t id, std::uint32_t mask);
    std::int32_t sidechainSource(std::int32_t id);
    std::string outputBusName(std::int32_t id, std::int32_t bus);
    void setBlockFrames(std::int32_t frames);

    // Events and parameters. [[ any_thread ]] except where noted.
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

    // Per-block fields written by the engine before it processes any instance
    // (with blockFrames and generation).
    std::atomic<std::uint64_t> blockStart{0};
    std::atomic<std::uint32_t> maxDepth{0};
    std::atomic<double> tempo{120.0};
    std::atomic<double> songFrame{0.0};
    std::atomic<bool> playing{false};
    /** (id, exit code) for every instance declared crashed. */
    std::function<void(std::int32_t, std::int32_t)> crashListener;

private:
    std::string hostExe() override { return locateHostExe(m_arch); }
    std::string missingHostNote() override;
    std::string hostNote() override;
    std::int32_t nextId() override;
    std::string loadLine(std::int32_t id, const Vst2OopInstance::Config& config) override;
    void prepareInstance(Vst2OopInstance& inst) override;
    void reportCrash(std::int32_t id) override;
    bool queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                    std::uint64_t time) override;
    bool editorMissing(const Vst2OopInstance& inst) override;
    void published(const PublishedList& list) override;
    void replayValue(Vst2OopInstance& inst, std::int32_t param, double value) override;
    bool valuesDelivered(const Vst2OopInstance& inst) override;
    bool takeStateQuietly(Vst2OopInstance& inst, std::vector<std::uint8_t>& out) override;
    std::uint64_t answeredBlocks(const Vst2OopInstance& inst) override;

    bool queueMidi(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int64_t time);
    /** The state file's bytes after a SAVESTATE answered with success, kept as the
        last state holding the journal up to mark. */
    bool takeSavedState(Vst2OopInstance& inst, std::vector<std::uint8_t>& out, std::uint64_t mark);
    /** Opens a SAVESTATE whose answer comes later (collectState, saveState). */
    void leaveSaveOpen(Vst2OopInstance& inst, std::uint32_t seq, std::uint64_t mark);

    std::int32_t m_arch;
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

#pragma once
/*
 * The main program's side of the VST3 host program: one client (an OopClient,
 * plugins/oopcommon/OopClient.h, which owns the host process, its pipe, the crash
 * monitor and the instance table) with one Vst3OopInstance (block, events, queues)
 * per out-of-process VST3 plug-in (PluginId 200,000 to 699,999).
 *
 * Design
 * - Lock order and the published list: see OopClient.h. The audio path
 *   (processAll, processOne, dropDueEvents) takes no lock.
 * - The exchange is direct (the host answers within the block; processAll sends
 *   every request before it collects the first answer) or pipelined (each block
 *   collects the previous block's answer and submits its own). 125 missed answers
 *   in a row flag the host as hung and the instance crashed.
 *
 * Threads: tagged per function; the audio functions never allocate or lock outside
 * the crash path (markCrashed runs the crash callbacks).
 */

#include "hosts/common/HostProtocol.h"
#include "plugins/oopcommon/OopClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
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

class alignas(64) Vst3OopInstance : public OopInstanceBase<hostproto::Vst3SharedBlock>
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

    /** Re-initialises the block for a reload and forgets the pipelined answer. */
    void resetBlock();
    /** Forgets the pipelined answer and the request it waits for. */
    void clearPipeline();

    Config config;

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

    /** stateAck when the grace window started; the window ends with its change. */
    std::atomic<std::uint32_t> ackSnapshot{0};
    std::atomic<std::uint64_t> graceDeadline{0};

    bool pipelined = true;
    std::uint64_t pendingSeq = 0;
    std::uint8_t hasOutput = 0;
    std::int32_t storedFrames = 0;
    float storedOutput[hostproto::kMaxChannels][hostproto::kMaxFrames];

    // Note-off de-duplication within one pass, stamped with the pass number.
    std::uint32_t passNumber = 0;
    std::uint32_t noteOffMark[16 * 128] = {};

    /** processAll's request between its two passes (audio thread only): 0 none,
        kBatchPipelined for a pipelined instance, else the direct request's sequence. */
    std::uint64_t batchSeq = 0;
    static constexpr std::uint64_t kBatchPipelined = ~std::uint64_t{0};
};

// The client's shared parts are instantiated with the format's sources.
extern template class OopClient<Vst3OopInstance>;

class Vst3OopProcess : public OopClient<Vst3OopInstance>
{
public:
    Vst3OopProcess();
    ~Vst3OopProcess() override;

    /** False while shutting down; true when the host runs or was started. */
    using OopClient::ensureProcess;
    /** SAVESTATE handshake (4000 ms); out receives the state file's bytes. */
    bool saveState(std::int32_t id, std::vector<std::uint8_t>& out);
    /** LOADSTATE handshake (5000 ms, then the 120 s grace window). */
    bool loadState(std::int32_t id, const std::uint8_t* data, std::size_t size);
    /** SETRATE to every ready instance; how many confirmed success. */
    std::int32_t setSampleRate(std::int32_t rate);
    /** Queues a normalised parameter value for the next block and journals it; false
        for an unknown id (a full queue drops the value). [[ any_thread ]] except the
        audio thread */
    bool queueParameter(std::int32_t id, std::uint32_t paramId, double value);

    /** [[ any_thread ]] (reads the published list). */
    std::int32_t latencyOf(std::int32_t id, bool addPipelineBlock, std::int32_t blockFrames);
    std::int32_t latencyChangeCount();

    // Audio path. [[ audio_thread ]]
    void processAll(const float* const* inputs, float* mixLeft, float* mixRight, float* scratchLeft,
                    float* scratchRight, std::int32_t frames, const std::int32_t* skip, std::int32_t skipCount);
    bool processOne(std::int32_t id, const float* const* inputs, float* const* outputs, std::int32_t frames,
                    bool allNotesOff);
    void dropDueEvents(std::int32_t id);
    /** Writes a parameter value into the block's ring for the next block and notes
        it for the journal; false for an id not published. */
    bool setParameterNow(std::int32_t id, std::uint32_t paramId, double value);

    /** The engine sample position of the current block (with blockFrames and
        generation), written by the router at the start of every audio block. */
    std::atomic<std::uint64_t> blockStartSample{0};

    /** Installed by the router; called with code 0 for each instance declared crashed. */
    std::function<void(std::int32_t, std::int32_t)> onInstanceCrashed;

    /** Switches one instance between the direct and the pipelined exchange (the
        program-wide switch chooses at creation); benchmarks compare both in one run.
        False for an unknown id. */
    bool setPipelined(std::int32_t id, bool on);

    /** The host program's path: MORVELLAN_VST3_HOST_EXE, else beside this program. */
    static std::string locateHostExe();
    /** Whether MORVELLAN_OOP_PIPELINE leaves pipelining on for value (null: unset). */
    static bool pipelineSwitchFor(const char* value);

private:
    struct Timing
    {
        std::uint64_t blockStart = 0;
        std::uint32_t frames = 0;
        std::int32_t generation = 0;
    };

    std::string hostExe() override { return locateHostExe(); }
    std::string missingHostNote() override { return ". Set MORVELLAN_VST3_HOST_EXE."; }
    std::string hostNote() override { return {}; }
    std::int32_t nextId() override { return m_nextId++; }
    std::string loadLine(std::int32_t id, const Vst3OopInstance::Config& config) override;
    void prepareInstance(Vst3OopInstance& inst) override;
    void reportCrash(std::int32_t id) override;
    bool queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                    std::uint64_t time) override;
    void beforeStateLoad(Vst3OopInstance& inst, std::uint32_t snapshot) override;
    void replayValue(Vst3OopInstance& inst, std::int32_t param, double value) override;
    bool valuesDelivered(const Vst3OopInstance& inst) override;
    bool takeStateQuietly(Vst3OopInstance& inst, std::vector<std::uint8_t>& out) override;
    std::uint64_t answeredBlocks(const Vst3OopInstance& inst) override
    {
        return inst.block == nullptr ? 0 : hostproto::loadAcquire(inst.block->header.responseSeq);
    }
    /** SAVESTATE and its answer: the state file's bytes. */
    bool saveStateFile(Vst3OopInstance& inst, std::vector<std::uint8_t>& out);

    /** Starts the 120 s window in which a state or rate change may keep the host
        from answering blocks; it ends when stateAck moves on from snapshot. */
    static void startGraceWindow(Vst3OopInstance& inst, std::uint32_t snapshot);
    static bool inGraceWindow(const Vst3OopInstance& inst);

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

    std::int32_t m_nextId = 200000;
};

} // namespace morvellan::plugins

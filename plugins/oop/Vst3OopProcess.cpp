// Out-of-process VST3 client: the host program, loads and blocks, state and rate
// commands, the pipelined switch and the event queue. The shared client parts are
// instantiated here.

#include "plugins/oop/Vst3OopProcess.h"

#include "plugins/oopcommon/OopClientMethods.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

// Carries control requests from the main program to the VST3 host and keeps what is needed to
// replay them. State, load and rate commands go as text lines over the pipe, while their answers
// come back through the shared block: stateAck moves on, then stateResult says whether it worked.
// Callers therefore read stateAck before sending and wait for it to differ. m_stateLock runs state
// and rate handshakes one at a time. Events and parameter values take another path, through
// per-instance queues.
template class OopClient<Vst3OopInstance>;

namespace {

// The environment is read once, on the first call; later changes to the variable have no effect in
// this process.
bool pipelineOn()
{
    static const bool on = Vst3OopProcess::pipelineSwitchFor(std::getenv("MORVELLAN_OOP_PIPELINE"));
    return on;
}

constexpr OopHostNames kNames{"Morvellan OOP: ", kVst3PipePrefix, kVst3ShmPrefix, kVst3BlockBytes, kVst3ReqPrefix,
                              kVst3RespPrefix, vst3StateFile};

} // namespace

Vst3OopProcess::Vst3OopProcess() : OopClient(kNames) {}

Vst3OopProcess::~Vst3OopProcess()
{
    // Shutdown has to run in this destructor: once the base destructor starts, virtual calls no
    // longer reach the overrides here and onInstanceCrashed is already destroyed.
    shutdown();
}

bool Vst3OopProcess::pipelineSwitchFor(const char* value)
{
    if (value == nullptr)
        return true;
    const std::size_t n = std::strlen(value);
    // A value of one to seven characters starting with '0' switches pipelining off, so "0" and
    // "0ff" do, while "1", an empty value and "00000000" (eight characters) leave it on.
    return !(n >= 1 && n <= 7 && value[0] == '0');
}

std::string Vst3OopProcess::locateHostExe()
{
    const std::string exe = locateOopHost("MORVELLAN_VST3_HOST_EXE", 2048, kVst3HostProgram, true);
    if (exe.empty()) {
        const char* msg = "Vst3OopProcess: could not locate MorvellanPluginHostVST3. Set MORVELLAN_VST3_HOST_EXE.\n";
        if (::write(2, msg, std::strlen(msg)) < 0) {
            // best effort
        }
    }
    return exe;
}

std::string Vst3OopProcess::loadLine(std::int32_t id, const Vst3OopInstance::Config& c)
{
    // The path goes last so that spaces in it cannot shift the numeric fields, as in "LOAD 200000
    // 44100 2048 /x/My Synth.vst3".
    return "LOAD " + std::to_string(id) + " " + std::to_string(c.sampleRate) + " " + std::to_string(c.maxBlock) + " "
        + c.path;
}

void Vst3OopProcess::reportCrash(std::int32_t id)
{
    // Calling an empty std::function throws, so a crash before the router has installed its
    // callback is dropped here.
    if (onInstanceCrashed)
        onInstanceCrashed(id, 0);
}

void Vst3OopProcess::prepareInstance(Vst3OopInstance& inst)
{
    // The block must already be mapped, as it is dereferenced without a check, unlike in
    // resetBlock.
    initBlockHeader(*inst.block, inst.config.sampleRate, inst.config.maxBlock, inst.config.numInputs,
                    inst.config.numOutputs, inst.id);
    inst.pipelined = pipelineOn();
    inst.clearPipeline();
}

void Vst3OopInstance::clearPipeline()
{
    // The samples in storedOutput stay as they are; clearing hasOutput and storedFrames is what
    // disowns them.
    pendingSeq = 0;
    hasOutput = 0;
    storedFrames = 0;
}

void Vst3OopInstance::resetBlock()
{
    if (block != nullptr)
        initBlockHeader(*block, config.sampleRate, config.maxBlock, config.numInputs, config.numOutputs, id);
    clearPipeline();
}

bool Vst3OopProcess::setPipelined(std::int32_t id, bool on)
{
    return withInstance(id, [&](Vst3OopInstance& inst) {
        const bool wasActive = inst.active.load();
        // The pipeline fields are plain, not atomic, so the audio path must be out of the instance
        // before they change. The earlier active flag is put back afterwards, so an instance that
        // was inactive does not become active through the switch.
        quiesce(inst);
        inst.pipelined = on;
        inst.clearPipeline();
        inst.active.store(wasActive);
    });
}

// State and rate.

void Vst3OopProcess::startGraceWindow(Vst3OopInstance& inst, std::uint32_t snapshot)
{
    // The snapshot is stored before the deadline, and inGraceWindow loads the deadline first, so a
    // reader that sees the new deadline also sees its snapshot.
    inst.ackSnapshot.store(snapshot);
    inst.graceDeadline.store(platform::getTickCount64() + 120000);
}

void Vst3OopProcess::beforeStateLoad(Vst3OopInstance& inst, std::uint32_t snapshot)
{
    startGraceWindow(inst, snapshot);
}

bool Vst3OopProcess::inGraceWindow(const Vst3OopInstance& inst)
{
    // A deadline of 0 means no window was ever started. Nothing resets it here: the window closes
    // when stateAck differs from the snapshot or the 120 s run out.
    const std::uint64_t deadline = inst.graceDeadline.load();
    return deadline != 0 && inst.block != nullptr && loadAcquire(inst.block->header.stateAck) == inst.ackSnapshot.load()
        && platform::getTickCount64() < deadline;
}

bool Vst3OopProcess::saveStateFile(Vst3OopInstance& inst, std::vector<std::uint8_t>& out)
{
    // Read before the command is sent. Taken afterwards, it could already include a quick answer,
    // and the wait would then run out for nothing.
    const std::uint32_t snapshot = loadAcquire(inst.block->header.stateAck);
    if (!sendCommand("SAVESTATE " + std::to_string(inst.id)))
        return false;
    if (!inst.waitStateAck(snapshot, 4000) || loadAcquire(inst.block->header.stateResult) != 0)
        return false;
    return readStateFile(stateFile(inst.id), out);
}

bool Vst3OopProcess::saveState(std::int32_t id, std::vector<std::uint8_t>& out)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    out.clear();
    InstancePtr inst = findReady(id);
    if (!inst)
        return false;
    // The mark is taken before the save begins, so a value journalled while the host is writing
    // its state is not counted as part of that state.
    const std::uint64_t mark = journalMark(*inst);
    if (!saveStateFile(*inst, out))
        return false;
    keepState(*inst, out.data(), out.size(), mark);
    return true;
}

bool Vst3OopProcess::takeStateQuietly(Vst3OopInstance& inst, std::vector<std::uint8_t>& out)
{
    // Unlike saveState this neither takes m_stateLock nor calls keepState. The ready check comes
    // first, so an instance in another state is sent no command.
    return inst.blockIs(kStateReady) && saveStateFile(inst, out);
}

bool Vst3OopProcess::queueParameter(std::int32_t id, std::uint32_t paramId, double value)
{
    return withInstance(id, [&](Vst3OopInstance& inst) {
        // The value goes both to the queue for the next block and to the journal, under the same
        // signed id; the cast keeps the bits of ids above the signed range.
        replayValue(inst, static_cast<std::int32_t>(paramId), value);
        journalSet(inst, static_cast<std::int32_t>(paramId), value);
    });
}

void Vst3OopProcess::replayValue(Vst3OopInstance& inst, std::int32_t param, double value)
{
    pushQueued(inst.paramQueueWrite, inst.paramQueueRead, inst.paramQueue, Vst3OopInstance::kParamQueueCapacity,
               Vst3OopInstance::ParamPoint{param, value, 0});
}

bool Vst3OopProcess::valuesDelivered(const Vst3OopInstance& inst)
{
    // A value passes through two stages, the local queue and then the ring in the shared block,
    // and counts as delivered when both are empty. Without a block there is just the local queue
    // to check.
    return inst.paramQueueRead.load() == inst.paramQueueWrite.load()
        && (inst.block == nullptr || loadAcquire(inst.block->paramRead) == loadAcquire(inst.block->paramWrite));
}

bool Vst3OopProcess::loadState(std::int32_t id, const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    InstancePtr inst = findReady(id);
    if (!inst)
        return false;
    // A null data pointer gives an empty state whatever size says, so no bytes are read from it.
    const std::vector<std::uint8_t> bytes(data, data + (data != nullptr ? size : 0));
    if (!writeStateFile(stateFile(id), bytes))
        return false;
    const std::uint32_t snapshot = loadAcquire(inst->block->header.stateAck);
    // The window opens before the command goes out, because the host may stop answering blocks as
    // soon as it begins to apply the state.
    startGraceWindow(*inst, snapshot);
    if (!sendCommand("LOADSTATE " + std::to_string(id)))
        return false;
    if (inst->waitStateAck(snapshot, 5000)) {
        if (loadAcquire(inst->block->header.stateResult) != 0)
            return false;
        // A given state replaces every value set before it.
        keepState(*inst, bytes.data(), bytes.size(), ~std::uint64_t{0});
        return true;
    }
    // Running out of the 5 s is not yet a failure: a large state may still be loading. It is
    // accepted while the grace window is open and the instance is neither crashed nor dead, and
    // kept as if confirmed.
    if (!inGraceWindow(*inst) || inst->crashed.load() != 0 || inst->blockIs(kStateDead))
        return false;
    log("LOADSTATE " + std::to_string(id) + " still applying after 5 s; continuing in the child");
    keepState(*inst, bytes.data(), bytes.size(), ~std::uint64_t{0});
    return true;
}

std::int32_t Vst3OopProcess::setSampleRate(std::int32_t rate)
{
    std::lock_guard<std::mutex> stateLock(m_stateLock);
    std::int32_t confirmed = 0;
    // Instances are handled in turn, each with its own wait of up to 5 s, so three silent ones can
    // hold m_stateLock for 15 s. One that fails or times out is left out of the count and does not
    // stop the rest.
    for (const InstancePtr& inst : retargetRate(rate)) {
        const std::uint32_t snapshot = loadAcquire(inst->block->header.stateAck);
        startGraceWindow(*inst, snapshot);
        if (!sendCommand("SETRATE " + std::to_string(inst->id) + " " + std::to_string(rate)))
            continue;
        if (inst->waitStateAck(snapshot, 5000) && loadAcquire(inst->block->header.stateResult) == 0)
            ++confirmed;
    }
    return confirmed;
}

// Events and latency.

bool Vst3OopProcess::queueEvent(std::int32_t id, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                                std::uint64_t time)
{
    OopEvent e;
    e.status = status;
    e.data1 = d1;
    e.data2 = d2;
    e.time = time;
    return withInstance(id, [&](Vst3OopInstance& inst) {
        e.generation = generation.load();
        pushQueued(inst.pendingWrite, inst.pendingRead, inst.pending, Vst3OopInstance::kPendingCapacity, e);
    });
}

std::int32_t Vst3OopProcess::latencyOf(std::int32_t id, bool addPipelineBlock, std::int32_t frames)
{
    const Vst3OopInstance* inst = findPublished(id);
    if (inst == nullptr || inst->block == nullptr)
        return 0;
    // With a plug-in latency of 64 and blocks of 512 frames, a pipelined instance reports 576 when
    // addPipelineBlock is set, since its answer arrives one block later. An unknown id gives 0,
    // the same as no latency.
    std::int32_t latency = loadAcquire(inst->block->header.latency);
    if (addPipelineBlock && inst->pipelined)
        latency += frames;
    return latency;
}

std::int32_t Vst3OopProcess::latencyChangeCount()
{
    return static_cast<std::int32_t>(latencySeqSum());
}

} // namespace morvellan::plugins

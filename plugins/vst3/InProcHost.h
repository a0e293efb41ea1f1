#pragma once
// The in-process VST3 host: the instance records, the single host object that owns
// them, and the entries that load, process, edit and remove instances.
//
// Design
// - Every call into plug-in code goes through callPluginGuarded, bracketed by the
//   plug-in call stack; a faulting instance is quarantined (GUI side) or suspended
//   (audio side) and never called again.
// - The GUI side changes the table under instancesLock (recursive); the audio side
//   never locks: it walks the published snapshot, an immutable vector of record
//   pointers replaced with one atomic exchange. Records live in list nodes and never
//   move; a removed record and a replaced snapshot are freed only once the engine's
//   processed-block count has advanced by two since, or at once when the engine is
//   not processing.
// - Note events reach an instance through its PluginMidiRing (found by id under
//   ringsLock); producers are serialised by the ring's own lock, the audio thread
//   reads without one.

#include "plugins/vst3/PluginFaults.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/vst3/Vst3HostContext.h"
#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vst3host {

/** One queued MIDI message for an in-process instance. */
struct MidiRingEvent
{
    std::uint8_t noteOn = 0;
    std::uint8_t pitchBend = 0;
    std::uint8_t controlChange = 0;
    std::uint8_t number = 0;
    std::uint8_t value = 0;
    std::int32_t bendValue = 8192;
    std::uint64_t dueFrame = 0; ///< block-transport frame; 0 = at once
    std::int32_t generation = 0;
    std::uint8_t channel = 0;
    std::uint8_t channelPressure = 0;
};
static_assert(std::is_trivially_copyable_v<MidiRingEvent>);

/** Note ring of one instance: producers under writeLock, one audio-thread reader. */
struct PluginMidiRing
{
    static constexpr std::uint64_t kSlots = 1024;
    MidiRingEvent slots[kSlots];
    std::atomic<std::uint64_t> writeIndex{0};
    std::atomic<std::uint64_t> readIndex{0};
    std::mutex writeLock;

    /** Appends one event; false (and counted as overflow) when the ring is full. [[ any_thread ]] except audio */
    bool push(const MidiRingEvent& e);
};

struct OutputPair
{
    std::int32_t bus = 0;
    std::int32_t firstChannel = 0;
    std::int32_t channelCount = 0;
    std::string label;
};

/** Module handle and the module file it was opened from. */
using ModuleHandle = void*;

struct InProcInstance
{
    std::int32_t id = 0;
    bool quarantined = false;
    std::vector<std::uint8_t> vaultedState;
    std::vector<std::uint8_t> lastAppliedState;
    bool stateReadFaulted = false;
    ModuleHandle module = nullptr;
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    MorvellanHostContext* hostContext = nullptr;
    IPlugView* view = nullptr;
    bool processingReady = false;
    std::atomic<bool> bypassed{false}; // written under instancesLock, read by the audio side
    std::atomic<bool> suspended{false};
    std::atomic<bool> processFaulted{false}; ///< set by the audio thread on a fault; quarantined at the next table operation
    std::int32_t pendingEditorWidth = 0;
    std::int32_t pendingEditorHeight = 0;
    std::int32_t lastEditorWidth = 0;
    std::int32_t lastEditorHeight = 0;
    std::int32_t restartCount = 0;         ///< restarts in the current window
    std::int64_t restartWindowStart = 0;   ///< steady-clock nanoseconds
    std::int32_t latencySamples = 0;   ///< read after the last activation
    std::int64_t activatedAt = 0;      ///< steady-clock nanoseconds of the last activation
    std::int32_t audioInputBuses = 0;
    std::int32_t audioOutputBuses = 0;
    std::int32_t eventInputBuses = 0;
    std::int32_t mainInputChannels = 0;
    std::int32_t mainOutputChannels = 0;
    std::int32_t sidechainBus = -1;
    std::int32_t sidechainChannels = 0;
    bool sidechainConnected = false;
    std::int32_t sidechainSource = -1;
    std::vector<OutputPair> outputPairs;
    std::vector<std::int32_t> outputBusChannels;
    std::uint32_t activeOutputBusMask = 0;
    std::u16string modulePath;
    std::string name;
    std::uint32_t pitchBendParam = 0;
    bool hasPitchBendParam = false;
    std::uint8_t classId[16] = {};
    bool hasClassId = false;
    std::uint32_t ccParams[128] = {};
    bool ccMapped[128] = {};
    std::uint32_t channelControllerParams[16][7] = {};
    bool channelControllerMapped[16][7] = {};
    bool separateController = false;
    std::shared_ptr<PluginMidiRing> midiRing;
};

using Snapshot = std::vector<InProcInstance*>;

struct InProcHost
{
    InProcHost();
    ~InProcHost();
    InProcHost(const InProcHost&) = delete;
    InProcHost& operator=(const InProcHost&) = delete;

    std::int32_t lastSeenFaultCount = 0;
    std::atomic<const Snapshot*> published;
    std::vector<std::pair<const Snapshot*, std::uint64_t>> retiredSnapshots;
    std::list<InProcInstance> retired;
    std::vector<std::pair<InProcInstance*, std::uint64_t>> retiredRecords;
    std::recursive_mutex instancesLock;
    std::list<InProcInstance> live;
    std::int32_t nextId = 1;
    std::mutex ringsLock;
    std::unordered_map<std::int32_t, std::shared_ptr<PluginMidiRing>> ringsById;
    std::atomic<bool> shuttingDown{false};
    std::atomic<bool> buildAbandoned{false};
    std::mutex readyCopiesLock;
    std::list<std::unique_ptr<ReadyCopy>> readyCopies;
    /** Told the path (UTF-8) of every load that used a ready copy. */
    std::atomic<void (*)(const char*)> readyCopyUsedHook{nullptr};
};

/** Stores the ready-copy-used hook (or none) with an atomic exchange. */
void setReadyCopyUsedHook(void (*hook)(const char*));

/** The process's host object. */
InProcHost& host();

/** The static empty snapshot published while no instance lives. */
const Snapshot* emptySnapshot();

// Table upkeep (instancesLock held).
void syncQuarantine(InProcHost& h);
void publishSnapshot(InProcHost& h);
void reclaimRetired(InProcHost& h);
/** Finds a live record by id after syncQuarantine; null when none. instancesLock held. */
InProcInstance* findLive(InProcHost& h, std::int32_t id);

/** Sets suspended and waits (at most about 200 ms) until the audio thread has seen it. */
void suspendInstance(InProcInstance& r);
void resumeInstance(InProcInstance& r);

/** The in-process note generation; note-ons stamped with an older one are dropped. */
std::int32_t noteGeneration();
void bumpNoteGeneration();

/** Appends (id, name) of every live record in load order. */
void appendInstanceList(InProcHost& h, std::vector<std::pair<std::int32_t, std::string>>& list);

/** Queues one MIDI event for an in-process instance (stamped with the current note
    generation); false when no ring has the id or it is full. [[ gui_thread ]] [[ sequencer_thread ]] */
bool queueMidiEvent(InProcHost& h, std::int32_t id, MidiRingEvent e);

// ---- loading ---------------------------------------------------------------

/** Loads with the pending class id of the engine at the engine's sample rate. [[ gui_thread ]] */
int loadVst3InProcess(const char* path, int channel);
/** Loads path (UTF-8) as a new instance: the PluginId, or -1 to -9. [[ gui_thread ]] */
int loadInProcess(InProcHost& h, const char* path, int channel, double sampleRate, const std::uint8_t* classId);
/** Hand-over between the loader and the worker thread that creates the component. */
struct WorkerHandover
{
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;      ///< out
    std::int32_t initResult = 1;          ///< out: the result of initialize
    MorvellanHostContext* hostContext = nullptr;
    std::uint8_t classId[16] = {};        ///< out
    bool faulted = false;                 ///< out: the plug-in faulted on the worker
    std::uint32_t faultCode = 0;          ///< out
    std::atomic<std::int32_t> done{0};    ///< set last
};

/** The worker thread's body: creates and initialises the first class that gives a component. */
void initComponentOnWorker(WorkerHandover& w);

/** 1 instrument, 0 effect, -1 unknown. [[ gui_thread ]] */
std::int8_t instanceIsInstrument(InProcHost& h, std::int32_t id);

// ---- removal and shut-down ---------------------------------------------------

bool removeInstance(InProcHost& h, std::int32_t id);
/** Retires every live record in one pass. */
void retireAllInProcessInstances(InProcHost& h);
void releaseInstanceGuarded(InProcInstance& r);
void shutdownAll(InProcHost& h);

// ---- processing ------------------------------------------------------------

/** Per output pair of an instance with extra outputs: where its channels go. */
struct OutputRouteTable
{
    std::int32_t count = 0;
    float* left[31] = {};
    float* right[31] = {};
};

/** Processes every qualifying instance not in excludedIds and adds its output into
    destination (two channels). [[ audio_thread ]] */
void processAdding(InProcHost& h, float* const* inputs, float* const* destination, float* workLeft,
                   float* workRight, std::int32_t frames, const std::int32_t* excludedIds,
                   std::int32_t excludedCount);

/** Processes one instance out of place. [[ audio_thread ]] */
bool processInChain(InProcHost& h, std::int32_t id, float* const* inputs, float* const* outputs,
                    std::int32_t frames, bool allNotesOff, float* const* sidechain,
                    const OutputRouteTable* routes);

/** Moves queued edits, automation and MIDI into the block's containers. [[ audio_thread ]] */
void drainMidiRing(InProcInstance& r, MorvellanEventList& events, MorvellanParamChanges& changes);

/** Fills ctx from the engine's block transport. [[ audio_thread ]] */
void buildProcessContext(ProcessContext& ctx);

// ---- parameters --------------------------------------------------------------

bool setParameterFromHost(InProcHost& h, std::int32_t id, std::uint32_t paramId, double value);
bool setParameterNormalized(InProcHost& h, std::int32_t id, std::uint32_t paramId, double value);
bool lastTouchedParameter(InProcHost& h, std::int32_t id, std::uint32_t* outParamId);
std::int32_t parameterCount(InProcHost& h, std::int32_t id);
/** The controller's normalised value of a parameter; false when the instance cannot answer. */
bool parameterNormalized(InProcHost& h, std::int32_t id, std::uint32_t paramId, double* out);
bool parameterInfo(InProcHost& h, std::int32_t id, std::int32_t index, char* nameBuffer, std::int32_t bufferSize,
                   std::uint32_t* outParamId, double* outDefault, std::int32_t* outFlags);

// ---- restarts and sample-rate changes ------------------------------------------

/** Acts on the restart requests plug-ins recorded (at most four restarts per instance in
    ten seconds; a latency report that echoes the switch-on is ignored). [[ gui_thread ]] */
void handleRestartRequests(InProcHost& h);
void handleRestartRequests();
/** Reads an instance's buses again after an IO restart. instancesLock held. */
void ioRestart(InProcHost& h, InProcInstance& r);
/** Fills the per-channel controller tables (pitch bend, pressure, CC 74, 100, 101, 6, 38). */
void readChannelMidiMapping(IMidiMapping* mapping, std::uint32_t (&params)[16][7], bool (&mapped)[16][7]);
/** Prepares every instance again at rate. [[ gui_thread ]] */
void changeSampleRate(InProcHost& h, double rate);
void changeSampleRate(double rate);

// ---- editors -------------------------------------------------------------------

/** Attaches the instance's editor view to parent (an X11 window id). [[ gui_thread ]] */
bool showEditor(InProcHost& h, std::int32_t id, void* parent);
bool showEditorById(std::int32_t id, void* parent);
bool hideEditor(InProcHost& h, std::int32_t id);
bool hideEditorById(std::int32_t id);
/** Asks the view to take width x height (physical pixels); on true both hold the granted size. */
bool resizeEditor(InProcHost& h, std::int32_t id, std::int32_t* width, std::int32_t* height, bool force);
bool resizeEditorIfAllowed(std::int32_t id, std::int32_t* width, std::int32_t* height);
bool forceEditorSize(std::int32_t id, std::int32_t* width, std::int32_t* height);
/** 1 caught up, 0 put back, 2 still waiting, -1 nothing waiting or no instance. */
std::int8_t verifyEditorResize(InProcHost& h, std::int32_t id, bool putBack);
/** The size the plug-in asked for through resizeView, taken once; true when both are above 0. */
bool takeEditorResize(InProcHost& h, std::int32_t id, std::int32_t& width, std::int32_t& height);
/** The open view's own size (IPlugView::getSize, physical pixels); true when both are above 0. [[ gui_thread ]] */
bool editorSize(InProcHost& h, std::int32_t id, std::int32_t& width, std::int32_t& height);

/** Decides the input-method guard for this thread once; there is nothing to hook on X11. */
void startImeGuard();
/** Whether startImeGuard decided on this thread, and whether it would have hooked. */
bool imeGuardDecided();
bool imeGuardWanted();
/** Nothing qualifies on X11: the recursion it guards against is a Win32 one. */
void guardWindow(void* window);

/** Writes "DEBUG: " lines: text and a line break to standard output, flushed. */
void debugLine(const std::string& text);

} // namespace vst3host

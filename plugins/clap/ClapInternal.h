#pragma once
// Records and process-wide state shared by the CLAP host's files. Not for callers
// outside plugins/clap (tests excepted).

#include "platform/DynamicLibrary.h"
#include "plugins/clap/ClapDeclarations.h"
#include "plugins/clap/ClapHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvellan::plugins {

struct ClapModule
{
    platform::DynamicLibrary library;
    std::string path;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::vector<ClapDescriptorInfo> descriptors;
    std::atomic<bool> crashed{false};
    /** Another spelling of a library already in the list: shares its entry and factory,
        is never initialised or de-initialised itself. */
    ClapModule* aliasOf = nullptr;

    bool isCrashed() const { return aliasOf ? aliasOf->crashed.load() : crashed.load(); }
    void markCrashed()
    {
        crashed.store(true);
        if (aliasOf)
            aliasOf->crashed.store(true);
    }
};

struct ClapEventRecord
{
    std::uint8_t kind = 0;  ///< 0 note-off, 1 note-on, 2 all notes off, 3 bend, 4 CC, 5 param, 6 expression
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::int32_t generation = 0;
    std::int64_t frame = 0; ///< absolute engine frame; 0 = start of the next block
    std::uint32_t id = 0;
    double value = 0.0;
};
static_assert(std::is_trivially_copyable_v<ClapEventRecord>);

enum ClapEventKind : std::uint8_t {
    kClapNoteOff = 0,
    kClapNoteOn = 1,
    kClapAllNotesOff = 2,
    kClapPitchBend = 3,
    kClapControlChange = 4,
    kClapParamValue = 5,
    kClapNoteExpression = 6,
};

struct ClapAuxRoute
{
    std::int32_t port = 0;
    std::int32_t firstChannel = 0;
    std::int32_t channelCount = 0;
    std::string name;
};

struct ClapPortBuffer
{
    std::vector<float> storage;
    std::vector<float*> channels;
    float* direct[2] = {};
};

struct ClapOutputContext
{
    std::atomic<std::int32_t>* lastTouched = nullptr;
    std::atomic<PluginId>* pluginId = nullptr;
};

struct ClapInstance
{
    std::uint64_t serial = 0;
    std::atomic<PluginId> pluginId{0};
    std::atomic<std::int32_t> audioUsers{0};
    std::atomic<bool> busy{false};
    std::atomic<bool> bypassed{false};
    bool activated = false;
    std::atomic<bool> processing{false};
    std::atomic<bool> startPending{false};
    std::int64_t steadyTime = 0;
    const clap_plugin_t* plugin = nullptr;
    ClapModule* module = nullptr;
    clap_host_t host{};
    std::string clapId, name, path;
    int channel = 0;
    bool isInstrument = false;

    const clap_plugin_audio_ports_t* audioPorts = nullptr;
    const clap_plugin_note_ports_t* notePorts = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_timer_support_t* timerSupport = nullptr;
    const clap_plugin_posix_fd_support_t* posixFdSupport = nullptr;

    // Port layout, rebuilt after every activation.
    std::vector<std::uint32_t> inChannels, outChannels;
    std::int32_t mainInput = -1, mainOutput = -1, sidechainInput = -1;
    std::vector<ClapAuxRoute> auxRoutes;
    std::vector<ClapPortBuffer> inBuffers, outBuffers;
    std::vector<clap_audio_buffer_t> inClap, outClap;

    bool hasNoteInput = false, notesAsMidi = false, midiSupported = false;

    std::array<ClapEventRecord, ClapHost::kRingSize> ring{};
    std::atomic<std::uint32_t> readIndex{0}, writeIndex{0};
    std::atomic<std::int32_t> noteGeneration{0};

    struct PendingParam { std::uint32_t id; double value; };
    PendingParam pending[ClapHost::kMaxPendingParams] = {};
    int pendingCount = 0;

    std::unordered_map<std::uint32_t, std::pair<double, double>> paramRanges;
    std::atomic<bool> paramsRescan{true};

    std::atomic<bool> callbackRequested{false}, restartRequested{false};
    bool guiCreated = false;
    std::uintptr_t parentWindow = 0;
    std::atomic<bool> resizePending{false};
    std::atomic<std::uint32_t> requestedWidth{0}, requestedHeight{0};

    std::atomic<std::int32_t> lastTouchedParameter{-1};
    std::atomic<std::int32_t> sidechainSourceChannel{-1};
    ClapOutputContext outContext;
    clap_output_events_t outEvents{};

    std::atomic<bool> quarantined{false};
    std::vector<std::uint8_t> savedState;

    ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    // [[ gui_thread ]], registry mutex held, unless noted.
    bool queryExtensions(std::uint32_t* faultCode);
    bool switchOn();
    void configurePorts();
    void release();
    bool attachEditor(std::uintptr_t parent);
    const std::pair<double, double>* paramRange(std::uint32_t paramId);
    /** [[ audio_thread ]] */
    bool process(float* const* in, float* const* out, std::uint32_t frames, float* const* sidechainIn,
                 bool allNotesOff, ClapAuxOutputs* auxOutputs);
    void flushParams(std::uint32_t frames);
    /** Fills the calling thread's list from the pending values and the ring. */
    void buildInputEvents(struct ClapInputEventList& list, std::uint32_t frames, bool allNotesOff);
    /** Quarantine step for a fault of the given kind; true when this call set it. [[ any_thread ]] */
    bool quarantine(std::int32_t faultKind);
    /** Sets busy and waits until no audio-side caller is inside. */
    void makeBusyAndWait();
    /** Re-activation of a registered instance. */
    void reactivate();
};

/** One thread's input event list: fixed slots of up to 56 bytes. */
struct ClapInputEventList
{
    static constexpr std::uint32_t kSlots = 512;
    static constexpr std::size_t kSlotBytes = 56;
    alignas(8) unsigned char slots[kSlots][kSlotBytes];
    std::uint32_t count = 0;
    clap_input_events_t iface{};
    bool ready = false;

    void setUp();
    /** Space for one event of size bytes, or null when the list is full. */
    void* push(std::size_t size);
};

namespace clapdetail {

/** Runs f (one call into plug-in code) under the fault guard. */
template <class F>
bool guarded(F&& f, std::uint32_t* code = nullptr)
{
    std::uint32_t local = 0;
    const bool ok = callPluginGuardedFn(std::forward<F>(f), code ? code : &local);
    return ok;
}

/** The CLAP host's current sample rate (44,100 until set). */
double hostSampleRate();
void setHostSampleRate(double rate);

/** Fills the host descriptor of an instance. */
void fillHostDescriptor(ClapInstance& instance);

/** The registry (registry mutex held). */
std::unordered_map<PluginId, std::shared_ptr<ClapInstance>>& registry();
/** Rebuilds the published audio list (registry mutex held). */
void republishAudioList();
/** The published audio list's entries, sorted by PluginId. [[ audio_thread ]] */
const std::vector<std::pair<PluginId, ClapInstance*>>& publishedEntries();
void raiseChangeCounter();
/** Keeps an instance alive for the rest of the run. */
void keepForever(std::shared_ptr<ClapInstance> instance);

/** Creates the main-thread tick when a Qt application exists; remembers the thread. */
void ensureMainThreadTimer();
void destroyMainThreadTimer();
bool isMainThread();
void markAudioThread();
bool isAudioThread();
/** Removes every timer and file-descriptor watch of an instance. */
void removeTimersOf(std::uint64_t serial);
void removeFdWatchesOf(ClapInstance* instance);
void discardAllTimers();
/** Timers registered so far (tests). */
std::size_t timerCount();
std::uint32_t timerPeriod(std::uint32_t timerId);

/** Whether the IME guard was set up on this thread (nothing to install under X11). */
bool imeGuardInstalledOnThisThread();

} // namespace clapdetail
} // namespace morvellan::plugins

#pragma once
/*
 * CLAP host: runs CLAP plug-ins inside the main program.
 *
 * Design
 * - Modules (.clap shared objects) are opened once per path and stay loaded until
 *   shutdown(); a module that faulted is kept loaded and never called again.
 * - Instances live in a registry keyed by PluginId (810,000 to 899,999, never reused)
 *   and guarded by the registry mutex, which also serialises module operations and
 *   every main-thread call into a plug-in.
 * - The audio side never locks: it reads an immutable, atomically replaced list of
 *   live instances and takes one with acquireForAudio (one atomic increment). Lists
 *   that were replaced are freed on the GUI side once the engine has processed two
 *   more blocks, or at once while it is not processing.
 * - Every call into plug-in code runs under callPluginGuarded; a fault quarantines
 *   the instance and marks its module crashed.
 * - Timers, main-thread callbacks, restarts and file descriptors of plug-ins are
 *   serviced on the GUI thread by a 16 ms tick.
 *
 * Paths are UTF-8 throughout. Diagnostics go to the debugger output (engine::debugOut)
 * as "Morvellan CLAP: " lines.
 */

#include "plugins/vst3/PluginFaults.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace morvellan::plugins {

struct ClapModule;
struct ClapInstance;

/** One plug-in offered by a module (a copy; nothing points into the module). */
struct ClapDescriptorInfo
{
    std::string modulePath;
    std::string id;
    std::string name;   ///< the descriptor's name, or its id when the name is null
    std::string vendor; ///< empty when null
    bool isInstrument = false;
};

/** Extra output pairs that an insert-chain call fills; any pointer may be null. */
struct ClapAuxOutputs
{
    std::int32_t requestedCount = 0;
    float* left[31] = {};
    float* right[31] = {};
};

class ClapHost
{
public:
    static constexpr PluginId kFirstId = 810000;
    static constexpr PluginId kIdLimit = 900000;
    static constexpr std::uint32_t kMaxFrames = 2048;
    static constexpr std::uint32_t kRingSize = 512;
    static constexpr int kMaxPendingParams = 64;
    static constexpr int kMaxAuxRoutes = 31;

    // Modules and folders. [[ gui_thread ]] unless noted.

    /** ~/.clap, /usr/lib/clap, then every piece of CLAP_PATH split at ':' (empty pieces skipped). */
    static std::vector<std::string> searchFolders();
    /** Opens every .clap below folder. The caller holds the registry mutex. */
    static void scanFolderTree(const std::string& folder);
    /** Scans one folder (UTF-8) under the registry mutex. */
    static void scanFolder(const char* folderUtf8);
    /** Loads one module file into the module list. The caller holds the registry mutex. */
    static void openModule(const std::string& path);
    /** The loaded module whose path equals pathUtf8 byte for byte, or null. */
    static ClapModule* findModule(const std::string& pathUtf8);
    /** Whether the module at pathUtf8 is loaded and marked crashed. */
    static bool moduleCrashed(const std::string& pathUtf8);
    /** Appends every descriptor of every loaded module; scans the search folders first on
        the first call since start. */
    static void listPluginDescriptors(std::vector<ClapDescriptorInfo>& list);
    /** Releases every instance, stops the tick and timers, unloads the modules. */
    static void shutdown();
    /** "Morvellan CLAP: " + text to the debugger output. [[ any_thread ]] */
    static void log(const std::string& text);
    /** The calling thread's fault code of its last module open. [[ any_thread ]] */
    static std::uint32_t threadFaultCode();
    static std::mutex& registryMutex();

    // Instances.

    /** New PluginId, -1 on failure, -9 when the plug-in or its module faulted. An empty
        clap id picks the module's first plug-in. */
    static PluginId createInstance(const char* pathUtf8, const char* clapIdUtf8, int channel);
    static void removeInstance(PluginId id);
    static void removeAllInstances();
    /** Re-activates every instance at rate (> 0). */
    static void setSampleRate(double rate);
    static void setMaxBlockSize(int frames);
    static void setBypassed(PluginId id, bool on);
    static void enumerateInstances(std::vector<std::pair<PluginId, std::string>>& list);
    static bool instanceExists(PluginId id);
    static std::string instancePath(PluginId id);
    static std::string instanceClapId(PluginId id);
    static bool instanceIsInstrument(PluginId id);
    /** The registered instance; the caller holds the registry mutex. */
    static std::shared_ptr<ClapInstance> findInstance(PluginId id);
    /** The instance for an audio-side caller, or null; give it back with releaseFromAudio.
        [[ any_thread ]] */
    static ClapInstance* acquireForAudio(PluginId id);
    static void releaseFromAudio(ClapInstance* instance);
    /** Raised by every change that may alter latency or routing. [[ any_thread ]] */
    static std::uint64_t changeCounter();

    // Host side: main-thread tick and editors.

    /** Services main-thread callbacks, restarts and timers; run every 16 ms. */
    static void serviceMainThread();
    /** Embeds the plug-in's X11 editor into parentWindow (an X11 window id). */
    static bool openEditor(PluginId id, std::uintptr_t parentWindow);
    static bool closeEditor(PluginId id);
    static bool editorSize(PluginId id, std::uint32_t* widthOut, std::uint32_t* heightOut);
    static bool editorCanResize(PluginId id);
    static bool setEditorSize(PluginId id, std::uint32_t* widthInOut, std::uint32_t* heightInOut);
    /** The plug-in's pending own size change, once. [[ any_thread ]] */
    static bool takeEditorResize(PluginId id, std::int32_t* widthOut, std::int32_t* heightOut);

    // Events and processing. Queueing is [[ any_thread ]]; processing [[ audio_thread ]].

    static bool queueEvent(PluginId id, int kind, int data1, int data2, std::int64_t frame,
                           std::uint32_t paramOrExpressionId, double value);
    static bool noteOnLive(PluginId id, int key, int velocity);
    static bool noteOnSequenced(PluginId id, int key, int velocity, std::int64_t frame);
    static bool noteOffLive(PluginId id, int key);
    static bool noteOffSequenced(PluginId id, int key, std::int64_t frame);
    static bool controlChange(PluginId id, int controller, int value);
    static bool pitchBend(PluginId id, int value);
    /** type 0 tuning, 1 pressure, 2 brightness. */
    static bool noteExpression(PluginId id, int key, int type, double value, std::int64_t frame);
    static void allNotesOff(PluginId id);
    static void bumpNoteGeneration();
    static void dropDueEvents(PluginId id);
    static void setTransport(double rate, double tempo, double positionSamples, bool playing);
    static void setBlockPosition(std::int64_t blockStartFrame, std::int32_t blockFrames);
    /** One instance of an insert chain; in, out and sidechainIn are (left, right) pairs.
        Blocks above kMaxFrames are refused. */
    static bool processInChain(PluginId id, float* const* in, float* const* out, std::int32_t frames,
                               bool allNotesOff, float* const* sidechainIn, ClapAuxOutputs* auxOutputs);
    /** Adds every free-running instrument not in skipIds into the stereo bus. */
    static void renderInstruments(float* const* bus, float* scratchLeft, float* scratchRight,
                                  std::int32_t frames, const PluginId* skipIds, int skipCount);

    // Parameters, state and latency. [[ gui_thread ]] unless noted.

    static int paramCount(PluginId id);
    static bool paramInfo(PluginId id, int index, char* nameBuffer, int nameCapacity,
                          std::uint32_t* outId, double* outDefaultNormalized, std::uint32_t* outFlags,
                          double* outMin, double* outMax);
    static double paramNormalized(PluginId id, std::uint32_t paramId);
    static bool setParamNormalized(PluginId id, std::uint32_t paramId, double normalized);
    static bool loadState(PluginId id, const std::vector<std::uint8_t>& blob);
    static bool saveState(PluginId id, std::vector<std::uint8_t>& out);
    static std::uint32_t latency(PluginId id);
    static std::uint64_t latencyTotal();
    static int auxOutputCount(PluginId id);
    static std::string auxOutputName(PluginId id, int index);
    /** [[ audio_thread ]] */
    static void setParamFromAutomation(PluginId id, std::uint32_t paramId, double plainValue);
    /** [[ any_thread ]] */
    static bool lastTouchedParameter(PluginId id, std::uint32_t* outParamId);
    static bool hasSidechainInput(PluginId id);
    static void setSidechainSource(PluginId id, int channel);
    static int sidechainSource(PluginId id);
};

} // namespace morvellan::plugins

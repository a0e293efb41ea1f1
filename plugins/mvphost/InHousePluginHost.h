#pragma once
/*
 * InHousePluginHost: loads the in-house plug-in libraries (".mvp" files in the
 * "Morvellan Plugins" folder beside the program) and runs their instances.
 *
 * Threads and ownership
 * - Libraries, instance creation and removal, state, editors and sample-rate
 *   changes run on the GUI thread under the pool lock.
 * - The audio thread (and mix workers) never lock: they find a slot by id, raise
 *   its busy counter, check the id again and work. A GUI operation that must
 *   exclude them hides the slot's id first and waits for the counter to drain.
 * - Event writers (GUI, sequencer, engine) serialise on the queue lock; the
 *   audio thread alone moves a ring's read index.
 * - The pool of 512 slots is allocated once; ids start at 900,000 and are never
 *   reused while the program runs.
 * - Each instance gets its own host object, so an edit reported through
 *   parameterTouched is credited to the instance that made it.
 */

#include "mvp/MvpInterface.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace morvellan::plugins {

using PluginId = std::int32_t;

/** One loaded library; owned by the host until unloadAll. */
struct MvpModule {
    void* handle = nullptr;
    std::string path; // UTF-8
    std::vector<mvp::MvpDescriptor> descriptors;
    mvp::MvpBootstrapFn bootstrap = nullptr;
    mvp::MvpNoteExpressionForFn noteExpressionFor = nullptr;
};

/** A catalogue row: a class and the library that offers it. */
struct InHouseDescriptorRow {
    mvp::MvpDescriptor descriptor;
    std::string modulePath;
};

struct InHouseKeyName {
    std::int32_t key;
    std::string name;
    std::uint32_t colour; // 0xFFRRGGBB, or 0 when the plug-in gave none
};

class InHousePluginHost {
public:
    static constexpr int kPoolSize = 512;
    static constexpr int kRingSize = 256;
    static constexpr int kMaxDescriptors = 64;
    static constexpr int kMaxBlock = 2048;
    static constexpr PluginId kFirstId = 900000;

    /** The program's host, scanning the folder beside the executable. */
    static InHousePluginHost& instance();

    /** A host scanning folder (UTF-8; empty: no folder). Tests use their own. */
    explicit InHousePluginHost(std::string folder);
    ~InHousePluginHost();
    InHousePluginHost(const InHousePluginHost&) = delete;
    InHousePluginHost& operator=(const InHousePluginHost&) = delete;

    /** The executable's folder followed by "Morvellan Plugins"; empty when the
        executable's path cannot be read. */
    static std::string defaultPluginsFolder();
    const std::string& pluginsFolder() const { return folder_; }

    // Libraries [[ gui_thread ]]
    void scanFolder();
    void openModule(const QString& path);
    const MvpModule* findModule(const char* classId) const;
    std::vector<InHouseDescriptorRow> listDescriptors();
    std::string loadReport() const;
    void unloadAll();

    // Instances [[ gui_thread ]] unless tagged otherwise
    PluginId createInstance(const char* classId, std::int32_t channel);
    void removeInstance(PluginId id);
    void removeAllInstances();
    QWidget* createEditor(PluginId id, QWidget* parent);
    void editorClosed(PluginId id);
    /** [[ any_thread ]] */
    bool lastTouchedParameter(PluginId id, std::int32_t& parameter) const;
    bool getState(PluginId id, std::vector<std::uint8_t>& buffer);
    bool setState(PluginId id, const std::vector<std::uint8_t>& bytes);
    std::int32_t parameterCount(PluginId id);
    bool parameterInfo(PluginId id, std::int32_t index, mvp::ParameterInfo& out);
    /** [[ any_thread ]] */
    float getParameter(PluginId id, std::int32_t parameter);
    /** [[ any_thread ]] */
    void setParameter(PluginId id, std::int32_t parameter, float value);
    /** [[ any_thread ]] */
    void setBypassed(PluginId id, bool bypassed);
    /** [[ any_thread ]] */
    std::int32_t latency(PluginId id);
    /** [[ any_thread ]] */
    std::int32_t totalLatency();
    /** [[ any_thread ]] */
    std::int32_t sidechainChannel(PluginId id);
    /** [[ any_thread ]] */
    bool hasNoteExpression(PluginId id);
    bool exists(PluginId id);
    std::string modulePath(PluginId id);
    std::string classId(PluginId id);
    std::vector<std::pair<PluginId, std::string>> instanceList();
    std::int32_t keyNames(PluginId id, std::int32_t* ids, char* names, std::int32_t nameLength,
                          std::uint32_t* colours, std::int32_t capacity);
    void setSampleRate(double rate);
    /** Queued note-ons from before this call are dropped. [[ any_thread ]] */
    void bumpNoteGeneration();

    // Events [[ any_thread ]]; time is a frame of the block clock, 0 = as soon as possible.
    bool queueNoteOn(PluginId id, std::int32_t note, std::int32_t velocity, std::uint64_t time = 0);
    bool queueNoteOff(PluginId id, std::int32_t note, std::uint64_t time = 0);
    bool queueAllNotesOff(PluginId id);
    /** bend is the 14-bit value, clamped to 0..16383. */
    bool queuePitchBend(PluginId id, std::int32_t bend, std::uint64_t time = 0);
    bool queueControlChange(PluginId id, std::int32_t controller, std::int32_t value, std::uint64_t time = 0);
    /** type 0 pitch, 1 pressure, 2 timbre; other types are refused. */
    bool queueNoteExpression(PluginId id, std::int32_t note, std::int32_t type, float value, std::uint64_t time = 0);

    // Audio side [[ audio_thread ]]
    /** Block start frame and length of the block being rendered. */
    void setBlockPosition(std::uint64_t blockStart, std::uint32_t frames);
    /** Transport handed to plug-ins through getTransport (rate only when above 0). */
    void setTransport(double sampleRate, double tempo, double position, bool playing);
    void dropDueEvents(PluginId id);
    bool processInChain(PluginId id, float** in, float** out, float** sidechain, std::int32_t frames, bool reset);
    void processInstruments(float** bus, float** scratch, std::int32_t frames, const PluginId* excluded,
                            std::int32_t excludedCount);

    /** The transport a plug-in would read now. [[ any_thread ]] */
    mvp::MvpTransport transport() const;

    struct Slot;
    struct SharedHostState;

private:
    class BusyRef;

    const MvpModule* findModuleLocked(const char* classId) const;
    const MvpModule* moduleForNewInstance(const char* classId);
    void scanFolderLocked();
    void openModuleLocked(const QString& path);
    void recordFailure(const std::string& path, const std::string& reason);
    void releaseSlot(Slot& slot);
    Slot* findLocked(PluginId id);
    Slot* acquire(PluginId id);
    bool queueEvent(PluginId id, std::uint8_t kind, std::int32_t data1, std::int32_t data2, std::uint64_t time,
                    float value);
    void deliverEvents(Slot& slot, std::uint64_t start, std::int32_t frames);
    void runChunked(Slot& slot, float** in, float** out, float** sidechain, std::int32_t frames, bool sidechainCall);

    std::string folder_;
    mutable std::recursive_mutex poolLock_;
    std::mutex queueLock_;
    std::vector<std::unique_ptr<MvpModule>> modules_;
    std::vector<std::pair<std::string, std::string>> failures_;
    bool scanned_ = false;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<int> highWater_ { 0 };
    std::unique_ptr<SharedHostState> shared_;
    std::atomic<std::uint64_t> blockStart_ { 0 };
    std::atomic<std::uint32_t> blockFrames_ { 0 };
};

} // namespace morvellan::plugins

#pragma once
/*
 * One VST3 plug-in in the VST3 host program: module, component, processor, edit
 * controller, editor view, the host objects handed to it, and what the instance's
 * audio thread needs (bus counts, MIDI controller map, edit ring, pause handshake).
 *
 * Threads: load, showEditor, hideEditor, getState, setState, setSampleRate and
 * unload run on the main thread; processBlock on the instance's audio thread. The
 * state and rate operations pause the audio thread first (pauseRequest/inProcess,
 * sequentially consistent); when it does not leave process within 500 ms the
 * operation fails instead of calling the plug-in from two threads.
 */

#include "hosts/common/HostProtocol.h"
#include "hosts/vst3/HostObjects.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace morvellan::vst3host {

/** The module file of a VST3 path: a bundle folder gives
    Contents/x86_64-linux/<bundle name>.so when that is a regular file; a regular
    file gives itself; anything else empty. */
std::string resolveVst3Binary(const std::string& path);

/** Module registry: ModuleEntry once per module however many instances use it,
    ModuleExit when the last one goes. */
bool initModuleOnce(void* module);
void releaseModule(void* module);
/** Users of a module in the registry (0 when absent), for tests. */
int moduleUsers(void* module);

/** Class id as 32 upper-case hexadecimal digits, bytes in stored order. */
std::string classIdHex(const char cid[16]);

class PlugFrame : public IPlugFrame
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    tresult resizeView(IPlugView* view, ViewRect* newSize) override;

    std::uint64_t container = 0;
    hostproto::SharedBlockHeader* block = nullptr;
};

class PluginInstance
{
public:
    PluginInstance();
    ~PluginInstance() = default;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool load(const std::string& path, std::uint32_t sampleRate, std::int32_t maxBlock, const std::string& classFilter);
    /** Opens the editor in the X11 window parent (platform type X11EmbedWindowID). */
    bool showEditor(std::uint64_t parent, std::int32_t* width, std::int32_t* height,
                    hostproto::SharedBlockHeader* block);
    void hideEditor();
    bool getState(std::vector<std::uint8_t>& out);
    bool setState(const std::uint8_t* data, std::size_t size);
    bool setSampleRate(double rate);
    void unload();

    /** Runs one requested block of the shared block: builds events and parameter
        changes from the rings and the edit ring, calls process. False when process
        faulted (*faultCode set) or raised. Caller guards the call. Audio thread. */
    bool processBlock(hostproto::Vst3SharedBlock& block, std::uint32_t* faultCode);
    /** Reports a latency change into the block (paused-safe). Audio thread. */
    void reportLatency(hostproto::SharedBlockHeader& header);

    /** Pause handshake: true when the audio thread is out of process. */
    bool pauseAudio();
    void resumeAudio();

    bool hasController() const { return controller != nullptr; }
    bool isLoaded() const { return processor != nullptr && loaded; }

    // Plug-in objects.
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    bool controllerSeparate = false;
    IPlugView* view = nullptr;
    PlugFrame frame;
    bool editorOpen = false;
    std::atomic<hostproto::SharedBlockHeader*> notifyBlock{nullptr};
    std::atomic<bool> restoringState{false};
    std::int32_t editorWidth = 0;
    std::int32_t editorHeight = 0;
    bool loaded = false;

    HostApplication hostApp;
    ComponentHandler handler;
    EventList events;
    ParameterChanges changes;

    struct Edit
    {
        std::uint32_t paramId;
        double value;
        std::int32_t sampleOffset;
        bool restoring; ///< made while a state was applied: not reported to the parent
    };
    static constexpr std::uint32_t kEditRing = 1024;
    Edit editRing[kEditRing] = {};
    std::atomic<std::uint32_t> editWrite{0};
    std::atomic<std::uint32_t> editRead{0};

    std::int32_t audioInBuses = 0;
    std::int32_t audioOutBuses = 0;
    std::int32_t eventInBuses = 0;
    std::int32_t inChannels = 0;  ///< channels of audio input bus 0 (0: unknown)
    std::int32_t outChannels = 0; ///< channels of audio output bus 0 (0: unknown)
    std::uint32_t pitchBendParam = 0;
    bool pitchBendMapped = false;
    std::uint32_t ccParam[128] = {};
    bool ccMapped[128] = {};
    std::int32_t lastLatency = -1;
    std::atomic<bool> pauseRequest{false};
    std::atomic<bool> inProcess{false};

private:
    void queueEdit(std::uint32_t id, double value);
};

} // namespace morvellan::vst3host

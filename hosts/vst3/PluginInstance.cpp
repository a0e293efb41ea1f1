/*
 * Loads a VST3 plug-in from a shared library, shows its editor in an X11 window and runs its audio
 * blocks on shared memory. load() brings up module, component, controller, buses and processing in
 * that order, and unload() takes them down with the module last. Edits made by the plug-in pass
 * through a ring from queueEdit() to processBlock(), which gives them to the processor and reports
 * them. State and sample rate calls first hold the audio thread off through the pauseRequest and
 * inProcess flags, and refuse to go on when it doesn't stop in time.
 */
#include "hosts/vst3/PluginInstance.h"

#include "hosts/common/HostCommon.h"
#include "hosts/vst3/StateBlob.h"
#include "hosts/vst3/X11Editor.h"

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <xmmintrin.h>

using hostcommon::logLine;

namespace morvellan::vst3host {

namespace {

// users counts the instances that hold the module initialised. busy is set while ModuleEntry or
// ModuleExit runs with the mutex released, and others who want the same module wait until it
// clears.
struct RegistryEntry
{
    int users = 0;
    bool busy = false;
};

// dlopen returns the same handle for a library that is already loaded, so the handle serves as the
// key for a count shared by the instances in this process.
struct Registry
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<void*, RegistryEntry> entries;
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Clears the caller's own pointer as well, so a second call on it does nothing.
template <class T>
void releaseRef(T*& p)
{
    if (p != nullptr)
        p->release();
    p = nullptr;
}

} // namespace

// A bundle folder leads to the binary named after it: /x/Foo.vst3/ gives
// /x/Foo.vst3/Contents/x86_64-linux/Foo.so. A regular file is taken as it is. An empty result
// means no binary was found.
std::string resolveVst3Binary(const std::string& path)
{
    if (path.empty())
        return {};
    if (isFolder(path)) {
        std::string trimmed = path;
        // A trailing slash would otherwise leave an empty name after the split below; the size
        // test keeps a lone "/" from being emptied.
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        const auto slash = trimmed.find_last_of('/');
        std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
        const auto dot = name.find_last_of('.');
        // Only the last extension is cut, so Foo.1.vst3 becomes Foo.1, and a name whose only dot
        // comes first is kept whole.
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        const std::string candidate = trimmed + "/Contents/x86_64-linux/" + name + ".so";
        return isRegularFile(candidate) ? candidate : std::string();
    }
    return isRegularFile(path) ? path : std::string();
}

// Runs ModuleEntry for the first user only. That caller marks the entry busy and sets users to 1
// on success; callers that arrive meanwhile wait and then add themselves to the count. After a
// failure the entry is erased, so a waiting caller finds none and tries ModuleEntry again.
bool initModuleOnce(void* module)
{
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait(lock, [&] {
        auto it = r.entries.find(module);
        return it == r.entries.end() || !it->second.busy;
    });
    RegistryEntry& e = r.entries[module];
    if (e.users > 0) {
        ++e.users;
        return true;
    }
    e.busy = true;
    // The plug-in's own code runs without the lock, so a slow ModuleEntry doesn't hold up work on
    // other modules.
    lock.unlock();
    bool ok = true;
    // A library without this export counts as initialised, because ok starts out true.
    if (auto entry = reinterpret_cast<ModuleEntryFunc>(::dlsym(module, "ModuleEntry")))
        ok = entry(module);
    lock.lock();
    if (ok) {
        r.entries[module].busy = false;
        r.entries[module].users = 1;
    } else {
        r.entries.erase(module);
    }
    r.changed.notify_all();
    return ok;
}

// Gives back one use and one dlopen reference. A handle without an entry, as after a failed
// ModuleEntry, skips the ModuleExit part but is still closed.
void releaseModule(void* module)
{
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.changed.wait(lock, [&] {
        auto it = r.entries.find(module);
        return it == r.entries.end() || !it->second.busy;
    });
    auto it = r.entries.find(module);
    if (it != r.entries.end()) {
        if (--it->second.users < 1) {
            // Busy keeps a new load of the same module waiting until ModuleExit is done and the
            // entry is gone; that load then runs ModuleEntry afresh.
            it->second.busy = true;
            lock.unlock();
            if (auto exitFn = reinterpret_cast<ModuleExitFunc>(::dlsym(module, "ModuleExit")))
                exitFn();
            lock.lock();
            r.entries.erase(module);
            r.changed.notify_all();
        }
    }
    // Every dlopen needs its own dlclose, whatever the user count says. It comes after ModuleExit,
    // whose code has to be mapped while it runs.
    lock.unlock();
    ::dlclose(module);
}

// Also gives 0 while the first ModuleEntry is still running, since users is set after it returns.
int moduleUsers(void* module)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(module);
    return it == r.entries.end() ? 0 : it->second.users;
}

// Writes the bytes in memory order, high half first, so a byte 0xA3 becomes "A3" and the result
// has 32 characters.
std::string classIdHex(const char cid[16])
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        const auto b = static_cast<unsigned char>(cid[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

tresult PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IPlugFrame_iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // Linux editors take their timers and descriptors from the frame's run loop.
    if (uidEquals(iid, IRunLoop_iid))
        return HostRunLoop::instance().queryInterface(iid, obj);
    *obj = nullptr;
    return kNoInterface;
}

// The plug-in calls this to get another editor size. The container is resized before the view
// hears of it through onSize(), so the view lays itself out in a window that was already asked to
// take the new size.
tresult PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    if (container != 0)
        resizeX11Window(container, newSize->right - newSize->left, newSize->bottom - newSize->top);
    if (view != nullptr)
        view->onSize(newSize);
    if (block != nullptr) {
        // Both sizes are stored before the sequence number is raised, so that a reader who notices
        // the new number finds the matching size. A rectangle with its right edge left of its left
        // edge reports width 0.
        hostproto::storeRelease(block->editorWidth, std::max(0, newSize->right - newSize->left));
        hostproto::storeRelease(block->editorHeight, std::max(0, newSize->bottom - newSize->top));
        hostproto::incrementShared(block->editorSizeSeq);
    }
    return kResultOk;
}

PluginInstance::PluginInstance()
{
    // The callback keeps this pointer, so the instance has to stay at its address while the
    // plug-in can reach the handler.
    handler.onPerformEdit = [this](std::uint32_t id, double value) { queueEdit(id, value); };
}

// Writer side of the edit ring, built for one writing thread and one reader, processBlock(). The
// indices run on without being reset and their unsigned difference is the fill level, even across
// the wrap: a write index of 2 and a read index of 4294967294 give 4 entries. When the ring is
// full the new edit is dropped. The release store comes after the slot is filled, so the reader
// doesn't see a half-written edit.
void PluginInstance::queueEdit(std::uint32_t id, double value)
{
    const std::uint32_t w = editWrite.load(std::memory_order_relaxed);
    if (w - editRead.load(std::memory_order_acquire) < kEditRing) {
        // The restoring flag travels with the edit, because the audio thread may read the entry
        // after setState() has finished.
        editRing[w % kEditRing] = {id, value, 0, restoringState.load()};
        editWrite.store(w + 1, std::memory_order_release);
    }
    // Values that change because a state is being restored don't raise editSeq.
    if (!restoringState.load()) {
        if (hostproto::SharedBlockHeader* b = notifyBlock.load())
            hostproto::incrementShared(b->editSeq);
    }
}

// A failing step returns at once and leaves what was made so far in the members; unload() can
// release it from any of these stages because it tests each pointer.
bool PluginInstance::load(const std::string& path, std::uint32_t sampleRate, std::int32_t maxBlock,
                          const std::string& classFilter)
{
    const std::string binary = resolveVst3Binary(path);
    if (binary.empty()) {
        logLine("load: could not resolve binary from " + path);
        return false;
    }
    logLine("load: LoadLibrary " + binary);
    // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
    // keeps the plug-in's symbols from serving libraries loaded later.
    module = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* err = ::dlerror();
        logLine(std::string("load: LoadLibrary FAILED gle=") + (err != nullptr ? err : "?"));
        return false;
    }
    if (!initModuleOnce(module)) {
        logLine("load: InitDll returned false");
        return false;
    }
    auto getFactory = reinterpret_cast<GetFactoryProc>(::dlsym(module, "GetPluginFactory"));
    if (getFactory == nullptr) {
        logLine("load: no GetPluginFactory export");
        return false;
    }
    factory = getFactory();
    if (factory == nullptr) {
        logLine("load: GetPluginFactory returned null");
        return false;
    }
    const int32 classCount = factory->countClasses();
    logLine("load: factory ok, classCount=" + std::to_string(classCount));

    // The first class that offers both a component and an audio processor is taken; the others are
    // passed over.
    for (int32 i = 0; i < classCount && processor == nullptr; ++i) {
        PClassInfo info {};
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        // With a filter, only the class whose hex id matches is tried, in upper or lower case. The
        // length is compared first because std::equal takes its end from hex alone and would read
        // past a shorter filter.
        if (!classFilter.empty()) {
            const std::string hex = classIdHex(info.cid);
            if (hex.size() != classFilter.size()
                || !std::equal(hex.begin(), hex.end(), classFilter.begin(),
                               [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
                continue;
        }
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent_iid.bytes, &obj) != kResultOk || obj == nullptr)
            continue;
        auto* comp = static_cast<IComponent*>(obj);
        // terminate() belongs to a successful initialize(), so a component that fails here is only
        // released, while one without a processor is terminated first.
        if (comp->initialize(static_cast<IHostApplication*>(&hostApp)) != kResultOk) {
            comp->release();
            continue;
        }
        void* proc = nullptr;
        if (comp->queryInterface(IAudioProcessor_iid.bytes, &proc) == kResultOk && proc != nullptr) {
            component = comp;
            processor = static_cast<IAudioProcessor*>(proc);
            break;
        }
        comp->terminate();
        comp->release();
    }
    if (processor == nullptr) {
        logLine("load: no class yielded IComponent+IAudioProcessor");
        return false;
    }
    logLine("load: component+processor created");

    // A plug-in may implement the controller on the component itself. It is then already
    // initialised and will be terminated with the component, which is why controllerSeparate is
    // remembered. Otherwise the factory is asked for the controller class the component names.
    void* ctl = nullptr;
    if (component->queryInterface(IEditController_iid.bytes, &ctl) == kResultOk && ctl != nullptr) {
        controller = static_cast<IEditController*>(ctl);
        controllerSeparate = false;
    } else {
        TUID cid {};
        void* obj = nullptr;
        if (component->getControllerClassId(cid) == kResultOk
            && factory->createInstance(cid, IEditController_iid.bytes, &obj) == kResultOk && obj != nullptr) {
            controller = static_cast<IEditController*>(obj);
            controller->initialize(static_cast<IHostApplication*>(&hostApp));
            controllerSeparate = true;
            void* cpA = nullptr;
            void* cpB = nullptr;
            component->queryInterface(IConnectionPoint_iid.bytes, &cpA);
            controller->queryInterface(IConnectionPoint_iid.bytes, &cpB);
            // Messages have to pass both ways, so each side is given the other, and nothing is
            // connected when one of them lacks a connection point.
            if (cpA != nullptr && cpB != nullptr) {
                static_cast<IConnectionPoint*>(cpA)->connect(static_cast<IConnectionPoint*>(cpB));
                static_cast<IConnectionPoint*>(cpB)->connect(static_cast<IConnectionPoint*>(cpA));
            }
            if (cpA != nullptr)
                static_cast<IConnectionPoint*>(cpA)->release();
            if (cpB != nullptr)
                static_cast<IConnectionPoint*>(cpB)->release();
        }
    }

    // A separate controller knows nothing of the component's values until it is given them. The
    // stream is rewound because getState() leaves the position behind the written bytes. A failure
    // here doesn't stop the load.
    if (controller != nullptr && controllerSeparate) {
        MemoryStream stream;
        if (component->getState(&stream) != kResultOk) {
            logLine("load: component getState non-OK; state sync skipped");
        } else {
            stream.position = 0;
            const tresult r = controller->setComponentState(&stream);
            logLine("load: state sync component->controller (" + std::to_string(stream.bytes.size())
                    + " bytes, setComponentState=" + std::to_string(r) + ")");
        }
    }

    // The ring is emptied before the handler is set, because the plug-in may send edits from that
    // call on.
    editWrite.store(0);
    editRead.store(0);
    if (controller != nullptr)
        controller->setComponentHandler(static_cast<IComponentHandler*>(&handler));
    logLine(std::string("load: editController ") + (controller != nullptr ? "ready" : "MISSING (no GUI)"));

    if (controller != nullptr) {
        void* mm = nullptr;
        if (controller->queryInterface(IMidiMapping_iid.bytes, &mm) == kResultOk && mm != nullptr) {
            auto* mapping = static_cast<IMidiMapping*>(mm);
            ParamID pid = 0;
            // The mapping is asked once, for bus 0 and channel 0, and kept in tables, so
            // processBlock() can turn pitch bend and controllers into parameter points without
            // calling the controller on the audio thread.
            if (mapping->getMidiControllerAssignment(0, 0, kPitchBend, pid) == kResultOk) {
                pitchBendParam = pid;
                pitchBendMapped = true;
            }
            int mapped = 0;
            for (int cc = 0; cc < 128; ++cc) {
                ParamID id = 0;
                if (mapping->getMidiControllerAssignment(0, 0, static_cast<CtrlNumber>(cc), id) == kResultOk) {
                    ccParam[cc] = id;
                    ccMapped[cc] = true;
                    ++mapped;
                }
            }
            mapping->release();
            logLine("load: mapped CC count " + std::to_string(mapped));
        }
        logLine("load: pitch-bend param "
                + (pitchBendMapped ? std::to_string(pitchBendParam) : std::string("unmapped")));
    }

    audioInBuses = component->getBusCount(kAudio, kInput);
    audioOutBuses = component->getBusCount(kAudio, kOutput);
    eventInBuses = component->getBusCount(kEvent, kInput);
    BusInfo bus {};
    if (audioInBuses > 0 && component->getBusInfo(kAudio, kInput, 0, bus) == kResultOk)
        inChannels = std::max(0, bus.channelCount);
    if (audioOutBuses > 0 && component->getBusInfo(kAudio, kOutput, 0, bus) == kResultOk)
        outChannels = std::max(0, bus.channelCount);
    // Only the first bus of each kind is switched on, in line with processBlock(), which passes at
    // most one bus each way.
    for (int32 b = 0; b < audioInBuses; ++b)
        component->activateBus(kAudio, kInput, b, b == 0);
    for (int32 b = 0; b < audioOutBuses; ++b)
        component->activateBus(kAudio, kOutput, b, b == 0);
    for (int32 b = 0; b < eventInBuses; ++b)
        component->activateBus(kEvent, kInput, b, b == 0);

    if (processor->canProcessSampleSize(kSample32) != kResultOk
        && processor->canProcessSampleSize(kSample32) != kResultOk) {
        logLine("load: plugin cannot process 32-bit float");
        return false;
    }

    ProcessSetup setup {kRealtime, kSample32, maxBlock, static_cast<double>(sampleRate)};
    tresult r = processor->setupProcessing(setup);
    // A plug-in may answer kNotInitialized until it has been active once, so it is activated
    // briefly and asked again. It is switched off in between because VST3 wants setupProcessing()
    // on an inactive component.
    if (r == kNotInitialized) {
        if (component->setActive(true) == kResultOk) {
            component->setActive(false);
            r = processor->setupProcessing(setup);
        }
    }
    if (r != kResultOk) {
        logLine("load: setupProcessing FAILED");
        return false;
    }
    if (component->setActive(true) != kResultOk) {
        logLine("load: setActive FAILED");
        return false;
    }
    // Processing may start only on an active component; unload() and setSampleRate() switch the
    // two off in the opposite order.
    processor->setProcessing(true);
    loaded = true;
    logLine("load: SUCCESS (inBuses=" + std::to_string(audioInBuses) + " outBuses=" + std::to_string(audioOutBuses)
            + " evBuses=" + std::to_string(eventInBuses) + ")");
    return true;
}

// Opens the view inside a container window that is a child of parent. A second call while the
// editor is open makes no new view and just returns the stored size. width and height must not be
// null, and are written only when the result is true.
bool PluginInstance::showEditor(std::uint64_t parent, std::int32_t* width, std::int32_t* height,
                                hostproto::SharedBlockHeader* block)
{
    if (controller == nullptr || parent == 0 || !isX11Window(parent)) {
        logLine("showEditor: no controller / bad hwnd");
        return false;
    }
    if (editorOpen) {
        *width = editorWidth;
        *height = editorHeight;
        return true;
    }
    if (hostcommon::imeGuardEnabled())
        hostcommon::installImeGuardForThread();
    logLine("showEditor: >createView");
    view = controller->createView("editor");
    if (view == nullptr) {
        logLine("showEditor: createView returned null");
        return false;
    }
    logLine("showEditor: >isPlatformTypeSupported");
    if (view->isPlatformTypeSupported("X11EmbedWindowID") != kResultOk) {
        logLine("showEditor: HWND platform not supported");
        releaseRef(view);
        return false;
    }
    // The size the view gives before it is attached shapes the container, with 100 in place of a
    // missing side: 640 by 0 makes a container of 640 by 100.
    int beforeW = 0;
    int beforeH = 0;
    ViewRect before {};
    if (view->getSize(&before) == kResultOk && before.right - before.left >= 1) {
        beforeW = before.right - before.left;
        beforeH = before.bottom - before.top;
    }
    logLine("showEditor: >createContainer");
    const std::uint64_t container = createContainerWindow(parent, beforeW >= 1 ? beforeW : 100,
                                                          beforeH >= 1 ? beforeH : 100);
    if (container == 0) {
        logLine("showEditor: container create FAILED gle=X11 error");
        releaseRef(view);
        return false;
    }
    // Frame and notifyBlock are filled in first, because the view may ask for a resize or send
    // edits from inside setFrame() or attached().
    frame.container = container;
    frame.block = block;
    notifyBlock.store(block);
    logLine("showEditor: >setFrame");
    view->setFrame(&frame);
    logLine("showEditor: >attached(container)");
    const int childrenBefore = x11ChildCount(container);
    const tresult attachedResult =
        view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(container)), "X11EmbedWindowID");
    // A view may answer kResultFalse although it has put its window up. The child count tells: 0
    // before and 1 after means the editor is there and is kept, while an unchanged count is
    // treated as a failure.
    if (attachedResult == kResultFalse && x11ChildCount(container) > childrenBefore) {
        logLine("showEditor: attached() said no (0x1) but its window is up: kept, as JUCE hosts do");
    } else if (attachedResult != kResultOk) {
        logLine("showEditor: attached() failed");
        // The view lets go of the frame and is released before the container it was meant to live
        // in is destroyed.
        view->setFrame(nullptr);
        releaseRef(view);
        destroyX11Window(container);
        frame.container = 0;
        notifyBlock.store(nullptr);
        return false;
    }
    logLine("showEditor: >getSize(post)");
    int w = beforeW;
    // Some views know their real size only once attached, so they are asked again; without a
    // usable answer the earlier size stands.
    int h = beforeH;
    ViewRect after {};
    if (view->getSize(&after) == kResultOk && after.right - after.left >= 1 && after.bottom - after.top >= 1) {
        w = after.right - after.left;
        h = after.bottom - after.top;
    }
    // Container and parent take the same size. If either side is below 1, both windows keep the
    // size they have.
    if (w >= 1 && h >= 1) {
        moveResizeX11Window(container, w, h);
        resizeX11Window(parent, w, h);
    }
    editorWidth = w;
    editorHeight = h;
    *width = w;
    *height = h;
    editorOpen = true;
    if (block != nullptr) {
        hostproto::storeRelease(block->editorWidth, std::max(0, w));
        hostproto::storeRelease(block->editorHeight, std::max(0, h));
        hostproto::incrementShared(block->editorSizeSeq);
    }
    logLine("showEditor: attached, size " + std::to_string(w) + "x" + std::to_string(h));
    return true;
}

// Can be called with no editor open, as unload() does, since each step tests what exists.
// removed() goes only to a view that was attached, and the view is released before its window is
// destroyed.
void PluginInstance::hideEditor()
{
    if (view != nullptr) {
        if (editorOpen)
            view->removed();
        view->setFrame(nullptr);
        releaseRef(view);
    }
    if (frame.container != 0)
        destroyX11Window(frame.container);
    frame.container = 0;
    editorOpen = false;
    // Later edits still enter the ring but no longer raise editSeq.
    notifyBlock.store(nullptr);
    logLine("hideEditor: detached");
}

// Sets the request, then looks up to 500 times, 1 ms apart, whether the running block has ended.
// On false the request is still set, so resumeAudio() is needed either way. processBlock() itself
// looks at neither flag; that is up to its caller.
bool PluginInstance::pauseAudio()
{
    pauseRequest.store(true);
    for (int i = 0; i < 500 && inProcess.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !inProcess.load();
}

void PluginInstance::resumeAudio()
{
    pauseRequest.store(false);
}

namespace {

// Resumes audio on every way out of the scope, also when the pause failed. Scopes must not be
// nested: pauseRequest is a single flag, so the end of an inner one would let audio run again
// under the outer one.
struct PauseScope
{
    explicit PauseScope(PluginInstance& p) : plugin(p), paused(p.pauseAudio()) {}
    ~PauseScope() { plugin.resumeAudio(); }
    PluginInstance& plugin;
    bool paused;
};

} // namespace

// The component's state is required, the controller's is optional and goes in empty when there is
// none. out is cleared first, so a refused or failed call leaves it empty.
bool PluginInstance::getState(std::vector<std::uint8_t>& out)
{
    out.clear();
    if (component == nullptr)
        return false;
    PauseScope pause(*this);
    if (!pause.paused) {
        logLine("getState: audio thread still in process after 500 ms; refused");
        return false;
    }
    MemoryStream comp;
    if (component->getState(&comp) != kResultOk)
        return false;
    MemoryStream ctl;
    std::vector<std::uint8_t> ctlBytes;
    if (controller != nullptr && controller->getState(&ctl) == kResultOk)
        ctlBytes = std::move(ctl.bytes);
    writeVst3StateBlob(comp.bytes, ctlBytes, out);
    return true;
}

bool PluginInstance::setState(const std::uint8_t* data, std::size_t size)
{
    if (component == nullptr || data == nullptr || size == 0)
        return false;
    PauseScope pause(*this);
    if (!pause.paused) {
        logLine("setState: audio thread still in process after 500 ms; refused");
        return false;
    }
    // While this is set, queueEdit() marks the edits the plug-in sends, so they reach the
    // processor without being reported as changes made by the user. The old value is put back at
    // the end.
    const bool wasRestoring = restoringState.exchange(true);
    const std::uint8_t* comp = nullptr;
    const std::uint8_t* ctl = nullptr;
    std::size_t compSize = 0;
    std::size_t ctlSize = 0;
    readVst3StateBlob(data, size, &comp, &compSize, &ctl, &ctlSize);
    MemoryStream stream(comp, compSize);
    const tresult r = component->setState(&stream);
    // A controller that is part of the component has just received this state; a separate one
    // needs its own pass, from the start of the stream.
    if (controller != nullptr && controllerSeparate) {
        stream.position = 0;
        controller->setComponentState(&stream);
    }
    // The controller's own state comes last, on top of what it took over from the component.
    if (controller != nullptr && ctlSize > 0) {
        MemoryStream ctlStream(ctl, ctlSize);
        controller->setState(&ctlStream);
    }
    restoringState.store(wasRestoring);
    // Only the component's answer decides the result; the controller's answers are not looked at.
    return r == kResultOk;
}

bool PluginInstance::setSampleRate(double rate)
{
    if (component == nullptr || processor == nullptr || rate <= 0)
        return false;
    PauseScope pause(*this);
    if (!pause.paused) {
        logLine("setSampleRate: audio thread still in process after 500 ms; refused");
        return false;
    }
    // The setup can change only on an inactive component, so processing stops first and activity
    // second.
    processor->setProcessing(false);
    component->setActive(false);
    // kMaxFrames is the largest block processBlock() passes on, so the setup covers any block that
    // can follow.
    ProcessSetup setup {kRealtime, kSample32, hostproto::kMaxFrames, rate};
    tresult r = processor->setupProcessing(setup);
    if (r == kNotInitialized && component->setActive(true) == kResultOk) {
        component->setActive(false);
        r = processor->setupProcessing(setup);
    }
    // The plug-in is switched on again even if it refused the new rate; the refusal shows only in
    // the return value.
    component->setActive(true);
    processor->setProcessing(true);
    return r == kResultOk;
}

// Everything that came from the library is released before the module is closed, because those
// release calls run the library's code. The editor goes first, as its view was made by the
// controller.
void PluginInstance::unload()
{
    hideEditor();
    if (controller != nullptr) {
        // A controller that is part of the component is terminated below, together with it.
        if (controllerSeparate)
            controller->terminate();
        releaseRef(controller);
    }
    if (processor != nullptr)
        processor->setProcessing(false);
    if (component != nullptr) {
        component->setActive(false);
        component->terminate();
    }
    releaseRef(processor);
    releaseRef(component);
    releaseRef(factory);
    loaded = false;
    if (module != nullptr) {
        releaseModule(module);
        module = nullptr;
    }
}

// Writes only when the value differs from the last one reported, so latencySeq moves on a change
// and not on each call. The latency is stored before the number is raised.
void PluginInstance::reportLatency(hostproto::SharedBlockHeader& header)
{
    if (processor == nullptr)
        return;
    const auto latency = static_cast<std::int32_t>(processor->getLatencySamples());
    if (latency != lastLatency) {
        lastLatency = latency;
        hostproto::storeRelease(header.latency, latency);
        hostproto::incrementShared(header.latencySeq);
    }
}

// Gathers MIDI, parameter changes and editor edits from three rings, then runs the plug-in
// directly on the shared audio buffers. Returns false only when the plug-in faulted; faultCode may
// be null and is left alone on success.
bool PluginInstance::processBlock(hostproto::Vst3SharedBlock& block, std::uint32_t* faultCode)
{
    using namespace hostproto;
    SharedBlockHeader& h = block.header;
    // Counts come from the other process: a block never passes more than the
    // buffers it has.
    const std::uint32_t requested = loadAcquire(h.frames);
    // The comparison is made unsigned, before the cast, so a huge count can't turn negative.
    // Anything above kMaxFrames becomes 0 and ends in the silent branch below.
    const std::int32_t frames = requested > static_cast<std::uint32_t>(kMaxFrames) ? 0 : static_cast<std::int32_t>(requested);
    const std::int32_t ins = std::clamp(h.numInputs, 0, kMaxChannels);
    const std::int32_t outs = std::clamp(h.numOutputs, 0, kMaxChannels);

    events.clear();
    changes.clear();
    // MIDI ring.
    const std::uint32_t midiWrite = loadAcquire(block.midiWrite);
    // The ring holds the latest kRingEntries entries. If the writer is further ahead, reading
    // starts at the oldest one still there: read 0 and write kRingEntries + 5 start at 5.
    std::uint32_t midiRead = block.midiRead;
    if (midiWrite - midiRead > static_cast<std::uint32_t>(kRingEntries))
        midiRead = midiWrite - kRingEntries;
    for (; midiRead != midiWrite; ++midiRead) {
        const MidiRingEntry e = block.midiRing[midiRead % kRingEntries];
        // Keeps the event inside the block: with 64 frames an offset of 100 becomes 63.
        const std::int32_t offset = std::clamp(e.sampleOffset, 0, std::max(0, frames - 1));
        const std::uint8_t hi = e.status & 0xF0;
        // A note-on with velocity 0 means note-off in MIDI and takes that branch. Notes are
        // matched on the whole status byte, so only the first channel counts, while pitch bend and
        // controllers are matched on the upper half and come from any channel.
        if ((e.status == 0x90 && e.data2 != 0) || e.status == 0x80 || e.status == 0x90) {
            Event ev {};
            ev.busIndex = 0;
            ev.sampleOffset = offset;
            if (e.status == 0x90 && e.data2 != 0) {
                ev.type = Event::kNoteOnEvent;
                ev.noteOn.channel = 0;
                ev.noteOn.pitch = static_cast<int16>(e.data1 & 0x7F);
                ev.noteOn.velocity = static_cast<float>(e.data2) / 127.0f;
                ev.noteOn.noteId = -1;
            } else {
                ev.type = Event::kNoteOffEvent;
                ev.noteOff.channel = 0;
                ev.noteOff.pitch = static_cast<int16>(e.data1 & 0x7F);
                ev.noteOff.velocity = 0;
                ev.noteOff.noteId = -1;
            }
            events.addEvent(ev);
        } else if (hi == 0xE0 && pitchBendMapped) {
            // Joins two 7-bit halves and scales them to 0 to 1: data2 64 and data1 0 give 8192 /
            // 16383, about 0.50003, and 127 with 127 gives exactly 1.
            const double v = ((e.data2 & 0x7F) * 128 + (e.data1 & 0x7F)) / 16383.0;
            changes.addPointTo(pitchBendParam, offset, v);
        } else if (hi == 0xB0 && ccMapped[e.data1 & 0x7F]) {
            changes.addPointTo(ccParam[e.data1 & 0x7F], offset, (e.data2 & 0x7F) / 127.0);
        }
    }
    // Published only after the entries were copied, since this hands their slots back to the
    // writer.
    storeRelease(block.midiRead, midiRead);
    // Parameter ring.
    const std::uint32_t paramWrite = loadAcquire(block.paramWrite);
    std::uint32_t paramRead = block.paramRead;
    if (paramWrite - paramRead > static_cast<std::uint32_t>(kRingEntries))
        paramRead = paramWrite - kRingEntries;
    for (; paramRead != paramWrite; ++paramRead) {
        const ParamRingEntry e = block.paramRing[paramRead % kRingEntries];
        changes.addPointTo(e.paramId, std::clamp(e.sampleOffset, 0, std::max(0, frames - 1)), e.value);
    }
    storeRelease(block.paramRead, paramRead);
    // Edits made in the editor.
    const std::uint32_t ew = editWrite.load(std::memory_order_acquire);
    // Reader side of queueEdit(). No catching up is needed here, because that method drops edits
    // instead of overwriting unread ones.
    std::uint32_t er = editRead.load(std::memory_order_relaxed);
    for (; er != ew; ++er) {
        const Edit e = editRing[er % kEditRing];
        // The processor learns of a change made in the editor through this point at the start of
        // the block. Restored values go to it too, but aren't reported.
        changes.addPointTo(e.paramId, 0, e.value);
        if (!e.restoring)
            hostproto::pushEditReport(block.edits, e.paramId, e.value);
    }
    editRead.store(er, std::memory_order_release);

    float* inPtrs[kMaxChannels];
    float* outPtrs[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c) {
        inPtrs[c] = block.input[c];
        outPtrs[c] = block.output[c];
    }
    // A bus is never handed more channels than it has (a mono plug-in gets one).
    AudioBusBuffers inBus {};
    // A channel count of 0 is taken as unknown, and the block's own count is used.
    inBus.numChannels = inChannels > 0 ? std::min(ins, inChannels) : ins;
    inBus.channelBuffers32 = inPtrs;
    AudioBusBuffers outBus {};
    outBus.numChannels = outChannels > 0 ? std::min(outs, outChannels) : outs;
    outBus.channelBuffers32 = outPtrs;

    ProcessData data {};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = audioInBuses > 0 ? 1 : 0;
    data.inputs = audioInBuses > 0 ? &inBus : nullptr;
    data.numOutputs = audioOutBuses > 0 ? 1 : 0;
    data.outputs = audioOutBuses > 0 ? &outBus : nullptr;
    data.inputParameterChanges = &changes;
    data.inputEvents = eventInBuses > 0 ? &events : nullptr;

    // A channel the plug-in doesn't write, such as the second of two with a mono output, then
    // holds silence instead of the last block's sound.
    if (audioOutBuses > 0 && frames >= 1)
        for (int c = 0; c < outs; ++c)
            std::fill_n(block.output[c], frames, 0.0f);
    if (frames == 0) {
        // Nothing to process, or a frame count past the block's buffers: answer with
        // silence rather than let the plug-in run off the channels.
        if (requested > static_cast<std::uint32_t>(kMaxFrames))
            for (int c = 0; c < outs; ++c)
                std::fill_n(block.output[c], kMaxFrames, 0.0f);
        return true;
    }
    hostcommon::FaultRecord fault;
    // When the fault record carries no code, the access violation code is used, so the caller gets
    // a non-zero value.
    if (!hostcommon::guardedCall([&] { processor->process(data); }, &fault)) {
        if (faultCode != nullptr)
            *faultCode = fault.code != 0 ? fault.code : platform::EXCEPTION_ACCESS_VIOLATION;
        return false;
    }
    // One bit stands for one channel: flags of 2 clear channel 1 only. A plug-in that flags
    // silence may have left other data in the buffer, so the zeros are written here.
    if (outBus.silenceFlags != 0)
        for (int c = 0; c < outs; ++c)
            if (outBus.silenceFlags & (1ull << c))
                std::fill_n(block.output[c], frames, 0.0f);
    return true;
}

} // namespace morvellan::vst3host

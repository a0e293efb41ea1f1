#pragma once
// Host-side VST3 objects: the per-instance host context (host application, component
// handler 1-3 and plug frame faces of one object), messages, attribute lists, context
// menus, the in-memory stream and the fixed-capacity process containers. Messages,
// attribute lists, the stream and the parameter changes are the host program's too
// (hosts/vst3sdk/Vst3HostObjects.h).
//
// Counting: the host context, messages and attribute lists count atomically; the
// context menu counts on the GUI thread; the interface-support object, stream, event
// list, parameter changes and value queues are embedded in their owner and count nothing.
// The process containers never allocate.

#include "hosts/vst3sdk/Vst3HostObjects.h"
#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vst3host {

using namespace vst3sdk;

/** A parameter value waiting for the processor. */
struct ParamEdit
{
    std::uint32_t paramId;
    double value;
};

/** Some host context has recorded a restart request since the last handling. [[ any_thread ]] */
extern std::atomic<bool> restartPending;
/** Latency changes reported by in-process plug-ins, plus one per handling that restarted
    something; delay compensation is planned again when it moves. [[ any_thread ]] */
std::uint32_t latencyChangeCount();
void countLatencyChange();

class HostRunLoop;

/** Events dropped because an event list was full. */
std::atomic<std::uint64_t>& droppedEventCount();

/** UTF-16 to UTF-8: at most maxUnits units (stopping at a zero), surrogate pairs joined,
    unpaired surrogates dropped. */
std::string utf16ToUtf8(const char16_t* text, int maxUnits = 128);

/** One entry of a plug-in's parameter context menu as the main window shows it. */
struct PopupMenuItem
{
    char name[128];
    std::int32_t flags;
};

/** The parameter menu handler: (PluginId, parameter id, items, count) -> chosen index or -1. */
using ParameterMenuHandler = int (*)(std::int32_t, std::uint32_t, const PopupMenuItem*, std::int32_t);
void setParameterMenuHandler(ParameterMenuHandler handler);

namespace vst3svc {

class PlugInterfaceSupport final : public IPlugInterfaceSupport
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    tresult isPlugInterfaceSupported(const TUID iid) override;
};

using AttributeValue = vst3common::AttributeValue;
using HostAttributeList = vst3common::HostAttributeList;
using HostMessage = vst3common::HostMessage;

class HostContextMenu final : public IContextMenu
{
public:
    HostContextMenu(std::int32_t instanceId, std::uint32_t paramId) : instanceId_(instanceId), paramId_(paramId) {}
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return static_cast<uint32>(++refs_); }
    uint32 release() override;
    int32 getItemCount() override { return static_cast<int32>(entries_.size()); }
    tresult getItem(int32 index, IContextMenuItem& item, IContextMenuTarget** target) override;
    tresult addItem(const IContextMenuItem& item, IContextMenuTarget* target) override;
    tresult removeItem(const IContextMenuItem& item, IContextMenuTarget* target) override;
    tresult popup(UCoord x, UCoord y) override;

private:
    struct Entry
    {
        IContextMenuItem item;
        IContextMenuTarget* target;
    };
    std::vector<Entry> entries_;
    std::int32_t instanceId_;
    std::uint32_t paramId_;
    std::int32_t refs_ = 1;
};

} // namespace vst3svc

/** The host's IBStream over a byte vector. */
class InProcMemoryStream final : public vst3common::VectorStream<InProcMemoryStream>
{
public:
    std::vector<std::uint8_t>& bytesOf() { return data; }

    std::vector<std::uint8_t> data;
};

class MorvellanEventList final : public IEventList
{
public:
    static constexpr int kCapacity = 512;
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    int32 getEventCount() override { return count; }
    tresult getEvent(int32 index, Event& e) override;
    tresult addEvent(Event& e) override;
    void clear() { count = 0; }

    Event events[kCapacity];
    std::int32_t count = 0;
};

class MorvellanParamValueQueue final : public IParamValueQueue
{
public:
    static constexpr int kCapacity = 32;
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    ParamID getParameterId() override { return paramId; }
    int32 getPointCount() override { return pointCount; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;
    void clearPoints() { pointCount = 0; }

    std::uint32_t paramId = 0;
    struct Point
    {
        std::int32_t offset;
        double value;
    } points[kCapacity];
    std::int32_t pointCount = 0;
};

class MorvellanParamChanges final : public vst3common::FixedParameterChanges<MorvellanParamValueQueue, 32>
{
public:
    /** The queue of id, a new one when there is room, or null. */
    MorvellanParamValueQueue* queueFor(std::uint32_t id);
};

/** The per-instance host object handed to the plug-in. */
class MorvellanHostContext final : public IHostApplication
{
public:
    MorvellanHostContext();
    ~MorvellanHostContext();
    MorvellanHostContext(const MorvellanHostContext&) = delete;
    MorvellanHostContext& operator=(const MorvellanHostContext&) = delete;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult getName(String128 name) override;
    tresult createInstance(TUID cid, TUID iid, void** obj) override;

    // Component handler face.
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult restartComponent(int32 flags);

    /** Queues an edit for the processor under editRingLock; false when the ring is full. */
    bool pushEdit(std::uint32_t paramId, double value);

    IComponentHandler* componentHandler() { return &handler_; }
    IPlugFrame* plugFrame() { return &frame_; }
    FUnknown* unknown() { return this; }

    std::atomic<std::int32_t> refCount{1};
    std::uint32_t lastTouchedParamId = 0;
    bool touched = false;
    std::int32_t instanceId = 0;
    std::int32_t automationCount = 0;
    ParamEdit automationQueue[64] = {};
    bool suppressEdits = false;
    std::atomic<std::uint32_t> pendingRestartFlags{0};
    std::atomic<bool> latencyChangePending{false};
    std::atomic<bool> restarting{false};
    std::atomic<bool> ownerReleased{false};
    std::mutex viewLock;
    void* editorWindow = nullptr; ///< X11 window id of the editor's parent, under viewLock
    void setEditorWindow(void* window);
    void* editorWindowNow();
    /** The Linux run loop offered through the plug frame (made on first ask, GUI thread). */
    HostRunLoop* runLoop = nullptr;
    vst3svc::PlugInterfaceSupport interfaceSupport;
    std::int32_t requestedWidth = 0;
    std::int32_t requestedHeight = 0;
    std::atomic<bool> sizeRequested{false};
    std::mutex editRingLock;
    static constexpr int kEditRingSize = 256;
    ParamEdit editRing[kEditRingSize] = {};
    std::atomic<std::uint64_t> editWrite{0};
    std::atomic<std::uint64_t> editRead{0};

private:
    struct Handler final : IComponentHandler
    {
        MorvellanHostContext* owner;
        tresult queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 addRef() override { return owner->addRef(); }
        uint32 release() override { return owner->release(); }
        tresult beginEdit(ParamID) override { return kResultOk; }
        tresult performEdit(ParamID id, ParamValue v) override { return owner->performEdit(id, v); }
        tresult endEdit(ParamID) override { return kResultOk; }
        tresult restartComponent(int32 flags) override { return owner->restartComponent(flags); }
    };
    struct Handler2 final : IComponentHandler2
    {
        MorvellanHostContext* owner;
        tresult queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 addRef() override { return owner->addRef(); }
        uint32 release() override { return owner->release(); }
        tresult setDirty(TBool) override { return kResultOk; }
        tresult requestOpenEditor(FIDString) override { return kResultFalse; }
        tresult startGroupEdit() override { return kResultOk; }
        tresult finishGroupEdit() override { return kResultOk; }
    };
    struct Handler3 final : IComponentHandler3
    {
        MorvellanHostContext* owner;
        tresult queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 addRef() override { return owner->addRef(); }
        uint32 release() override { return owner->release(); }
        IContextMenu* createContextMenu(IPlugView*, const ParamID* paramId) override;
    };
    struct Frame final : IPlugFrame
    {
        MorvellanHostContext* owner;
        tresult queryInterface(const TUID iid, void** obj) override { return owner->queryInterface(iid, obj); }
        uint32 addRef() override { return owner->addRef(); }
        uint32 release() override { return owner->release(); }
        tresult resizeView(IPlugView* view, ViewRect* newSize) override;
    };
    Handler handler_;
    Handler2 handler2_;
    Handler3 handler3_;
    Frame frame_;
};

} // namespace vst3host

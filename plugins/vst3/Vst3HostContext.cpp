/*
 * Supplies the objects a plug-in calls back into, and turns those calls into state that other code
 * can pick up later. The faces of a host context share one reference count and one set of fields:
 * parameter edits go into a ring, while restart and resize requests are stored as values with a
 * flag raised last. Event lists and value queues copy into fixed arrays, and adding to a full one
 * still reports success. Context menus collect entries and show them through one process-wide
 * handler, which must be set before popup can do anything.
 */
#include "plugins/vst3/Vst3HostContext.h"

#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/Vst3RunLoop.h"
#include "plugins/vst3/Vst3X11.h"

#include <algorithm>
#include <cstring>

namespace vst3host {

namespace {

std::atomic<std::uint64_t> gDroppedEvents{0};
// Null until a handler is set. The menus of all instances share it, so each call passes the
// instance and parameter ids.
std::atomic<ParameterMenuHandler> gMenuHandler{nullptr};

} // namespace

std::atomic<bool> restartPending{false};

namespace {
// A count rather than a flag, so a reader comparing it with the value it last saw needs no reset.
std::atomic<std::uint32_t> gLatencyChanges{0};
}

std::uint32_t latencyChangeCount()
{
    return gLatencyChanges.load(std::memory_order_acquire);
}

void countLatencyChange()
{
    gLatencyChanges.fetch_add(1, std::memory_order_acq_rel);
}

std::atomic<std::uint64_t>& droppedEventCount()
{
    return gDroppedEvents;
}

void setParameterMenuHandler(ParameterMenuHandler handler)
{
    gMenuHandler.store(handler);
}

// The limit counts UTF-16 units, so the result can hold more than maxUnits bytes. A null text
// gives an empty string.
std::string utf16ToUtf8(const char16_t* text, int maxUnits)
{
    std::string out;
    if (text == nullptr)
        return out;
    // Appends one code point as one to four bytes, the lead byte carrying the top bits. For
    // example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    auto put = [&out](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (int i = 0; i < maxUnits && text[i] != 0; ++i) {
        const std::uint32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The bound is checked before the next unit is read, so a high surrogate in the last
            // permitted place is dropped, not paired with a unit beyond the limit.
            if (i + 1 < maxUnits && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                put(0x10000 + ((u - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00));
                ++i;
            }
            // After an unpaired high surrogate, i has not moved past the next unit, which is then
            // converted on its own turn.
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF)
            continue;
        put(u);
    }
    return out;
}

// ---- interface support ------------------------------------------------------

namespace vst3svc {

tresult PlugInterfaceSupport::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerFace<IPlugInterfaceSupport>(this, IPlugInterfaceSupport_iid, iid, obj);
}

tresult PlugInterfaceSupport::isPlugInterfaceSupported(const TUID iid)
{
    // The answer comes from this fixed list alone, so it must be kept in step with what the host
    // really handles.
    static const Uid* const supported[] = {
        &IComponent_iid, &IAudioProcessor_iid, &IEditController_iid, &IEditController2_iid,
        &IConnectionPoint_iid, &IUnitInfo_iid, &IMidiMapping_iid, &IProcessContextRequirements_iid,
        &IComponentHandler3_iid, &IContextMenu_iid, &IContextMenuTarget_iid,
    };
    for (const Uid* u : supported)
        if (uidEquals(iid, *u))
            return kResultOk;
    return kResultFalse;
}

// ---- context menu -----------------------------------------------------------

tresult HostContextMenu::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerCounted<IContextMenu>(this, IContextMenu_iid, iid, obj);
}

// The creator holds the first reference, as refs_ starts at 1. The last release also gives back
// the references addItem took on the targets.
uint32 HostContextMenu::release()
{
    const std::int32_t n = --refs_;
    if (n <= 0) {
        for (Entry& e : entries_)
            if (e.target != nullptr)
                e.target->release();
        delete this;
        return 0;
    }
    return static_cast<uint32>(n);
}

tresult HostContextMenu::getItem(int32 index, IContextMenuItem& item, IContextMenuTarget** target)
{
    if (index < 0 || index >= getItemCount())
        return kInvalidArgument;
    item = entries_[static_cast<std::size_t>(index)].item;
    if (target != nullptr) {
        *target = entries_[static_cast<std::size_t>(index)].target;
        // The caller receives its own reference to the target and must release it.
        if (*target != nullptr)
            (*target)->addRef();
    }
    return kResultOk;
}

tresult HostContextMenu::addItem(const IContextMenuItem& item, IContextMenuTarget* target)
{
    // The menu keeps this reference until removeItem or its own destruction; a null target is
    // allowed and makes an entry that does nothing when chosen.
    if (target != nullptr)
        target->addRef();
    entries_.push_back({item, target});
    return kResultOk;
}

tresult HostContextMenu::removeItem(const IContextMenuItem& item, IContextMenuTarget* target)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Target and tag together identify an entry; the name is ignored, and only the first match
        // goes.
        if (it->target == target && it->item.tag == item.tag) {
            // The target is released before erase, which invalidates the iterator.
            if (it->target != nullptr)
                it->target->release();
            entries_.erase(it);
            return kResultOk;
        }
    }
    return kResultFalse;
}

tresult HostContextMenu::popup(UCoord, UCoord)
{
    ParameterMenuHandler handler = gMenuHandler.load();
    if (handler == nullptr)
        return kResultFalse;
    std::vector<PopupMenuItem> items(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        PopupMenuItem& out = items[i];
        std::memset(out.name, 0, sizeof out.name);
        std::size_t w = 0;
        for (int u = 0; u < 128 && entries_[i].item.name[u] != 0; ++u) {
            // Stops while at least two bytes are still free after the longest, three-byte,
            // character. With w at 123 five bytes remain and one more fits, ending at 126; the
            // zeroed rest terminates the name and no character is cut in half.
            if (sizeof out.name - w < 5)
                break;
            const std::uint32_t c = entries_[i].item.name[u];
            // Surrogates are not joined here, so a pair shows as two question marks.
            if (c >= 0xD800 && c <= 0xDFFF) {
                out.name[w++] = '?';
            } else if (c < 0x80) {
                out.name[w++] = static_cast<char>(c);
            } else if (c < 0x800) {
                out.name[w++] = static_cast<char>(0xC0 | (c >> 6));
                out.name[w++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out.name[w++] = static_cast<char>(0xE0 | (c >> 12));
                out.name[w++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out.name[w++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out.flags = entries_[i].item.flags;
    }
    const int chosen = handler(instanceId_, paramId_, items.empty() ? nullptr : items.data(),
                               static_cast<std::int32_t>(items.size()));
    // The handler's answer is an index into entries_, because items was filled in the same order.
    // A negative or too large answer runs nothing, and popup still succeeds.
    if (chosen >= 0 && chosen < getItemCount()) {
        Entry& e = entries_[static_cast<std::size_t>(chosen)];
        if (e.target != nullptr)
            e.target->executeMenuItem(e.item.tag);
    }
    return kResultOk;
}

} // namespace vst3svc

// ---- process containers -----------------------------------------------------

tresult MorvellanEventList::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerFace<IEventList>(this, IEventList_iid, iid, obj);
}

tresult MorvellanEventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    e = events[index];
    return kResultOk;
}

tresult MorvellanEventList::addEvent(Event& e)
{
    // A full list drops the event but reports success; the drop shows only in the counter.
    if (count >= kCapacity) {
        gDroppedEvents.fetch_add(1, std::memory_order_relaxed);
        return kResultOk;
    }
    events[count++] = e;
    return kResultOk;
}

tresult MorvellanParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerFace<IParamValueQueue>(this, IParamValueQueue_iid, iid, obj);
}

tresult MorvellanParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= pointCount)
        return kInvalidArgument;
    sampleOffset = points[index].offset;
    value = points[index].value;
    return kResultOk;
}

tresult MorvellanParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    index = pointCount;
    if (pointCount < kCapacity)
        points[pointCount++] = {sampleOffset, value};
    return kResultOk;
}

MorvellanParamValueQueue* MorvellanParamChanges::queueFor(std::uint32_t id)
{
    int32 index = 0;
    // The index is not needed here. The cast relies on the base class handing out queues of its
    // template type.
    return static_cast<MorvellanParamValueQueue*>(addParameterData(id, index));
}

// ---- host context -----------------------------------------------------------

MorvellanHostContext::MorvellanHostContext()
{
    // The faces forward reference counting and queries to their owner, so these pointers must be
    // set before any face is handed out.
    handler_.owner = this;
    handler2_.owner = this;
    handler3_.owner = this;
    frame_.owner = this;
}

MorvellanHostContext::~MorvellanHostContext()
{
    delete runLoop;
}

void MorvellanHostContext::setEditorWindow(void* window)
{
    std::lock_guard<std::mutex> lock(viewLock);
    editorWindow = window;
}

void* MorvellanHostContext::editorWindowNow()
{
    std::lock_guard<std::mutex> lock(viewLock);
    return editorWindow;
}

tresult MorvellanHostContext::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (uidEquals(iid, IRunLoop_iid)) {
        {
            // The lock keeps two simultaneous first requests from each making a run loop.
            std::lock_guard<std::mutex> lock(viewLock);
            if (runLoop == nullptr)
                runLoop = new HostRunLoop(this);
        }
        // The reference is counted on the context, which owns the run loop and deletes it in its
        // destructor.
        addRef();
        *obj = static_cast<IRunLoop*>(runLoop);
        return kResultOk;
    }
    // Faces found below add a reference to the context. The interface-support object returns early
    // without one, since its own release counts nothing and could not give it back.
    void* face = nullptr;
    if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IHostApplication_iid))
        face = static_cast<IHostApplication*>(this);
    else if (uidEquals(iid, IComponentHandler_iid))
        face = static_cast<IComponentHandler*>(&handler_);
    else if (uidEquals(iid, IComponentHandler2_iid))
        face = static_cast<IComponentHandler2*>(&handler2_);
    else if (uidEquals(iid, IComponentHandler3_iid))
        face = static_cast<IComponentHandler3*>(&handler3_);
    else if (uidEquals(iid, IPlugFrame_iid))
        face = static_cast<IPlugFrame*>(&frame_);
    else if (uidEquals(iid, IPlugInterfaceSupport_iid)) {
        *obj = static_cast<IPlugInterfaceSupport*>(&interfaceSupport);
        return kResultOk;
    }
    if (face == nullptr) {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    *obj = face;
    return kResultOk;
}

uint32 MorvellanHostContext::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1) + 1);
}

uint32 MorvellanHostContext::release()
{
    const std::int32_t n = refCount.fetch_sub(1) - 1;
    // Reaching zero is not enough: the owner must also have set ownerReleased, so surplus releases
    // by a plug-in cannot delete a context still in use.
    if (n <= 0 && ownerReleased.load()) {
        delete this;
        return 0;
    }
    return n < 0 ? 0u : static_cast<uint32>(n);
}

tresult MorvellanHostContext::getName(String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;
    // Clearing the whole array first supplies the terminator, as the loop copies only the
    // characters before it.
    std::memset(name, 0, sizeof(String128));
    static const char text[] = "Morvellan DAW";
    for (std::size_t i = 0; i + 1 < sizeof text && i < 127; ++i)
        name[i] = static_cast<char16_t>(text[i]);
    return kResultOk;
}

tresult MorvellanHostContext::createInstance(TUID cid, TUID iid, void** obj)
{
    return vst3common::createHostObject(cid, iid, obj);
}

bool MorvellanHostContext::pushEdit(std::uint32_t paramId, double value)
{
    // The lock serialises writers, so two threads cannot claim the same slot.
    std::lock_guard<std::mutex> lock(editRingLock);
    const std::uint64_t w = editWrite.load(std::memory_order_relaxed);
    const std::uint64_t r = editRead.load(std::memory_order_acquire);
    // The counters only grow and are reduced modulo the ring size on access. With 256 slots at
    // most 255 edits wait: w = 300 and r = 45 means full.
    if (w - r >= kEditRingSize - 1)
        return false;
    editRing[w % kEditRingSize] = {paramId, value};
    // Published after the slot is filled, so a reader that acquires editWrite sees the complete
    // edit.
    editWrite.store(w + 1, std::memory_order_release);
    return true;
}

tresult MorvellanHostContext::performEdit(ParamID id, ParamValue valueNormalized)
{
    // While suppressed, an edit is accepted but leaves no trace: nothing is queued or marked as
    // touched.
    if (suppressEdits)
        return kResultOk;
    pushEdit(id, valueNormalized);
    lastTouchedParamId = id;
    touched = true;
    if (instanceId >= 0)
        engine::noteParameterTouched(instanceId);
    return kResultOk;
}

tresult MorvellanHostContext::restartComponent(int32 flags)
{
    // Requests arriving while a restart is in progress are not recorded as pending, so a restart
    // cannot trigger itself again. Latency changes are still counted.
    const bool busy = restarting.load(std::memory_order_acquire);
    if ((flags & kLatencyChanged) != 0) {
        if (!busy) {
            latencyChangePending.store(true);
            restartPending.store(true);
        }
        countLatencyChange();
    }
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(flags) & (kReloadComponent | kIoChanged | kMidiCCAssignmentChanged);
    if (wanted != 0 && !busy) {
        // Flags accumulate until they are taken, and are stored before restartPending so that
        // whoever sees it finds them.
        pendingRestartFlags.fetch_or(wanted);
        restartPending.store(true);
    }
    return kResultOk;
}

IContextMenu* MorvellanHostContext::Handler3::createContextMenu(IPlugView*, const ParamID* paramId)
{
    return new vst3svc::HostContextMenu(owner->instanceId, paramId != nullptr ? *paramId : 0);
}

tresult MorvellanHostContext::Frame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // Taken as a copy, so viewLock is not held during the resize or the call into the plug-in.
    void* window = owner->editorWindowNow();
    // An empty or inverted rectangle becomes at least 1 by 1: left 10 and right 10 give width 1.
    const std::int32_t width = std::max(1, newSize->right - newSize->left);
    const std::int32_t height = std::max(1, newSize->bottom - newSize->top);
    if (window != nullptr)
        x11::resizeWindow(window, width, height);
    owner->requestedWidth = width;
    owner->requestedHeight = height;
    // Raised after both dimensions are stored, so a reader that sees it gets the matching size.
    owner->sizeRequested.store(true);
    // The view is given its own rectangle back, not the clamped size.
    return view->onSize(newSize);
}

} // namespace vst3host

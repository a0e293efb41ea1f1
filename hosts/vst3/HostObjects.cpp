/*
 * Answers the calls a plug-in makes back to its host and holds the input it reads during a block.
 * Queries hand out pointers to objects that already exist, edits are forwarded to a callback, and
 * events and parameter points sit in fixed arrays. The adders refuse new entries once an array is
 * full, and the getters check the index before they read.
 */
#include "hosts/vst3/HostObjects.h"

namespace morvellan::vst3host {

tresult PlugInterfaceSupport::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerFace<IPlugInterfaceSupport>(this, IPlugInterfaceSupport_iid, iid, obj);
}

tresult PlugInterfaceSupport::isPlugInterfaceSupported(const TUID iid)
{
    for (const Uid* u : {&IComponent_iid, &IAudioProcessor_iid, &IEditController_iid, &IEditController2_iid,
                         &IConnectionPoint_iid, &IUnitInfo_iid, &IMidiMapping_iid, &IProcessContextRequirements_iid})
        if (uidEquals(iid, *u))
            return kResultOk;
    return kResultFalse;
}

tresult HostApplication::queryInterface(const TUID iid, void** obj)
{
    // The support object is a member, so the plug-in receives a pointer into this object, valid
    // only as long as the application object lives.
    if (uidEquals(iid, IPlugInterfaceSupport_iid)) {
        *obj = static_cast<IPlugInterfaceSupport*>(&support);
        return kResultOk;
    }
    return vst3common::answerFace<IHostApplication>(this, IHostApplication_iid, iid, obj);
}

tresult HostApplication::getName(String128 name)
{
    const char* text = "Morvellan";
    // Ten characters are the nine letters of the name and its closing zero; the rest of the buffer
    // stays untouched.
    for (int i = 0; i < 10; ++i)
        name[i] = static_cast<char16>(text[i]);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    return vst3common::createHostObject(cid, iid, obj);
}

tresult ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    // Each base has its own address inside the object, so the pointer is cast to the requested
    // base before it becomes void. FUnknown is answered through the first base, which gives the
    // object one identity.
    if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IComponentHandler_iid)) {
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (uidEquals(iid, IComponentHandler2_iid)) {
        *obj = static_cast<IComponentHandler2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    // Calling an empty std::function would throw, so without a target the edit is dropped and
    // still answered with kResultOk.
    if (onPerformEdit)
        onPerformEdit(id, value);
    return kResultOk;
}

MemoryStream::MemoryStream(const void* data, std::size_t size)
    : bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
}

tresult EventList::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerFace<IEventList>(this, IEventList_iid, iid, obj);
}

tresult EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    e = events[index];
    return kResultOk;
}

tresult EventList::addEvent(Event& e)
{
    if (count >= kCapacity)
        return kOutOfMemory;
    events[count++] = e;
    return kResultOk;
}

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    return vst3common::answerFace<IParamValueQueue>(this, IParamValueQueue_iid, iid, obj);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = offsets[index];
    value = values[index];
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    if (count >= kCapacity)
        return kOutOfMemory;
    index = count;
    offsets[count] = sampleOffset;
    values[count] = value;
    ++count;
    return kResultOk;
}

// A point is dropped when no queue can be had for the parameter or when its queue already holds 64
// points.
bool ParameterChanges::addPointTo(ParamID id, int32 offset, double value)
{
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    if (q == nullptr)
        return false;
    int32 pointIndex = 0;
    return q->addPoint(offset, value, pointIndex) == kResultOk;
}

} // namespace morvellan::vst3host

#include "hosts/vst3/HostObjects.h"

#include <algorithm>
#include <cstring>

namespace morvellan::vst3host {

namespace {

template <class Self, class Iface>
tresult answerSelf(Self* self, const Uid& iid, const TUID asked, void** obj)
{
    if (uidEquals(asked, FUnknown_iid) || uidEquals(asked, iid)) {
        *obj = static_cast<Iface*>(self);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

tresult PlugInterfaceSupport::queryInterface(const TUID iid, void** obj)
{
    return answerSelf<PlugInterfaceSupport, IPlugInterfaceSupport>(this, IPlugInterfaceSupport_iid, iid, obj);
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
    if (uidEquals(iid, IPlugInterfaceSupport_iid)) {
        *obj = static_cast<IPlugInterfaceSupport*>(&support);
        return kResultOk;
    }
    return answerSelf<HostApplication, IHostApplication>(this, IHostApplication_iid, iid, obj);
}

tresult HostApplication::getName(String128 name)
{
    const char* text = "Morvellan";
    for (int i = 0; i < 10; ++i)
        name[i] = static_cast<char16>(text[i]);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (uidEquals(cid, IMessage_iid) && uidEquals(iid, IMessage_iid)) {
        *obj = static_cast<IMessage*>(new HostMessage());
        return kResultOk;
    }
    if (uidEquals(cid, IAttributeList_iid) && uidEquals(iid, IAttributeList_iid)) {
        *obj = static_cast<IAttributeList*>(new HostAttributeList());
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

tresult ComponentHandler::queryInterface(const TUID iid, void** obj)
{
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
    if (onPerformEdit)
        onPerformEdit(id, value);
    return kResultOk;
}

MemoryStream::MemoryStream(const void* data, std::size_t size)
    : bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
}

tresult MemoryStream::queryInterface(const TUID iid, void** obj)
{
    return answerSelf<MemoryStream, IBStream>(this, IBStream_iid, iid, obj);
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    std::int64_t n = 0;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (position < size)
        n = std::min<std::int64_t>(numBytes, size - position);
    if (n > 0)
        std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(n));
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (buffer == nullptr || numBytes < 0)
        return kInvalidArgument;
    const std::int64_t end = position + numBytes;
    if (end > static_cast<std::int64_t>(bytes.size()))
        bytes.resize(static_cast<std::size_t>(end), 0);
    if (numBytes > 0)
        std::memcpy(bytes.data() + position, buffer, static_cast<std::size_t>(numBytes));
    position = end;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    std::int64_t base = 0;
    if (mode == kIBSeekSet)
        base = 0;
    else if (mode == kIBSeekCur)
        base = position;
    else if (mode == kIBSeekEnd)
        base = static_cast<std::int64_t>(bytes.size());
    else
        return kInvalidArgument;
    const std::int64_t target = base + pos;
    if (target < 0)
        return kInvalidArgument;
    position = target;
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult EventList::queryInterface(const TUID iid, void** obj)
{
    return answerSelf<EventList, IEventList>(this, IEventList_iid, iid, obj);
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
    return answerSelf<ParamValueQueue, IParamValueQueue>(this, IParamValueQueue_iid, iid, obj);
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

tresult ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    return answerSelf<ParameterChanges, IParameterChanges>(this, IParameterChanges_iid, iid, obj);
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= count)
        return nullptr;
    return &queues[index];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < count; ++i) {
        if (queues[i].paramId == id) {
            index = i;
            return &queues[i];
        }
    }
    if (count >= kCapacity) {
        index = 0;
        return nullptr;
    }
    queues[count].paramId = id;
    queues[count].count = 0;
    index = count;
    return &queues[count++];
}

bool ParameterChanges::addPointTo(ParamID id, int32 offset, double value)
{
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    if (q == nullptr)
        return false;
    int32 pointIndex = 0;
    return q->addPoint(offset, value, pointIndex) == kResultOk;
}

tresult HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    tresult r = answerSelf<HostAttributeList, IAttributeList>(this, IAttributeList_iid, iid, obj);
    if (r == kResultOk)
        addRef();
    return r;
}

uint32 HostAttributeList::addRef()
{
    return static_cast<uint32>(m_refs.fetch_add(1) + 1);
}

uint32 HostAttributeList::release()
{
    const int32 left = m_refs.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return static_cast<uint32>(left < 0 ? 0 : left);
}

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr)
        return kInvalidArgument;
    Value v;
    v.kind = 0;
    v.i = value;
    m_values[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    if (id == nullptr)
        return kResultFalse;
    auto it = m_values.find(id);
    if (it == m_values.end() || it->second.kind != 0)
        return kResultFalse;
    value = it->second.i;
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    if (id == nullptr)
        return kInvalidArgument;
    Value v;
    v.kind = 1;
    v.f = value;
    m_values[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    if (id == nullptr)
        return kResultFalse;
    auto it = m_values.find(id);
    if (it == m_values.end() || it->second.kind != 1)
        return kResultFalse;
    value = it->second.f;
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (id == nullptr)
        return kInvalidArgument;
    Value v;
    v.kind = 2;
    if (string != nullptr) {
        std::size_t n = 0;
        while (string[n] != 0)
            ++n;
        const auto* p = reinterpret_cast<const std::uint8_t*>(string);
        v.bytes.assign(p, p + (n + 1) * sizeof(TChar));
    }
    m_values[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    if (id == nullptr || string == nullptr)
        return kResultFalse;
    auto it = m_values.find(id);
    if (it == m_values.end() || it->second.kind != 2)
        return kResultFalse;
    const std::size_t units = sizeInBytes / sizeof(TChar);
    if (units == 0)
        return kResultOk;
    // Always terminated inside the destination: a plug-in reading a cut text must
    // not run past its buffer.
    const std::size_t stored = it->second.bytes.size() / sizeof(TChar);
    const std::size_t copy = std::min(stored, units);
    if (copy > 0)
        std::memcpy(string, it->second.bytes.data(), copy * sizeof(TChar));
    string[copy < units ? copy : units - 1] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (id == nullptr)
        return kInvalidArgument;
    Value v;
    v.kind = 3;
    if (data != nullptr && sizeInBytes > 0) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        v.bytes.assign(p, p + sizeInBytes);
    }
    m_values[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    data = nullptr;
    sizeInBytes = 0;
    if (id == nullptr)
        return kResultFalse;
    auto it = m_values.find(id);
    if (it == m_values.end() || it->second.kind != 3)
        return kResultFalse;
    data = it->second.bytes.data();
    sizeInBytes = static_cast<uint32>(it->second.bytes.size());
    return kResultOk;
}

HostMessage::~HostMessage()
{
    if (m_attributes != nullptr)
        m_attributes->release();
}

tresult HostMessage::queryInterface(const TUID iid, void** obj)
{
    tresult r = answerSelf<HostMessage, IMessage>(this, IMessage_iid, iid, obj);
    if (r == kResultOk)
        addRef();
    return r;
}

uint32 HostMessage::addRef()
{
    return static_cast<uint32>(m_refs.fetch_add(1) + 1);
}

uint32 HostMessage::release()
{
    const int32 left = m_refs.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return static_cast<uint32>(left < 0 ? 0 : left);
}

IAttributeList* HostMessage::getAttributes()
{
    if (m_attributes == nullptr)
        m_attributes = new HostAttributeList();
    return m_attributes;
}

} // namespace morvellan::vst3host

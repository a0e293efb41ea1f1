#pragma once
// Host-side VST3 objects that the in-process host and the VST3 host program share:
// messages and attribute lists (heap objects with atomic reference counts), the
// in-memory stream over a byte vector, the fixed-capacity parameter changes and the
// host application's object factory. Plain C++ without Qt.

#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace vst3common {

using namespace vst3sdk;

/** queryInterface of an object with the one face Iface: iid Iface or FUnknown hands
    out self, anything else is kNoInterface. An object embedded in its owner counts
    nothing; a counted one (Counted) is counted once more for the caller. */
template <class Iface, bool Counted = false, class Self>
tresult answerFace(Self* self, const Uid& faceIid, const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (uidEquals(iid, faceIid) || uidEquals(iid, FUnknown_iid)) {
        if constexpr (Counted)
            self->addRef();
        *obj = static_cast<Iface*>(self);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

template <class Iface, class Self>
tresult answerCounted(Self* self, const Uid& faceIid, const TUID iid, void** obj)
{
    return answerFace<Iface, true>(self, faceIid, iid, obj);
}

struct AttributeValue
{
    std::int32_t kind = 0; ///< 0 integer, 1 float, 2 string, 3 binary
    std::int64_t integer = 0;
    double real = 0.0;
    std::vector<char16_t> text; ///< with its terminating zero
    std::vector<std::uint8_t> binary;
};

class HostAttributeList final : public IAttributeList
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    tresult setString(AttrID id, const TChar* string) override;
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    const AttributeValue* find(AttrID id, std::int32_t kind) const;
    std::unordered_map<std::string, AttributeValue> values_;
    std::atomic<std::int32_t> refs_{1};
};

class HostMessage final : public IMessage
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    FIDString getMessageID() override;
    void setMessageID(FIDString id) override;
    IAttributeList* getAttributes() override;

private:
    std::string id_;
    HostAttributeList* attributes_ = nullptr;
    std::atomic<std::int32_t> refs_{1};
};

/** IHostApplication::createInstance: a new message or attribute list when both ids
    name it, else kResultFalse with *obj cleared. */
tresult createHostObject(TUID cid, TUID iid, void** obj);

/** The host's IBStream over the byte vector Self::bytesOf() returns. Embedded in its
    owner: addRef and release answer 1000 and do nothing. Writing past the end grows
    the vector with zeros; seeking before the start is refused. */
template <class Self>
class VectorStream : public IBStream
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        return answerFace<IBStream>(this, IBStream_iid, iid, obj);
    }
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }

    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        std::vector<std::uint8_t>& bytes = store();
        const auto size = static_cast<std::int64_t>(bytes.size());
        const std::int64_t left = position < size ? size - position : 0;
        const std::int64_t n = std::min<std::int64_t>(numBytes, left);
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(n));
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32>(n);
        return kResultOk;
    }

    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (buffer == nullptr || numBytes < 0)
            return kInvalidArgument;
        std::vector<std::uint8_t>& bytes = store();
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

    tresult seek(int64 pos, int32 mode, int64* result) override
    {
        std::int64_t target = 0;
        switch (mode) {
        case kIBSeekSet: target = pos; break;
        case kIBSeekCur: target = position + pos; break;
        case kIBSeekEnd: target = static_cast<std::int64_t>(store().size()) + pos; break;
        default: return kInvalidArgument;
        }
        if (target < 0)
            return kInvalidArgument;
        position = target;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult tell(int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    std::int64_t position = 0;

private:
    std::vector<std::uint8_t>& store() { return static_cast<Self*>(this)->bytesOf(); }
};

/** Fixed-capacity IParameterChanges over Queue, an IParamValueQueue with a public
    paramId and clearPoints(). Embedded in its owner: addRef and release answer 1000
    and do nothing. Never allocates. */
template <class Queue, int Capacity>
class FixedParameterChanges : public IParameterChanges
{
public:
    static constexpr int kCapacity = Capacity;

    tresult queryInterface(const TUID iid, void** obj) override
    {
        return answerFace<IParameterChanges>(this, IParameterChanges_iid, iid, obj);
    }
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    int32 getParameterCount() override { return count; }

    IParamValueQueue* getParameterData(int32 index) override
    {
        if (index < 0 || index >= count)
            return nullptr;
        return &queues[index];
    }

    /** The queue of id, a new empty one when there is room, else null with index 0. */
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override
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
        queues[count].clearPoints();
        index = count;
        return &queues[count++];
    }

    void clear() { count = 0; }

    Queue queues[Capacity];
    std::int32_t count = 0;
};

} // namespace vst3common

/*
 * Backs the attribute lists and messages that a host hands to plug-ins, with lifetime governed by
 * an atomic count that starts at 1 for the creator. createHostObject makes either kind from a pair
 * of ids. A message creates its attribute list on first request and holds one reference to it
 * until its own count runs out. Values sit in a map by id, tagged with a kind that getters must
 * match.
 */
#include "hosts/vst3sdk/Vst3HostObjects.h"

namespace vst3common {

// ---- attribute list ---------------------------------------------------------

tresult HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    // A successful answer adds a reference, so the caller owes one release for it.
    return answerCounted<IAttributeList>(this, IAttributeList_iid, iid, obj);
}

uint32 HostAttributeList::addRef()
{
    return static_cast<uint32>(refs_.fetch_add(1) + 1);
}

uint32 HostAttributeList::release()
{
    // fetch_sub returns the count before the subtraction, hence the further minus 1: a sole owner
    // sees 1 - 1 = 0 and the object goes. No member may be touched after the delete.
    const std::int32_t n = refs_.fetch_sub(1) - 1;
    if (n <= 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(n);
}

// A value stored under another kind counts as absent, so getInt on an id last written by setFloat
// gives kResultFalse.
const AttributeValue* HostAttributeList::find(AttrID id, std::int32_t kind) const
{
    // Building the std::string key from a null pointer would be undefined behaviour.
    if (id == nullptr)
        return nullptr;
    auto it = values_.find(id);
    if (it == values_.end() || it->second.kind != kind)
        return nullptr;
    return &it->second;
}

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr)
        return kInvalidArgument;
    AttributeValue v;
    v.kind = 0;
    v.integer = value;
    // Replaces whatever the id held before, including a value of another kind.
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    const AttributeValue* v = find(id, 0);
    if (v == nullptr)
        return kResultFalse;
    value = v->integer;
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    if (id == nullptr)
        return kInvalidArgument;
    AttributeValue v;
    v.kind = 1;
    v.real = value;
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    const AttributeValue* v = find(id, 1);
    if (v == nullptr)
        return kResultFalse;
    value = v->real;
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (id == nullptr)
        return kInvalidArgument;
    AttributeValue v;
    v.kind = 2;
    if (string != nullptr) {
        std::size_t n = 0;
        while (string[n] != 0)
            ++n;
        // The + 1 takes the terminator along: "ab" is stored as 3 units. A null string leaves the
        // text empty, without a terminator.
        v.text.assign(string, string + n + 1);
    }
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const AttributeValue* v = find(id, 2);
    if (v == nullptr || string == nullptr)
        return kResultFalse;
    // The size is in bytes, and an odd byte is dropped: 7 bytes hold 3 units.
    const std::size_t units = sizeInBytes / sizeof(TChar);
    if (units == 0)
        return kResultOk;
    // Always terminated inside the destination: a plug-in reading a cut text must
    // not run past its buffer.
    const std::size_t copy = std::min(v->text.size(), units);
    if (copy > 0)
        std::memcpy(string, v->text.data(), copy * sizeof(TChar));
    // With "abc" stored as 4 units, a 4-byte buffer has 2 units: both are copied, then the last
    // becomes zero, leaving "a". With room for 10, the zero lands at index 4.
    string[copy < units ? copy : units - 1] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (id == nullptr)
        return kInvalidArgument;
    AttributeValue v;
    v.kind = 3;
    if (data != nullptr && sizeInBytes > 0) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        v.binary.assign(p, p + sizeInBytes);
    }
    values_[id] = std::move(v);
    return kResultOk;
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const AttributeValue* v = find(id, 3);
    if (v == nullptr) {
        data = nullptr;
        sizeInBytes = 0;
        return kResultFalse;
    }
    // The pointer is borrowed from the stored vector; it goes stale once the id is set again or
    // the list is destroyed.
    data = v->binary.data();
    sizeInBytes = static_cast<uint32>(v->binary.size());
    return kResultOk;
}

// ---- message ----------------------------------------------------------------

tresult HostMessage::queryInterface(const TUID iid, void** obj)
{
    return answerCounted<IMessage>(this, IMessage_iid, iid, obj);
}

uint32 HostMessage::addRef()
{
    return static_cast<uint32>(refs_.fetch_add(1) + 1);
}

uint32 HostMessage::release()
{
    const std::int32_t n = refs_.fetch_sub(1) - 1;
    if (n <= 0) {
        // Gives up the message's own reference only; a list that someone else has counted outlives
        // the message.
        if (attributes_ != nullptr)
            attributes_->release();
        delete this;
        return 0;
    }
    return static_cast<uint32>(n);
}

FIDString HostMessage::getMessageID()
{
    // An unset id, a null one and an empty one all read back as null.
    return id_.empty() ? nullptr : id_.c_str();
}

void HostMessage::setMessageID(FIDString id)
{
    id_ = id != nullptr ? id : "";
}

// The returned pointer carries no added reference: it is borrowed from the message, and a caller
// keeping it longer must call addRef.
IAttributeList* HostMessage::getAttributes()
{
    if (attributes_ == nullptr)
        attributes_ = new HostAttributeList;
    return attributes_;
}

// ---- host application -------------------------------------------------------

tresult createHostObject(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // Both ids must name the same interface. The new object leaves with its initial count of 1,
    // which the caller now owns.
    if (uidEquals(cid, IMessage_iid) && uidEquals(iid, IMessage_iid)) {
        *obj = static_cast<IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (uidEquals(cid, IAttributeList_iid) && uidEquals(iid, IAttributeList_iid)) {
        *obj = static_cast<IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

} // namespace vst3common

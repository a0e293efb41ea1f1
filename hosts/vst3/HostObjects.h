#pragma once
/*
 * Host-side VST3 objects of the VST3 host program. All but messages and attribute
 * lists are embedded in their owner and never freed through the plug-in: addRef and
 * release answer 1000 and do nothing. Messages and attribute lists are heap objects
 * with atomic reference counts.
 *
 * Threads: the event list and the parameter changes belong to the instance's
 * audio thread (fixed arrays, no allocation); the others to the main thread.
 */

#include "plugins/vst3/sdk/Vst3Interfaces.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace morvellan::vst3host {

using namespace vst3sdk;

class PlugInterfaceSupport : public IPlugInterfaceSupport
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    tresult isPlugInterfaceSupported(const TUID iid) override;
};

class HostApplication : public IHostApplication
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    tresult getName(String128 name) override;
    tresult createInstance(TUID cid, TUID iid, void** obj) override;

    PlugInterfaceSupport support;
};

class ComponentHandler : public IComponentHandler, public IComponentHandler2
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override;
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
    tresult setDirty(TBool) override { return kResultOk; }
    tresult requestOpenEditor(FIDString) override { return kResultFalse; }
    tresult startGroupEdit() override { return kResultOk; }
    tresult finishGroupEdit() override { return kResultOk; }

    std::function<void(std::uint32_t, double)> onPerformEdit;
};

class MemoryStream : public IBStream
{
public:
    MemoryStream() = default;
    MemoryStream(const void* data, std::size_t size);
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
};

class EventList : public IEventList
{
public:
    static constexpr int kCapacity = 256;
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    int32 getEventCount() override { return count; }
    tresult getEvent(int32 index, Event& e) override;
    tresult addEvent(Event& e) override;
    void clear() { count = 0; }

    Event events[kCapacity] = {};
    int32 count = 0;
};

class ParamValueQueue : public IParamValueQueue
{
public:
    static constexpr int kCapacity = 64;
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    ParamID getParameterId() override { return paramId; }
    int32 getPointCount() override { return count; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    ParamID paramId = 0;
    int32 offsets[kCapacity] = {};
    double values[kCapacity] = {};
    int32 count = 0;
};

class ParameterChanges : public IParameterChanges
{
public:
    static constexpr int kCapacity = 64;
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return 1000; }
    uint32 release() override { return 1000; }
    int32 getParameterCount() override { return count; }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;
    void clear() { count = 0; }
    /** Adds one point to parameter id; false when it had to be dropped. */
    bool addPointTo(ParamID id, int32 offset, double value);

    ParamValueQueue queues[kCapacity];
    int32 count = 0;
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
    struct Value
    {
        int kind = 0; // 0 int, 1 float, 2 string, 3 binary
        int64 i = 0;
        double f = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::map<std::string, Value> m_values;
    std::atomic<int32> m_refs{1};
};

class HostMessage final : public IMessage
{
public:
    ~HostMessage();
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;
    FIDString getMessageID() override { return m_id.empty() ? nullptr : m_id.c_str(); }
    void setMessageID(FIDString id) override { m_id = id != nullptr ? id : ""; }
    IAttributeList* getAttributes() override;

private:
    std::string m_id;
    HostAttributeList* m_attributes = nullptr;
    std::atomic<int32> m_refs{1};
};

} // namespace morvellan::vst3host

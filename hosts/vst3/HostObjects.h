#pragma once
/*
 * Host-side VST3 objects of the VST3 host program. All but messages and attribute
 * lists are embedded in their owner and never freed through the plug-in: addRef and
 * release answer 1000 and do nothing. Messages, attribute lists and the stream are
 * the ones the in-process host uses too (hosts/vst3sdk/Vst3HostObjects.h).
 *
 * Threads: the event list and the parameter changes belong to the instance's
 * audio thread (fixed arrays, no allocation); the others to the main thread.
 */

#include "hosts/vst3sdk/Vst3HostObjects.h"
#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <cstdint>
#include <functional>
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

class MemoryStream : public vst3common::VectorStream<MemoryStream>
{
public:
    MemoryStream() = default;
    MemoryStream(const void* data, std::size_t size);
    std::vector<std::uint8_t>& bytesOf() { return bytes; }

    std::vector<std::uint8_t> bytes;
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
    void clearPoints() { count = 0; }

    ParamID paramId = 0;
    int32 offsets[kCapacity] = {};
    double values[kCapacity] = {};
    int32 count = 0;
};

class ParameterChanges : public vst3common::FixedParameterChanges<ParamValueQueue, 64>
{
public:
    /** Adds one point to parameter id; false when it had to be dropped. */
    bool addPointTo(ParamID id, int32 offset, double value);
};

using HostAttributeList = vst3common::HostAttributeList;
using HostMessage = vst3common::HostMessage;

} // namespace morvellan::vst3host

// A VST3 test plug-in for the host program: one stereo effect object (component,
// processor, controller and MIDI mapping in one) whose output is the input times
// its gain (parameter 0, default 0.5; controller 7 is mapped to it). Notes on
// pitches 1 to 4 misbehave on purpose:
//   1 a null write inside process (caught by the host's guard),
//   2 process never returns (a hang),
//   3 abort() (the host process dies),
//   4 the latency becomes 64 samples.
// State is "OFP1" + the gain as a float; a state starting "CRSH" faults in setState.
// A block whose first input sample is 7 reports its events instead of audio: left
// output sample k = type x 1e6 + pitch x 1e4 + offset of event k (type 0 note-on,
// 1 note-off), right output sample 0 = the event count.

#include "hosts/vst3sdk/Vst3Interfaces.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace vst3sdk;

// C linkage keeps the names unmangled so a host can look them up by name, and default visibility
// exports them even when the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The factory both announces this id and compares it in createInstance, so the two uses have to
// stay the same constant.
constexpr Uid kClassId = makeUid(0x4D6F7276, 0x4F6F7046, 0x61756C74, 0x50677631);

// Copies at most 127 characters and then the terminator, which fills a String128 exactly; longer
// names are cut. Characters are widened one by one, which suits plain ASCII.
void copyName(String128 dst, const char* src)
{
    int i = 0;
    for (; src[i] != 0 && i < 127; ++i)
        dst[i] = static_cast<char16>(src[i]);
    dst[i] = 0;
}

// All four interfaces share one object and one reference count. Gain and latency are atomics
// because process changes them while control calls may read them from another thread.
class FaultEffect final : public IComponent, public IAudioProcessor, public IEditController, public IMidiMapping
{
public:
    // Each base sits at its own address inside the object, so the casts decide which pointer the
    // caller gets. FUnknown goes through IComponent whichever interface is asked, which gives the
    // object a single identity.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IComponent_iid) || uidEquals(iid, IPluginBase_iid))
            *obj = static_cast<IComponent*>(this);
        else if (uidEquals(iid, IAudioProcessor_iid))
            *obj = static_cast<IAudioProcessor*>(this);
        else if (uidEquals(iid, IEditController_iid))
            *obj = static_cast<IEditController*>(this);
        else if (uidEquals(iid, IMidiMapping_iid))
            *obj = static_cast<IMidiMapping*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        // The returned pointer carries a reference that the caller has to release.
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return ++refs_; }
    uint32 release() override
    {
        // The count is kept in a local because members are gone after the delete.
        const uint32 left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IPluginBase
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }

    // IComponent
    tresult getControllerClassId(TUID) override { return kNotImplemented; }
    tresult setIoMode(int32) override { return kResultOk; }
    int32 getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 1; }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        if (index != 0)
            return kInvalidArgument;
        bus.mediaType = type;
        bus.direction = dir;
        // For audio this is the two stereo channels, for the event bus the 16 MIDI channels.
        bus.channelCount = type == kAudio ? 2 : 16;
        copyName(bus.name, type == kAudio ? "Main" : "MIDI");
        bus.busType = kMain;
        bus.flags = 1;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream* state) override
    {
        char buf[8] = {};
        int32 got = 0;
        state->read(buf, 8, &got);
        // This test comes before the length check below, so a state of just the four bytes CRSH is
        // enough to fault.
        if (got >= 4 && std::memcmp(buf, "CRSH", 4) == 0) {
            // volatile keeps the compiler from dropping the write through null.
            volatile int* p = nullptr;
            *p = 1;
        }
        // A short or foreign state is refused before gain_ is touched, so the old gain stays.
        if (got < 8 || std::memcmp(buf, "OFP1", 4) != 0)
            return kResultFalse;
        float g = 0;
        // Copying the bytes avoids an unaligned read. They are in the machine's own byte order, as
        // getState writes them.
        std::memcpy(&g, buf + 4, 4);
        gain_.store(g);
        return kResultOk;
    }
    // Writes the eight bytes that setState expects. On a little-endian machine the default gain
    // 0.5 follows the tag as 00 00 00 3F.
    tresult getState(IBStream* state) override
    {
        char buf[8] = {'O', 'F', 'P', '1'};
        const float g = gain_.load();
        std::memcpy(buf + 4, &g, 4);
        int32 written = 0;
        return state->write(buf, 8, &written);
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultOk; }
    tresult getBusArrangement(BusDirection, int32, SpeakerArrangement& arr) override
    {
        arr = kStereo;
        return kResultOk;
    }
    // process uses the 32-bit buffers without looking at the sample size, so other sizes have to
    // be refused here.
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 getLatencySamples() override { return latency_.load(); }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    // Events come first, then parameter changes, then audio. A misbehaving note therefore strikes
    // before any output is written, and a gain change applies to the whole block it arrives in.
    tresult process(ProcessData& data) override
    {
        if (data.inputEvents != nullptr) {
            const int32 n = data.inputEvents->getEventCount();
            for (int32 i = 0; i < n; ++i) {
                Event e {};
                if (data.inputEvents->getEvent(i, e) != kResultOk || e.type != Event::kNoteOnEvent)
                    continue;
                switch (e.noteOn.pitch) {
                case 1: {
                    volatile int* p = nullptr;
                    *p = 42;
                    break;
                }
                case 2:
                    // 600 sleeps of one second hold the call for ten minutes.
                    for (int s = 0; s < 600; ++s)
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                    break;
                case 3:
                    // abort does not return, so no break is needed before the next case.
                    std::abort();
                case 4:
                    // The new latency stays for the life of the object. The host is not notified
                    // from here; it sees 64 when it next calls getLatencySamples.
                    latency_.store(64);
                    break;
                default:
                    break;
                }
            }
        }
        if (data.inputParameterChanges != nullptr) {
            const int32 n = data.inputParameterChanges->getParameterCount();
            for (int32 i = 0; i < n; ++i) {
                IParamValueQueue* q = data.inputParameterChanges->getParameterData(i);
                int32 offset = 0;
                double value = 0;
                // Just the last point of the queue counts and its offset is ignored: with 0.2 at
                // sample 0 and 0.8 at sample 100, the whole block uses 0.8.
                if (q != nullptr && q->getParameterId() == 0 && q->getPointCount() > 0
                    && q->getPoint(q->getPointCount() - 1, offset, value) == kResultOk)
                    gain_.store(static_cast<float>(value));
            }
        }
        // A call without outputs ends here, after its events and parameter changes have taken
        // effect.
        if (data.numOutputs < 1 || data.outputs == nullptr)
            return kResultOk;
        // The sample count is tested before the first sample is read, so an empty block never
        // touches the buffer. 7 is exact as a float, which makes the equality test reliable.
        if (data.numInputs > 0 && data.numSamples > 0 && data.inputs[0].channelBuffers32[0][0] == 7.0f
            && data.outputs[0].numChannels >= 2) {
            float* left = data.outputs[0].channelBuffers32[0];
            float* right = data.outputs[0].channelBuffers32[1];
            // The marker has been read by now, so clearing the outputs does no harm even if the
            // host passes the same buffers for input and output.
            std::fill_n(left, data.numSamples, 0.0f);
            std::fill_n(right, data.numSamples, 0.0f);
            const int32 n = data.inputEvents != nullptr ? data.inputEvents->getEventCount() : 0;
            // The list is cut at the block length, but right[0] still gives the full count, so a
            // reader can tell that events are missing.
            for (int32 i = 0; i < n && i < data.numSamples; ++i) {
                Event e {};
                data.inputEvents->getEvent(i, e);
                const int pitch = e.type == Event::kNoteOnEvent ? e.noteOn.pitch : e.noteOff.pitch;
                // A note-off of pitch 60 at offset 32 gives 1000000 + 600000 + 32 = 1600032. Whole
                // numbers up to 16777216 are exact in a float, so the three parts can be separated
                // again.
                left[i] = static_cast<float>((e.type == Event::kNoteOnEvent ? 0 : 1) * 1000000 + pitch * 10000
                                             + e.sampleOffset);
            }
            right[0] = static_cast<float>(n);
            return kResultOk;
        }
        // Loaded once so that the whole block uses one gain, even if setState stores another
        // meanwhile.
        const float g = gain_.load();
        for (int32 c = 0; c < data.outputs[0].numChannels; ++c) {
            float* out = data.outputs[0].channelBuffers32[c];
            // An output channel with no matching input channel gets silence.
            const float* in = (data.numInputs > 0 && c < data.inputs[0].numChannels)
                ? data.inputs[0].channelBuffers32[c]
                : nullptr;
            for (int32 i = 0; i < data.numSamples; ++i)
                out[i] = in != nullptr ? in[i] * g : 0.0f;
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return 0; }

    // IEditController
    tresult setComponentState(IBStream*) override { return kResultOk; }
    tresult getParameterCount() override { return 1; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index != 0)
            return kInvalidArgument;
        // Resetting the structure first leaves no old caller data in the fields not set below.
        info = ParameterInfo {};
        info.id = 0;
        copyName(info.title, "Gain");
        // Has to match the starting value of gain_.
        info.defaultNormalizedValue = 0.5;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID, ParamValue, String128 s) override
    {
        copyName(s, "");
        return kResultOk;
    }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    // Plain and normalised values are the same here, so both conversions return their argument.
    ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    // Reads the value that process and setState store; the controller side keeps no copy of its
    // own.
    ParamValue getParamNormalized(ParamID) override { return gain_.load(); }
    // Accepts the value but drops it: the gain moves through parameter changes in process or
    // through setState.
    tresult setParamNormalized(ParamID, ParamValue) override { return kResultOk; }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }

    // IMidiMapping
    tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber cc, ParamID& id) override
    {
        // Controller 7 on another channel or bus is not mapped, and id is then left untouched.
        if (bus == 0 && channel == 0 && cc == 7) {
            id = 0;
            return kResultOk;
        }
        return kResultFalse;
    }

private:
    // Starts at 1 for the creator, which createInstance gives up once the caller has its own
    // reference.
    std::atomic<uint32> refs_{1};
    std::atomic<float> gain_{0.5f};
    std::atomic<uint32> latency_{0};
};

// A single static object that is never deleted, so its reference counting is a constant 1 and
// queryInterface has nothing to count.
class Factory final : public IPluginFactory2
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IPluginFactory_iid) || uidEquals(iid, IPluginFactory2_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo {};
        std::strcpy(info->vendor, "Morvellan Tests");
        return kResultOk;
    }
    int32 countClasses() override { return 1; }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0)
            return kInvalidArgument;
        *info = PClassInfo {};
        std::memcpy(info->cid, kClassId.bytes, 16);
        std::strcpy(info->category, "Audio Module Class");
        // The tab is deliberate test data: printed raw it would split a tab-separated listing,
        // while tsvField turns it into a space.
        std::strcpy(info->name, "Oop\tFault");
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index != 0)
            return kInvalidArgument;
        *info = PClassInfo2 {};
        // The id is 16 raw bytes that may include zeros, so it is copied by length and not as a
        // string.
        std::memcpy(info->cid, kClassId.bytes, 16);
        std::strcpy(info->category, "Audio Module Class");
        std::strcpy(info->name, "Oop\tFault");
        std::strcpy(info->subCategories, "Fx");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        if (!uidEquals(cid, kClassId))
            return kResultFalse;
        // The new object starts at 1, a successful query makes it 2, and the release leaves 1 for
        // the caller. If the interface is unknown, the release reaches 0 and deletes the object,
        // and *obj stays null.
        auto* e = new FaultEffect();
        const tresult r = e->queryInterface(iid, obj);
        e->release();
        return r;
    }
};

// Lives as long as the module stays loaded, so pointers to it must not be used after unloading.
Factory gFactory;

} // namespace

EXPORT IPluginFactory* GetPluginFactory()
{
    return &gFactory;
}

// Neither module hook has anything to set up or tear down; true reports success to the host.
EXPORT bool ModuleEntry(void*)
{
    return true;
}

EXPORT bool ModuleExit()
{
    return true;
}

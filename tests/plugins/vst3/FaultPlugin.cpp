// A VST3 test plug-in that faults on command: a stereo effect with an event input,
// five parameters (id 0 "Gain", ids 1-4 untitled) and a MIDI mapping. Output is the
// input times 2 x gain.

#include "hosts/vst3sdk/Vst3Interfaces.h"
#include "tests/plugins/vst3/FaultPluginControl.h"

#include <xcb/xcb.h>

#include <atomic>
#include <pthread.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace vst3sdk;

// The exported functions give a host a static factory, which builds plug-ins that are component,
// processor and controller in one object. Everything a test sets or reads goes through gControl:
// its switches choose which calls fault, fail, wait or answer oddly, and its counters and lists
// record what the host did. Calls with a named fault pass through maybeCrash, which looks the name
// up in the list in gControl. The control belongs to the module, so its settings hold for every
// instance in the process. The handler and the open view are remembered on the side, so that a
// test can make the plug-in call its host.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Also the state that a reset goes back to. A gain of 0.5 passes the input through unchanged,
// since the output factor is twice the gain.
FaultPluginControl makeControl()
{
    FaultPluginControl c{};
    c.gain = 0.5;
    c.viewResizable = true;
    c.viewWidth = 400;
    c.viewHeight = 300;
    return c;
}

// Holds the gain used for processing as well, so two instances in one process share it.
FaultPluginControl gControl = makeControl();

// The component handler of the last plug-in that was given one.
std::atomic<IComponentHandler*> gLastHandler{nullptr};

// The factory builds the same class for both ids; the second one lets it list a separate
// controller class.
inline constexpr Uid kClassId = makeUid(0x4D6F7276, 0x656C6C61, 0x6E466175, 0x6C745031);
inline constexpr Uid kControllerId = makeUid(0x4D6F7276, 0x656C6C61, 0x6E466175, 0x6C744331);

// The list holds fault names separated by spaces, and a name must match as a whole word:
// "entryfalse" does not trigger "entry". A list containing "all" triggers every name except the
// two that ask for a bad return value instead of a fault.
bool crashes(const char* what)
{
    // The test sets the list with atomic stores while builder threads may be here.
    char list[sizeof gControl.crash];
    // The search runs on a private copy, so it does not read the shared bytes while they are being
    // changed.
    for (std::size_t i = 0; i < sizeof list; ++i)
        list[i] = __atomic_load_n(&gControl.crash[i], __ATOMIC_ACQUIRE);
    // Ends the copy even if the shared list fills its array, which keeps the string functions
    // inside it.
    list[sizeof list - 1] = 0;
    if (std::strstr(list, "all") != nullptr && std::strcmp(what, "nullfactory") != 0
        && std::strcmp(what, "entryfalse") != 0)
        return true;
    const std::size_t n = std::strlen(what);
    // The search goes on after a rejected hit, because the word may come later. In "entryfalse
    // entry" the hit at 0 is part of a longer word and the one at 11 counts.
    for (const char* p = std::strstr(list, what); p != nullptr; p = std::strstr(p + 1, what)) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == 0 || p[n] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Returns normally unless the name is listed. It then throws an exception into the caller or
// writes through a null pointer, so a test can try the host against both kinds of failure.
void maybeCrash(const char* what)
{
    if (!crashes(what))
        return;
    if (gControl.throwInsteadOfCrash)
        throw std::runtime_error(what);
    // An atomic store faults all the same; the thread sanitiser does not take two
    // plug-ins that fault at once on two mix workers for a race.
    int* volatile p = nullptr;
    // The pointer is volatile, so the compiler has to load it at run time and can't drop the store
    // as one it knows to be through null.
    __atomic_store_n(p, 42, __ATOMIC_RELAXED);
}

// Widens plain ASCII one character at a time. Clearing the whole array first supplies the
// terminator, and stopping at 127 characters keeps it.
void copyName(String128 dst, const char* src)
{
    std::memset(dst, 0, sizeof(String128));
    for (int i = 0; src[i] != 0 && i < 127; ++i)
        dst[i] = static_cast<char16_t>(src[i]);
}

// One static object serves all views, so its reference count is fixed and release must not delete
// it.
class Ticker final : public ITimerHandler
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, ITimerHandler_iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onTimer() override
    {
        // Counted before the possible fault, so the tick that faults is included.
        ++gControl.timerTicks;
        maybeCrash("timer");
    }
};

Ticker gTicker;

// An X11 editor: optionally puts a child window into its parent on attached.
class FaultView final : public IPlugView
{
public:
    // The count goes up here and down in the destructor, so a test can see whether the host
    // released its views.
    FaultView() { ++gControl.viewsAlive; }
    virtual ~FaultView()
    {
        --gControl.viewsAlive;
        // Keeps faultPluginViewResize from using a view that is gone, even if the host released it
        // without calling removed.
        if (gOpenView == this)
            gOpenView = nullptr;
        // Closing the connection also makes the X server destroy the child window created through
        // it.
        if (conn_ != nullptr)
            xcb_disconnect(conn_);
    }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IPlugView_iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++refs_; }
    uint32 release() override
    {
        // The count is kept in a local because the members are gone after the delete.
        const int n = --refs_;
        if (n == 0)
            delete this;
        return static_cast<uint32>(n);
    }
    tresult isPlatformTypeSupported(FIDString type) override
    {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kResultFalse;
    }
    // The frame must have been set before this call for the run loop to be found. The timer and
    // the window are made whatever attachedResult says, so a failing answer can come with both in
    // place.
    tresult attached(void* parent, FIDString) override
    {
        maybeCrash("attached");
        gOpenView = this;
        // The successful query hands over a reference to the run loop, which removed() gives back
        // after taking the timer out.
        if (gControl.viewUsesRunLoop && frame_ != nullptr
            && frame_->queryInterface(IRunLoop_iid.bytes, reinterpret_cast<void**>(&runLoop_)) == kResultOk)
            runLoop_->registerTimer(&gTicker, 5);
        if (gControl.viewMakesWindow) {
            // The view uses a connection of its own to the default display, so its window belongs
            // to a different X client than the host's.
            conn_ = xcb_connect(nullptr, nullptr);
            const xcb_window_t w = xcb_generate_id(conn_);
            // On X11 the parent is a window id carried in the pointer's value, not an address to
            // be read.
            const auto p = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(parent));
            xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, p, 0, 0, static_cast<uint16>(gControl.viewWidth),
                              static_cast<uint16>(gControl.viewHeight), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(conn_, w);
            // This request needs a reply, and the server handles a client's requests in order.
            // Waiting for it therefore sends the create and map requests and sees them handled.
            xcb_get_input_focus_reply_t* sync = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
            std::free(sync); // the window exists before attached returns
        }
        return gControl.attachedResult;
    }
    // Undoes the timer and forgets the run loop, so a second call finds nothing to release. The X
    // connection stays open until the view is destroyed.
    tresult removed() override
    {
        ++gControl.removedCalls;
        if (gOpenView == this)
            gOpenView = nullptr;
        if (runLoop_ != nullptr) {
            runLoop_->unregisterTimer(&gTicker);
            runLoop_->release();
            runLoop_ = nullptr;
        }
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    // Normally the current size. After a late or never answer the new size shows for 60 ms, then
    // the old one, until the settling time for late and for good with never. Going from 400 to 500
    // wide with a late answer and no time set reads 500 up to 59 ms, 400 from 60 to 299 ms and 500
    // from 300 ms.
    tresult getSize(ViewRect* size) override
    {
        std::int32_t w = gControl.viewWidth;
        std::int32_t h = gControl.viewHeight;
        const int answer = pendingAnswer_;
        if (answer == kLate || answer == kNever) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - sizedAt_)
                                .count();
            // Zero or a negative setting means 300 ms.
            const int settles = gControl.viewAnswerMs > 0 ? gControl.viewAnswerMs : 300;
            if (ms >= kFallsBackMs && (answer == kNever || ms < settles)) {
                w = oldWidth_;
                h = oldHeight_;
            }
        }
        *size = {0, 0, w, h};
        return kResultOk;
    }
    // The call and its size are recorded even when the view refuses, but a refusal leaves the size
    // and any pending answer as they were.
    tresult onSize(ViewRect* r) override
    {
        ++gControl.onSizeCalls;
        gControl.lastOnSizeWidth = r->right - r->left;
        gControl.lastOnSizeHeight = r->bottom - r->top;
        if (gControl.viewAnswer == kRefuse)
            return kResultFalse;
        ViewRect shown{};
        // Asked before the new answer is stored, so the old size is the one on show at this
        // moment, even while an earlier answer is still pending.
        getSize(&shown);
        oldWidth_ = shown.right - shown.left;
        oldHeight_ = shown.bottom - shown.top;
        sizedAt_ = std::chrono::steady_clock::now();
        pendingAnswer_ = gControl.viewAnswer;
        // Keeping the size still answers with success, so the host has to ask for the size to
        // notice. Otherwise the slack is added: a width of 500 with a slack of 10 becomes 510.
        if (!gControl.viewKeepsSize) {
            gControl.viewWidth = r->right - r->left + gControl.viewSlackPx;
            gControl.viewHeight = r->bottom - r->top + gControl.viewSlackPx;
        }
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* frame) override
    {
        frame_ = frame;
        return kResultOk;
    }
    tresult canResize() override { return gControl.viewResizable ? kResultOk : kResultFalse; }
    // A fixed-size view overwrites the proposal with its own size; otherwise the proposal passes
    // unchanged. Both answer with success.
    tresult checkSizeConstraint(ViewRect* r) override
    {
        if (gControl.viewFixedSize)
            *r = {0, 0, gControl.viewWidth, gControl.viewHeight};
        return kResultOk;
    }

    // Public because the exported resize function reads it. No reference is taken, so the frame
    // must outlive its use here.
    IPlugFrame* frame_ = nullptr;
    // The view attached last, or null; with two views open only the later one can be resized from
    // the test.
    static FaultView* gOpenView;

private:
    // The values viewAnswer takes: how the view treats a size given by the host.
    enum { kAccept = 0, kRefuse = 1, kLate = 2, kNever = 3 };
    static constexpr int kFallsBackMs = 60;

    // Starts at one, the reference that the caller of createView owns.
    std::atomic<int> refs_{1};
    xcb_connection_t* conn_ = nullptr;
    IRunLoop* runLoop_ = nullptr;
    // The last host size: how it is answered, when, and the size shown before.
    int pendingAnswer_ = kAccept;
    std::chrono::steady_clock::time_point sizedAt_;
    std::int32_t oldWidth_ = 0;
    std::int32_t oldHeight_ = 0;
};

FaultView* FaultView::gOpenView = nullptr;

// The four interfaces share one object and one reference count. A host gets the controller by
// querying the component, as no separate controller class is named by it.
class FaultPlugin final : public IComponent, public IAudioProcessor, public IEditController, public IMidiMapping
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        void* face = nullptr;
        // Each interface has its own position in the object, so the cast must name the one asked
        // for. The base interface can be reached through several parents, and answering with the
        // same one each time keeps the object's identity comparable.
        if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IComponent_iid) || uidEquals(iid, IPluginBase_iid))
            face = static_cast<IComponent*>(this);
        else if (uidEquals(iid, IAudioProcessor_iid))
            face = static_cast<IAudioProcessor*>(this);
        else if (uidEquals(iid, IEditController_iid))
            face = static_cast<IEditController*>(this);
        else if (uidEquals(iid, IMidiMapping_iid))
            face = static_cast<IMidiMapping*>(this);
        if (face == nullptr) {
            *obj = nullptr;
            return kNoInterface;
        }
        // The reference belongs to the caller; a failed query takes none.
        addRef();
        *obj = face;
        return kResultOk;
    }
    uint32 addRef() override { return ++refs_; }
    uint32 release() override
    {
        const int n = --refs_;
        if (n == 0)
            delete this;
        return static_cast<uint32>(n);
    }

    tresult initialize(FUnknown* context) override
    {
        // Ready-copy builders and the loader may initialise at the same time.
        __atomic_store_n(&gControl.initializeThread, static_cast<unsigned long>(pthread_self()), __ATOMIC_RELEASE);
        // Counted before the delay and the fault, so a test can see a call that is still under way
        // or did not return.
        __atomic_add_fetch(&gControl.initializeCalls, 1, __ATOMIC_ACQ_REL);
        if (gControl.initializeDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gControl.initializeDelayMs));
        maybeCrash("initialize");
        host_ = context;
        return gControl.initializeResult;
    }
    tresult terminate() override
    {
        ++gControl.terminateCalls;
        maybeCrash("terminate");
        return kResultOk;
    }

    // IComponent
    tresult getControllerClassId(TUID) override { return kNotImplemented; }
    tresult setIoMode(int32) override { return kResultOk; }
    // There is one event input and no event output. For audio outputs mainOutputBuses goes first:
    // with 3 set, the answer is 3 whatever the extra channels are. Without it, extra channels add
    // a second bus.
    int32 getBusCount(MediaType type, BusDirection dir) override
    {
        maybeCrash("buses");
        if (type == kEvent)
            return dir == kInput ? 1 : 0;
        if (dir == kOutput && gControl.mainOutputBuses > 0)
            return gControl.mainOutputBuses;
        if (dir == kOutput)
            return gControl.extraOutputChannels > 0 ? 2 : 1;
        return 1;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        // Clearing first leaves the fields that are not set below at zero, also when the index is
        // refused.
        std::memset(&bus, 0, sizeof bus);
        bus.mediaType = type;
        bus.direction = dir;
        if (type == kEvent) {
            if (index != 0 || dir != kInput)
                return kInvalidArgument;
            bus.channelCount = 16;
            copyName(bus.name, "MIDI In");
            return kResultOk;
        }
        if (index == 0) {
            // The mono switch affects the main output only; the input stays stereo.
            bus.channelCount = (dir == kOutput && gControl.mono) ? 1 : 2;
            copyName(bus.name, dir == kInput ? "Input" : "Output");
            bus.busType = kMain;
            return kResultOk;
        }
        if (index == 1 && dir == kOutput && gControl.extraOutputChannels > 0) {
            bus.channelCount = gControl.extraOutputChannels;
            copyName(bus.name, "Aux");
            bus.busType = kAux;
            return kResultOk;
        }
        return kInvalidArgument;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool state) override
    {
        maybeCrash("setActive");
        // Only an activation that will succeed is counted. everActive then stays set through later
        // deactivations, and setupProcessing can depend on it.
        if (state != 0 && gControl.setActiveResult == kResultOk) {
            ++gControl.setActiveTrueCalls;
            gControl.everActive = true;
            // Calls the host back while it is still inside setActive, to try its handling of a
            // restart request at that point.
            if (gControl.restartFromSetActive && handler_ != nullptr)
                handler_->restartComponent(kLatencyChanged);
        }
        return gControl.setActiveResult;
    }
    // The state is the gain alone, as the eight raw bytes of a double. It is read into a local
    // first, so a missing or short stream leaves the gain untouched.
    tresult setState(IBStream* state) override
    {
        maybeCrash("setState");
        double g = 0;
        int32 got = 0;
        if (state == nullptr || state->read(&g, sizeof g, &got) != kResultOk || got != sizeof g)
            return kResultFalse;
        gControl.gain = g;
        return kResultOk;
    }
    // Writes the same eight bytes that setState expects.
    tresult getState(IBStream* state) override
    {
        maybeCrash("getState");
        double g = gControl.gain;
        return state != nullptr ? state->write(&g, sizeof g, nullptr) : kInvalidArgument;
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultOk; }
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        if (index != 0)
            return kInvalidArgument;
        arr = (dir == kOutput && gControl.mono) ? kMono : kStereo;
        return kResultOk;
    }
    // process() uses the 32-bit channel pointers, so no other sample size may be accepted.
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 getLatencySamples() override { return gControl.latency; }
    // The checks run in a fixed order: the refusal before a first activation, then the set result,
    // then the block size. The sample rate is recorded only after the first two have passed.
    tresult setupProcessing(ProcessSetup& setup) override
    {
        maybeCrash("setupProcessing");
        ++gControl.setupProcessingCalls;
        if (gControl.setupFailsUntilActive && !gControl.everActive)
            return kInternalError;
        if (gControl.setupProcessingResult != kResultOk)
            return gControl.setupProcessingResult;
        gControl.lastSampleRate = setup.sampleRate;
        return setup.maxSamplesPerBlock > 0 ? kResultOk : kInvalidArgument;
    }
    tresult setProcessing(TBool) override { return gControl.setProcessingResult; }
    tresult process(ProcessData& data) override
    {
        ++gControl.processCalls;
        maybeCrash("process");
        // Holds the calling thread, so the block overruns as it would with a heavy plug-in.
        if (gControl.slowProcessMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(gControl.slowProcessMs));
        // The recorded points and events start afresh with each block, so a test sees those of the
        // latest call.
        gControl.lastPointCount = 0;
        if (data.inputParameterChanges != nullptr) {
            const int32 nq = data.inputParameterChanges->getParameterCount();
            for (int32 q = 0; q < nq; ++q) {
                IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
                // All points are applied before any audio is made, so the last gain point holds
                // for the whole block, whatever its offset. Points 0.2 and then 0.8 give a factor
                // of 1.6 from the first sample on.
                for (int32 p = 0; queue != nullptr && p < queue->getPointCount(); ++p) {
                    int32 off = 0;
                    double v = 0;
                    queue->getPoint(p, off, v);
                    if (queue->getParameterId() == 0)
                        gControl.gain = v;
                    // The record stops at 64 points; later ones still change the gain.
                    if (gControl.lastPointCount < 64)
                        gControl.lastPoints[gControl.lastPointCount++] = {queue->getParameterId(), off, v};
                }
            }
        }
        gControl.lastEventCount = 0;
        if (data.inputEvents != nullptr) {
            const int32 n = data.inputEvents->getEventCount();
            for (int32 i = 0; i < n; ++i) {
                Event e{};
                data.inputEvents->getEvent(i, e);
                if (e.type == Event::kNoteOnEvent)
                    ++gControl.noteOns;
                else if (e.type == Event::kNoteOffEvent)
                    ++gControl.noteOffs;
                // As with the points, only the record is limited; the note counters above go on.
                if (gControl.lastEventCount < 64) {
                    const bool on = e.type == Event::kNoteOnEvent;
                    // The first field is 0 for a note-on and 1 for anything else; pitch and
                    // channel come from the matching part of the event.
                    gControl.lastEvents[gControl.lastEventCount++] = {
                        on ? 0 : 1, e.sampleOffset, on ? e.noteOn.pitch : e.noteOff.pitch,
                        on ? e.noteOn.channel : e.noteOff.channel};
                }
            }
        }
        const float g = static_cast<float>(2.0 * gControl.gain);
        if (data.numOutputs > 0 && data.outputs != nullptr) {
            AudioBusBuffers& out = data.outputs[0];
            for (int32 c = 0; c < out.numChannels; ++c) {
                // An output channel without an input counterpart has no source and is filled with
                // silence.
                const float* in = (data.numInputs > 0 && c < data.inputs[0].numChannels)
                                      ? data.inputs[0].channelBuffers32[c]
                                      : nullptr;
                for (int32 i = 0; i < data.numSamples; ++i) {
                    // The input sample is read before the output at the same index is written, so
                    // a host may pass the same buffer for both.
                    float v = in != nullptr ? in[i] * g : 0.0f;
                    // Every second sample, from the first on, becomes NaN; the rest stay valid.
                    if (gControl.nanOutput && i % 2 == 0)
                        v = std::nanf("");
                    out.channelBuffers32[c][i] = v;
                }
            }
        }
        // Extra output buses carry 0.1 x (channel + 1).
        for (int32 b = 1; b < data.numOutputs; ++b) {
            // The level does not depend on input or gain, and it differs by channel (0.1, 0.2,
            // ...), so a test can see where each channel ended up.
            AudioBusBuffers& out = data.outputs[b];
            for (int32 c = 0; c < out.numChannels; ++c)
                for (int32 i = 0; i < data.numSamples; ++i)
                    out.channelBuffers32[c][i] = 0.1f * static_cast<float>(c + 1);
        }
        // The outputs are already written at this point, so a failing result comes with a filled
        // buffer.
        return gControl.processResult;
    }
    uint32 getTailSamples() override { return 0; }

    // IEditController
    tresult setComponentState(IBStream*) override { return kResultOk; }
    // The same five bounds the index checks below and is the size of values_, so they have to
    // change together.
    int32 getParameterCount() override
    {
        maybeCrash("paramCount");
        return 5;
    }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= 5)
            return kInvalidArgument;
        std::memset(&info, 0, sizeof info);
        info.id = static_cast<ParamID>(index);
        if (index == 0)
            copyName(info.title, "Gain");
        // Agrees with the starting values in values_ and with the gain in makeControl.
        info.defaultNormalizedValue = index == 0 ? 0.5 : 0.0;
        info.flags = ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    // Plain and normalized values are the same here, so both conversions return their argument.
    ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    ParamValue getParamNormalized(ParamID id) override { return id < 5 ? values_[id] : 0.0; }
    // Changes the controller's own copy only. The gain that is heard comes from parameter points
    // in process() or from setState.
    tresult setParamNormalized(ParamID id, ParamValue v) override
    {
        maybeCrash("setParam");
        // Checked before the value is used as an index; the id is unsigned, so one bound is
        // enough.
        if (id >= 5)
            return kInvalidArgument;
        values_[id] = v;
        // Reports the host's own change back to it from inside the call, without beginEdit or
        // endEdit around it, to try the host against an echo.
        if (gControl.echoParamEdits && handler_ != nullptr)
            handler_->performEdit(id, v);
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* handler) override
    {
        // The fault applies only when a handler is set, so a host that clears it while closing
        // gets through.
        if (handler != nullptr)
            maybeCrash("connect");
        handler_ = handler;
        gControl.hasHandler = handler != nullptr;
        // Clearing the handler leaves the remembered one as it is, since only a non-null handler
        // is stored.
        if (handler != nullptr)
            gLastHandler.store(handler);
        return kResultOk;
    }
    // The caller owns the new view's single reference; without a view the answer is null.
    IPlugView* createView(FIDString) override { return gControl.hasView ? new FaultView : nullptr; }

    // IMidiMapping: CC 7 on channel 0 -> 2, CC 74 on channel 3 -> 3, pitch bend on channel 0 -> 4.
    tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber cc, ParamID& id) override
    {
        // An assignment that is not in the table returns with id unchanged.
        if (bus != 0)
            return kResultFalse;
        if (channel == 0 && cc == 7) {
            id = 2;
            return kResultOk;
        }
        if (channel == 3 && cc == 74) {
            id = 3;
            return kResultOk;
        }
        if (channel == 0 && cc == kPitchBend) {
            id = 4;
            return kResultOk;
        }
        return kResultFalse;
    }

    // Used for echoes and restart requests. No reference is taken, so the host must keep the
    // handler alive until it clears it here.
    IComponentHandler* handler_ = nullptr;

private:
    std::atomic<int> refs_{1};
    FUnknown* host_ = nullptr;
    double values_[5] = {0.5, 0, 0, 0, 0};
};

// A static object with a fixed reference count: a host may release it as often as it likes, and it
// lives as long as the module.
class Factory final : public IPluginFactory
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (uidEquals(iid, FUnknown_iid) || uidEquals(iid, IPluginFactory_iid)) {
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
        std::memset(info, 0, sizeof *info);
        std::strcpy(info->vendor, "Morvellan tests");
        return kResultOk;
    }
    int32 countClasses() override
    {
        maybeCrash("classes");
        return gControl.controllerClassFirst ? 2 : 1;
    }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        // With the controller listed first, the component moves from index 0 to 1. A host that
        // takes the first class without looking at its category then picks the wrong one.
        const int32 component = gControl.controllerClassFirst ? 1 : 0;
        if (index != component && !(gControl.controllerClassFirst && index == 0))
            return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, (index == component ? kClassId : kControllerId).bytes, 16);
        info->cardinality = 0x7FFFFFFF;
        // The category is the text by which a host tells a component from a controller.
        std::strcpy(info->category, index == component ? "Audio Module Class" : "Component Controller Class");
        std::strcpy(info->name, index == component ? "Fault Plugin" : "Fault Plugin Controller");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        maybeCrash("create");
        *obj = nullptr;
        // Asking the controller class for any other interface fails here, although the object
        // built below would support it.
        if (uidEquals(cid, kControllerId) && !uidEquals(iid, IEditController_iid))
            return kNoInterface; // a controller class is no component
        if (!uidEquals(cid, kClassId) && !uidEquals(cid, kControllerId))
            return kNoInterface;
        auto* p = new FaultPlugin;
        const tresult r = p->queryInterface(iid, obj);
        // The new object starts with one reference and a successful query adds the caller's, so
        // this leaves exactly that one. If the query failed, the count drops to zero and the
        // object is deleted.
        p->release();
        return r;
    }
};

Factory gFactory;

} // namespace

// Gives out the live structure, not a copy: writes take effect on the next call that reads them,
// and the address holds while the module stays loaded.
EXPORT FaultPluginControl* faultPluginControl()
{
    return &gControl;
}

// Puts the counters back along with the switches. The remembered handler and the open view are not
// part of the control and stay.
EXPORT void faultPluginResetControl()
{
    gControl = makeControl();
}

// Passes the flags to the last handler and returns its answer; -100 means that no plug-in has been
// given one.
EXPORT std::int32_t faultPluginRequestRestart(std::int32_t flags)
{
    IComponentHandler* h = gLastHandler.load();
    return h != nullptr ? h->restartComponent(flags) : -100;
}

// Plays the part of a user resizing the editor from inside the plug-in. It needs a view that is
// attached and has a frame; otherwise it returns -100 without calling the host.
EXPORT std::int32_t faultPluginViewResize(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    FaultView* v = FaultView::gOpenView;
    if (v == nullptr || v->frame_ == nullptr)
        return -100;
    ViewRect r{left, top, right, bottom};
    return v->frame_->resizeView(v, &r);
}

EXPORT IPluginFactory* GetPluginFactory()
{
    maybeCrash("factory");
    // Tells a host's handling of a missing factory apart from a fault inside the call, which has
    // its own name above.
    if (crashes("nullfactory"))
        return nullptr;
    return &gFactory;
}

// Called by a Linux host after loading the module. The call is counted before it can fault, and
// "entryfalse" makes it report failure while returning normally.
EXPORT bool ModuleEntry(void*)
{
    ++gControl.entryCalls;
    maybeCrash("entry");
    return !crashes("entryfalse");
}

// Counted before the possible fault, so an exit that crashes still shows in the control.
EXPORT bool ModuleExit()
{
    ++gControl.exitCalls;
    maybeCrash("exit");
    return true;
}

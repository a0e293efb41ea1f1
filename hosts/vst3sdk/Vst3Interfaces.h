/*
 * Fixes the binary contract across which a host and separately compiled plug-ins call each other.
 * A module's entry point yields a factory, the factory creates components and controllers, and
 * queryInterface with one of the ids below leads from an object to its other interfaces. Audio,
 * events and parameter changes travel together in ProcessData for each process call, while state
 * moves through IBStream. In the other direction, plug-ins call back through the handler, frame,
 * run loop and application interfaces. Reordering a virtual method, a struct field or an enum
 * value breaks compatibility with existing binaries without any compile error.
 */
#pragma once
// Declarations of the VST 3 interfaces the in-process host uses, written from the
// published interface facts for the Linux ABI (Itanium C++ vtables: FUnknown's three
// slots first, then each interface's methods in declaration order; natural alignment;
// interface ids as four big-endian 32-bit words; the non-COM result codes).

#include <cstdint>
#include <cstring>

namespace vst3sdk {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = std::int32_t;
using TBool = std::uint8_t;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using FIDString = const char*;
using ParamID = std::uint32_t;
using ParamValue = double;
using TUID = char[16];
using SpeakerArrangement = std::uint64_t;
using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using CtrlNumber = std::int16_t;
using UCoord = std::int32_t;
using AttrID = const char*;

// Result codes of the non-Windows ABI.
enum : tresult {
    // Success is zero, so a result must be compared with a code and not used as a truth value:
    // kResultFalse is 1 and would test as true.
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

/** A 16-byte interface or class id, built from four 32-bit words, each stored big-endian. */
struct Uid
{
    // Wrapped in a struct because a function cannot return a bare array, which makeUid would
    // otherwise have to do. The bytes are raw data with no terminator.
    char bytes[16];
};

// Runs at compile time for the constants below. For FUnknown_iid the third word, 0xC0000000, puts
// 0xC0 in byte 8, and the fourth, 0x00000046, puts 0x46 in byte 15.
constexpr Uid makeUid(std::uint32_t l1, std::uint32_t l2, std::uint32_t l3, std::uint32_t l4)
{
    Uid u{};
    const std::uint32_t w[4] = {l1, l2, l3, l4};
    for (int i = 0; i < 4; ++i) {
        // Shifting picks the bytes by value, so the stored order does not depend on the byte order
        // of the machine.
        u.bytes[i * 4 + 0] = static_cast<char>((w[i] >> 24) & 0xFF);
        u.bytes[i * 4 + 1] = static_cast<char>((w[i] >> 16) & 0xFF);
        u.bytes[i * 4 + 2] = static_cast<char>((w[i] >> 8) & 0xFF);
        u.bytes[i * 4 + 3] = static_cast<char>(w[i] & 0xFF);
    }
    return u;
}

// Takes an untyped pointer so that both a TUID and a Uid's bytes can be passed. Null compares
// unequal; otherwise 16 readable bytes are required.
inline bool uidEquals(const void* a, const Uid& b)
{
    return a != nullptr && std::memcmp(a, b.bytes, 16) == 0;
}

// Interface ids.
inline constexpr Uid FUnknown_iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// Plug-ins compare these ids byte for byte, so one wrong digit makes queryInterface answer
// kNoInterface although the interface is there.
inline constexpr Uid IPluginBase_iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid IPluginFactory_iid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid IPluginFactory2_iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid IComponent_iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid IAudioProcessor_iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid IEditController_iid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid IEditController2_iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid IMidiMapping_iid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid IConnectionPoint_iid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid IPlugView_iid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid IPlugFrame_iid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid IContextMenuTarget_iid = makeUid(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);
inline constexpr Uid IContextMenu_iid = makeUid(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);
inline constexpr Uid IUnitInfo_iid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid IProcessContextRequirements_iid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid IHostApplication_iid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid IComponentHandler_iid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid IComponentHandler2_iid = makeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr Uid IComponentHandler3_iid = makeUid(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);
inline constexpr Uid IPlugInterfaceSupport_iid = makeUid(0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA);
inline constexpr Uid IMessage_iid = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr Uid IAttributeList_iid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr Uid IBStream_iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid IEventList_iid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Uid IParameterChanges_iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid IParamValueQueue_iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid IRunLoop_iid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
// This id and the next name objects that the plug-in implements and the host calls, the reverse of
// IRunLoop.
inline constexpr Uid IEventHandler_iid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr Uid ITimerHandler_iid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

/** The platform type of an editor's parent window: an X11 window id. */
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Media types, directions, bus types, sample sizes, process modes.
enum : int32 { kAudio = 0, kEvent = 1 };
// The enums are unscoped and share values: kInput, kAudio, kMain, kSample32 and kRealtime are all
// 0, so the compiler does not notice swapped arguments.
enum : int32 { kInput = 0, kOutput = 1 };
enum : int32 { kMain = 0, kAux = 1 };
enum : int32 { kSample32 = 0, kSample64 = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// An arrangement is a set of speaker bits, and the number of bits set is its channel count.
enum : SpeakerArrangement { kSpeakerL = 1 << 0, kSpeakerR = 1 << 1, kSpeakerC = 1 << 2 };
// Mono is the centre speaker, value 4, and not the left one; kStereo is 1 | 2 = 3.
inline constexpr SpeakerArrangement kMono = kSpeakerC;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

// Restart flags.
enum : int32 {
    // Bits to be combined and tested singly: a restart for latency and parameter titles together
    // arrives as 8 | 16 = 24.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
};

// MIDI controller numbers beyond the 128 plain controllers.
enum : CtrlNumber { kAfterTouch = 128, kPitchBend = 129 };

// Has no virtual destructor, since one would add vtable slots and shift every method behind it.
// Objects are therefore given up through release and not by deleting an interface pointer.
class FUnknown
{
public:
    // On success the caller receives a reference of its own through obj and has to release it.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

class IBStream : public FUnknown
{
public:
    // The mode chooses what pos is relative to; with kIBSeekEnd, a pos of -4 lands four bytes
    // before the end.
    enum : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
    // Callers should look at numBytesRead as well as the result: VectorStream, asked for 10 bytes
    // with 4 left, answers kResultOk and reports 4.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;
};

class IPluginBase : public FUnknown
{
public:
    // Comes before other use of the object, and is paired with terminate, which precedes the final
    // release.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

// The texts are inline arrays, so their sizes are part of the layout: 64 + 256 + 128 + 4 = 452
// bytes.
struct PFactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

struct PClassInfo
{
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

// Starts with the same fields as PClassInfo, which take 116 bytes, and continues to 440 in total.
// The two are still separate types for separate calls.
struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

class IPluginFactory : public FUnknown
{
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Despite their string type, cid and iid point to 16 raw id bytes. They may contain zeros, as
    // the first byte of FUnknown_iid shows, so string functions must not be applied to them.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Extends the older factory by one slot at the end. A factory may lack it, so it has to be asked
// for by IPluginFactory2_iid before getClassInfo2 is called.
class IPluginFactory2 : public IPluginFactory
{
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // 128 UTF-16 units, thus 256 bytes, including the terminator.
    String128 name;
    int32 busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

class IComponent : public IPluginBase
{
public:
    // An array parameter is really a pointer: the component writes 16 bytes into the caller's
    // buffer. The id then serves to create the matching controller through the factory.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(int32 mode) = 0;
    // Buses are numbered from 0 separately for each pair of media type and direction, so audio
    // input 0 and audio output 0 are different buses.
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // Setup belongs before activation: setupProcessing is called while the component is inactive,
    // and setProcessing follows once it is active.
    virtual tresult setActive(TBool state) = 0;
    // Reading starts at the stream's current position. A stream just filled by getState stands at
    // its end and must be moved back to the start first.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// Three 32-bit fields take 12 bytes and natural alignment adds 4, so sampleRate sits at offset 16.
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // One bit for each channel, channel 0 lowest: 3 marks both channels of a stereo bus as silent.
    uint64 silenceFlags;
    // Both members share one address. symbolicSampleSize decides which is meant: kSample32 the
    // float pointers, kSample64 the double ones.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

// The fields are ordered differently from NoteOnEvent, with tuning last and no length, so the two
// cannot be read through each other.
struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent
{
    uint32 size;
    uint32 type;
    // The event carries only this pointer, so copying an Event does not copy the data behind it.
    const uint8* bytes;
};

// The type must be tested before the union is read, and the published interface has more types
// than the three named here. The union starts at offset 24 after alignment, which makes an event
// 48 bytes.
struct Event
{
    enum : uint16 { kNoteOnEvent = 0, kNoteOffEvent = 1, kDataEvent = 2 };
    int32 busIndex;
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        // Holds the union at 24 bytes, although the largest named member, NoteOnEvent, needs 20.
        char padding[24];
    };
};

class IEventList : public FUnknown
{
public:
    virtual int32 getEventCount() = 0;
    // Fills the caller's Event, so e is meaningful only after a successful result.
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    // Offsets count samples from the start of the block, and points are expected in ascending
    // order. The position given to the new point comes back in index.
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown
{
public:
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // May return null: FixedParameterChanges does so when full and sets index to 0, which is also
    // a valid index, so the pointer is what to check. For an id already present it returns the
    // existing queue.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext
{
    enum : uint32 {
        // The numbering has gaps, for example at bit 16, and must keep them. Playing with a valid
        // tempo gives 2 | 1024 = 1026.
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };
    // Fields with a validity bit, such as tempo or the cycle positions, may be read only when that
    // bit is set. The sample rate and projectTimeSamples have no such bit.
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// Valid for the duration of one process call. numSamples stays within the maxSamplesPerBlock
// agreed in setupProcessing, and may be 0 when a call only delivers parameter changes.
struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // The parameter, event and context pointers may be null, so a processor checks them before
    // use.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IAudioProcessor : public FUnknown
{
public:
    // Each array holds one arrangement per bus, as many as its count says. A plug-in may refuse
    // the proposal; getBusArrangement then tells what it uses instead.
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    // A plug-in announces a later change of this value with kLatencyChanged through
    // restartComponent.
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

// Holds edges, not a size: left 10 and right 410 mean a width of 400.
struct ViewRect
{
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

// Declared ahead because IPlugView and IPlugFrame name each other in their methods.
class IPlugFrame;

class IPlugView : public FUnknown
{
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // For X11EmbedWindowID the parent is the window id itself converted to a pointer, not the
    // address of one. The window has to exist until removed has been called.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    // Called before attached, because a Linux editor obtains the run loop through the frame and
    // may need it while attaching.
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    // The answer is a tresult: yes is kResultTrue, which is 0.
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown
{
public:
    // A request from the plug-in: the host resizes its window and then confirms the new size
    // through the view's onSize.
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// The Linux run loop that the host offers through its plug frame: an editor's file
// descriptors and timers are served on the GUI thread.
using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown
{
public:
    virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown
{
public:
    virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown
{
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Identifies the registration by handler alone, so it cannot single out one descriptor of a
    // handler registered for several.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    // The timer repeats at this interval until unregisterTimer is called.
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

struct ParameterInfo
{
    enum : int32 { kCanAutomate = 1 << 0, kIsReadOnly = 1 << 1, kIsBypass = 1 << 16 };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts steps, not states: 0 is continuous, 1 is a switch, and 3 gives the four normalized
    // values 0, 1/3, 2/3 and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    int32 unitId;
    int32 flags;
};

// Edits by the user arrive as beginEdit, any number of performEdit calls, then endEdit for the
// same id, which lets a host record one gesture as a unit.
class IComponentHandler : public FUnknown
{
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

// Not derived from IComponentHandler, so it is reached by queryInterface and not by a cast.
class IComponentHandler2 : public FUnknown
{
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
};

class IEditController : public IPluginBase
{
public:
    // Receives the state written by the component's getState, so that the controller can show the
    // same values. The setState and getState below deal with the controller's own data.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // The string buffer must hold 128 units. Normalized values run from 0 to 1, whatever the plain
    // range is.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    // Updates the controller's view of the value; the processor learns of it separately, through
    // inputParameterChanges.
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns the returned view and releases it. Null means there is no editor of that
    // name.
    virtual IPlugView* createView(FIDString name) = 0;
};

class IMidiMapping : public FUnknown
{
public:
    // The number may go up to 129, past the plain controllers, for aftertouch and pitch bend. The
    // id counts only when the call succeeds.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
};

class IAttributeList : public FUnknown
{
public:
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes: a buffer of 10 units is passed as 20.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown
{
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown
{
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    // The message is the sender's; a receiver that keeps it beyond the call needs its own
    // reference.
    virtual tresult notify(IMessage* message) = 0;
};

class IHostApplication : public FUnknown
{
public:
    virtual tresult getName(String128 name) = 0;
    // The ids are passed as non-const arrays, so a constant Uid needs a cast or a copy.
    // createHostObject supplies the answer for messages and attribute lists.
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

class IPlugInterfaceSupport : public FUnknown
{
public:
    virtual tresult isPlugInterfaceSupported(const TUID iid) = 0;
};

class IContextMenuTarget : public FUnknown
{
public:
    virtual tresult executeMenuItem(int32 tag) = 0;
};

struct IContextMenuItem
{
    // Bits that can be combined: a disabled item with a check mark has 2 | 4 = 6.
    enum : int32 { kIsSeparator = 1 << 0, kIsDisabled = 1 << 1, kIsChecked = 1 << 2 };
    String128 name;
    int32 tag;
    int32 flags;
};

class IContextMenu : public FUnknown
{
public:
    virtual int32 getItemCount() = 0;
    virtual tresult getItem(int32 index, IContextMenuItem& item, IContextMenuTarget** target) = 0;
    // The target gets executeMenuItem with the item's tag when the user picks it, so tags must
    // tell the items of one target apart.
    virtual tresult addItem(const IContextMenuItem& item, IContextMenuTarget* target) = 0;
    virtual tresult removeItem(const IContextMenuItem& item, IContextMenuTarget* target) = 0;
    virtual tresult popup(UCoord x, UCoord y) = 0;
};

class IComponentHandler3 : public FUnknown
{
public:
    // paramID is a pointer so that it can be null when the menu concerns no particular parameter.
    virtual IContextMenu* createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0;
};

/** The module's factory entry point and the Linux module entry and exit. */
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunc = bool (*)();

} // namespace vst3sdk

#pragma once
/*
 * Our own declarations of the VST2 plug-in interface, written from its published
 * facts: the effect record a plug-in's entry point returns, the dispatcher and
 * host-callback opcodes we use, and the event and time-information records.
 * Shared by the host program (both builds) and the test plug-ins.
 *
 * Pointer-sized fields follow the build's pointer width, so a 32-bit plug-in needs
 * a 32-bit host; nothing of this record ever crosses a process boundary.
 */

#include <cstddef>
#include <cstdint>

namespace vst2 {

using VstIntPtr = std::intptr_t;

struct AEffect;

using HostCallback = VstIntPtr (*)(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                   void* ptr, float opt);
using DispatcherProc = VstIntPtr (*)(AEffect* effect, std::int32_t opcode, std::int32_t index, VstIntPtr value,
                                     void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, std::int32_t frames);
using SetParameterProc = void (*)(AEffect* effect, std::int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, std::int32_t index);
/** The entry point ("VSTPluginMain" or "main"). */
using EntryProc = AEffect* (*)(HostCallback host);

/** 'VstP', first letter in the most significant byte. */
constexpr std::int32_t kEffectMagic = 0x56737450;

struct AEffect
{
    std::int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;              ///< accumulating process (old plug-ins)
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    VstIntPtr reserved1;
    VstIntPtr reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;                     ///< the plug-in's own
    void* user;                       ///< the host's own
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// Effect flags.
constexpr std::int32_t effFlagsHasEditor = 1 << 0;
constexpr std::int32_t effFlagsCanReplacing = 1 << 4;
constexpr std::int32_t effFlagsProgramChunks = 1 << 5;
constexpr std::int32_t effFlagsIsSynth = 1 << 8;

// Dispatcher opcodes.
enum : std::int32_t
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effIdle = 53,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Host-callback opcodes.
enum : std::int32_t
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
};

constexpr std::int32_t kVstMidiType = 1;

struct VstEvent
{
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    char data[16];
};

struct VstMidiEvent
{
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t noteLength;
    std::int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);

/** The events record; the published form declares two pointers and is allocated
    larger, as here. */
template <int N>
struct VstEventsN
{
    std::int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[N];
};

struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};
static_assert(sizeof(VstTimeInfo) == 88);

// Time-information flags.
constexpr std::int32_t kVstTransportChanged = 1;
constexpr std::int32_t kVstTransportPlaying = 2;
constexpr std::int32_t kVstPpqPosValid = 1 << 9;
constexpr std::int32_t kVstTempoValid = 1 << 10;
constexpr std::int32_t kVstBarsValid = 1 << 11;
constexpr std::int32_t kVstTimeSigValid = 1 << 13;

/** Editor rectangle as effEditGetRect gives it. */
struct ERect
{
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

} // namespace vst2

// A small VST2 plug-in for the host tests, built 64-bit and 32-bit.
//
// Effect (default): 2 in, 2 out, output = input x 2 x Gain + Offset, 64 frames of
// reported latency, parameters Gain, Offset, Spare, Crash, no chunks.
// FIXTURE_SYNTH: an instrument with program chunks that outputs 0.25 while a note
// is held.
// Faults on request: Crash >= 0.75 writes through a null pointer in process;
// Crash in [0.25, 0.75) ends the process (exit 77) in process; a chunk that
// begins with "CRASH" faults in effSetChunk; MORVELLAN_VST2_FIXTURE_FAULT=entry
// faults in the entry point.

#include "hosts/vst2/Vst2Interface.h"
#include "tests/hosts/vst2/FixturePluginState.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace vst2;

namespace {

FixturePluginState gState;
HostCallback gHost = nullptr;
AEffect gEffect;
float gParams[4] = {0.5f, 0.0f, 0.0f, 0.0f};
bool gNoteHeld = false;
char gChunk[64] = "fixture-chunk";
std::int32_t gChunkSize = 13;
const char* const kNames[4] = {"Gain", "Offset", "Spare", "Crash"};

void crashIfAsked()
{
    if (gParams[3] >= 0.75f) {
        volatile int* p = nullptr;
        *p = 1;
    } else if (gParams[3] >= 0.25f) {
        ::_exit(77);
    }
}

VstIntPtr dispatcher(AEffect* e, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effSetSampleRate:
        gState.lastSampleRate = opt;
        return 0;
    case effGetParamName:
        if (index >= 0 && index < 4)
            std::strcpy(static_cast<char*>(ptr), kNames[index]);
        return 0;
    case effProcessEvents: {
        auto* events = static_cast<VstEventsN<2>*>(ptr);
        ++gState.eventBlocks;
        gState.lastEventCount = events->numEvents;
        for (int i = 0; i < events->numEvents; ++i) {
            auto* m = reinterpret_cast<VstMidiEvent*>(events->events[i]);
            if (i == 0)
                gState.firstDelta = m->deltaFrames;
            gState.lastDelta = m->deltaFrames;
            const unsigned status = static_cast<unsigned char>(m->midiData[0]) & 0xF0u;
            if (status == 0x90 && m->midiData[2] != 0)
                gNoteHeld = true;
            else if (status == 0x80 || status == 0x90)
                gNoteHeld = false;
        }
        return 1;
    }
    case effGetChunk:
        *static_cast<void**>(ptr) = gChunk;
        return gChunkSize;
    case effSetChunk:
        if (value >= 5 && std::memcmp(ptr, "CRASH", 5) == 0) {
            volatile int* p = nullptr;
            *p = 2;
        }
        gChunkSize = static_cast<std::int32_t>(value < 63 ? value : 63);
        std::memcpy(gChunk, ptr, static_cast<std::size_t>(gChunkSize));
        return 1;
    default:
        return 0;
    }
}

void setParameter(AEffect*, std::int32_t index, float value)
{
    ++gState.setParameterCalls;
    gState.lastParameterIndex = index;
    gState.lastParameterValue = value;
    if (index >= 0 && index < 4)
        gParams[index] = value;
}

float getParameter(AEffect*, std::int32_t index)
{
    return index >= 0 && index < 4 ? gParams[index] : 0.0f;
}

void processReplacing(AEffect* e, float** in, float** out, std::int32_t frames)
{
    ++gState.processCalls;
    crashIfAsked();
    if (auto* t = reinterpret_cast<VstTimeInfo*>(gHost(e, audioMasterGetTime, 0, 0, nullptr, 0.0f))) {
        gState.timeFlags = t->flags;
        gState.timePpq = t->ppqPos;
    }
#ifdef FIXTURE_SYNTH
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = gNoteHeld ? 0.25f : 0.0f;
#else
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = in[c][i] * 2.0f * gParams[0] + gParams[1];
#endif
}

} // namespace

extern "C" __attribute__((visibility("default"))) FixturePluginState* fixtureState()
{
    return &gState;
}

#ifndef FIXTURE_NOENTRY
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host)
{
    const char* fault = std::getenv("MORVELLAN_VST2_FIXTURE_FAULT");
    if (fault != nullptr && std::strcmp(fault, "entry") == 0) {
        volatile int* p = nullptr;
        *p = 3;
    }
    gHost = host;
    gState.entrySampleRate = static_cast<std::int32_t>(host(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f));
    std::memset(&gEffect, 0, sizeof gEffect);
    gEffect.magic = kEffectMagic;
    gEffect.dispatcher = dispatcher;
    gEffect.setParameter = setParameter;
    gEffect.getParameter = getParameter;
    gEffect.numPrograms = 1;
    gEffect.numParams = 4;
    gEffect.numInputs = 2;
    gEffect.numOutputs = 2;
#ifdef FIXTURE_SYNTH
    gEffect.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
    gEffect.uniqueID = 0x4D765379; // 'MvSy'
#else
    gEffect.flags = effFlagsCanReplacing;
    gEffect.uniqueID = 0x4D764678; // 'MvFx'
    gEffect.initialDelay = 64;
#endif
#ifndef FIXTURE_NOPROCESS
    gEffect.processReplacing = processReplacing;
#endif
    return &gEffect;
}
#endif

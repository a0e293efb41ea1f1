// A small VST2 plug-in for the host tests, built 64-bit and 32-bit.
//
// Effect (default): 2 in, 2 out, output = input x 2 x Gain + Offset, 64 frames of
// reported latency, parameters Gain, Offset, Spare, Crash, no chunks; controller 7
// sets Gain as an edit of the plug-in's own.
// FIXTURE_SYNTH: an instrument with program chunks that outputs 0.25 while a note
// is held; a program change n makes the chunk "program n".
// Faults on request: Crash >= 0.75 writes through a null pointer in process;
// Crash in [0.25, 0.75) ends the process (exit 77) in process; Crash in
// [0.1, 0.25) never returns from process; a chunk that
// begins with "CRASH" faults in effSetChunk; MORVELLAN_VST2_FIXTURE_FAULT=entry
// faults in the entry point.

#include "hosts/vst2/Vst2Interface.h"
#include "tests/hosts/vst2/FixturePluginState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace vst2;

namespace {

FixturePluginState gState;
HostCallback gHost = nullptr;
const char* const kNames[4] = {"Gain", "Offset", "Spare", "Crash"};

// One per entry-point call.
struct Plugin
{
    AEffect effect;
    float params[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    bool noteHeld = false;
    char chunk[64] = "fixture-chunk";
    std::int32_t chunkSize = 13;
};

Plugin& self(AEffect* e)
{
    return *static_cast<Plugin*>(e->object);
}

void crashIfAsked(AEffect* e)
{
    if (self(e).params[3] >= 0.75f) {
        volatile int* p = nullptr;
        *p = 1;
    } else if (self(e).params[3] >= 0.25f) {
        ::_exit(77);
    } else if (self(e).params[3] >= 0.1f) {
        for (;;)
            ::usleep(1000);
    }
}

VstIntPtr dispatcher(AEffect* e, std::int32_t opcode, std::int32_t index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effClose:
        delete &self(e);
        return 0;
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
            if (status == 0xB0 && m->midiData[1] == 7) {
                // Controller 7 moves Gain as the plug-in's own edit, reported to the host.
                self(e).params[0] = static_cast<float>(m->midiData[2]) / 127.0f;
                gHost(e, audioMasterAutomate, 0, 0, nullptr, self(e).params[0]);
            }
#ifdef FIXTURE_SYNTH
            else if (status == 0xC0) {
                // A program change rewrites the chunk, a state beyond the parameters.
                self(e).chunkSize = std::snprintf(self(e).chunk, sizeof self(e).chunk, "program %d",
                                                  static_cast<int>(m->midiData[1]));
            }
#endif
            else if (status == 0x90 && m->midiData[2] != 0)
                self(e).noteHeld = true;
            else if (status == 0x80 || status == 0x90)
                self(e).noteHeld = false;
        }
        return 1;
    }
    case effGetChunk:
        *static_cast<void**>(ptr) = self(e).chunk;
        return self(e).chunkSize;
    case effSetChunk:
        if (value >= 5 && std::memcmp(ptr, "CRASH", 5) == 0) {
            volatile int* p = nullptr;
            *p = 2;
        }
        self(e).chunkSize = static_cast<std::int32_t>(value < 63 ? value : 63);
        std::memcpy(self(e).chunk, ptr, static_cast<std::size_t>(self(e).chunkSize));
        return 1;
    default:
        return 0;
    }
}

void setParameter(AEffect* e, std::int32_t index, float value)
{
    ++gState.setParameterCalls;
    gState.lastParameterIndex = index;
    gState.lastParameterValue = value;
    if (index >= 0 && index < 4)
        self(e).params[index] = value;
}

float getParameter(AEffect* e, std::int32_t index)
{
    return index >= 0 && index < 4 ? self(e).params[index] : 0.0f;
}

void processReplacing(AEffect* e, float** in, float** out, std::int32_t frames)
{
    ++gState.processCalls;
    crashIfAsked(e);
    if (auto* t = reinterpret_cast<VstTimeInfo*>(gHost(e, audioMasterGetTime, 0, 0, nullptr, 0.0f))) {
        gState.timeFlags = t->flags;
        gState.timePpq = t->ppqPos;
    }
#ifdef FIXTURE_SYNTH
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = self(e).noteHeld ? 0.25f : 0.0f;
#else
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = in[c][i] * 2.0f * self(e).params[0] + self(e).params[1];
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
    auto* plugin = new Plugin();
    AEffect& effect = plugin->effect;
    std::memset(&effect, 0, sizeof effect);
    effect.object = plugin;
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatcher;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.numPrograms = 1;
    effect.numParams = 4;
    effect.numInputs = 2;
    effect.numOutputs = 2;
#ifdef FIXTURE_SYNTH
    effect.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
    effect.uniqueID = 0x4D765379; // 'MvSy'
#else
    effect.flags = effFlagsCanReplacing;
    effect.uniqueID = 0x4D764678; // 'MvFx'
    effect.initialDelay = 64;
#endif
#ifndef FIXTURE_NOPROCESS
    effect.processReplacing = processReplacing;
#endif
    return &effect;
}
#endif

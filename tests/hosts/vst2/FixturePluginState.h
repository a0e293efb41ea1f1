#pragma once
// What the test VST2 plug-in saw, read by in-process tests through its
// "fixtureState" export.

#include <cstdint>

struct FixturePluginState
{
    std::int32_t entrySampleRate = 0;   ///< audioMasterGetSampleRate asked inside the entry point
    std::int32_t eventBlocks = 0;       ///< effProcessEvents calls
    std::int32_t lastEventCount = 0;
    std::int32_t firstDelta = 0;
    std::int32_t lastDelta = 0;
    std::int32_t setParameterCalls = 0;
    std::int32_t lastParameterIndex = -1;
    float lastParameterValue = 0;
    std::int32_t processCalls = 0;
    float lastSampleRate = 0;
    std::int32_t timeFlags = 0;         ///< flags of the last audioMasterGetTime
    double timePpq = 0;
};

using FixtureStateFn = FixturePluginState* (*)();

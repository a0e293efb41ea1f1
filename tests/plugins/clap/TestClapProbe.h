#pragma once
// What the test plug-ins record and which switches they read; shared by the
// plug-ins and the tests (found with dlsym "testclap_probe" in a loaded module).

#include <cstdint>

struct TestClapEvent
{
    std::uint16_t type = 0;
    std::uint32_t time = 0;
    std::int32_t call = 0;   ///< process call number (from 1); 0 for flushes
    std::int16_t key = 0;
    std::int16_t port = 0;
    std::int16_t channel = 0;
    std::uint32_t id = 0;    ///< parameter id or expression id
    double value = 0.0;      ///< velocity, parameter or expression value
    std::uint8_t midi[3] = {};
};

struct TestClapProbe
{
    // Counters.
    int entryInits = 0;
    int entryDeinits = 0;
    int creates = 0;
    int inits = 0;
    int destroys = 0;
    int activates = 0;
    int deactivates = 0;
    int starts = 0;
    int stops = 0;
    int processCalls = 0;
    int emptyEventCalls = 0; ///< process calls whose event list was empty
    int flushes = 0;
    int timerFires = 0;
    int mainThreadCalls = 0;
    int fdCalls = 0;
    int guiCreates = 0;
    int guiShows = 0;
    int guiDestroys = 0;
    unsigned long guiParent = 0;
    std::uint32_t guiWidth = 300;
    std::uint32_t guiHeight = 200;
    double lastRate = 0.0;
    std::uint32_t lastMaxFrames = 0;
    std::int64_t steadyTimes[16] = {};
    unsigned char lastTransport[104] = {};
    std::uint32_t lastTransportSize = 0;
    const void* lastHost = nullptr; ///< the clap_host of the last created plug-in
    bool mainThreadInActivate = false;
    int eventCount = 0;
    TestClapEvent events[2048];

    // Switches, set by a test before the call they affect.
    int processStatusError = 0;   ///< process answers CLAP_PROCESS_ERROR
    std::uint32_t latency = 0;
    int stateSaveFails = 0;
    int outputPorts = 1;          ///< the effect's output port count
    std::uint32_t mainOutputChannels = 2;
    std::uint32_t firstInputChannels = 2;
    int noMainInputFlag = 0;      ///< no input port is flagged main
    int crashInProcess = 0;       ///< fault module: process faults while set
    int crashInSave = 0;
    int crashInGui = 0;           ///< fault module: gui create faults
    int crashInCallbacks = 0;     ///< fault module: on_timer and on_main_thread fault
};

extern "C" TestClapProbe* testclap_probe();

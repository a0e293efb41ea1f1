#pragma once
// A scripted PortAudio function table: host APIs and devices described by the
// test, streams that run their callback on the test thread whenever the
// device layer sleeps, and a log of the calls made.

#include "engine/devices/PortAudioApi.h"

#include <string>
#include <vector>

namespace devtest {

struct FakeHost {
    std::string name;
    PaHostApiTypeId type = paALSA;
    int defaultInput = -1;
    int defaultOutput = -1;
};

struct FakeDevice {
    std::string name;
    int host = 0;
    int inputs = 2;
    int outputs = 2;
    double defaultRate = 48000.0;
    double lowLatency = 0.01;
    bool passesAudio = true;        // runs its callback once started
    int firstBufferAfterMs = 0;
    bool failsOpen = false;
    bool refusesDuplex = false;
    int maxDuplexInputs = 64;
    bool refusesHostExtra = false;  // a host-API extra makes the open fail
    std::vector<double> rates {};   // rates it opens at; empty = any
    long asioPreferred = 0;         // what the ASIO buffer-size query reports
};

struct FakeWorld {
    std::vector<FakeHost> hosts;
    std::vector<FakeDevice> devices;
    int defaultOutput = -1;
    bool initFails = false;
    std::vector<std::string> calls;  // "open 2 48000 in=2", "start", "stop", "close", "terminate", ...
};

/** Installs a fresh world (and the fake table); returns it for scripting. */
FakeWorld& installFakePortAudio();
/** The current world. */
FakeWorld& fakeWorld();
/** Main-stream open calls ("open ..." entries with the engine callback). */
std::vector<std::string> engineOpens();

} // namespace devtest

#pragma once
// A fake plug-in back end for the in-process VST3 range (ids 1..255):
// instruments make a deterministic signal, effects scale, invert, delay by
// their reported latency, or stay silent. Each instance is touched only by
// the thread that processes it.

#include "engine/Engine.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace fakebe {

struct Instance {
    bool instrument = false;
    double hz = 440.0;        // instrument: sine frequency
    float amplitude = 0.25f;
    float gain = 1.0f;        // effect: output = gain * input (after the delay)
    int latency = 0;          // effect: reported and applied delay in frames
    bool silent = false;      // outputs zeros
    bool refuse = false;      // produces nothing
    int sidechain = -1;
    // Running state.
    std::uint64_t frame = 0;
    std::vector<float> ringL, ringR;
    std::size_t pos = 0;
    std::atomic<int> processed { 0 };
    std::atomic<int> skipped { 0 };
    std::atomic<int> firstBlocks { 0 };
    std::atomic<double> lastParameter { -1.0 };
    std::atomic<int> lastSidechainSeen { 0 };
};

/** Registers the fake for the in-process VST3 range and resets every instance. */
void install();
void uninstall();
Instance& instance(int id);
/** Makes id an instrument / an effect. Call before blocks run. */
void makeInstrument(int id, double hz, float amplitude);
void makeEffect(int id, float gain, int latency = 0);

} // namespace fakebe

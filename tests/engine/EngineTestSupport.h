#pragma once
// Small fixtures for engine tests: clip data, direct callback calls.

#include "engine/Engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

/** Interleaved 16-bit data of a sine (every channel the same). */
std::shared_ptr<const engine::ClipSampleData> sineData(int rate, double hz, double amplitude, int frames, int channels);

/** Constant values per channel, interleaved. */
std::shared_ptr<const engine::ClipSampleData> constantData(int frames, std::vector<std::int16_t> perChannel);

/** Render-only engine at `rate` with unity master volume, playing from 0 with
    the start fade already done (the transport gain is 1). */
void playFromStart(int rate);

/** Calls the audio callback for `frames` frames into a fresh interleaved buffer. */
std::vector<float> runCallback(unsigned long frames, unsigned long statusFlags = 0);

/** Runs blocks of `block` frames until `total` frames have been rendered; returns the output. */
std::vector<float> runFrames(std::uint64_t total, unsigned long block);

/** Lines written to the engine's debug sink while a capture is alive. */
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> lines;
};

/** Reads a log file of the engine's log folder (empty when missing). */
std::string readProgramLog(const char* fileName);

} // namespace enginetest

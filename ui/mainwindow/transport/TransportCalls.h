#pragma once

// The engine's transport calls as the window's transport uses them; tests
// replace single calls (a throwing start, a still position). GUI thread only.

#include <functional>

namespace transportcalls {

struct Calls
{
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void(double)> seek;
    std::function<void(double)> seekPattern;
    std::function<void(bool)> switchPatternMode;
    std::function<void(double)> changePatternLengthBeats;
    std::function<bool()> isPlaying;
    std::function<double()> positionSeconds;
    /** Releases every sounding note of every instance. */
    std::function<void()> releaseAllNotes;
};

/** The song position of the last seek a window sent to the engine. */
extern double lastSeekSeconds;

/** The calls bound to the audio engine. */
Calls engineCalls();

} // namespace transportcalls

/*
 * Works out the numbers of a MIDI take: latency, step length, and pattern lengths in whole bars
 * for growing and cutting back.
 */
#include "ui/mainwindow/transport/MidiTake.h"

#include <algorithm>
#include <cmath>

namespace miditake {

double latencySeconds(double outputLatency, double eventAge, bool addAge)
{
    double t = outputLatency >= 0.0 && outputLatency < 0.5 ? outputLatency : 0.0;
    if (addAge)
        t += std::min(std::max(eventAge, 0.0), 0.25);
    return t;
}

double secondsPerStep(double songTempo, double timelineTempo)
{
    const double tempo = songTempo > 0.0 ? songTempo : timelineTempo > 0.0 ? timelineTempo : 120.0;
    return 60.0 / std::clamp(tempo, 20.0, 999.0) * 0.25;
}

int barSteps(int numerator, int denominator)
{
    if (denominator <= 0)
        return 16;
    return std::max(1, int(std::lround(numerator * 16.0 / denominator)));
}

int grownSteps(int patternSteps, double position, int bar)
{
    bar = std::max(bar, 1);
    if (position < std::max(patternSteps, 1))
        return patternSteps;
    const long whole = long(std::floor(position));
    // With 16 steps, a bar of 16 and position 37.5, whole is 37 and 37 - 5 + 16 gives 48.
    return std::max<long>(patternSteps, whole - whole % bar + bar);
}

int cutBackSteps(int baselineSteps, double contentEnd, int bar)
{
    bar = std::max(bar, 1);
    // Content ending at 33 with a bar of 16 takes 3 bars, 48; the 1e-9 stops rounding noise just
    // past a barline from adding another.
    const int content = std::min(4096, int(std::ceil(std::max(contentEnd, 0.0) / bar - 1e-9)) * bar);
    const int fresh = std::max(bar, 16 / bar * bar);
    return std::max({ baselineSteps, content, fresh });
}

} // namespace miditake

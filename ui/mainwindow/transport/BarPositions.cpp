/*
 * Finds the bar holding a time, then splits the offset into that bar into beat and sixteenth,
 * counted from 1.
 */
#include "ui/mainwindow/transport/BarPositions.h"

#include <algorithm>
#include <cmath>

AudioLCDDisplay::BarPosition barPositionAt(const TempoMap* tempo, const MeterMap* metre, double seconds)
{
    if (!tempo || !metre)
        return {};
    const double position = tempo->beatsAt(seconds);
    const BarInfo bar = metre->barAt(position);
    const double beatLength = 4.0 / bar.denominator;
    const int beat = std::clamp(int(std::floor((position - bar.startBeats) / beatLength + 1e-9)), 0,
                                std::max(bar.numerator - 1, 0));
    // In 6/8 a beat holds two sixteenths; in x/16 it holds one, so the sixteenth stays at 1.
    const int perBeat = int(std::lround(16.0 / bar.denominator));
    int sixteenth = 0;
    if (perBeat >= 2)
        sixteenth = std::clamp(int(std::floor((position - bar.startBeats - beat * beatLength) * 4 + 1e-9)), 0,
                               perBeat - 1);
    return { int(bar.number) + 1, beat + 1, sixteenth + 1 };
}

/*
 * Turns seconds into beats, then beats into a bar number plus the fraction of that bar.
 */
#include "ui/mainwindow/transport/BarPosition.h"

#include "ui/timeline/TimelineView.h"

#include <algorithm>

double barPositionAtSeconds(const TempoMap& tempo, const MeterMap& metre, double seconds)
{
    const double beats = seconds < 0.0 || tempo.isConstant() ? seconds * tempo.baseTempo / 60.0 : tempo.beatsAt(seconds);
    const BarInfo bar = metre.barAt(beats);
    // In 4/4, beat 6 lies in bar 1, which starts at beat 4: (6 - 4) / 4 + 1 = 1.5.
    return (beats - bar.startBeats) / std::max(bar.lengthBeats, 1e-12) + double(bar.number);
}

double barPositionAtSeconds(const TimelineView* timeline, double seconds)
{
    if (!timeline)
        return barPositionAtSeconds(TempoMap(120.0), MeterMap{}, seconds);
    return barPositionAtSeconds(timeline->tempoMap(), timeline->meterMap(), seconds);
}

#pragma once
// The song markers as tempo and metre: tab texts, tempo at a beat, the song
// tempo's range and the metre points the markers carry.

#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "ui/timeline/TimelineMarker.h"

#include <QString>

#include <vector>

class TimelineView;

/** Two decimals without trailing zeros, then " BPM": "120 BPM", "133.33 BPM". */
QString formatBpm(double tempo);
/** Tempo points of the markers with a tempo, sorted by beats. */
std::vector<TempoPoint> tempoPointsOf(const TimelineMarkers& markers);
/** The tempo at a beat as the ruler draws it, ramps included. */
double tempoAtBeat(double songTempo, const std::vector<TempoPoint>& points, double beat);
/** Metre changes of the markers with a metre, in list order. */
std::vector<MeterChange> metrePointsFromMarkers(const TimelineMarkers& markers);
/** The song metre and the markers' changes as one map. */
MeterMap meterMapFromMarkers(int numerator, int denominator, const TimelineMarkers& markers);

struct TempoRange
{
    double low = 120.0, high = 120.0;
    int changes = 0;
};
/** The song tempo's range over time: p of the time below low, p above high. */
TempoRange tempoRange(const TimelineView& view, double p);

/** The marker of the list at beats, or a new one there with newId appended. */
TimelineMarker& markerAtBeat(TimelineMarkers& list, double beats, int newId);
/** A marker without a name, tempo or metre. */
bool isEmptyMarker(const TimelineMarker& m);
/** The readable text colour on a fill. */
QColor readableOn(const QColor& fill);

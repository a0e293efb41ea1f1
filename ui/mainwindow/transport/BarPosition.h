#pragma once
// Seconds to a bar position (bar number from 0 plus the fraction of the bar)
// under a tempo map and a metre map. [[ gui_thread ]]

#include "model/MeterMap.h"
#include "model/TempoMap.h"

class TimelineView;

double barPositionAtSeconds(const TempoMap& tempo, const MeterMap& metre, double seconds);
/** Without a timeline: 4/4 at 120 BPM. */
double barPositionAtSeconds(const TimelineView* timeline, double seconds);

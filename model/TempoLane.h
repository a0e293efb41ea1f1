#pragma once
// Older projects kept the song tempo as an automation lane; these turn such a
// lane into tempo changes on the markers. Pure model code. [[ gui_thread ]]

#include "model/AutomationState.h"
#include "model/MarkerState.h"
#include "model/TempoMap.h"

#include <QList>

#include <vector>

namespace morvellan {

struct ProjectState;

/** The live form of a stored automation lane: target kind and value range, step
    mode, clips with their points reduced to time and value. */
Automation::Lane liveLaneFromState(const AutomationLaneState& stored);

/** Tempo changes in beats (shape 1 = ramp to the next, bend 0) that play the lane
    at the constant `baseTempo`, simplified and sorted by beat. */
std::vector<TempoPoint> tempoPointsFromLane(const Automation::Lane& lane, double baseTempo);

/** Each point reuses a marker at its beat that sets no tempo yet, else gets a new
    marker; then the markers are sorted by beat. */
void addMissingTempoMarkers(QList<MarkerState>& markers, const std::vector<TempoPoint>& points);

/** Moves the first unmuted tempo lane onto the markers and re-times the project;
    the other tempo lanes stay, muted. The number of tempo points made, 0 when
    nothing was converted. */
int convertTempoLane(ProjectState& state);

/** The state holds an unmuted tempo lane for convertTempoLane. */
bool hasTempoLaneToConvert(const ProjectState& state);

} // namespace morvellan

#pragma once
// One continuous curve out of an automation lane's clips: pieces that each run
// between two breakpoints, with flat pieces holding a value through the gaps.
// The project writers turn the pieces into their own envelope formats.

#include "model/AutomationState.h"

#include <vector>

namespace flpexport::lanes {

struct Piece {
    double startTime = 0.0; // seconds
    double endTime = 0.0;
    double startValue = 0.0;
    double endValue = 0.0;
    double curve = 0.0;
    int shape = 0; // 0 curved by curve, 2 Bezier
    double y1 = 0.0;
    double y2 = 0.0;
};

/** The lane's clips that hold at least one point, stably by start. */
std::vector<const morvellan::AutomationClipState*> clipsWithPoints(const morvellan::AutomationLaneState& lane);

/** x placed in the lane's range, 0..1; 0 for an empty range. */
double unitValue(const morvellan::AutomationLaneState& lane, double x);

/** Pieces from 0 to end; with fill the default value is held outside the clips. */
std::vector<Piece> fromLane(const morvellan::AutomationLaneState& lane, double defaultValue, bool fill, double end);

} // namespace flpexport::lanes

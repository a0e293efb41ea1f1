#pragma once
// Moving a project laid out at one constant tempo onto its tempo markers.

namespace morvellan {

struct ProjectState;

/** Moves every song time of the state (root tracks' clips and comp segments, root
    automation clips and points, playhead, punch and loop ranges) so that each keeps
    the beat it had at the constant metadata tempo, now that the root markers' tempo
    changes apply. Pattern clips with steps keep their length in beats, warped clips
    their moved length, other clips their length in seconds. Markers, arrangements'
    own lists and the base tempo stay. Nothing changes without a tempo change.
    The body of ProjectState::retimeToTempoMap. */
void retimeToTempoMap(ProjectState& state);

} // namespace morvellan

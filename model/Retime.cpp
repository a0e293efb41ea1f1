/*
 * Song times are turned into beats on a constant map at the base tempo, then back into seconds on
 * a map built from the markers. The loops apply that conversion in place to tracks, automation and
 * metadata, returning early when the new map is constant. If the tempo steps from 120 to 60 at
 * beat 4, a time of 4 s is beat 8 and moves to 6 s.
 */
#include "model/Retime.h"

#include "model/ProjectState.h"
#include "model/TempoMap.h"

#include <algorithm>

void morvellan::retimeToTempoMap(ProjectState& state)
{
    const TempoMap before(TempoMap::clampBpm(state.metadata.tempo));
    const TempoMap after = TempoMap::fromPoints(state.metadata.tempo, tempoPointsFromMarkers(state.markers), 32);
    if (after.isConstant())
        return;

    // std::max keeps 0 for a NaN time as well as a negative one.
    const auto move = [&](double t) { return std::max(0.0, after.secondsAt(before.beatsAt(t))); };

    for (TrackState& track : state.tracks) {
        for (ClipState& clip : track.clips) {
            const double start = clip.timelinePositionSeconds;
            const double newStart = move(start);
            // The old end is moved too, so this needs the old start and length, read before either
            // is overwritten.
            const double movedLength = std::max(0.0, move(start + clip.clipLengthSeconds) - newStart);
            clip.timelinePositionSeconds = newStart;
            if (clip.kind == QLatin1String("pattern")) {
                // A step is a quarter beat: 16 steps span 4 beats from the new start. Below one
                // step, the moved length is used.
                if (clip.patternSteps < 1)
                    clip.clipLengthSeconds = movedLength;
                else
                    clip.clipLengthSeconds =
                        after.secondsAt(after.beatsAt(newStart) + clip.patternSteps * 0.25) - newStart;
            } else if (clip.warp.isActive()) {
                clip.clipLengthSeconds = movedLength;
            }
        }
        for (CompSegmentState& seg : track.compSegments) {
            seg.start = move(seg.start);
            seg.end = move(seg.end);
        }
    }

    for (AutomationLaneState& lane : state.automation) {
        for (AutomationClipState& clip : lane.clips) {
            const double start = clip.startSeconds;
            const double newStart = move(start);
            clip.durationSeconds = std::max(0.0, move(start + clip.durationSeconds) - newStart);
            clip.startSeconds = newStart;
            for (AutomationPointState& p : clip.points)
                p.t = move(p.t);
        }
    }

    ProjectMetadata& md = state.metadata;
    md.playheadPositionSeconds = move(md.playheadPositionSeconds);
    // An empty or reversed range stays untouched.
    if (md.punchInSeconds < md.punchOutSeconds) {
        md.punchInSeconds = move(md.punchInSeconds);
        md.punchOutSeconds = move(md.punchOutSeconds);
    }
    if (md.loopStartSeconds < md.loopEndSeconds) {
        md.loopStartSeconds = move(md.loopStartSeconds);
        md.loopEndSeconds = move(md.loopEndSeconds);
    }
}

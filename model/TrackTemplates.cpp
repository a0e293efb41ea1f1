/*
 * Makes sure a project has a track at a given index, then names and optionally colours it.
 */
#include "model/TrackTemplates.h"

#include <algorithm>

namespace morvellan {

TrackState& templateTrack(ProjectState& project, int index, const QString& name, const std::optional<QByteArray>& colour)
{
    index = std::max(index, 0);
    // With 2 tracks and index 4 this appends ids 2, 3 and 4.
    while (project.tracks.size() <= index) {
        TrackState t;
        t.trackId = int32_t(project.tracks.size());
        t.trackName = QStringLiteral("Track %1").arg(t.trackId + 1);
        project.tracks.append(t);
    }
    TrackState& track = project.tracks[index];
    track.trackName = name;
    if (colour)
        track.trackColorHex = QString::fromLatin1(*colour);
    // The reference points into project.tracks and may dangle once another track is appended.
    return track;
}

} // namespace morvellan

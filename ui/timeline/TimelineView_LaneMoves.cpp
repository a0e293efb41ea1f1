// A plug-in's parameter lanes following the plug-in to another track.
#include "ui/timeline/TimelineView.h"

// Re-homes a plug-in's parameter lanes when it changes track: each matching lane gets a new
// parent, colour and row, and one relayout follows if anything moved.
int TimelineView::moveAutomationLanesOfPlugin(std::int32_t pluginId, int track, const QColor& colour)
{
    const bool master = track == TimelineRows::kMasterTrack;
    if (pluginId <= 0 || (!master && (track < 0 || track >= m_trackCount)))
        return 0;
    int moved = 0;
    for (Automation::Lane& lane : automationLanes) {
        if (lane.target.kind != Automation::PluginParam || lane.target.pluginId != pluginId
            || lane.parentTrack == track)
            continue;
        const TimelineRows::Row* row = trackRows.laneRow(lane.laneId);
        // Read before the old row goes, so a hidden lane stays hidden on its new track; a lane
        // without a row arrives hidden.
        const bool shown = row && !row->hidden;
        trackRows.removeAutomationRow(lane.laneId);
        lane.parentTrack = track;
        lane.target.trackIndex = track;
        lane.color = colour;
        trackRows.addAutomationRow(track, lane.laneId, shown);
        ++moved;
    }
    if (moved > 0) {
        relayoutRows();
        syncFromModel();
    }
    return moved;
}

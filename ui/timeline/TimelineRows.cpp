#include "ui/timeline/TimelineRows.h"

const TimelineRows::Row* TimelineRows::trackRow(int track) const
{
    for (const Row& row : rows)
        if (row.kind == TrackRow && row.track == track)
            return &row;
    return nullptr;
}

const TimelineRows::Row* TimelineRows::laneRow(int laneId) const
{
    for (const Row& row : rows)
        if (row.kind == LaneRow && row.laneId == laneId)
            return &row;
    return nullptr;
}

bool TimelineRows::hasGroupRow(int track) const
{
    for (const Row& row : rows)
        if (row.kind == GroupRow && row.track == track)
            return true;
    return false;
}

bool TimelineRows::hasChildren(int track) const
{
    for (const Track& t : tracks)
        if (t.parent == track)
            return true;
    return false;
}

bool TimelineRows::insideClosedFolder(int track) const
{
    // Bounded walk: a parent loop in bad data cannot hang it.
    int at = track >= 0 && track < tracks.size() ? tracks[track].parent : -1;
    for (int steps = 0; at >= 0 && at < tracks.size() && steps < tracks.size(); ++steps) {
        if (tracks[at].kind == Folder && tracks[at].collapsed)
            return true;
        at = tracks[at].parent;
    }
    return false;
}

void TimelineRows::layout()
{
    int y = 0;
    for (Row& row : rows) {
        const bool known = row.track >= 0 && row.track < tracks.size();
        const bool trackHidden = known && insideClosedFolder(row.track);
        switch (row.kind) {
        case LaneRow: row.hidden = trackHidden || !known || !tracks[row.track].lanesVisible; break;
        case GroupRow: row.hidden = trackHidden || !known || tracks[row.track].collapsed; break;
        default: row.hidden = trackHidden; break;
        }
        row.top = y;
        if (!row.hidden)
            y += row.height;
    }
    totalHeight = y;
}

/*
 * Keeps the arrangement's flat row list in step with the track tree and answers lookups by track,
 * lane id and y. setTrackCount makes the track rows afresh and rebuild puts all rows in tree
 * order; both end in layout, which works out hidden flags, tops, rowOfTrack and totalHeight.
 * Lookups by y read what layout last stored, so a change to heights, flags or the list shows in
 * them only after another layout. Adding or removing an automation row edits the list in place and
 * lays out again.
 */
#include "ui/timeline/TimelineRows.h"

#include "ui/timeline/TrackTree.h"

#include <algorithm>

// The result points into `rows`, so it must not be held across a call that inserts, removes or
// reorders rows.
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

int TimelineRows::rowOfLane(int laneId) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind == LaneRow && rows[i].laneId == laneId)
            return i;
    return -1;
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

// Starts at the parent, so the track's own collapsed flag does not count, and a folded take-lane
// owner on the way up is passed over because it is not a Folder.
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

bool TimelineRows::hiddenTrack(int track) const
{
    if (track < 0 || track >= tracks.size())
        return false;
    if (tracks[track].kind == TrackTree::TakenOut)
        return true;
    // A closed folder hides its tracks; an owner folds its take lanes.
    int at = tracks[track].parent;
    for (int steps = 0; at >= 0 && at < tracks.size() && steps < tracks.size(); ++steps) {
        // The second test looks at the starting track, not at the ancestor: a take lane is hidden
        // by any collapsed ancestor, while other tracks are hidden only by a collapsed folder.
        if (tracks[at].collapsed && (tracks[at].kind == Folder || tracks[track].kind == TrackTree::TakeLane))
            return true;
        at = tracks[at].parent;
    }
    return false;
}

void TimelineRows::layout()
{
    int y = 0;
    rowTops.resize(rows.size());
    rowOfTrack = QList<int>(std::max<int>(trackCount, tracks.size()), -1);
    for (int i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        const bool master = row.track == kMasterTrack;
        const bool known = row.track >= 0 && row.track < tracks.size();
        const bool trackHidden = known && hiddenTrack(row.track);
        const bool laneOwnChoice = laneHidden.value(row.laneId, false);
        switch (row.kind) {
        case LaneRow:
            // Master lanes have no track entry, so their own choice alone decides. A track's lane
            // also needs its track shown and lanesVisible set; one false condition is enough to
            // hide it.
            row.hidden = master ? laneOwnChoice
                                : (trackHidden || !known || !tracks[row.track].lanesVisible || laneOwnChoice);
            break;
        case GroupRow: row.hidden = trackHidden || !known || tracks[row.track].collapsed; break;
        default:
            row.hidden = trackHidden;
            if (row.track >= 0 && row.track < rowOfTrack.size())
                rowOfTrack[row.track] = i;
            break;
        }
        // A hidden row gets the current y but does not advance it, so it shares its top with the
        // row after it. Three rows of height 72 with the middle one hidden get tops 0, 72, 72 and
        // a total of 144.
        row.top = y;
        rowTops[i] = y;
        if (!row.hidden)
            y += row.height;
    }
    totalHeight = y;
}

void TimelineRows::setTrackCount(int count)
{
    count = std::clamp(count, 0, TrackTree::kMaxTracks);
    // An unchanged count still builds the rows when the list is empty.
    if (count == trackCount && !rows.isEmpty())
        return;
    QList<Row> masterLanes;
    QHash<int, QList<Row>> kept;
    // Track rows are dropped here and made again below, so their heights return to the default.
    // Lane and group rows keep theirs, unless their track is at or past the new count.
    for (const Row& row : rows) {
        if (row.kind == TrackRow)
            continue;
        if (row.track == kMasterTrack)
            masterLanes.append(row);
        else if (row.track >= 0 && row.track < count)
            kept[row.track].append(row);
    }
    QList<Row> next = masterLanes;
    for (int t = 0; t < count; ++t) {
        next.append({ TrackRow, t, 0, defaultRowHeight, 0, false, 0 });
        next.append(kept.value(t));
    }
    rows = next;
    tracks.resize(count);
    trackCount = count;
    rebuild();
}

void TimelineRows::rebuild()
{
    if (tree) {
        // Grows only, and the loop below leaves lanesVisible alone, as the tree does not supply
        // it.
        tracks.resize(std::max<int>(tracks.size(), tree->count()));
        for (int t = 0; t < tree->count(); ++t) {
            tracks[t].kind = tree->kinds[t];
            tracks[t].parent = tree->parents[t];
            tracks[t].collapsed = tree->collapsed[t];
        }
        // Master lanes, then each track in display order followed by its own rows.
        QList<Row> master;
        QHash<int, QList<Row>> byTrack;
        QList<Row> stray;
        for (const Row& row : rows) {
            if (row.track == kMasterTrack)
                master.append(row);
            else if (row.track >= 0)
                byTrack[row.track].append(row);
            else
                stray.append(row);
        }
        QList<Row> next = master;
        // Marks each track as it is placed, so a track repeated in the display order gets its rows
        // once. The second pass adds those the order lacks: with three tracks and the order 2, 0
        // the result is 2, 0, 1.
        QList<bool> placed(std::max(trackCount, int(tree->count())), false);
        auto place = [&](int t) {
            if (t < 0 || t >= placed.size() || placed[t])
                return;
            placed[t] = true;
            const int depth = tree->folderDepth(t);
            for (Row row : byTrack.value(t)) {
                row.depth = depth;
                next.append(row);
            }
        };
        for (int t : tree->displayOrder)
            if (t < trackCount)
                place(t);
        for (int t = 0; t < trackCount; ++t)
            place(t);
        next.append(stray);
        rows = next;
    }
    layout();
}

int TimelineRows::rowAtY(double y) const
{
    if (rows.isEmpty() || y < 0 || y >= totalHeight)
        return -1;
    const int yi = static_cast<int>(y);
    // Finds the last row whose top is at or above y. Hidden rows share the next row's top, so the
    // search steps past them to the shown one: with tops 0, 72, 72, y = 100 gives row 2.
    auto it = std::upper_bound(rowTops.begin(), rowTops.end(), yi);
    const int index = static_cast<int>(it - rowTops.begin()) - 1;
    return std::clamp(index, 0, int(rows.size()) - 1);
}

int TimelineRows::trackAtY(double y) const
{
    const int r = rowAtY(y);
    return r < 0 ? -1 : rows[r].track;
}

int TimelineRows::firstPlainTrack() const
{
    for (const Row& row : rows)
        if (row.kind == TrackRow && !row.hidden && row.track >= 0)
            return row.track;
    return 0;
}

int TimelineRows::laneForDropAtY(double y, const QList<int>& kinds) const
{
    const auto plain = [](const Row& row) { return row.kind == TrackRow && !row.hidden && row.track >= 0; };
    const int lastIndex = std::max(trackCount - 1, 0);
    const auto lastPlain = [&] {
        for (int i = int(rows.size()) - 1; i >= 0; --i)
            if (plain(rows[i]))
                return rows[i].track;
        return lastIndex;
    };
    const int at = rowAtY(y);
    int t = at >= 0 ? rows[at].track : (y < 0 ? firstPlainTrack() : lastPlain());
    // A master lane's negative track number becomes the first shown track.
    t = t < 0 ? firstPlainTrack() : std::min(t, lastIndex);
    const Row* own = trackRow(t);
    if (own && own->hidden)
        t = lastPlain();
    const auto takesNoClips = [&](int track) {
        const int kind = track >= 0 && track < kinds.size() ? kinds[track] : 0;
        return kind == 1 || kind == 2 || kind == 4;
    };
    if (!takesNoClips(t))
        return t;
    // Searches down from the track's own row first, then up. With kinds 0, 1, 0 a drop on track 1
    // goes to track 2; with kinds 0, 1 it goes to track 0. When no shown track takes clips, the
    // track itself is returned all the same.
    const int from = rowOfTrack.value(t, -1);
    if (from < 0)
        return t;
    for (int i = from + 1; i < rows.size(); ++i)
        if (plain(rows[i]) && !takesNoClips(rows[i].track))
            return rows[i].track;
    for (int i = from - 1; i >= 0; --i)
        if (plain(rows[i]) && !takesNoClips(rows[i].track))
            return rows[i].track;
    return t;
}

int TimelineRows::addAutomationRow(int track, int laneId, bool visible)
{
    const bool master = track == kMasterTrack;
    // Lane id 0 is what rows without a lane carry, so it cannot name one, and an id already in the
    // list is refused.
    if (laneId == 0 || rowOfLane(laneId) >= 0 || (!master && (track < 0 || track >= trackCount)))
        return -1;
    int at = 0;
    int depth = 0;
    bool hide = !visible;
    if (master) {
        while (at < rows.size() && rows[at].track == kMasterTrack)
            ++at;
    } else {
        at = rowOfTrack.value(track, -1);
        if (at < 0)
            for (int i = 0; i < rows.size() && at < 0; ++i)
                if (rows[i].kind == TrackRow && rows[i].track == track)
                    at = i;
        if (at < 0)
            return -1;
        depth = rows[at].depth;
        ++at;
        bool anyLane = false;
        bool allHidden = true;
        while (at < rows.size() && rows[at].kind == LaneRow && rows[at].track == track) {
            anyLane = true;
            const Row& lane = rows[at];
            allHidden = allHidden && (laneHidden.contains(lane.laneId) ? laneHidden.value(lane.laneId) : lane.hidden);
            ++at;
        }
        // A lane added as visible to a track whose existing lanes are all hidden starts hidden
        // too. Only a lane that will show switches the track's lanesVisible on.
        if (visible)
            hide = anyLane && allHidden;
        if (track < tracks.size() && !hide)
            tracks[track].lanesVisible = true;
    }
    // Must be stored before layout, which recomputes the row's hidden flag from this table.
    laneHidden.insert(laneId, hide);
    rows.insert(at, { LaneRow, track, laneId, defaultRowHeight, 0, hide, depth });
    layout();
    return at;
}

bool TimelineRows::removeAutomationRow(int laneId)
{
    const int r = rowOfLane(laneId);
    if (r < 0)
        return false;
    rows.removeAt(r);
    laneHidden.remove(laneId);
    layout();
    return true;
}

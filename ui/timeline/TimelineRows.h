#pragma once
// The arrangement's rows as laid out: track rows, their automation lanes and
// their take-lane groups, each with its top, height and hidden flag. The rows
// are built from the view's track tree; `tracks` holds the tree's kinds,
// parents and collapsed flags as the rows were last built, together with each
// track's lane visibility, and is what the hidden flags are read from.
// [[ gui_thread ]]

#include <QHash>
#include <QList>

class TrackTree;

struct TimelineRows
{
    enum RowKind { TrackRow = 0, LaneRow = 2, GroupRow = 3 };
    enum TrackKind { Ordinary = 0, Folder = 1 };
    static constexpr int kMasterTrack = -1000;
    static constexpr int kMinRowHeight = 44;
    static constexpr int kMaxRowHeight = 176;

    struct Track
    {
        int kind = Ordinary;
        int parent = -1;        // the folder holding the track, or -1
        bool collapsed = false; // a folder closed, or a take-lane group folded
        bool lanesVisible = false;
    };

    struct Row
    {
        int kind = TrackRow;
        int track = -1;         // -1000 for the master's lanes
        int laneId = 0;         // lane rows only
        int height = 60;
        int top = 0;            // where it sits (hidden rows: where they would)
        bool hidden = false;
        int depth = 0;          // folder ancestors of the track
    };

    int totalHeight = 0;
    QList<Track> tracks;
    QList<Row> rows;
    QList<int> rowTops;         // one per row
    QList<int> rowOfTrack;      // per track: its own row, -1 when none
    int trackCount = 0;
    int defaultRowHeight = 72;
    const TrackTree* tree = nullptr;
    QHash<int, bool> laneHidden; // lane id -> hidden by the lane's own choice

    /** The track's own row, or null. */
    const Row* trackRow(int track) const;
    /** The lane row with that id, or null. */
    const Row* laneRow(int laneId) const;
    /** True when a take-lane group row belongs to the track. */
    bool hasGroupRow(int track) const;
    /** True when some track sits in this one. */
    bool hasChildren(int track) const;
    /** True when a folder above the track is closed. */
    bool insideClosedFolder(int track) const;
    /** Sets every row's hidden flag and top, the row of each track and the total height. */
    void layout();
    /** The same as layout(). */
    void relayout() { layout(); }

    /** Count clamped to 0..128: a track row per track at the default height, each
        followed by its kept lane rows; the master's lanes first. */
    void setTrackCount(int count);
    /** Orders the rows by the tree's display order and takes its kinds, parents,
        collapsed flags and depths; then lays out. */
    void rebuild();
    /** The row at y: -1 without rows, for y < 0 or y at or past the total height. */
    int rowAtY(double y) const;
    /** The track of the row at y, or -1. */
    int trackAtY(double y) const;
    /** The track of the first shown track row; 0 when none. */
    int firstPlainTrack() const;
    /** The track a dropped file lands on at y: the row's track (above the rows the first,
        below them the last shown track), stepping from a folder, VCA or no-clip lane
        (kinds 1, 2, 4 in the track tree's kinds, per track) to the nearest following track
        that takes clips, else the nearest before it. */
    int laneForDropAtY(double y, const QList<int>& kinds) const;
    /** Adds a lane row under its track (or among the master's rows); its index, or -1. */
    int addAutomationRow(int track, int laneId, bool visible);
    bool removeAutomationRow(int laneId);
    int rowOfLane(int laneId) const;

private:
    bool hiddenTrack(int track) const;
};

#pragma once
// The arrangement's rows as laid out: track rows, their automation lanes and
// their take-lane groups, each with its top, height and hidden flag.

#include <QList>

struct TimelineRows
{
    enum RowKind { TrackRow = 0, LaneRow = 2, GroupRow = 3 };
    enum TrackKind { Ordinary = 0, Folder = 1 };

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
        int track = -1;
        int laneId = 0; // lane rows only
        int height = 60;
        int top = 0;    // where it sits (hidden rows: where they would)
        bool hidden = false;
    };

    int totalHeight = 0;
    QList<Track> tracks;
    QList<Row> rows;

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
    /** Sets every row's hidden flag and top, and the total height. */
    void layout();
};

#pragma once
// Which tracks the timeline shows and in which order: per track its kind, its
// parent (a folder, or the owner of a take lane), a collapsed flag, the members
// of a VCA track and a sibling key; and the display order built from them.
// Plain parallel lists of one length (the track count, at most 128). Every walk
// up the parents is bounded, so bad data cannot hang it. [[ gui_thread ]]

#include <QList>

/** What the tree gives up for one taken row and takes back. */
struct TrackTreeRow
{
    struct Reordered {
        int track = -1;
        int parent = -1;
        int sortKey = 0;
        bool operator==(const Reordered&) const = default;
    };
    int index = -1;             // -1: the row could not be taken
    int kind = 0;
    bool collapsed = false;
    QList<int> vcaMembers;
    QList<int> memberOf;        // VCA rows whose member lists named the track
    QList<Reordered> reordered; // rows a folder's take moved, as they were
    bool operator==(const TrackTreeRow&) const = default;
};

class TrackTree
{
public:
    enum Kind { Ordinary = 0, Folder = 1, Vca = 2, TakeLane = 3, TakenOut = 4 };
    static constexpr int Track = Ordinary;
    static constexpr int Vacated = TakenOut;   // the slot of a track taken out; keeps every other index
    static constexpr int kMaxTracks = 128;
    static constexpr int kMaxFolderDepth = 3;

    QList<int> kinds;
    QList<int> parents;          // -1 at the top level
    QList<bool> collapsed;
    QList<QList<int>> vcaMembers;
    QList<int> siblingKeys;      // order among one parent's children, smaller first
    QList<int> displayOrder;     // depth first, then every index still missing

    int count() const { return kinds.size(); }
    bool contains(int track) const { return track >= 0 && track < kinds.size(); }
    int kind(int track) const { return contains(track) ? kinds[track] : -1; }
    int parent(int track) const { return contains(track) ? parents[track] : -1; }

    /** Count clamped to 0..128; new tracks sort after the kept ones. */
    void setTrackCount(int count);
    /** Parents at or above count become -1; members at or above it leave every VCA. */
    void trimChildLists(int count);
    void rebuildOrder();

    /** Changes a track's kind: take lanes leave a track that stops being plain, a
        folder's children move to its parent, a VCA and its children go to the top level. */
    void setKind(int track, int kind);
    void setCollapsed(int track, bool on);

    /** Folder ancestors, at most 129 steps; 0 outside the tree. */
    int folderDepth(int track) const;
    /** 0 without children, else 1 + the highest child (take lanes and taken-out tracks left out). */
    int subtreeHeight(int track) const;
    int subtreeDepth(int track) const { return subtreeHeight(track); }
    /** The owner of a take lane; -1 for any other row. */
    int takeLaneOwner(int index) const;

    /** Vacates a row: folder children are lifted to the folder's parent, VCAs forget the
        track. Index -1 when the row is outside the tree or already vacated. */
    TrackTreeRow takeRow(int track);
    /** Restores a taken row when its slot is still vacated, then repairs. */
    void putRow(const TrackTreeRow& row);
    /** A vacated row becomes an ordinary top-level track after every other row. */
    bool reviveSlot(int index);
    /** Puts track directly after `after` among after's siblings. */
    bool placeAfter(int track, int after);
    /** Restores the rules of a sound tree (parents, take-lane owners, VCAs at the top,
        three folder levels, members of VCAs only); true when a repair was needed. */
    bool repair();
    /** True when ancestor lies on the track's parent chain. */
    bool isChildOf(int track, int ancestor) const;
    /** True when the track is taken out or an ancestor is collapsed. */
    bool isHiddenByFolder(int track) const;
    /** The take-lane children of an owner, in display order. */
    QList<int> takeLanesOf(int owner) const;

    bool canMoveIntoFolder(int track, int folder) const;
    bool moveIntoFolder(int track, int folder);
    /** Puts track directly before beforeTrack among its siblings; -1 = last at the top level. */
    bool moveBefore(int track, int beforeTrack);
    bool canBecomeTakeLaneOf(int lane, int owner) const;

private:
    void appendChildren(int parent, int depth, QList<bool>& placed);
    /** The children of p in display order. */
    QList<int> childrenOf(int p) const;
};

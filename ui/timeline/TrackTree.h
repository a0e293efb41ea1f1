#pragma once
// Which tracks the timeline shows and in which order: per track its kind, its
// parent (a folder, or the owner of a take lane), a collapsed flag, the members
// of a VCA track and a sibling key; and the display order built from them.
// Plain parallel lists of one length (the track count, at most 128). Every walk
// up the parents is bounded, so bad data cannot hang it. [[ gui_thread ]]

#include <QList>

class TrackTree
{
public:
    enum Kind { Ordinary = 0, Folder = 1, Vca = 2, TakeLane = 3, TakenOut = 4 };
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

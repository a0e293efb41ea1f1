#pragma once
// The drop rules while one track header is dragged over another: where a
// track may go before, after or into another, with folders nesting at most
// three deep and at most 128 tracks.

#include <QList>

namespace headerdrop {

/** The track tree as the rules read it, by track index. Kinds: 0 ordinary,
    1 folder, 2 VCA, 3 take lane, 4 not a track. */
struct Tree {
    QList<int> kinds;
    QList<int> parents; // -1 at the top level
};

constexpr int kZoneInto = 2;
constexpr int kMaxDepth = 3;
constexpr int kMaxTracks = 128;

/** The number of folder ancestors (at most 129 steps). */
int folderDepth(const Tree& tree, int track);
/** 0 for a track without children, else 1 + the deepest child that is not a take lane or kind 4. */
int subtreeDepth(const Tree& tree, int track);
/** True when `track` is `root` or lies below it (at most 128 steps up). */
bool inside(const Tree& tree, int track, int root);
/** The mark the target shows (0 none, else the zone) for a header dragged from `from` onto `to`. */
int markFor(const Tree& tree, int from, int to, int zone);

} // namespace headerdrop

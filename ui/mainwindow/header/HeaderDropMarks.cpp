/*
 * Decides which drop mark a track header shows, from a tree stored as two parallel lists of kinds
 * and parents. markFor() combines walks up the parents, which count folders or look for the
 * dragged track, with a recursive search for the deepest child. Indices outside the lists read as
 * an ordinary top-level track, and the walks have step limits so that a loop among the parents
 * cannot hold them forever.
 */
#include "ui/mainwindow/header/HeaderDropMarks.h"

#include <algorithm>

namespace headerdrop {

namespace {

int kindOf(const Tree& tree, int track)
{
    return track >= 0 && track < tree.kinds.size() ? tree.kinds[track] : 0;
}

int parentOf(const Tree& tree, int track)
{
    return track >= 0 && track < tree.parents.size() ? tree.parents[track] : -1;
}

int subtreeDepthAt(const Tree& tree, int track, int guard)
{
    if (guard > kMaxTracks + 1)
        return 0;
    int deepest = -1;
    for (int child = 0; child < tree.parents.size(); ++child) {
        if (child == track || tree.parents[child] != track)
            continue;
        const int kind = kindOf(tree, child);
        if (kind == 3 || kind == 4)
            continue;
        deepest = std::max(deepest, subtreeDepthAt(tree, child, guard + 1));
    }
    // Without a counted child the result is 0. A folder holding a folder with one track gives 0,
    // 1, then 2 on the way up.
    return deepest < 0 ? 0 : deepest + 1;
}

} // namespace

int folderDepth(const Tree& tree, int track)
{
    int depth = 0;
    int at = parentOf(tree, track);
    for (int steps = 0; at >= 0 && steps < kMaxTracks + 1; ++steps, at = parentOf(tree, at))
        if (kindOf(tree, at) == 1)
            ++depth;
    return depth;
}

int subtreeDepth(const Tree& tree, int track)
{
    return subtreeDepthAt(tree, track, 0);
}

bool inside(const Tree& tree, int track, int root)
{
    int at = track;
    for (int steps = 0; at >= 0 && steps <= kMaxTracks; ++steps, at = parentOf(tree, at))
        if (at == root)
            return true;
    return false;
}

int markFor(const Tree& tree, int from, int to, int zone)
{
    const int rows = int(tree.kinds.size());
    if (to < 0 || from == to || to >= rows)
        return 0;
    // Before and after need only a target outside the dragged subtree; otherwise a track would end
    // up below itself.
    if (zone != kZoneInto)
        return inside(tree, to, from) ? 0 : zone;
    const int target = kindOf(tree, to);
    const bool fromValid = from >= 0 && from < rows;
    const bool fromVca = fromValid && kindOf(tree, from) == 2;
    if (target == 1) {
        // The sum is the height below the dragged track, the folders above the target and the
        // target itself. A folder with one track dropped into a folder at depth 1 gives 1 + 1 + 1
        // = 3 and still fits.
        const bool allowed = fromValid && kindOf(tree, from) != 4 && parentOf(tree, from) != to
            && !inside(tree, to, from) && !fromVca
            && subtreeDepth(tree, from) + folderDepth(tree, to) + 1 <= kMaxDepth;
        return allowed ? kZoneInto : 0;
    }
    if (target == 2)
        return 0;
    if (fromVca || inside(tree, to, from))
        return 0;
    // A drop into a track that is no folder needs room for one more track. Rows of kind 4 do not
    // count: 130 rows with two of them make 128, so the drop is refused.
    const int notTracks = int(std::count(tree.kinds.begin(), tree.kinds.end(), 4));
    if (kMaxTracks - (rows - notTracks) <= 0)
        return 0;
    // Only the deeper of the two subtrees matters, plus one level above both.
    const int depth = folderDepth(tree, to) + std::max(subtreeDepth(tree, to), subtreeDepth(tree, from)) + 1;
    return depth <= kMaxDepth ? kZoneInto : 0;
}

} // namespace headerdrop

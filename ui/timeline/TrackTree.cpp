/*
 * Keeps the track hierarchy in parallel lists indexed by track, and derives displayOrder from the
 * parents and sibling keys. Structural edits change those lists first and then call rebuildOrder;
 * the moves also read the previous displayOrder to learn the current sibling sequence, so it must
 * be up to date when they start. Indexes stay stable because takeRow only marks a slot as vacated,
 * which lets putRow or reviveSlot fill it again. After putRow, and for data set from outside,
 * repair brings the links back within the rules.
 */
#include "ui/timeline/TrackTree.h"

#include <algorithm>

void TrackTree::setTrackCount(int count)
{
    count = std::clamp(count, 0, kMaxTracks);
    const int old = kinds.size();
    if (count == old)
        return;
    if (count > old) {
        // Keys can run ahead of the indexes after moves, so new tracks start past the largest key.
        // With keys 0, 1, 7 and two tracks added, they get 8 and 9.
        int k = -1;
        for (int key : siblingKeys)
            k = std::max(k, key);
        for (int index = old; index < count; ++index) {
            kinds.append(Ordinary);
            parents.append(-1);
            collapsed.append(false);
            vcaMembers.append(QList<int>());
            siblingKeys.append(std::max(index, k + 1 + (index - old)));
        }
    } else {
        kinds.resize(count);
        parents.resize(count);
        collapsed.resize(count);
        vcaMembers.resize(count);
        siblingKeys.resize(count);
        // Kept rows may still point at the dropped indexes, so these links go before the order is
        // rebuilt.
        trimChildLists(count);
    }
    rebuildOrder();
}

void TrackTree::trimChildLists(int count)
{
    for (int& p : parents)
        if (p >= count)
            p = -1;
    for (QList<int>& members : vcaMembers)
        members.removeIf([count](int m) { return m >= count; });
}

QList<int> TrackTree::childrenOf(int p) const
{
    QList<int> out;
    for (int t = 0; t < kinds.size(); ++t)
        if (parents[t] == p)
            out.append(t);
    // A track past the key list sorts by its own index.
    auto key = [this](int t) { return t < siblingKeys.size() ? siblingKeys[t] : t; };
    // The list was gathered by index, so the stable sort leaves tracks with equal keys in index
    // order.
    std::stable_sort(out.begin(), out.end(), [&key](int a, int b) { return key(a) < key(b); });
    return out;
}

void TrackTree::appendChildren(int parent, int depth, QList<bool>& placed)
{
    if (depth > kMaxTracks)
        return;
    for (int child : childrenOf(parent)) {
        if (placed[child])
            continue;
        // Marked before descending, so a track enters the order once at most.
        placed[child] = true;
        displayOrder.append(child);
        appendChildren(child, depth + 1, placed);
    }
}

void TrackTree::rebuildOrder()
{
    displayOrder.clear();
    QList<bool> placed(kinds.size(), false);
    appendChildren(-1, 0, placed);
    // Rows in a parent loop, or under a parent that does not exist, cannot be reached from the top
    // level. Appending them here keeps displayOrder holding each index exactly once.
    for (int t = 0; t < kinds.size(); ++t)
        if (!placed[t])
            displayOrder.append(t);
}

void TrackTree::setKind(int track, int kind)
{
    if (!contains(track) || kinds[track] == kind)
        return;
    const int old = kinds[track];
    // Take lanes need a plain owner, so they become ordinary top-level tracks when the owner turns
    // into something else.
    if (kind != Ordinary && old != TakeLane)
        for (int t = 0; t < count(); ++t)
            if (parents[t] == track && kinds[t] == TakeLane) {
                parents[t] = -1;
                kinds[t] = Ordinary;
            }
    // Runs before the VCA branch resets parents[track]; otherwise the children of a nested folder
    // would land at the top level instead of one level up.
    if (old == Folder)
        for (int t = 0; t < count(); ++t)
            if (parents[t] == track)
                parents[t] = parents[track];
    if (kind == Vca) {
        parents[track] = -1;
        for (int t = 0; t < count(); ++t)
            if (parents[t] == track)
                parents[t] = -1;
    } else {
        vcaMembers[track].clear();
    }
    kinds[track] = kind;
    rebuildOrder();
}

void TrackTree::setCollapsed(int track, bool on)
{
    if (contains(track))
        collapsed[track] = on;
}

int TrackTree::folderDepth(int track) const
{
    int depth = 0;
    int at = parent(track);
    for (int steps = 0; contains(at) && steps < 129; ++steps) {
        // Only folders count; an owner of take lanes is walked through without adding a level.
        if (kinds[at] == Folder)
            ++depth;
        at = parents[at];
    }
    return depth;
}

int TrackTree::subtreeHeight(int track) const
{
    // Iterative over levels, so a parent loop cannot recurse forever.
    int height = 0;
    QList<int> level { track };
    // Each pass replaces the level with its children, so the number of passes is the height. A
    // folder holding a folder that holds a track gives 2.
    while (height <= kMaxTracks) {
        QList<int> next;
        for (int t = 0; t < count(); ++t)
            if (level.contains(parents[t]) && kinds[t] != TakeLane && kinds[t] != TakenOut)
                next.append(t);
        if (next.isEmpty())
            break;
        ++height;
        level = next;
    }
    return height;
}

bool TrackTree::isChildOf(int track, int ancestor) const
{
    int at = parent(track);
    for (int steps = 0; contains(at) && steps < 129; ++steps) {
        if (at == ancestor)
            return true;
        at = parents[at];
    }
    return false;
}

// Looks at the collapsed flag of each ancestor whatever its kind, so a collapsed owner hides its
// take lanes too.
bool TrackTree::isHiddenByFolder(int track) const
{
    if (kind(track) == TakenOut)
        return true;
    int at = parent(track);
    for (int steps = 0; contains(at) && steps < kMaxTracks; ++steps) {
        if (collapsed[at])
            return true;
        at = parents[at];
    }
    return false;
}

QList<int> TrackTree::takeLanesOf(int owner) const
{
    QList<int> out;
    for (int t : displayOrder)
        if (contains(t) && parents[t] == owner && kinds[t] == TakeLane)
            out.append(t);
    return out;
}

bool TrackTree::canMoveIntoFolder(int track, int folder) const
{
    if (!contains(track) || !contains(folder) || track == folder)
        return false;
    if (kinds[folder] != Folder || kinds[track] == TakenOut || kinds[track] == Vca)
        return false;
    // Already being there counts as a refusal, which is why moveBefore skips this check for moves
    // within one folder.
    if (parents[track] == folder)
        return false;
    // The track may not be the folder or one of its ancestors.
    int at = folder;
    for (int steps = 0; contains(at) && steps < 129; ++steps) {
        if (at == track)
            return false;
        at = parents[at];
    }
    // The sum is the depth the deepest moved row would reach. Into a folder that itself sits in
    // one folder, a folder with plain tracks gives 1 + 1 + 1 = 3 and fits; one more nested level
    // gives 4 and is refused.
    return folderDepth(folder) + 1 + subtreeHeight(track) <= kMaxFolderDepth;
}

bool TrackTree::moveIntoFolder(int track, int folder)
{
    if (!canMoveIntoFolder(track, folder))
        return false;
    // The sibling key is kept, so the track's place in the folder follows from its old key.
    parents[track] = folder;
    rebuildOrder();
    return true;
}

bool TrackTree::moveBefore(int track, int beforeTrack)
{
    if (!contains(track))
        return false;
    int p = -1;
    if (beforeTrack != -1) {
        p = contains(beforeTrack) ? parents[beforeTrack] : -1;
        if (p != -1) {
            if (!contains(p) || kinds[p] != Folder)
                return false;
            if (p != parents[track] && !canMoveIntoFolder(track, p))
                return false;
        }
        // Placing a track next to one of its own descendants would make it its own ancestor.
        if (beforeTrack == track || isChildOf(beforeTrack, track))
            return false;
    }
    parents[track] = p;
    QList<int> siblings;
    for (int t : displayOrder)
        if (contains(t) && t != track && parents[t] == p)
            siblings.append(t);
    // A target missing from the siblings, as with -1, sends the track to the end. Otherwise all
    // keys are renumbered from 0: moving C before A in A, B, C gives C 0, A 1, B 2.
    const int at = beforeTrack == -1 ? -1 : siblings.indexOf(beforeTrack);
    siblings.insert(at < 0 ? siblings.size() : at, track);
    for (int i = 0; i < siblings.size(); ++i)
        siblingKeys[siblings[i]] = i;
    rebuildOrder();
    return true;
}

bool TrackTree::canBecomeTakeLaneOf(int lane, int owner) const
{
    if (!contains(lane) || !contains(owner) || lane == owner)
        return false;
    const int ok = kinds[owner];
    if (ok == Folder || ok == Vca || ok == TakeLane || ok == TakenOut)
        return false;
    const int lk = kinds[lane];
    if (lk == Folder || lk == Vca || lk == TakenOut)
        return false;
    if (owner == lane || isChildOf(owner, lane))
        return false;
    // A lane cannot have children of its own, but vacated slots keep their parent and do not
    // count.
    for (int t = 0; t < count(); ++t)
        if (parents[t] == lane && kinds[t] != TakenOut)
            return false;
    return true;
}

int TrackTree::takeLaneOwner(int index) const
{
    return kind(index) == TakeLane ? parents[index] : -1;
}

TrackTreeRow TrackTree::takeRow(int track)
{
    TrackTreeRow row;
    if (!contains(track) || kinds[track] == Vacated)
        return row;
    row.index = track;
    row.kind = kinds[track];
    row.collapsed = collapsed[track];
    row.vcaMembers = vcaMembers[track];
    // The memberships are removed here and noted in the row, so that putRow can add the track back
    // to the same VCAs.
    for (int v = 0; v < count(); ++v)
        if (kinds[v] == Vca && vcaMembers[v].removeAll(track) > 0)
            row.memberOf.append(v);
    if (kinds[track] == Folder) {
        // The folder's children take its place among its siblings, in display order.
        const int up = parents[track];
        QList<int> group;
        QList<int> children;
        for (int t : std::as_const(displayOrder))
            if (contains(t) && parents[t] == track)
                children.append(t);
        for (int t : std::as_const(displayOrder)) {
            if (!contains(t) || parents[t] != up)
                continue;
            // The children go in just ahead of the folder's own slot, which stays in the group. A,
            // F, B with X and Y inside F becomes A, X, Y, F, B with keys 0 to 4.
            if (t == track)
                group += children;
            group.append(t);
        }
        for (int i = 0; i < group.size(); ++i) {
            const int t = group[i];
            // The old parent and key must be saved before the next lines overwrite them.
            row.reordered.append({ t, parents[t], siblingKeys[t] });
            parents[t] = up;
            siblingKeys[t] = i;
        }
    }
    // The slot's own parent stays in place, and putRow relies on it, since the row has no separate
    // field for it.
    kinds[track] = Vacated;
    collapsed[track] = false;
    vcaMembers[track].clear();
    rebuildOrder();
    return row;
}

void TrackTree::putRow(const TrackTreeRow& row)
{
    if (!contains(row.index) || kinds[row.index] != Vacated)
        return;
    // The kind has to be back before repair runs: children restored under a slot that is not yet a
    // folder would be sent to the top level.
    kinds[row.index] = row.kind;
    collapsed[row.index] = row.collapsed;
    vcaMembers[row.index] = row.kind == Vca ? row.vcaMembers : QList<int>();
    for (const TrackTreeRow::Reordered& r : row.reordered) {
        // The track count may have shrunk since the row was taken.
        if (!contains(r.track))
            continue;
        parents[r.track] = r.parent;
        siblingKeys[r.track] = r.sortKey;
    }
    for (int v : row.memberOf)
        if (kind(v) == Vca && !vcaMembers[v].contains(row.index))
            vcaMembers[v].append(row.index);
    // Also rebuilds the display order, so there is no separate call here.
    repair();
}

bool TrackTree::reviveSlot(int index)
{
    if (kind(index) != Vacated)
        return false;
    // Starts at -1 so that a tree with no other row gives the revived slot key 0.
    int key = -1;
    for (int t = 0; t < count(); ++t)
        if (t != index)
            key = std::max(key, siblingKeys[t]);
    kinds[index] = Ordinary;
    parents[index] = -1;
    collapsed[index] = false;
    vcaMembers[index].clear();
    siblingKeys[index] = key + 1;
    rebuildOrder();
    return true;
}

bool TrackTree::placeAfter(int track, int after)
{
    if (!contains(track) || !contains(after) || track == after || isChildOf(after, track))
        return false;
    const int p = parents[after];
    parents[track] = p;
    QList<int> siblings;
    for (int t : std::as_const(displayOrder))
        if (contains(t) && t != track && parents[t] == p)
            siblings.append(t);
    // The track itself is not in the list, so the index after its neighbour is right for moves in
    // both directions. Placing A after B in A, B, C inserts at 1 of B, C and gives B, A, C.
    siblings.insert(siblings.indexOf(after) + 1, track);
    for (int i = 0; i < siblings.size(); ++i)
        siblingKeys[siblings[i]] = i;
    rebuildOrder();
    return true;
}

// The passes build on each other: links are made valid first, then lanes, depth and member lists
// are checked against them.
bool TrackTree::repair()
{
    const int n = count();
    bool changed = false;
    for (int& p : parents)
        if (p != -1 && !contains(p)) {
            p = -1;
            changed = true;
        }
    // Walks up from `from`; false when it meets `self`, runs past the link bound or
    // (with foldersOnly) meets a row that is not a folder.
    auto chainSound = [this](int from, int self, bool foldersOnly) {
        int at = from;
        for (int links = 0; at != -1; ++links) {
            if (links > kMaxTracks || at == self || !contains(at))
                return false;
            if (foldersOnly && kinds[at] != Folder)
                return false;
            at = parents[at];
        }
        return true;
    };
    for (int t = 0; t < n; ++t) {
        const int p = parents[t];
        if (p == -1)
            continue;
        // A vacated slot may keep a parent of any kind for a later putRow, as long as the chain
        // ends. Dropping that link does not count as a repair.
        if (kinds[t] == Vacated) {
            if (!chainSound(p, t, false))
                parents[t] = -1;
            continue;
        }
        bool refused = false;
        if (kinds[t] == TakeLane) {
            const int ok = kinds[p];
            refused = p == t || ok == Folder || ok == Vca || ok == TakeLane || ok == Vacated || isChildOf(p, t);
            for (int c = 0; c < n && !refused; ++c)
                refused = parents[c] == t && kinds[c] != Vacated;
            // The owner is a plain track, so the folders-only check starts one link above it.
            refused = refused || !chainSound(parents[p], t, true);
        } else {
            refused = !chainSound(p, t, true);
        }
        if (refused) {
            parents[t] = -1;
            changed = true;
        }
    }
    // Must follow the link pass, which is what leaves refused lanes without an owner.
    for (int t = 0; t < n; ++t)
        if (kinds[t] == TakeLane && parents[t] == -1) {
            kinds[t] = Ordinary;
            changed = true;
        }
    for (int t = 0; t < n; ++t) {
        if (kinds[t] == Vacated) {
            vcaMembers[t].clear();
            continue;
        }
        if (kinds[t] == Vca && parents[t] != -1) {
            parents[t] = -1;
            changed = true;
        }
        int folders = 0;
        int at = parents[t];
        for (int links = 0; contains(at) && links < kMaxTracks; ++links) {
            if (kinds[at] == Folder)
                ++folders;
            at = parents[at];
        }
        // Rows are cut in index order, and a cut shortens the chain of the rows below it. With
        // four nested folders 0 to 3 and track 4 in the innermost, only track 4 has four folders
        // above it and moves to the top.
        if (folders > kMaxFolderDepth) {
            parents[t] = -1;
            changed = true;
        }
        if (kinds[t] != Vca && !vcaMembers[t].isEmpty()) {
            vcaMembers[t].clear();
            changed = true;
        }
    }
    for (int v = 0; v < n; ++v) {
        if (kinds[v] != Vca)
            continue;
        QList<int> kept;
        for (int m : std::as_const(vcaMembers[v]))
            if (contains(m) && m != v && kinds[m] != Vca && kinds[m] != Vacated && !kept.contains(m))
                kept.append(m);
        // The kept list only ever leaves entries out, so comparing sizes is enough to detect a
        // change.
        if (kept.size() != vcaMembers[v].size()) {
            vcaMembers[v] = kept;
            changed = true;
        }
    }
    // Runs even when nothing was repaired, because putRow changes parents and keys just before.
    rebuildOrder();
    return changed;
}

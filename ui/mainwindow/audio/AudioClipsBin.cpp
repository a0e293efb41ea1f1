/*
 * Keeps the rows of the sounds bin, a flat list where a folder is a header row and its members are
 * sound rows carrying the same group key. Removing or renaming a sound and moving rows build undo
 * commands whose redo and undo call the apply and restore functions here; grouping, ungrouping and
 * folding act at once. After a change, empty folders are pruned, visibility and counts are
 * recomputed, and the step sequencer or the dirty mark is told where needed. Rows are inserted,
 * taken out and given new text under a QSignalBlocker. Rows hold the path as given, while the
 * host's tables use the clean path.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QUndoStack>

#include <algorithm>

namespace audioclips {

namespace {

constexpr int kPath = AssetBinList::PathRole;
// A header and its members hold the same key in this role, so a search by key must also ask
// isFolder to tell the two apart.
constexpr int kGroup = AssetBinList::GroupKeyRole;
constexpr int kFolder = AssetBinList::GroupHeaderRole;
constexpr int kCollapsed = AssetBinList::GroupCollapsedRole;
constexpr int kCount = AssetBinList::GroupCountRole;

// Sound rows never need the role set: a missing role reads as an invalid QVariant, and that
// converts to false.
bool isFolder(const QListWidgetItem* item) { return item && item->data(kFolder).toBool(); }

// The host's callbacks may be empty, for instance on a bare list, and calling an empty
// std::function throws, so each is tested first.
void dirty(Host& host)
{
    if (host.markDirty)
        host.markDirty();
}

void refreshSteps(Host& host)
{
    if (host.refreshStepSequencer)
        host.refreshStepSequencer();
}

// The visibility the bin has without a filter: members of collapsed folders hidden.
void refreshGroups(QListWidget* bin)
{
    if (!bin)
        return;
    // The collapsed keys are gathered in a pass of their own because a member may stand above its
    // header until the groups are normalized.
    QSet<QString> collapsed;
    for (int r = 0; r < bin->count(); ++r)
        if (isFolder(bin->item(r)) && bin->item(r)->data(kCollapsed).toBool())
            collapsed.insert(bin->item(r)->data(kGroup).toString());
    for (int r = 0; r < bin->count(); ++r) {
        QListWidgetItem* item = bin->item(r);
        if (isFolder(item)) {
            item->setHidden(false);
            // The count covers hidden members too, so a collapsed folder still reports its full
            // size.
            item->setData(kCount, int(assetBinGroupMembers(bin, item->data(kGroup).toString()).size()));
        } else {
            const QString g = item->data(kGroup).toString();
            item->setHidden(!g.isEmpty() && collapsed.contains(g));
        }
    }
}

// The row holding the removal's file under its name.
int rowOf(const QListWidget* bin, const QString& path, const QString& name)
{
    // Both path and name must match: one file may have several rows under different names, and the
    // path alone could pick the wrong one. A null list ends the loop at once and gives -1, as in
    // the lookups below.
    for (int r = 0; bin && r < bin->count(); ++r) {
        const QListWidgetItem* item = bin->item(r);
        if (!isFolder(item) && item->text() == name && item->data(kPath).toString() == path)
            return r;
    }
    return -1;
}

// Removes one sound row. QUndoStack::push runs redo straight away, so pushing the command is what
// deletes the row. The removal record holds all that undo needs, since the item itself is
// destroyed.
class RemoveAssetCommand : public QUndoCommand
{
public:
    RemoveAssetCommand(Host& host, AssetRemoval removal)
        : QUndoCommand(QStringLiteral("Remove Asset")), m_host(host), m_removal(std::move(removal))
    {
    }
    void redo() override { applyAssetDelete(m_host, m_removal); }
    void undo() override
    {
        // The name may have been taken meanwhile: the next redo removes the row it got.
        const QString given = applyAssetInsert(m_host, m_removal);
        if (!given.isEmpty())
            m_removal.name = given;
    }

private:
    // Held by reference, so the host must outlive each command still on the undo stack.
    Host& m_host;
    AssetRemoval m_removal;
};

// Renames a sound in the bin and in the clips that share its name. Redo and undo are the same call
// with the two names swapped.
class RenameAssetCommand : public QUndoCommand
{
public:
    RenameAssetCommand(Host& host, QString path, QString oldName, QString newName)
        : QUndoCommand(QStringLiteral("Rename Asset")), m_host(host), m_path(std::move(path)),
          m_old(std::move(oldName)), m_new(std::move(newName))
    {
    }
    void redo() override { applyAssetRename(m_host, m_path, m_old, m_new); }
    void undo() override { applyAssetRename(m_host, m_path, m_new, m_old); }

private:
    Host& m_host;
    QString m_path, m_old, m_new;
};

// Swaps the whole row order between two snapshots. The move is already done when the command is
// pushed, so the redo that push triggers is skipped once; later redos restore the after snapshot.
class AssetBinOrderCommand : public QUndoCommand
{
public:
    AssetBinOrderCommand(Host& host, AssetBinOrder before, AssetBinOrder after, const QString& text)
        : QUndoCommand(text), m_host(host), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override
    {
        if (std::exchange(m_skip, false))
            return;
        restoreAssetBinOrder(m_host, m_after);
    }
    void undo() override { restoreAssetBinOrder(m_host, m_before); }

private:
    Host& m_host;
    AssetBinOrder m_before, m_after;
    bool m_skip = true;
};

} // namespace

// Searches headers as well as sounds, which works because new names are made unique across both
// kinds of row.
int assetRowForText(const QListWidget* bin, const QString& name)
{
    for (int r = 0; bin && r < bin->count(); ++r)
        if (bin->item(r)->text() == name)
            return r;
    return -1;
}

int assetRowForPath(const QListWidget* bin, const QString& path)
{
    for (int r = 0; bin && r < bin->count(); ++r)
        if (!isFolder(bin->item(r)) && bin->item(r)->data(kPath).toString() == path)
            return r;
    return -1;
}

int assetBinFolderRow(const QListWidget* bin, const QString& groupId)
{
    if (groupId.isEmpty())
        return -1;
    for (int r = 0; bin && r < bin->count(); ++r)
        if (isFolder(bin->item(r)) && bin->item(r)->data(kGroup).toString() == groupId)
            return r;
    return -1;
}

// Row numbers come back in ascending order and hold only until the next insert or removal; callers
// that move rows first turn them into item pointers.
QList<int> assetBinGroupMembers(const QListWidget* bin, const QString& groupId)
{
    QList<int> rows;
    if (groupId.isEmpty())
        return rows;
    for (int r = 0; bin && r < bin->count(); ++r)
        if (!isFolder(bin->item(r)) && bin->item(r)->data(kGroup).toString() == groupId)
            rows.append(r);
    return rows;
}

// Tries the plain name, then numbered ones: with "Kick" and "Kick (1)" in the list, "Kick" gives
// "Kick (2)". An existing suffix is not parsed, so a taken "Kick (1)" becomes "Kick (1) (1)". The
// ignored row lets a row keep its own name during a rename; -1 ignores none. Should all 9999
// numbers be taken, the name comes back unchanged.
QString uniqueAssetName(const QListWidget* bin, const QString& name, int ignoredRow)
{
    auto taken = [&](const QString& text) {
        for (int r = 0; bin && r < bin->count(); ++r)
            if (r != ignoredRow && bin->item(r)->text() == text)
                return true;
        return false;
    };
    if (!taken(name))
        return name;
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        if (!taken(candidate))
            return candidate;
    }
    return name;
}

QString uniqueNewAssetName(const QListWidget* bin, const QString& name) { return uniqueAssetName(bin, name, -1); }

// Appends a sound row, named after the file when no name is given, and returns the item, which the
// list then owns. It adds only the row: registering the path in the host's asset files is left to
// the caller, as applyAssetInsert does.
QListWidgetItem* addAssetBinItem(Host& host, const QString& path, const QString& name)
{
    QListWidget* bin = host.bin;
    if (!bin)
        return nullptr;
    const QString display = name.isEmpty() ? QFileInfo(path).fileName() : name;
    auto* item = new QListWidgetItem(uniqueNewAssetName(bin, display));
    item->setData(kPath, path);
    // Taken from the item rather than the requested name, so the committed name includes any
    // number that was added to make it unique.
    item->setData(kCommittedNameRole, item->text());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setToolTip(path);
    const QSignalBlocker block(bin);
    bin->addItem(item);
    return item;
}

// Records rows by text and group key, without paths. restoreAssetBinOrder therefore finds sounds
// again by name, and the comparison in moveAssetBinItem sees changes of order, group, text and
// folding only.
AssetBinOrder captureAssetBinOrder(const QListWidget* bin)
{
    AssetBinOrder order;
    for (int r = 0; bin && r < bin->count(); ++r) {
        const QListWidgetItem* item = bin->item(r);
        AssetBinRowState s;
        s.isFolder = isFolder(item);
        s.text = item->text();
        s.group = item->data(kGroup).toString();
        s.collapsed = s.isFolder && item->data(kCollapsed).toBool();
        order.append(s);
    }
    return order;
}

// Removes the sound at the row, or hands a header over to removeAssetGroup. The row number is kept
// only for putting the sound back; the deletion looks the row up again by path and name.
void removeAssetItem(Host& host, int row)
{
    QListWidget* bin = host.bin;
    if (!bin || row < 0 || row >= bin->count())
        return;
    QListWidgetItem* item = bin->item(row);
    if (isFolder(item)) {
        removeAssetGroup(host, item->data(kGroup).toString());
        return;
    }
    AssetRemoval removal;
    removal.path = item->data(kPath).toString();
    removal.name = item->text();
    removal.row = row;
    removal.group = item->data(kGroup).toString();
    const QString key = QDir::cleanPath(removal.path);
    // The edit note is copied now because applyAssetDelete drops it from the edit memory once the
    // file's last row is gone.
    removal.hadEdit = host.editMemory.contains(key);
    if (removal.hadEdit)
        removal.edit = host.editMemory.value(key);
    // After this push the item pointer is dangling, as the command's first redo has already
    // deleted the row.
    if (host.undoStack)
        host.undoStack->push(new RemoveAssetCommand(host, removal));
    else
        applyAssetDelete(host, removal);
}

void removeAssetGroup(Host& host, const QString& groupId)
{
    QListWidget* bin = host.bin;
    if (!bin || groupId.isEmpty())
        return;
    const QList<int> members = assetBinGroupMembers(bin, groupId);
    // Several members become one undo step. A lone member needs no macro, since its own "Remove
    // Asset" step is enough.
    const bool macro = members.size() > 1 && host.undoStack;
    if (macro)
        host.undoStack->beginMacro(QStringLiteral("Remove Group"));
    // From the last member up, so the rows still to go keep their numbers.
    for (auto it = members.crbegin(); it != members.crend(); ++it)
        removeAssetItem(host, *it);
    if (macro)
        host.undoStack->endMacro();
    // Pruning normally takes the header away together with the last member; this call also clears
    // a header that had no members to begin with.
    ungroupAssetBinGroup(bin, groupId);
    dirty(host);
}

// Deletes the row and, once no row plays the path, everything the host remembers about the file.
// It runs on each redo, so it finds the row afresh and tolerates one that is already gone.
void applyAssetDelete(Host& host, const AssetRemoval& removal)
{
    QListWidget* bin = host.bin;
    if (!bin)
        return;
    const int row = rowOf(bin, removal.path, removal.name);
    if (row >= 0) {
        const QSignalBlocker block(bin);
        // takeItem gives the item to the caller, so it has to be deleted here.
        delete bin->takeItem(row);
    }
    // Another row may still use the same file under a different name; its decoded audio, edit note
    // and armed state must then survive.
    if (assetRowForPath(bin, removal.path) < 0) {
        const QString key = QDir::cleanPath(removal.path);
        host.assetFiles.remove(key);
        host.decodedAudio.remove(key);
        // The edit counter moves only when a note was really dropped.
        if (host.editMemory.remove(key) > 0)
            ++host.editCounter;
        host.waitingForAudio.remove(key);
        if (host.armedSamplePath == key)
            host.armedSamplePath.clear();
        if (host.lastSelectedAssetPath == key)
            host.lastSelectedAssetPath.clear();
    }
    pruneEmptyAssetFolders(bin);
    refreshGroups(bin);
    refreshSteps(host);
}

// Registers the file again, appends its row and moves it to its old place. Returns the name the
// row ended up with, or an empty string when there is no list or no path, which the undo command
// takes as "keep the old name".
QString applyAssetInsert(Host& host, const AssetRemoval& removal)
{
    QListWidget* bin = host.bin;
    if (!bin || removal.path.isEmpty())
        return {};
    const QString key = QDir::cleanPath(removal.path);
    host.assetFiles.insert(key);
    // A name taken meanwhile gives the asset a free one, never drops it.
    QListWidgetItem* item = addAssetBinItem(host, removal.path, removal.name);
    {
        const QSignalBlocker block(bin);
        // The new row is last at this point. With four rows left and an old row of 2, it sits at
        // row 4 of five and moves up to 2; an old row at or beyond the end leaves it last.
        if (removal.row >= 0 && removal.row < bin->count() - 1)
            bin->insertItem(removal.row, bin->takeItem(bin->row(item)));
        // The group key is given back only while its header still exists. Otherwise the sound
        // returns ungrouped, so no row points at a missing folder.
        if (!removal.group.isEmpty() && assetBinFolderRow(bin, removal.group) >= 0)
            item->setData(kGroup, removal.group);
    }
    refreshGroups(bin);
    // Puts the edit memory back as it was at the removal, which also means dropping a note made
    // for this path since then.
    if (removal.hadEdit)
        host.editMemory.insert(key, removal.edit);
    else
        host.editMemory.remove(key);
    // Removing the last row dropped the decoded audio, so it is requested again; when another row
    // kept it alive, nothing is loaded.
    if (!host.decodedAudio.contains(key) && host.ensureAudioLoaded)
        host.ensureAudioLoaded(removal.path);
    refreshSteps(host);
    return item->text();
}

// Settles a rename after the row's text has already changed. The text is trimmed, an empty one
// falls back to the previous name, and a taken one gets a number: typing " Kick " beside an
// existing "Kick" gives "Kick (1)".
void onAssetRenamed(Host& host, int row, const QString& previousName)
{
    QListWidget* bin = host.bin;
    if (!bin || row < 0 || row >= bin->count())
        return;
    QListWidgetItem* item = bin->item(row);
    QString name = item->text().trimmed();
    if (name.isEmpty())
        name = previousName;
    name = uniqueAssetName(bin, name, row);
    {
        // Correcting the text would otherwise emit itemChanged again in the middle of handling a
        // rename.
        const QSignalBlocker block(bin);
        if (item->text() != name)
            item->setText(name);
        item->setData(kCommittedNameRole, name);
    }
    // A folder's name is only a label, as its members refer to it by key. No clips need updating,
    // and the change marks the project dirty without an undo step.
    if (isFolder(item)) {
        if (name != previousName)
            dirty(host);
        return;
    }
    if (name == previousName)
        return;
    const QString path = item->data(kPath).toString();
    if (host.undoStack)
        host.undoStack->push(new RenameAssetCommand(host, path, previousName, name));
    else
        applyAssetRename(host, path, previousName, name);
}

// On the first run after an in-place edit the row normally shows the new name already, so the
// lookup of the old one finds nothing and only the clips change. On undo and later redos the row
// is renamed here as well.
void applyAssetRename(Host& host, const QString& path, const QString& oldName, const QString& newName)
{
    if (QListWidget* bin = host.bin) {
        const int row = assetRowForText(bin, oldName);
        if (row >= 0) {
            const QSignalBlocker block(bin);
            bin->item(row)->setText(newName);
            bin->item(row)->setData(kCommittedNameRole, newName);
        }
    }
    if (TimelineView* view = host.timeline) {
        const QString key = QDir::cleanPath(path);
        for (morvellan::ClipData* c : std::as_const(view->clips)) {
            // Only clips still bearing the old name follow. A clip of the same file that has been
            // given a name of its own keeps it.
            if (!c || c->kind != QLatin1String("audio") || QDir::cleanPath(c->filePath) != key || c->name != oldName)
                continue;
            c->name = newName;
            if (ClipItem* item = view->clipItemForId(c->id))
                item->update();
        }
        view->viewport()->update();
    }
    refreshSteps(host);
    dirty(host);
}

// Moves the named row, the selection it belongs to, or a folder with all its members, before the
// row at the destination. Sounds take the given group key, an empty one meaning no group; a folder
// move ignores that key. The rows are then normalized, and one undo step is pushed if anything
// changed.
void moveAssetBinItem(Host& host, const QString& name, int destinationRow, const QString& groupId)
{
    QListWidget* bin = host.bin;
    if (!bin || name.isEmpty())
        return;
    const int dragged = assetRowForText(bin, name);
    if (dragged < 0)
        return;
    const AssetBinOrder before = captureAssetBinOrder(bin);
    QListWidgetItem* draggedItem = bin->item(dragged);
    const bool folderMove = isFolder(draggedItem);
    QList<QListWidgetItem*> moving;
    if (folderMove) {
        moving.append(draggedItem);
        for (int r : assetBinGroupMembers(bin, draggedItem->data(kGroup).toString()))
            moving.append(bin->item(r));
    } else if (draggedItem->isSelected()) {
        // Gathered in list order, so the selection keeps its relative order. Selected rows that
        // are hidden stay where they are.
        for (int r = 0; r < bin->count(); ++r) {
            QListWidgetItem* item = bin->item(r);
            if (item->isSelected() && !isFolder(item) && !item->isHidden())
                moving.append(item);
        }
        if (!moving.contains(draggedItem))
            moving.append(draggedItem);
    } else {
        moving.append(draggedItem);
    }
    // The target is remembered as an item because row numbers shift once the moving rows are taken
    // out. Moving A to row 2 in A, B, C, D anchors on C; without A, C is at row 1, and inserting
    // there gives B, A, C, D. With no anchor left, the rows go to the end.
    QListWidgetItem* anchor = nullptr;
    for (int r = std::clamp(destinationRow, 0, bin->count()); r < bin->count(); ++r)
        if (!moving.contains(bin->item(r))) {
            anchor = bin->item(r);
            break;
        }
    {
        const QSignalBlocker block(bin);
        for (QListWidgetItem* item : std::as_const(moving))
            bin->takeItem(bin->row(item));
        int at = anchor ? bin->row(anchor) : bin->count();
        for (QListWidgetItem* item : std::as_const(moving)) {
            if (!folderMove)
                item->setData(kGroup, groupId);
            bin->insertItem(at++, item);
        }
    }
    normalizeAssetBinGroups(host, name);
    // Taking an item out of the list loses its selection, so the moved sounds are selected again.
    if (!folderMove) {
        const QSignalBlocker block(bin);
        for (QListWidgetItem* item : std::as_const(moving))
            item->setSelected(true);
    }
    const AssetBinOrder after = captureAssetBinOrder(bin);
    // Compared after normalizing, so a drop that ends in the same arrangement neither marks the
    // project dirty nor leaves an undo step.
    if (after == before)
        return;
    dirty(host);
    const QString text = folderMove ? QStringLiteral("Move Folder \"%1\"").arg(name) : QStringLiteral("Move \"%1\"").arg(name);
    if (host.undoStack)
        host.undoStack->push(new AssetBinOrderCommand(host, before, after, text));
}

// Rebuilds the list to match a snapshot, reusing the existing items so that their paths and other
// data survive. Folders are matched by key and sounds by name; snapshot rows that no longer exist
// are skipped.
void restoreAssetBinOrder(Host& host, const AssetBinOrder& order)
{
    QListWidget* bin = host.bin;
    if (!bin)
        return;
    // Emptying the list loses the current row, so its name is kept for normalizeAssetBinGroups to
    // find it again.
    const QString current = bin->currentItem() ? bin->currentItem()->text() : QString();
    const QSignalBlocker block(bin);
    QHash<QString, QListWidgetItem*> folders, assets;
    for (int r = 0; r < bin->count(); ++r) {
        QListWidgetItem* item = bin->item(r);
        if (isFolder(item))
            folders.insert(item->data(kGroup).toString(), item);
        else if (!assets.contains(item->text()))
            assets.insert(item->text(), item);
    }
    // A folder pruned since the snapshot is made anew with its old key and text. A folder that
    // still exists keeps its present text.
    for (const AssetBinRowState& s : order) {
        if (!s.isFolder || folders.contains(s.group))
            continue;
        auto* folder = new QListWidgetItem(s.text);
        folder->setData(kFolder, true);
        folder->setData(kGroup, s.group);
        folder->setData(kCollapsed, false);
        folder->setData(kCount, 0);
        folder->setData(kCommittedNameRole, s.text);
        folder->setFlags(folder->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        bin->addItem(folder);
        folders.insert(s.group, folder);
    }
    QList<QListWidgetItem*> placed;
    for (const AssetBinRowState& s : order) {
        QListWidgetItem* item = s.isFolder ? folders.value(s.group) : assets.value(s.text);
        if (!item || placed.contains(item))
            continue;
        item->setData(kGroup, s.group);
        if (s.isFolder)
            item->setData(kCollapsed, s.collapsed);
        placed.append(item);
    }
    // Rows the snapshot does not know go to the end. The loop below empties the list without
    // deleting anything, so an item missing from this list would be lost.
    for (int r = 0; r < bin->count(); ++r)
        if (!placed.contains(bin->item(r)))
            placed.append(bin->item(r));
    while (bin->count() > 0)
        bin->takeItem(0);
    for (QListWidgetItem* item : std::as_const(placed))
        bin->addItem(item);
    normalizeAssetBinGroups(host, current);
    dirty(host);
}

// Restores the rule that each folder is directly followed by its members: clears keys without a
// header, pulls the members up or down to their header, and prunes empty folders. The filter is
// then applied again and the named row made current.
void normalizeAssetBinGroups(Host& host, const QString& currentName)
{
    QListWidget* bin = host.bin;
    if (!bin)
        return;
    {
        const QSignalBlocker block(bin);
        QStringList ids;
        for (int r = 0; r < bin->count(); ++r)
            if (isFolder(bin->item(r)))
                ids.append(bin->item(r)->data(kGroup).toString());
        for (int r = 0; r < bin->count(); ++r) {
            QListWidgetItem* item = bin->item(r);
            const QString g = item->data(kGroup).toString();
            if (!isFolder(item) && !g.isEmpty() && !ids.contains(g))
                item->setData(kGroup, QString());
        }
        for (const QString& id : std::as_const(ids)) {
            const int folderRow = assetBinFolderRow(bin, id);
            // Reached for a header with an empty key, which assetBinFolderRow never finds.
            if (folderRow < 0)
                continue;
            QList<QListWidgetItem*> members;
            for (int r : assetBinGroupMembers(bin, id))
                members.append(bin->item(r));
            int at = assetBinFolderRow(bin, id) + 1;
            for (QListWidgetItem* m : std::as_const(members)) {
                const int from = bin->row(m);
                if (from == at) {
                    ++at;
                    continue;
                }
                bin->takeItem(from);
                // Taking a row from above the target moves the target up by one. For member m1 at
                // row 0, its folder at row 1 and m2 at row 2, the target starts at 2, drops to 1
                // once m1 is out, and the result is folder, m1, m2.
                if (from < at)
                    --at;
                bin->insertItem(at, m);
                ++at;
            }
        }
    }
    pruneEmptyAssetFolders(bin);
    applyAssetBinFilter(bin, host.assetFilterText ? host.assetFilterText() : QString());
    refreshSteps(host);
    if (!currentName.isEmpty()) {
        const int row = assetRowForText(bin, currentName);
        if (row >= 0) {
            const QSignalBlocker block(bin);
            // NoUpdate moves the current row without touching the selection.
            bin->setCurrentRow(row, QItemSelectionModel::NoUpdate);
        }
    }
}

// Deletes headers whose key no sound row carries, including headers with an empty key. It runs
// from the bottom up, so a deletion does not shift the rows still to be checked.
void pruneEmptyAssetFolders(QListWidget* bin)
{
    if (!bin)
        return;
    QSet<QString> used;
    for (int r = 0; r < bin->count(); ++r)
        if (!isFolder(bin->item(r)) && !bin->item(r)->data(kGroup).toString().isEmpty())
            used.insert(bin->item(r)->data(kGroup).toString());
    const QSignalBlocker block(bin);
    for (int r = bin->count() - 1; r >= 0; --r)
        if (isFolder(bin->item(r)) && !used.contains(bin->item(r)->data(kGroup).toString()))
            delete bin->takeItem(r);
}

// Deletes the header and clears the members' keys, leaving the sounds at their places in the list.
// The refresh afterwards shows members that a collapsed folder had hidden.
void ungroupAssetBinGroup(QListWidget* bin, const QString& groupId)
{
    if (!bin || groupId.isEmpty())
        return;
    {
        const QSignalBlocker block(bin);
        for (int r = bin->count() - 1; r >= 0; --r) {
            QListWidgetItem* item = bin->item(r);
            if (item->data(kGroup).toString() != groupId)
                continue;
            if (isFolder(item))
                delete bin->takeItem(r);
            else
                item->setData(kGroup, QString());
        }
    }
    refreshGroups(bin);
}

void toggleAssetBinFolder(Host& host, const QString& folder)
{
    QListWidget* bin = host.bin;
    if (!bin)
        return;
    // A header's text is tried before the key, so the argument may be either; the context menu
    // passes the key.
    int row = -1;
    for (int r = 0; r < bin->count() && row < 0; ++r)
        if (isFolder(bin->item(r)) && bin->item(r)->text() == folder)
            row = r;
    if (row < 0)
        row = assetBinFolderRow(bin, folder);
    if (row < 0)
        return;
    QListWidgetItem* item = bin->item(row);
    {
        const QSignalBlocker block(bin);
        item->setData(kCollapsed, !item->data(kCollapsed).toBool());
    }
    refreshGroups(bin);
    dirty(host);
}

void applyAssetBinFilter(QListWidget* bin, const QString& filter)
{
    if (!bin)
        return;
    const QString f = filter.trimmed();
    if (f.isEmpty()) {
        refreshGroups(bin);
        return;
    }
    // While a filter is active, headers are hidden and matches show as a flat list, even members
    // of collapsed folders. Clearing the filter brings the folded view back through refreshGroups.
    for (int r = 0; r < bin->count(); ++r) {
        QListWidgetItem* item = bin->item(r);
        item->setHidden(isFolder(item) || !item->text().contains(f, Qt::CaseInsensitive));
    }
}

QListWidgetItem* createAssetGroup(Host& host, const QString& name, const QStringList& paths)
{
    QListWidget* bin = host.bin;
    if (!bin || paths.isEmpty())
        return nullptr;
    QList<QListWidgetItem*> members;
    for (const QString& path : paths) {
        // A path stands for its first sound row; unknown paths are skipped, and a path listed
        // twice joins once.
        const int r = assetRowForPath(bin, path);
        if (r >= 0 && !isFolder(bin->item(r)) && !members.contains(bin->item(r)))
            members.append(bin->item(r));
    }
    if (members.isEmpty())
        return nullptr;
    static int counter = 0;
    QString id;
    // The counter starts at zero with each run of the program, so keys already used by a header in
    // the list are stepped over.
    do
        id = QStringLiteral("assetgrp_%1").arg(++counter);
    while (assetBinFolderRow(bin, id) >= 0);
    const QString text = uniqueNewAssetName(bin, name.trimmed().isEmpty() ? QStringLiteral("Group") : name.trimmed());
    auto* header = new QListWidgetItem(text);
    header->setData(kFolder, true);
    header->setData(kGroup, id);
    header->setData(kCollapsed, false);
    header->setData(kCommittedNameRole, text);
    header->setFlags(header->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    {
        const QSignalBlocker block(bin);
        // Grouping A and C out of A, B, C puts the header at row 0, A back at row 1 and C, taken
        // from row 3, at row 2, giving header, A, C, B.
        int at = bin->row(members.first());
        bin->insertItem(at++, header);
        for (QListWidgetItem* item : std::as_const(members)) {
            bin->takeItem(bin->row(item));
            item->setData(kGroup, id);
            bin->insertItem(at++, item);
        }
    }
    // The sounds may have been the last members of another folder. This must follow the tagging
    // above, or the new header would count as empty too.
    pruneEmptyAssetFolders(bin);
    refreshGroups(bin);
    refreshSteps(host);
    dirty(host);
    return header;
}

// Builds one menu for a header and another for sounds. The actions run later and hold a plain
// pointer to the host, which must therefore outlive the menu; the list is held through a QPointer
// that turns null when it is destroyed.
QMenu* buildAssetBinMenu(Host& host, const QPoint& viewportPos, const std::function<void(const QString&)>& openInEditor)
{
    QListWidget* bin = host.bin;
    QListWidgetItem* clicked = bin ? bin->itemAt(viewportPos) : nullptr;
    if (!clicked)
        return nullptr;
    auto* menu = new QMenu(bin);
    QPointer<QListWidget> list(bin);
    Host* h = &host;
    const QString group = clicked->data(kGroup).toString();
    if (isFolder(clicked)) {
        const bool collapsed = clicked->data(kCollapsed).toBool();
        menu->addAction(collapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse"), menu,
                        [h, group] { toggleAssetBinFolder(*h, group); });
        menu->addAction(QStringLiteral("Rename Group"), menu, [list, clicked] {
            if (list && list->row(clicked) >= 0)
                list->editItem(clicked);
        });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Ungroup (keep samples)"), menu, [h, list, group] {
            if (!list)
                return;
            ungroupAssetBinGroup(list, group);
            dirty(*h);
        });
        menu->addAction(QStringLiteral("Remove Group and Samples"), menu, [h, group] { removeAssetGroup(*h, group); });
        return menu;
    }
    QList<QListWidgetItem*> acted;
    // Clicking inside the selection acts on all of it; clicking an unselected row acts on that row
    // alone.
    if (clicked->isSelected())
        for (int r = 0; r < bin->count(); ++r)
            if (bin->item(r)->isSelected())
                acted.append(bin->item(r));
    if (acted.isEmpty())
        acted.append(clicked);
    QStringList paths;
    QList<QListWidgetItem*> sounds;
    // Headers in the selection are left out. Sounds without a path can still be moved or ungrouped
    // but not grouped, because createAssetGroup finds its rows by path.
    for (QListWidgetItem* item : std::as_const(acted))
        if (!isFolder(item)) {
            sounds.append(item);
            if (!item->data(kPath).toString().isEmpty())
                paths.append(item->data(kPath).toString());
        }
    const QString clickedPath = clicked->data(kPath).toString();
    menu->addAction(QStringLiteral("Open in Audio Editor"), menu, [openInEditor, clickedPath] {
        if (openInEditor)
            openInEditor(clickedPath);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Rename"), menu, [list, clicked] {
        if (list && list->row(clicked) >= 0)
            list->editItem(clicked);
    });
    menu->addAction(QStringLiteral("Remove from Bin"), menu, [h, list, clicked] {
        if (list && list->row(clicked) >= 0)
            removeAssetItem(*h, list->row(clicked));
    });
    menu->addSeparator();
    QAction* makeGroup = menu->addAction(paths.size() < 2 ? QStringLiteral("Group Sample")
                                                          : QStringLiteral("Group %1 Samples").arg(paths.size()),
                                         menu, [h, list, paths] {
                                             QListWidgetItem* header =
                                                 createAssetGroup(*h, QFileInfo(paths.first()).completeBaseName(), paths);
                                             if (header && list)
                                                 list->editItem(header);
                                         });
    // Disabling the entry for an empty list also protects its handler, which reads the first path
    // without a check.
    makeGroup->setEnabled(!paths.isEmpty());
    QList<QListWidgetItem*> targets;
    // The clicked sound's own folder is not offered as a target.
    for (int r = 0; r < bin->count(); ++r)
        if (isFolder(bin->item(r)) && bin->item(r)->data(kGroup).toString() != group)
            targets.append(bin->item(r));
    if (!targets.isEmpty()) {
        QMenu* sub = menu->addMenu(QStringLiteral("Move to Group"));
        for (QListWidgetItem* target : std::as_const(targets)) {
            const QString id = target->data(kGroup).toString();
            sub->addAction(target->text(), sub, [h, list, id, sounds] {
                if (!list)
                    return;
                {
                    const QSignalBlocker block(list.data());
                    for (QListWidgetItem* item : sounds) {
                        if (list->row(item) < 0)
                            continue;
                        // The sound leaves the list before the insert position is worked out, so
                        // the position needs no correction. With a sound at row 0, the folder at
                        // row 2 and members at rows 3 and 4, the folder is then at row 1, and the
                        // search runs from row 2 to row 4, just after the last member.
                        list->takeItem(list->row(item));
                        int at = assetBinFolderRow(list, id) + 1;
                        while (at > 0 && at < list->count() && !isFolder(list->item(at))
                               && list->item(at)->data(kGroup).toString() == id)
                            ++at;
                        item->setData(kGroup, id);
                        list->insertItem(at, item);
                    }
                }
                pruneEmptyAssetFolders(list);
                refreshGroups(list);
                refreshSteps(*h);
                dirty(*h);
            });
        }
    }
    if (!group.isEmpty())
        menu->addAction(QStringLiteral("Remove from Group"), menu, [h, list, sounds] {
            if (!list)
                return;
            {
                const QSignalBlocker block(list.data());
                for (QListWidgetItem* item : sounds)
                    if (list->row(item) >= 0)
                        item->setData(kGroup, QString());
            }
            pruneEmptyAssetFolders(list);
            refreshGroups(list);
            dirty(*h);
        });
    return menu;
}

} // namespace audioclips

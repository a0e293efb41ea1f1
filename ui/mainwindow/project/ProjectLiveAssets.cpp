// A project's sounds bin into the window and back: folder rows for its groups,
// a row per file that still exists, the rows' names, the remembered sound
// edits of the files and the processing their next clips start with (kept in
// the entries' bin edit fields); the stored media paths of clips and patterns
// resolved against the project's folder.

#include "ui/mainwindow/project/ProjectLive.h"

#include "model/ClipData.h"
#include "model/WinPath.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/FileProcessing.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/AssetBinList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSignalBlocker>

#include <cmath>

namespace projectlive {

namespace {

// Moves a project's sound list between the saved state and the bin widget, whose item roles hold
// each row's data. clearAssets empties the bin and the tables beside it, applyAssets appends rows
// and fills those tables, and writeAssets reads the rows back, laying current values over the
// entries in w.appliedState. Entries whose file was gone travel in a bin property that applyAssets
// sets and writeAssets consults. Both directions resolve paths the same way, because writeAssets
// finds a row's old entry by its resolved path.
constexpr int kPath = AssetBinList::PathRole;
constexpr int kLabel = AssetBinList::CreatedNameRole;
constexpr int kGroup = AssetBinList::GroupKeyRole;
constexpr int kFolder = AssetBinList::GroupHeaderRole;
constexpr int kCollapsed = AssetBinList::GroupCollapsedRole;
constexpr int kCount = AssetBinList::GroupCountRole;
constexpr const char* kMissingEntries = "morvellanMissingAssetEntries"; // bin property: entries without a file

// Folder rows and their members carry the same group key, so only this role tells them apart. A
// null item counts as no folder.
bool isFolderRow(const QListWidgetItem* item) { return item && item->data(kFolder).toBool(); }

/** Members of closed folders hidden, each folder's member count. */
void refreshFolders(QListWidget& bin)
{
    // Two passes, because a member may stand above its folder row: whether it is hidden is known
    // only once every row has been read.
    QSet<QString> closed;
    QHash<QString, int> members;
    for (int r = 0; r < bin.count(); ++r) {
        const QListWidgetItem* item = bin.item(r);
        const QString group = item->data(kGroup).toString();
        if (isFolderRow(item) && item->data(kCollapsed).toBool())
            closed.insert(group);
        else if (!isFolderRow(item) && !group.isEmpty())
            ++members[group];
    }
    // Stops the list widget's own signals, such as itemChanged, while roles are written. The inner
    // model still tells the view, so the rows repaint.
    const QSignalBlocker block(&bin);
    for (int r = 0; r < bin.count(); ++r) {
        QListWidgetItem* item = bin.item(r);
        const QString group = item->data(kGroup).toString();
        if (isFolderRow(item)) {
            item->setData(kCount, members.value(group));
            item->setHidden(false);
        } else {
            // Only keys of folder rows get into the closed set, so a row whose group has no folder
            // row stays visible.
            item->setHidden(!group.isEmpty() && closed.contains(group));
        }
    }
}

// The inverse of editOf; a field added to one must be added to the other or it is lost on a save
// and reopen. The present flag has no counterpart here, so the caller tests it first.
morvellan::ClipProps propsOf(const morvellan::AssetEditState& e)
{
    morvellan::ClipProps p;
    p.gainDb = e.gainDb;
    p.pitchSemitones = e.pitchSemitones;
    p.timeStretchRatio = e.timeStretchRatio;
    p.stretchMode = e.stretchMode;
    p.warp = e.warp;
    p.pitchEdits = e.pitchEdits;
    p.sourceWindowStartSeconds = e.trimStartSeconds;
    p.sourceWindowSeconds = e.sourceWindowSeconds;
    p.clipLengthSeconds = e.durationSeconds;
    p.fadeInSeconds = e.fadeInSeconds;
    p.fadeOutSeconds = e.fadeOutSeconds;
    p.fadeInCurve = e.fadeInCurve;
    p.fadeOutCurve = e.fadeOutCurve;
    p.fadeInBend = e.fadeInBend;
    p.fadeOutBend = e.fadeOutBend;
    p.reversed = e.reversed;
    p.phaseInverted = e.phaseInverted;
    p.normalized = e.normalized;
    return p;
}

// Sets present, because applyAssets passes over an edit without it.
morvellan::AssetEditState editOf(const morvellan::ClipProps& p)
{
    morvellan::AssetEditState e;
    e.present = true;
    e.gainDb = p.gainDb;
    e.pitchSemitones = p.pitchSemitones;
    e.timeStretchRatio = p.timeStretchRatio;
    e.stretchMode = p.stretchMode;
    e.warp = p.warp;
    e.pitchEdits = p.pitchEdits;
    e.trimStartSeconds = p.sourceWindowStartSeconds;
    e.sourceWindowSeconds = p.sourceWindowSeconds;
    e.durationSeconds = p.clipLengthSeconds;
    e.fadeInSeconds = p.fadeInSeconds;
    e.fadeOutSeconds = p.fadeOutSeconds;
    e.fadeInCurve = p.fadeInCurve;
    e.fadeOutCurve = p.fadeOutCurve;
    e.fadeInBend = p.fadeInBend;
    e.fadeOutBend = p.fadeOutBend;
    e.reversed = p.reversed;
    e.phaseInverted = p.phaseInverted;
    e.normalized = p.normalized;
    return e;
}

// Small rounding residue does not count: a ratio of 1.0000005 is unedited, 1.01 is edited. Trim
// start and window length are compared without abs, so a negative value counts as unset, and a
// stretch mode alone is no edit.
bool hasBinEdit(const morvellan::AssetState& a)
{
    return std::abs(a.timeStretchRatio - 1.0) > 1e-6 || std::abs(a.pitchSemitones) > 1e-6 || a.trimStartSeconds > 1e-6 ||
           a.sourceWindowSeconds > 1e-6 || a.warp.isActive() || !a.pitchEdits.isEmpty();
}

} // namespace

// Takes the path first, while winpath::resolve takes the base first.
QString resolvePathAgainst(const QString& path, const QString& base)
{
    return winpath::resolve(base, path);
}

// Overwrites the paths in place. Step lanes carry their own sample paths, so they are resolved as
// well.
void resolveMediaAgainst(morvellan::ClipData& clip, const QString& base)
{
    clip.filePath = resolvePathAgainst(clip.filePath, base);
    clip.samplePath = resolvePathAgainst(clip.samplePath, base);
    for (morvellan::PatternStepLane& lane : clip.stepLanes)
        lane.assetPath = resolvePathAgainst(lane.assetPath, base);
}

void resolveMediaAgainst(morvellan::PatternInfo& pattern, const QString& base)
{
    pattern.samplePath = resolvePathAgainst(pattern.samplePath, base);
    for (morvellan::PatternStepLane& lane : pattern.stepLanes)
        lane.assetPath = resolvePathAgainst(lane.assetPath, base);
}

// Adds an open folder with a count of zero; refreshFolders fills in the real count later. A
// position outside 0 to count() appends. The list owns the returned row, and null comes back only
// for a null bin.
QListWidgetItem* insertFolderRow(QListWidget* bin, const QString& groupId, const QString& name, int position)
{
    if (!bin)
        return nullptr;
    // Built without a parent list, so its roles and flags are in place before the bin sees the
    // row.
    auto* item = new QListWidgetItem(name);
    item->setData(kFolder, true);
    item->setData(kGroup, groupId);
    item->setData(kCollapsed, false);
    item->setData(kCount, 0);
    item->setData(kLabel, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
    const QSignalBlocker block(bin);
    if (position < 0 || position > bin->count())
        bin->addItem(item);
    else
        bin->insertItem(position, item);
    return item;
}

// The tables are emptied even when the bin is gone. The edit counter is left running, so later
// stamps stay above earlier ones.
void clearAssets(MainWindow& w)
{
    audioclips::Host& host = w.audioClips();
    host.assetFiles.clear();
    host.editMemory.clear();
    host.lastSelectedAssetPath.clear();
    fileprocessing::tableOf(w).clear();
    if (AssetBinList* bin = w.assetList.data()) {
        const QSignalBlocker block(bin);
        bin->clear();
        // An invalid QVariant removes the dynamic property; otherwise writeAssets would search for
        // the previous project's missing entries.
        bin->setProperty(kMissingEntries, QVariant());
    }
}

// Only appends, so rows already in the bin stay until clearAssets removes them. w.mediaBaseFolder
// must be set beforehand, as the stored paths are resolved against it.
void applyAssets(MainWindow& w, const morvellan::ProjectState& state)
{
    AssetBinList* bin = w.assetList.data();
    if (!bin)
        return;
    audioclips::Host& host = w.audioClips();
    // Groups without an id are left out, since an empty key on a row means that it belongs to no
    // folder.
    QHash<QString, morvellan::AssetGroup> groups;
    for (const morvellan::AssetGroup& g : state.assetGroups)
        if (!g.id.isEmpty())
            groups.insert(g.id, g);
    QSet<QString> made;
    QStringList missing;
    for (const morvellan::AssetState& asset : state.assetBin) {
        const QString path = resolvePathAgainst(asset.path, w.mediaBaseFolder);
        // A file that is gone gets no row, and neither do its group, name and edits; the entry is
        // remembered as the file wrote it, for the save.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            // The path is remembered as stored, not as resolved, because writeAssets compares it
            // with the stored text.
            if (!path.isEmpty())
                missing.append(asset.path);
            continue;
        }
        // An entry naming an unknown group becomes an ordinary row outside any folder.
        const bool member = !asset.groupId.isEmpty() && groups.contains(asset.groupId);
        // The folder row is made just before its first member that exists, so folders follow the
        // order of the entries and not that of assetGroups.
        if (member && !made.contains(asset.groupId)) {
            const morvellan::AssetGroup& g = groups[asset.groupId];
            QListWidgetItem* folder =
                insertFolderRow(bin, g.id, audioclips::uniqueNewAssetName(bin, g.name), -1);
            const QSignalBlocker block(bin);
            folder->setData(kCollapsed, g.collapsed);
            made.insert(g.id);
        }
        const int before = bin->count();
        // A path that already has a row takes the other call, so a file listed twice in the
        // project can have two rows.
        const bool added = audioclips::assetRowForPath(bin, path) < 0 ? w.addAssetFileOnce(path)
                                                                      : w.addAssetFile(path, true);
        // Success without a new row is skipped too: the last row would then belong to another
        // entry and be renamed by mistake.
        if (!added || bin->count() == before)
            continue;
        QListWidgetItem* row = bin->item(bin->count() - 1);
        {
            const QSignalBlocker block(bin);
            if (member)
                row->setData(kGroup, asset.groupId);
            const QString name = asset.name.isEmpty() ? row->text()
                                                      : audioclips::uniqueAssetName(bin, asset.name, bin->row(row));
            row->setText(name);
            row->setData(kLabel, name);
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        }
        // Keyed by the cleaned path, which writeAssets also uses. If a file is listed twice, the
        // later entry's processing replaces the earlier one.
        if (fileprocessing::Entry processing; fileprocessing::fromAsset(asset, processing))
            fileprocessing::tableOf(w).insert(QDir::cleanPath(path), processing);
        if (asset.audioEdit.present) {
            morvellan::AudioEditNote note;
            note.props = propsOf(asset.audioEdit);
            // The counter is raised first, so each note has a higher stamp than the one before it.
            note.stamp = ++host.editCounter;
            host.editMemory.insert(path, note);
        }
    }
    bin->setProperty(kMissingEntries, missing);
    // Runs once all rows exist, since members of collapsed folders have been added visible.
    refreshFolders(*bin);
}

// Rebuilds both lists in row order. Without a bin it returns before clearing them, so the state
// keeps what it was given.
void writeAssets(const MainWindow& w, morvellan::ProjectState& state)
{
    const AssetBinList* bin = w.assetList.data();
    if (!bin)
        return;
    const audioclips::Host& host = const_cast<MainWindow&>(w).audioClips();
    // Falls back to the project file's own folder, then to an empty base. It has to match the base
    // used on opening, or rows will not find their old entries.
    const QString base = !w.mediaBaseFolder.isEmpty()           ? w.mediaBaseFolder
                         : w.currentProjectPath.isEmpty() ? QString()
                                                          : QFileInfo(w.currentProjectPath).absolutePath();
    // The entries as applied, by the file they name: their bin edits, and the path as the file wrote it.
    QHash<QString, QList<morvellan::AssetState>> applied;
    // A list per path, because several entries may name the same file.
    for (const morvellan::AssetState& a : std::as_const(w.appliedState.assetBin))
        applied[resolvePathAgainst(a.path, base)].append(a);
    QHash<QString, int> used;

    state.assetGroups.clear();
    state.assetBin.clear();
    for (int r = 0; r < bin->count(); ++r) {
        const QListWidgetItem* item = bin->item(r);
        if (isFolderRow(item)) {
            const QString id = item->data(kGroup).toString();
            if (!id.isEmpty())
                state.assetGroups.append({ id, item->text(), item->data(kCollapsed).toBool() });
            continue;
        }
        const QString path = QDir::cleanPath(item->data(kPath).toString());
        if (item->data(kPath).toString().isEmpty())
            continue;
        morvellan::AssetState a;
        const QList<morvellan::AssetState> entries = applied.value(path);
        if (!entries.isEmpty()) {
            // Rows of one file take its entries in turn, and surplus rows reuse the last: with two
            // entries and three rows the indexes are 0, 1 and 1.
            const morvellan::AssetState& from = entries[std::min<int>(used[path]++, int(entries.size()) - 1)];
            // Starting from the old entry keeps the path as written and fields that no row shows.
            // The sound edit is emptied and refilled from editMemory below, so a forgotten edit
            // does not return.
            a = from;
            a.audioEdit = {};
            // Without a real bin edit these fields go back to their defaults, so residue below the
            // tolerance or a lone stretch mode is not carried on.
            if (!hasBinEdit(from)) {
                const morvellan::AssetState fresh;
                a.trimStartSeconds = fresh.trimStartSeconds;
                a.sourceWindowSeconds = fresh.sourceWindowSeconds;
                a.timeStretchRatio = fresh.timeStretchRatio;
                a.stretchMode = fresh.stretchMode;
                a.warp = fresh.warp;
                a.pitchEdits = fresh.pitchEdits;
                a.pitchSemitones = fresh.pitchSemitones;
            }
        } else {
            a.path = path;
        }
        // The file's processing is what its next clips would start with now.
        fileprocessing::Entry processing;
        if (const fileprocessing::Table* table = fileprocessing::findTable(w))
            processing = table->value(path);
        // Comes after the copy of the old entry, so that the current processing replaces the old
        // values. A file without a table entry passes a default one.
        fileprocessing::toAsset(processing, a);
        a.name = item->text();
        a.groupId = item->data(kGroup).toString();
        if (const auto edit = host.editMemory.constFind(path); edit != host.editMemory.cend())
            a.audioEdit = editOf(edit->props);
        state.assetBin.append(a);
    }

    // Entries whose file was missing when the project came in have no row: keep them as the file
    // had them (with their folder), so a save on a machine without that drive loses nothing.
    QStringList missing = bin->property(kMissingEntries).toStringList();
    QSet<QString> groupIds;
    for (const morvellan::AssetGroup& g : std::as_const(state.assetGroups))
        groupIds.insert(g.id);
    for (const morvellan::AssetState& a : std::as_const(w.appliedState.assetBin)) {
        // Each match uses up one remembered path, so a missing file listed twice is kept twice.
        // These entries land after those of the rows.
        if (!missing.removeOne(a.path))
            continue;
        state.assetBin.append(a);
        // A folder is added back only if no row or earlier missing entry has brought it in
        // already.
        if (a.groupId.isEmpty() || groupIds.contains(a.groupId))
            continue;
        for (const morvellan::AssetGroup& g : std::as_const(w.appliedState.assetGroups))
            if (g.id == a.groupId) {
                state.assetGroups.append(g);
                groupIds.insert(g.id);
                break;
            }
    }
}

} // namespace projectlive

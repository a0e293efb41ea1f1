// Media of an opened project: the missing-media report, moving a file the
// window uses (also while it still decodes), and plug-in files double-clicked
// in the browser.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "plugins/scan/PluginClassification.h"
#include "app/core/WorkflowState.h"

#include "model/ClipData.h"
#include "model/MissingMedia.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/project/MissingAudioDialog.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/transport/RecorderController.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"

#include <QAbstractProxyModel>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSignalBlocker>

namespace {

// Only the path is turned into a key here, so oldKey must already come from movedKey. An empty
// path matches nothing, which keeps unset fields unset.
bool sameFile(const QString& path, const QString& oldKey)
{
    return !path.isEmpty() && missingmedia::movedKey(path) == oldKey;
}

// Writes newPath exactly as given; the caller cleans it beforehand.
void relocate(QString& path, const QString& oldKey, const QString& newPath)
{
    if (sameFile(path, oldKey))
        path = newPath;
}

template <typename Lanes>
void relocateLanes(Lanes& lanes, const QString& oldKey, const QString& newPath)
{
    // Works for any list whose elements have an assetPath, so live clips, stored clips and
    // patterns share it.
    for (auto& lane : lanes)
        relocate(lane.assetPath, oldKey, newPath);
}

template <typename Map>
void moveEntry(Map& map, const QString& oldKey, const QString& newPath)
{
    // Searches entry by entry because keys are compared through movedKey, which a direct lookup of
    // the raw text would miss. The value is copied out before the erase invalidates the iterator,
    // and the walk stops after the insert because the map has changed under it. At most one entry
    // moves per call.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!sameFile(it.key(), oldKey))
            continue;
        auto value = it.value();
        map.erase(it);
        map.insert(newPath, value);
        return;
    }
}

} // namespace

int MainWindow::reportMissingMedia(morvellan::ProjectState& state, const QString& projectFolder,
                                   const QString& projectName)
{
    missingmedia::ReportHooks hooks;
    hooks.headless = headless;
    // A set missingMediaDialog answers in place of the modal dialog. With the built-in dialog, the
    // items are written back only on acceptance, so a cancel leaves the caller's list as it was.
    hooks.runDialog = [this](QList<missingmedia::Item>& items, const QString& name) {
        if (missingMediaDialog)
            return missingMediaDialog(items, name);
        missingmedia::Dialog dialog(items, name, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        items = dialog.items();
        return true;
    };
    hooks.addRunNote = [this](const QString& note) { harnessNotes << note; };
    hooks.addReportedFailure = [this](const QString& path) { reportedMediaPaths.insert(path); };
    return missingmedia::report(state, projectFolder, projectName, hooks);
}

// Moves one file in each place the window keeps its path: clips, arrangements, patterns, the
// applied state, bin rows, caches, running loads and recordings. A new holder of audio paths has
// to be added here too, or it goes on pointing at the old file.
void MainWindow::relocateAudioPath(const QString& oldPath, const QString& newPath)
{
    const QString from = QDir::cleanPath(oldPath);
    const QString to = QDir::cleanPath(newPath);
    // Compared after cleaning, so "/a/./x.wav" to "/a/x.wav" counts as no move.
    if (oldPath.isEmpty() || newPath.isEmpty() || from == to)
        return;
    // One key serves all comparisons below, and the move is remembered under it.
    const QString key = missingmedia::movedKey(from);
    movedFiles.insert(key, to);

    if (timeline) {
        for (morvellan::ClipData* clip : timeline->clips) {
            if (!clip)
                continue;
            relocate(clip->filePath, key, to);
            relocate(clip->samplePath, key, to);
            relocateLanes(clip->stepLanes, key, to);
        }
    }
    // An arrangement can hold live clips as well as stored clip records, so both lists are walked.
    for (ArrangementEntry& entry : arrangements) {
        for (morvellan::ClipData* clip : entry.clips) {
            if (!clip)
                continue;
            relocate(clip->filePath, key, to);
            relocateLanes(clip->stepLanes, key, to);
        }
        for (morvellan::ClipState& clip : entry.storedClips) {
            relocate(clip.filePath, key, to);
            relocateLanes(clip.stepLanes, key, to);
        }
    }
    for (auto& [id, pattern] : patterns) {
        relocate(pattern.samplePath, key, to);
        relocateLanes(pattern.stepLanes, key, to);
    }
    // The applied state is what the next build starts from.
    missingmedia::applyAbsolute(appliedState, {{key, to}});

    bool rowChanged = false;
    if (AssetBinList* list = assetList.data()) {
        // Writing the item data would signal a change for each row while the tables below still
        // carry the old path.
        const QSignalBlocker block(list);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (item && sameFile(item->data(AssetBinList::PathRole).toString(), key)) {
                item->setData(AssetBinList::PathRole, to);
                rowChanged = true;
            }
        }
    }

    audioclips::Host& media = audioClips();
    // The new path enters the set only if the old one was in it, so a file not listed there does
    // not become listed by moving.
    if (media.assetFiles.remove(from))
        media.assetFiles.insert(to);
    moveEntry(media.decodedAudio, key, to);
    moveEntry(media.editMemory, key, to);
    moveEntry(assetWaveThumbs, key, to);
    moveEntry(pendingPlacements, key, to);
    // A file still decoding lands under the new path, and so do the takes waiting for it.
    if (audioLoads)
        audioLoads->relocate(from, to);
    RecordFlowState& takes = recordFlow;
    for (const std::shared_ptr<PendingTakeGroup>& group : std::as_const(takes.pendingTakeGroups))
        if (group)
            for (RecordedClipInfo& take : group->takes)
                relocate(take.path, key, to);
    moveEntry(takes.pendingPlacements, key, to);
    moveEntry(takes.punchTrims, key, to);
    // The loop walks a copy because the set itself is changed inside it; iterating over the live
    // set would leave the iterator invalid.
    for (QSet<QString>* set : {&takes.decodingTakes, &takes.failedLoads})
        for (const QString& path : QSet<QString>(*set))
            if (sameFile(path, key)) {
                set->remove(path);
                set->insert(to);
            }
    relocate(media.armedSamplePath, key, to);
    relocate(media.lastSelectedAssetPath, key, to);
    // The slot map is built from the paths in the rows, so it waits until they have been rewritten
    // and is skipped when none changed.
    if (rowChanged)
        rebuildAssetSlotMap();
    relocatePadSamples(from, to);
}

void MainWindow::rebuildAssetSlotMap()
{
    AssetBinList* list = assetList.data();
    if (!list)
        return;
    QStringList paths;
    // Group headers add their entry as well, so a place in the list equals the row number in the
    // bin.
    for (int row = 0; row < list->count(); ++row)
        if (QListWidgetItem* item = list->item(row))
            paths << item->data(AssetBinList::PathRole).toString();
    patternclips::rebuildAssetSlots(*this, paths);
}

void MainWindow::onFileBrowserDoubleClicked(const QModelIndex& index)
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    QModelIndex source = index;
    // Peels off sorting or filtering models one layer at a time until the index belongs to a model
    // that is no proxy. An index that maps to nothing has no model, which ends the loop and fails
    // the test below.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    const auto* files = qobject_cast<const QFileSystemModel*>(source.model());
    if (!files || !source.isValid())
        return;
    const QString path = files->filePath(source);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A VST3 plug-in is a bundle folder here; any other folder is left alone.
    if (files->isDir(source) && suffix != QLatin1String("vst3"))
        return;
    if (suffix != QLatin1String("vst3") && suffix != QLatin1String("so") && suffix != QLatin1String("clap"))
        return;
    // The track route comes first. When it declines, the plug-in is loaded with -1 in place of a
    // track.
    if (loadInstrumentOnFreeTrack(path, QString()))
        return;
    if (PluginController* controller = pluginController())
        controller->loadPlugin(path, -1, QString());
}

// True means the load was handed on, not that the plug-in came up. False is returned before any
// load is requested, so the caller may try another way without loading twice.
bool MainWindow::loadInstrumentOnFreeTrack(const QString& path, const QString& classId)
{
    PluginController* controller = pluginController();
    if (!workflow::linearOrSimple(patternclips::workflowNumber(*this)) || !controller || !timeline || path.isEmpty())
        return false;
    // The first selected track header row that takes clips.
    int target = -1;
    for (int t : selectedTrackIdsInOrder())
        if (patternclips::trackAcceptsClips(*this, t)) {
            target = t;
            break;
        }
    // Kind 0 takes the instrument route below; any other kind is handled as an effect.
    if (pluginKindForPath(path) != 0) {
        // An effect (an unknown file counts as one): the selected track, else the current one.
        const int track = target >= 0 ? target : trackChainTrack();
        if (track < 0)
            return false;
        controller->loadPlugin(path, track, classId);
        return true;
    }
    int track = -1;
    // The selected track is reused only if it has no live instrument and holds nothing but pattern
    // clips. If track 3 has a single audio clip, the instrument gets a new track; with patterns
    // alone it goes on track 3.
    if (target >= 0 && liveTrackInstrument(target) <= 0) {
        bool holdsAudio = false;
        for (const morvellan::ClipData* c : std::as_const(timeline->clips))
            holdsAudio = holdsAudio || (c && c->trackIndex == target && c->kind != QLatin1String("pattern"));
        track = holdsAudio ? addWindowTrack(*this) : target;
    } else {
        track = addWindowTrack(*this);
    }
    if (track < 0)
        return false;
    loadTrackInstrument(track, path, classId);
    return true;
}

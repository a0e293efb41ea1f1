// The user library's side of the window: the sync of linked pattern clips,
// items saved to the library, favourite folders and the pitch-mode import.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/media/AudioFiles.h"
#include "plugins/router/InstanceFacts.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/FavouriteFolders.h"
#include "ui/browser/FilesPane.h"
#include "ui/browser/library/AudioImport.h"
#include "ui/browser/library/ItemDocuments.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/browser/library/LibraryTab.h"
#include "ui/browser/library/LinkedPatternSync.h"
#include "ui/shared/PadMedia.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/EngineApi.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTabWidget>

using morvellan::ClipData;

namespace {

// Moves patterns, audio, curves and folders between the window and the user's library. An edited
// pattern clip passes through syncPatternToLibrary, which updates the stored record and linked
// clips, refreshes the views and hands its sound to empty patterns of the same instrument group.
// Saving a pattern runs that sync first, so the document is built from the updated record. Plug-in
// details for the documents are looked up through the callbacks bundled here, and imported files
// enter the asset list before they are decoded.
libdocs::PluginFacts engineFacts()
{
    libdocs::PluginFacts f;
    f.modulePath = [](std::int32_t id) { return QString::fromStdString(engine::pluginModulePath(id)); };
    f.inHouseUid = [](std::int32_t id) { return engineapi::pluginName(id); };
    f.clapId = [](std::int32_t id) { return QString::fromStdString(engine::clapPluginIdOf(id)); };
    f.state = [](std::int32_t id) { return pluginStateBytes(id); };
    return f;
}

// A stored record decides when there is one; the clip's own data counts only for a pattern without
// a record. Step lanes with no step switched on are still empty, whatever their number.
bool patternIsEmpty(const MainWindow& w, const ClipData& clip)
{
    const auto it = w.patterns.find(clip.patternId);
    if (it != w.patterns.end())
        return it->second.notes.empty() && it->second.controllerPoints.empty()
            && std::none_of(it->second.stepLanes.begin(), it->second.stepLanes.end(), [](const auto& lane) {
                   return std::any_of(lane.steps.begin(), lane.steps.end(), [](const auto& s) { return s.on; });
               });
    return clip.midiNotes.isEmpty() && clip.midiEvents.isEmpty()
        && std::none_of(clip.stepLanes.begin(), clip.stepLanes.end(), [](const auto& lane) {
               return std::any_of(lane.steps.begin(), lane.steps.end(), [](const auto& s) { return s.on; });
           });
}

// Expects an already cleaned path and cleans the stored ones for the comparison, so different
// spellings of one path match. Group header rows are not files and are skipped.
bool binHolds(const AssetBinList& list, const QString& cleaned)
{
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        if (!item->data(AssetBinList::GroupHeaderRole).toBool()
            && QDir::cleanPath(item->data(AssetBinList::PathRole).toString()) == cleaned)
            return true;
    }
    return false;
}

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

} // namespace

// Carries one clip's pattern data to the stored record and the clips linked to it, then brings
// everything derived from the pattern up to date. A clip without a pattern id is ignored.
void MainWindow::syncPatternToLibrary(const ClipData& clip)
{
    if (clip.patternId.isEmpty())
        return;
    ++editRevisions[0];
    ++editRevisions[1];
    static const QList<ClipData*> noClips;
    const QList<ClipData*>& clips = timeline ? timeline->clips : noClips;
    const patternsync::Outcome out =
        patternsync::syncLinkedPattern(clip, patterns, clips, detachedPatternClipList());
    diag::patternLog(out.logLine);
    // The stored records' mirror that the routing and the piano roll read.
    patternLibrary[clip.patternId] = morvellan::patternStateFromInfo(clip.patternId, patterns[clip.patternId]);
    markStaleBounces(clip.patternId);
    if (timeline) {
        // A changed length alters clip sizes and zoom limits, so it needs the full refresh; the
        // repaint below is enough for changed content.
        if (out.lengthChanged) {
            timeline->refreshPatternClips();
            refreshZoomLimits();
        }
        for (ClipItem* item : timeline->clipItems())
            if (item && item->clip && item->clip->kind == QLatin1String("pattern")
                && item->clip->patternId == clip.patternId)
                item->update();
    }
    if (leftSidebar && leftSidebar->patternList)
        leftSidebar->patternList->viewport()->update();
    unmuteSoundedPlacements(clip);
    shareGroupSound(clip);
    updatePatternHashes(clip.patternId);
    if (Scripts::switches().hookMask & (1u << Scripts::NotesChanged))
        extensionHookState.changedPatterns.insert(clip.patternId);
    // The data is in step by now. While updateGuard is set, just the editors are left as they are.
    if (updateGuard)
        return;
    const ClipData* active = patternclips::activeClip(*this);
    // Another clip of the same pattern may be the active one, so the id is compared as well as the
    // address.
    if (active && (active == &clip || active->patternId == clip.patternId)) {
        stepseqwin::followPattern(*this);
        refreshPatternColors();
    }
}

// Gives the clip's plug-in or sample to patterns of the same instrument group that hold no notes,
// controller points or active steps, so patterns with content keep their own sound. A clip without
// a group or without a sound passes nothing on.
void MainWindow::shareGroupSound(const ClipData& clip)
{
    if (sharingGroupSound || !timeline || clip.instrumentGroup.isEmpty()
        || (clip.pluginId <= 0 && clip.samplePath.isEmpty()))
        return;
    // syncPatternToLibrary below calls this method again; the flag makes that inner call return at
    // once, and it is reset on leaving.
    QScopedValueRollback<bool> guard(sharingGroupSound, true);
    // Loops over a copy, so changes to the timeline's list during the syncs do not disturb it.
    const QList<ClipData*> clips = timeline->clips;
    for (ClipData* other : clips) {
        if (!other || other == &clip || other->kind != QLatin1String("pattern") || other->patternId.isEmpty()
            || other->patternId == clip.patternId || other->instrumentGroup != clip.instrumentGroup
            || !patternIsEmpty(*this, *other))
            continue;
        if (clip.pluginId > 0) {
            // A clip that already uses this plug-in needs no sync.
            if (other->pluginId == clip.pluginId)
                continue;
            other->pluginId = clip.pluginId;
        } else {
            if (other->pluginId <= 0 && other->samplePath == clip.samplePath)
                continue;
            other->samplePath = clip.samplePath;
        }
        syncPatternToLibrary(*other);
    }
}

// Returns true only when the folder was added. An empty path, something that is not an existing
// folder, or a folder already listed in different letter case is refused.
bool MainWindow::addFavoriteFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || !QFileInfo(clean).isDir())
        return false;
    QStringList list = favourites::favoriteFolders();
    if (list.contains(clean, Qt::CaseInsensitive))
        return false;
    list << clean;
    app::openNativeSettings()->setValue(settingskey::favoriteFolders, list);
    refreshFavoriteRoots();
    return true;
}

// Compares the text exactly, so the path must be spelled as it is stored, letter case included.
void MainWindow::removeFavoriteFolder(const QString& path)
{
    QStringList list = favourites::favoriteFolders();
    list.removeAll(path);
    app::openNativeSettings()->setValue(settingskey::favoriteFolders, list);
    refreshFavoriteRoots();
}

void MainWindow::refreshFavoriteRoots()
{
    // Without a files pane the saved list is still correct; there is just no view to update.
    if (auto* files = findChild<filestree::FilesPane*>(QStringLiteral("FilesTab")))
        files->setPinnedFolders(favourites::favoriteFolders());
}

// Hands the import a set of callbacks into the window. Each one checks a guarded pointer first,
// because the window may be gone by the time it is called, and then returns an empty or false
// result.
void MainWindow::importAudioForPitchMode()
{
    QPointer<MainWindow> self(this);
    audioimport::Hooks h;
    h.chooseFiles = [self](const QString& caption, const QString& folder, const QString& filter) -> QStringList {
        if (!self)
            return {};
        // When set, this chooser replaces the file dialog, and caption, folder and filter are not
        // used.
        if (self->chooseAudioAssets)
            return self->chooseAudioAssets();
        return QFileDialog::getOpenFileNames(self, caption, folder, filter);
    };
    h.addAssetFile = [self](const QString& path, bool force) { return self && self->addAssetFile(path, force); };
    h.playheadSeconds = [self] { return self && self->timeline ? self->timeline->playheadLineSeconds() : 0.0; };
    h.isLoaded = [self](const QString& clean) { return self && self->audioClips().decodedAudio.contains(clean); };
    h.placePianoRollClip = [self](const QString& clean, int track, double start) {
        if (self)
            self->placeAudioClip(clean, track, start, true, true, 0.0);
    };
    h.addPendingPlacement = [self](const QString& clean, const QList<double>& placement) {
        if (self)
            self->addPendingPlacement(clean, placement);
    };
    h.ensureAudioLoaded = [self](const QString& clean) {
        if (self)
            self->ensureAudioLoaded(clean);
    };
    audioimport::importAudioForPitchMode(h);
}

QJsonObject MainWindow::describePlugin(std::int32_t id) const
{
    return libdocs::describePlugin(id, engineFacts());
}

// Brings the record up to date from a clip that carries a sound, then writes it as a library
// document. With notesOnly, mixer inserts and automation lanes stay empty. An unknown pattern id
// returns false.
bool MainWindow::savePatternToLibrary(const QString& patternId, const QString& path, bool notesOnly)
{
    if (patterns.find(patternId) == patterns.end())
        return false;
    ClipData* first = nullptr;
    if (timeline)
        for (ClipData* c : std::as_const(timeline->clips))
            if (c && c->kind == QLatin1String("pattern") && c->patternId == patternId) {
                // Kept even if this clip has no sound, as it may have to supply the mixer channel
                // further down.
                if (!first)
                    first = c;
                if (c->pluginId > 0 || !c->samplePath.isEmpty()) {
                    syncPatternToLibrary(*c);
                    break;
                }
            }
    // If the record still has no plug-in, the active clip gets a chance to supply one, provided it
    // belongs to this pattern.
    if (patterns[patternId].pluginId < 1)
        if (const ClipData* active = patternclips::activeClip(*this);
            active && active->patternId == patternId && active->pluginId > 0)
            syncPatternToLibrary(*active);
    // Copied only after the syncs above, so it holds what they wrote.
    const morvellan::PatternInfo entry = patterns[patternId];

    QList<QPair<std::int32_t, QString>> inserts;
    QList<morvellan::AutomationLaneState> lanes;
    if (!notesOnly) {
        if (entry.pluginId >= 1 && mixerViewWidget) {
            QString role;
            int channel = -1, slot = -1;
            bool bypassed = false;
            if (!mixerViewWidget->findPluginSlot(entry.pluginId, role, channel, slot, bypassed) || channel < 0)
                channel = -1;
            // The plug-in sits in no mixer slot with a channel, so the first clip's target channel
            // is used, or its track index if that target is negative.
            if (channel < 0 && first)
                channel = first->targetMixerChannel >= 0 ? first->targetMixerChannel : first->trackIndex;
            if (channel >= 0)
                inserts = mixerViewWidget->insertNames(channel);
        }
        // The lanes of the whole timeline go in, not a selection for this pattern.
        if (timeline)
            for (const Automation::Lane& lane : std::as_const(timeline->automationLanes))
                lanes.append(arrangements::laneToState(lane));
    }
    return libdocs::writeDocument(path,
                                  libdocs::patternDocument(patternId, entry, notesOnly, inserts, lanes, engineFacts()));
}

// Writes the clip's audio as it plays, together with the names of its mixer inserts. If no clip
// uses the file or it has no samples, the source file is copied unchanged.
bool MainWindow::saveAudioToLibrary(const QString& sourcePath, const QString& path)
{
    const QString source = QDir::cleanPath(sourcePath);
    const ClipData* clip = audioClipForFile(source);
    if (!clip || clip->playingAudio.samples().empty())
        return copyFile(source, path);
    const std::vector<float> floats = clip->playingAudio.toFloats();
    const int channels = std::max(1, int(clip->channels));
    // The samples are interleaved, so 88200 values in two channels are 44100 frames. Less than one
    // full frame falls back to the plain copy.
    const std::int64_t frames = std::int64_t(floats.size()) / channels;
    if (frames <= 0)
        return copyFile(source, path);
    QList<QPair<std::int32_t, QString>> inserts;
    const int channel = clip->targetMixerChannel >= 0 ? clip->targetMixerChannel : clip->trackIndex;
    if (mixerViewWidget && channel >= 0)
        inserts = mixerViewWidget->insertNames(channel);
    return libdocs::writeAudioWithChain(path, floats, frames, channels, clip->sampleRate > 0 ? clip->sampleRate : 44100,
                                        libdocs::audioFxDocument(inserts, engineFacts()));
}

// Saves one clip of an automation lane as a curve of its own. An unknown lane or an index out of
// range does nothing, while a clip without points is reported to the user.
void MainWindow::saveCurveToLibrary(int laneId, int clipIndex)
{
    if (!timeline)
        return;
    const Automation::Lane* lane = timeline->laneForId(laneId);
    if (!lane || clipIndex < 0 || clipIndex >= lane->clips.size())
        return;
    const Automation::Clip& chosen = lane->clips[clipIndex];
    if (chosen.points.isEmpty()) {
        flashStatus(QStringLiteral("That curve has no points yet."));
        return;
    }
    // The suggested name: the clip's own, or the lane's if the clip has none.
    QString name = chosen.name.isEmpty() ? lane->name : chosen.name;
    const bool asked = askCurveName
        ? askCurveName(name)
        : uisheet::detail::askTextSheet(this, QStringLiteral("Save Curve to Library"), QStringLiteral("Name"), name);
    name = name.trimmed();
    // Cancelling, or a name of nothing but spaces, saves nothing.
    if (!asked || name.isEmpty())
        return;
    morvellan::AutomationLaneState state = arrangements::laneToState(*lane);
    // Reduces the lane to the chosen clip. This relies on laneToState keeping the clips in the
    // lane's order, since the index was checked against the lane.
    state.clips = { state.clips[clipIndex] };
    const QString path = userlib::uniqueLibraryPath(3, name);
    if (!libdocs::writeDocument(path, libdocs::curveDocument(state, name))) {
        flashStatus(QStringLiteral("Could not write to your library."));
        return;
    }
    if (browserPanel && browserPanel->hosts.library && librarytab::redrawer())
        librarytab::redrawer()(browserPanel->hosts.library);
    flashStatus(QStringLiteral("Saved \"%1\" to your library").arg(name));
}

// True means the file is in the list, whether added now or earlier. With force set, a second row
// is added for a file already there.
bool MainWindow::addAssetFile(const QString& path, bool force)
{
    if (!assetList || path.isEmpty() || !media::isAudioFile(path))
        return false;
    const QString cleaned = QDir::cleanPath(path);
    if (!force && binHolds(*assetList, cleaned))
        return true;
    // A file that did not decode is refused until it changes, and for 2000 ms even then.
    if (isKnownLoadFailure(cleaned))
        return false;
    auto* item = new QListWidgetItem(QFileInfo(cleaned).fileName());
    item->setData(AssetBinList::PathRole, cleaned);
    assetList->addItem(item);
    audioClips().assetFiles.insert(cleaned);
    // Loading starts after the row and the path are registered; the instrument list and step lanes
    // are then rebuilt to include the new file.
    ensureAudioLoaded(cleaned);
    if (pianoRollView)
        pianoRollView->buildInstrumentList();
    stepseqwin::refreshLanes(*this);
    return true;
}

// Unlike addAssetFile, this returns true only if a new row was made, so a caller can tell a fresh
// file from one already listed.
bool MainWindow::addAssetFileOnce(const QString& path)
{
    return assetList && !binHolds(*assetList, QDir::cleanPath(path)) && addAssetFile(path, false);
}


// Describes a pattern as note bars in fractions of the drawing area, so the row can paint them at
// any size. An unknown id gives default values, and a pattern without notes has no bars.
patrow::RowInfo MainWindow::patternPreview(const QString& patternId) const
{
    patrow::RowInfo info;
    const auto it = patterns.find(patternId);
    if (it == patterns.end())
        return info;
    const morvellan::PatternInfo& p = it->second;
    info.steps = p.steps;
    info.colour = p.color;
    const ClipData* active = patternclips::activeClip(*this);
    info.current = active && active->patternId == patternId;
    if (p.notes.empty())
        return info;
    // The list is not empty here, so both iterators point to real notes.
    const auto [low, high] = std::minmax_element(p.notes.begin(), p.notes.end(),
                                                 [](const auto& a, const auto& b) { return a.note < b.note; });
    // Both divisors are at least 1, which keeps a single pitch or a pattern with no steps from
    // dividing by zero.
    const double span = std::max(1, high->note - low->note);
    const double length = std::max(1, p.steps);
    for (const morvellan::Note& n : p.notes) {
        const double start = std::clamp(n.startStep / length, 0.0, 1.0);
        // Never before the start and never past the right edge. With 16 steps, a note at step 4
        // lasting 8 runs from 0.25 to 0.75; one lasting 20 is cut at 1.
        const double end = std::clamp((n.startStep + n.lengthSteps) / length, start, 1.0);
        // Measured from the top: the highest note is at 0 and the lowest at 1. Between 60 and 72,
        // note 69 gives 3 / 12 = 0.25. If all notes share one pitch, they are centred.
        const double pitch = high->note == low->note ? 0.5 : (high->note - n.note) / span;
        info.notes.append({ float(start), float(end), float(pitch) });
    }
    return info;
}

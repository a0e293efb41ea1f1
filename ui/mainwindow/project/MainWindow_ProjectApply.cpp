// A project's tracks, strips, clips and song settings into the window, and the
// window emptied to a fresh project.

#include "ui/mainwindow/project/ProjectLive.h"

#include "engine/mixer/MixerState.h"
#include "engine/tuning/Tuning.h"
#include "model/MarkerState.h"
#include "model/ClipData.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/timeline/SongSettings.h"
#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QListWidget>

#include <algorithm>

namespace projectlive {

namespace {

QString freshName(int track) { return QStringLiteral("Track %1").arg(track + 1); }

constexpr int kTrackAddedHook = 10;
constexpr int kTrackRemovedHook = 11;

/** Sends a track hook to the extensions when one of them listens to it. */
void sendTrackHook(int kind, int index, int count)
{
    Scripts::Extensions* host = Scripts::extensions();
    if (!host || !(host->hookMask() & (1u << kind)))
        return;
    host->runHook(kind, { { QStringLiteral("index"), index }, { QStringLiteral("count"), count } });
}

/** Gives a strip its mix: the record, the engine and the strip's widget. The sends
    and the navigator follow once for all strips (`finishStrips`). */
void setStrip(MixerView& m, int t, const QString& name, const morvellan::TrackState& s)
{
    MixerStripState* r = m.stripFor(t);
    if (!r || r->isMaster)
        return;
    if (t == m.selectedTrackId)
        m.renameStrip(t, name); // the inspector's title follows
    r->name = name;
    r->gain = std::clamp(float(s.volumeLevel), 0.0f, 4.0f);
    r->pan = std::clamp(float(s.panLevel), -1.0f, 1.0f);
    r->width = std::clamp(float(s.widthLevel), 0.0f, 2.0f);
    r->sends = s.sends.mid(0, kMaxSends);
    r->mainOutput = s.mainOutput;
    engine::setChannelVolume(t, r->gain);
    engine::setChannelPan(t, r->pan);
    engine::setTrackWidth(t, r->width);
    m.setStripMuteSolo(t, s.isMuted, s.isSoloed);
    if (MixerStrip* widget = m.stripWidgetFor(t))
        widget->refreshFromState();
}

void finishStrips(MainWindow& w)
{
    if (MixerView* m = w.mixerViewWidget.data()) {
        m->publishAllSends();
        m->rebuildTrackNavigator();
    }
}

/** Gives the timeline, the header column and the mixer exactly `rows` tracks. */
void setRows(MainWindow& w, int rows)
{
    TimelineView* view = w.timeline.data();
    view->setTrackCount(rows);
    if (view->rowCount() != rows)
        view->setRowCount(rows);
    if (w.trackHeaderList) {
        for (int t = int(w.trackHeaders.size()) - 1; t >= rows; --t) {
            TrackHeaderWidget* header = w.trackHeaders[t].data();
            for (int row = 0; header && row < w.trackHeaderList->count(); ++row) {
                QListWidgetItem* item = w.trackHeaderList->item(row);
                if (w.trackHeaderList->itemWidget(item) != header)
                    continue;
                delete w.trackHeaderList->takeItem(row);
                break;
            }
            if (header)
                header->deleteLater();
            w.trackHeaders.removeLast();
        }
        for (int t = 0; t < rows; ++t)
            if (t >= w.trackHeaders.size() || !w.trackHeaders[t])
                w.addTrackHeaderRow(t, freshName(t));
    }
    if (MixerView* m = w.mixerViewWidget.data())
        m->setTrackStripCount(rows);
}

/** Every track back to a fresh one: its name, no colour, unity, centred, no sends. */
void resetTracks(MainWindow& w, int rows)
{
    MixerView* m = w.mixerViewWidget.data();
    w.armedTracks.clear();
    w.trackMonitoring.clear();
    w.inputs.choices.clear();
    for (int t = 0; t < rows; ++t) {
        if (t < w.trackColors.size())
            w.trackColors[t] = QColor();
        if (t < w.trackHeaders.size() && w.trackHeaders[t]) {
            TrackHeaderWidget* header = w.trackHeaders[t];
            header->setName(freshName(t));
            header->setMuted(false);
            header->setSoloed(false);
            header->setArmed(false);
            header->setColour(QColor());
            header->update();
        }
        if (m)
            setStrip(*m, t, freshName(t), morvellan::TrackState());
    }
    finishStrips(w);
}

void clearTimeline(MainWindow& w)
{
    TimelineView* view = w.timeline.data();
    for (int t = 0; t < view->trackCount(); ++t)
        if (!view->compSegments(t).isEmpty())
            view->setCompRanges(t, {});
    // Clips listed without an item of the view are a caller's own: not freed, left in place.
    if (view->clipItems().size() == view->clips.size()) {
        view->beginClipBatch();
        const QList<morvellan::ClipData*> taken = view->takeClips();
        view->endClipBatch();
        for (morvellan::ClipData* clip : taken)
            if (clip)
                w.releaseArrangementClip(clip);
    }
    view->clearAutomationLanes();
    view->setMarkers({});
    view->clearLoop();
}

void applyTrack(MainWindow& w, int t, const morvellan::TrackState& s)
{
    const QString name = s.trackName.trimmed().isEmpty() ? freshName(t) : s.trackName.trimmed();
    const QColor colour = s.trackColorHex.isEmpty() ? QColor() : QColor(s.trackColorHex);
    // The one road of a track colour: header, timeline, lanes, bins and strips.
    if (colour.isValid())
        w.setTrackColor(t, colour);
    if (t < w.trackHeaders.size() && w.trackHeaders[t]) {
        TrackHeaderWidget* header = w.trackHeaders[t];
        header->setName(name);
        header->setMuted(s.isMuted);
        header->setSoloed(s.isSoloed);
        header->setArmed(s.isArmed);
        header->update();
    }
    if (recinput::isValidChoice(s.inputChoice) && s.inputChoice != 0 && t < TrackInputState::kTracks)
        w.inputs.choices.insert(t, s.inputChoice);
    if (s.isArmed)
        w.armedTracks.insert(t);
    if (MixerView* m = w.mixerViewWidget.data())
        setStrip(*m, t, s.mixerName.isEmpty() ? name : s.mixerName, s);
}

/** The palette place of a colour, -1 when it is none of the palette's. */
int paletteIndexOf(const QColor& colour)
{
    if (!colour.isValid())
        return -1;
    const QList<QColor>& palette = markers::paletteColors();
    for (int i = 0; i < palette.size(); ++i)
        if (palette[i].rgb() == colour.rgb())
            return i;
    return -1;
}

/** New tracks and patterns go on from the used colour followed by the most unused ones. */
void placeColourCursor(MainWindow& w)
{
    QList<bool> used(markers::paletteColors().size(), false);
    auto mark = [&used](const QColor& c) {
        if (const int i = paletteIndexOf(c); i >= 0)
            used[i] = true;
    };
    for (const QColor& c : std::as_const(w.trackColors))
        mark(c);
    for (const auto& [id, pattern] : w.patterns)
        mark(pattern.color);
    if (const int cursor = colourCursorFor(used); cursor >= 0)
        setWindowColourCursor(w, cursor);
}

} // namespace

QString masterPitchNotice(int cents)
{
    const int v = std::clamp(cents, -1200, 1200);
    if (v == 0)
        return QString();
    return QStringLiteral("This project used the retired global Master Pitch (%1%2 cents). It has been cleared - use "
                          "Transpose on an instrument's window instead.")
        .arg(v > 0 ? QStringLiteral("+") : QString())
        .arg(v);
}

int rowsFor(const morvellan::ProjectState& state)
{
    int rows = std::max(kMinRows, int(state.metadata.activeTrackCount));
    for (const morvellan::TrackState& t : state.tracks) {
        rows = std::max(rows, t.trackId + 1);
        for (const morvellan::ClipState& c : t.clips)
            rows = std::max(rows, c.trackIndex + 1);
    }
    return std::min(rows, kMaxRows);
}

void cancelLoad(MainWindow& w)
{
    if (w.pendingRestore) {
        blackbox::noteText("plugin restore cancelled");
        w.pendingRestore.reset();
        // What the cancelled restore loaded so far goes with it.
        w.releaseProjectPlugins();
    }
    w.windowReopen = PluginWindowReopen();
    pluginrestore::releasePlaceholders();
    // The next plug-in that does not load is 1,900,000,000 again.
    w.missingPlugins.clear();
    w.placeholderCounter = 1900000000;
    ++w.loadGeneration;
}

void clearLive(MainWindow& w, int rows)
{
    cancelLoad(w);
    releasePlugins(w);
    if (!w.timeline)
        return;
    rows = std::clamp(rows, 1, kMaxRows);
    // The clear leaves 16 tracks; the tracks above them go, and the rows the next song needs come back.
    const int before = w.timeline->trackCount();
    for (int t = before - 1; t >= kMinRows; --t)
        sendTrackHook(kTrackRemovedHook, t, kMinRows);
    for (int t = kMinRows; t < rows; ++t)
        sendTrackHook(kTrackAddedHook, t, t + 1);
    w.dropAssetPreviewClips();
    clearTimeline(w);
    setRows(w, rows);
    w.timeline->tree = TrackTree();
    w.timeline->tree.setTrackCount(rows);
    w.timeline->onTracksChanged();
    resetTracks(w, rows);
    w.patternBook.clear();
    w.patternLibrary.clear();
    w.savedClipChains.clear();
    w.clipEffectRecords.clear();
    clearAssets(w);
    setWindowColourCursor(w, -1);
    w.refreshPatternBin();
}

Applied applyLive(MainWindow& w, const morvellan::ProjectState& state)
{
    Applied applied;
    TimelineView* view = w.timeline.data();
    if (!view)
        return applied;
    const bool applyingWas = std::exchange(w.applyingProject, true);
    const int rows = rowsFor(state);
    clearLive(w, rows);

    const morvellan::ProjectMetadata& meta = state.metadata;
    w.setProjectTempo(songsettings::clampProjectTempo(meta.tempo));
    if (!w.setTimeSignature(meta.timeSignatureNumerator, meta.timeSignatureDenominator, false))
        w.setTimeSignature(4, 4, false);
    // The retired global pitch: never applied, only said.
    try {
        engine::setGlobalTuningCents(0);
    } catch (...) {
    }
    if (const QString notice = masterPitchNotice(meta.masterPitchCents); !notice.isEmpty())
        w.flashStatus(notice);
    const SongKey key = normalizeSongKey(meta.scaleRoot, meta.scaleIndex);
    applyProjectKey(w, {key.root, key.scale}, false);
    applyAssets(w, state);

    // The tracks by row; rows the file leaves out are fresh ones.
    QList<morvellan::TrackState> byRow(rows);
    for (int t = 0; t < rows; ++t) {
        byRow[t].trackId = t;
        byRow[t].sortKey = t;
    }
    for (const morvellan::TrackState& s : state.tracks)
        if (s.trackId >= 0 && s.trackId < rows)
            byRow[s.trackId] = s;
    if (trackslots::loadTrackGrouping(view->tree, byRow))
        w.statusText = QString::fromLatin1(trackslots::kGroupingRepaired);
    view->onTracksChanged();
    for (int t = 0; t < rows; ++t)
        applyTrack(w, t, byRow[t]);
    finishStrips(w);

    view->setKeepClipSeconds(true);
    view->beginClipBatch();
    for (const morvellan::TrackState& s : state.tracks) {
        for (const morvellan::ClipState& c : s.clips) {
            morvellan::ClipData data = clipDataFromState(c);
            // The file names its media relative to its folder; the live clip holds where they are.
            resolveMediaAgainst(data, w.mediaBaseFolder);
            if (data.trackIndex >= rows) {
                blackbox::noteText(QStringLiteral("clip %1 on track %2 placed on the last row")
                                       .arg(c.clipId)
                                       .arg(data.trackIndex)
                                       .toStdString());
                data.trackIndex = rows - 1;
            }
            if (data.trackIndex < 0)
                data.trackIndex = 0;
            data.id = 0;
            ClipItem* item = view->createClipFromData(data, true);
            if (!item || !item->clip)
                continue;
            if (c.clipId != 0)
                applied.clipIds.insert(c.clipId, item->clip->id);
            if (!c.effects.isEmpty())
                applied.clipEffects.append({ item->clip->id, c.effects });
        }
    }
    view->endClipBatch();
    view->setKeepClipSeconds(false);

    // Comp segments after the clips: their clips are cut from the take tracks' clips.
    for (const morvellan::TrackState& s : state.tracks) {
        if (s.trackId < 0 || s.trackId >= rows || s.compSegments.isEmpty())
            continue;
        CompSegments segments;
        for (const morvellan::CompSegmentState& c : s.compSegments)
            segments.append({ c.start, c.end, c.take });
        view->setCompRanges(s.trackId, segments);
    }

    TimelineMarkers markers;
    for (const morvellan::MarkerState& m : state.markers)
        markers.append(arrangements::markerFromState(m));
    // The file's clip times already follow its tempo markers.
    view->setKeepClipSeconds(true);
    view->setMarkers(markers);
    view->setKeepClipSeconds(false);
    if (meta.loopEndSeconds > meta.loopStartSeconds) {
        view->setLoopRange(meta.loopStartSeconds, meta.loopEndSeconds);
        view->setLoopEnabled(meta.loopEnabled);
    }
    view->setPunchRange(meta.punchInSeconds, meta.punchOutSeconds);
    view->setPunchEnabled(meta.punchEnabled);
    view->setSongTempoViewJson({ { QLatin1String("tabs"), meta.songTempoTabs },
                                 { QLatin1String("unlocked"), meta.songTempoUnlocked },
                                 { QLatin1String("row"), meta.songTempoRow } });

    applyPatterns(w, state);
    placeColourCursor(w);
    view->refreshPatternClips();
    view->relayoutClips();
    w.syncTrackList();
    w.applyingProject = applyingWas;
    w.projectModified = false;
    return applied;
}

} // namespace projectlive

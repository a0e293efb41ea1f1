// A project's tracks, strips, clips and song settings into the window, and the
// window emptied to a fresh project.

#include "ui/mainwindow/ProjectLive.h"

#include "model/ClipData.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/Arrangements.h"
#include "ui/mainwindow/ClipRecords.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/SongSettings.h"
#include "ui/mainwindow/TrackSlots.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QListWidget>

#include <algorithm>

namespace projectlive {

namespace {

// Empties the live window to a number of tracks and fills it from a saved project. applyLive works
// out the rows, clears through clearLive, then sets song settings, grouping, each track's look and
// mix, clips, markers and loop, so rows and tree are in place before the clips arrive. The
// window's applyingProject flag is up during the load, and the project counts as unmodified at the
// end. Without a timeline neither path changes anything. Rows count from 0 and default names from
// 1, so row 2 is "Track 3".
QString freshName(int track) { return QStringLiteral("Track %1").arg(track + 1); }

/** Gives a strip its mix. The setters refresh the strip widgets and the engine; a
    mixer whose records were replaced under its widgets only gets the records. */
void setStrip(MixerView& m, int t, const QString& name, const morvellan::TrackState& s)
{
    if (t < 0 || t >= m.strips.size())
        return;
    if (m.stripWidgets().size() != m.strips.size()) {
        MixerStripState& r = m.strips[t];
        r.name = name;
        r.gain = float(s.volumeLevel);
        r.pan = float(s.panLevel);
        r.width = float(s.widthLevel);
        r.muted = s.isMuted;
        r.soloed = s.isSoloed;
        r.sends = s.sends;
        r.mainOutput = s.mainOutput;
        return;
    }
    m.renameStrip(t, name);
    m.setStripVolumePan(t, float(s.volumeLevel), float(s.panLevel));
    m.setStripWidth(t, float(s.widthLevel));
    m.setStripMuteSolo(t, s.isMuted, s.isSoloed);
    m.setStripSends(t, s.sends, s.mainOutput);
}

/** Gives the timeline, the header column and the mixer exactly `rows` tracks. */
void setRows(MainWindow& w, int rows)
{
    TimelineView* view = w.timeline.data();
    view->setTrackCount(rows);
    // Rows are set directly only when the track count did not already give the wanted number.
    if (view->rowCount() != rows)
        view->setRowCount(rows);
    if (w.trackHeaderList) {
        // Goes from the last header down, so removing one does not shift those still to be
        // visited.
        for (int t = int(w.trackHeaders.size()) - 1; t >= rows; --t) {
            TrackHeaderWidget* header = w.trackHeaders[t].data();
            for (int row = 0; header && row < w.trackHeaderList->count(); ++row) {
                QListWidgetItem* item = w.trackHeaderList->item(row);
                if (w.trackHeaderList->itemWidget(item) != header)
                    continue;
                // takeItem hands the item over to the caller, so it has to be deleted here.
                delete w.trackHeaderList->takeItem(row);
                break;
            }
            if (header)
                header->deleteLater();
            w.trackHeaders.removeLast();
        }
        // Covers rows past the end of the list as well as slots whose header widget is gone.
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
}

void clearTimeline(MainWindow& w)
{
    TimelineView* view = w.timeline.data();
    // Clips listed without an item of the view are a caller's own: not freed, left in place.
    if (view->clipItems().size() == view->clips.size()) {
        // The clips are taken out within one batch and released only after it has ended, when the
        // view has already given them up.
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

// Puts one saved track into its header, row colour, armed set and strip. It relies on resetTracks
// having run: armed rows are only added here, and an empty or unreadable colour leaves the header
// and the timeline as they were.
void applyTrack(MainWindow& w, int t, const morvellan::TrackState& s)
{
    const QString name = s.trackName.trimmed().isEmpty() ? freshName(t) : s.trackName.trimmed();
    const QColor colour = s.trackColorHex.isEmpty() ? QColor() : QColor(s.trackColorHex);
    if (t < w.trackColors.size())
        w.trackColors[t] = colour.isValid() ? colour : QColor();
    if (t < w.trackHeaders.size() && w.trackHeaders[t]) {
        TrackHeaderWidget* header = w.trackHeaders[t];
        header->setName(name);
        header->setMuted(s.isMuted);
        header->setSoloed(s.isSoloed);
        header->setArmed(s.isArmed);
        if (colour.isValid())
            header->setColour(colour);
        header->update();
    }
    if (colour.isValid())
        w.timeline->setTrackColour(t, colour);
    if (s.isArmed)
        w.armedTracks.insert(t);
    // The strip takes its own mixer name when the file has one and otherwise shares the track's
    // name.
    if (MixerView* m = w.mixerViewWidget.data())
        setStrip(*m, t, s.mixerName.isEmpty() ? name : s.mixerName, s);
}

} // namespace

// The largest of kMinRows, the saved track count, the highest track id plus one and the highest
// clip row plus one, capped at kMaxRows. A clip on row 11 therefore asks for at least 12 rows even
// when the saved count is 8.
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

// The order matters: clips go before the rows under them change, the new tree learns its track
// count before onTracksChanged is called, and resetTracks comes last because it works on the
// headers and strips that setRows has just provided.
void clearLive(MainWindow& w, int rows)
{
    if (!w.timeline)
        return;
    rows = std::clamp(rows, 1, kMaxRows);
    clearTimeline(w);
    setRows(w, rows);
    w.timeline->tree = TrackTree();
    w.timeline->tree.setTrackCount(rows);
    w.timeline->onTracksChanged();
    resetTracks(w, rows);
}

// Returns a map from the clip ids in the file to the ids of the placed clips. Clips saved with id
// 0 and clips the view did not create are not in it.
QHash<int, int> applyLive(MainWindow& w, const morvellan::ProjectState& state)
{
    QHash<int, int> liveIds;
    TimelineView* view = w.timeline.data();
    if (!view)
        return liveIds;
    // The former value is kept and put back at the end, so a call made while the flag is already
    // up does not lower it.
    const bool applyingWas = std::exchange(w.applyingProject, true);
    const int rows = rowsFor(state);
    clearLive(w, rows);

    const morvellan::ProjectMetadata& meta = state.metadata;
    w.setProjectTempo(songsettings::clampProjectTempo(meta.tempo));
    w.setTimeSignature(meta.timeSignatureNumerator, meta.timeSignatureDenominator, false);
    // The second modulo brings negative roots into 0 to 11: -1 % 12 is -1, and adding 12 gives 11.
    w.songKeyRoot = ((meta.scaleRoot % 12) + 12) % 12;
    w.songKeyMode = meta.scaleIndex >= 1 && meta.scaleIndex <= 12 ? meta.scaleIndex : 0;

    // The tracks by row; rows the file leaves out are fresh ones.
    QList<morvellan::TrackState> byRow(rows);
    for (int t = 0; t < rows; ++t) {
        byRow[t].trackId = t;
        byRow[t].sortKey = t;
    }
    // Entries with an id outside the rows are skipped here; of two with the same id the later one
    // wins.
    for (const morvellan::TrackState& s : state.tracks)
        if (s.trackId >= 0 && s.trackId < rows)
            byRow[s.trackId] = s;
    if (trackslots::loadTrackGrouping(view->tree, byRow))
        w.statusText = QString::fromLatin1(trackslots::kGroupingRepaired);
    view->onTracksChanged();
    for (int t = 0; t < rows; ++t)
        applyTrack(w, t, byRow[t]);

    view->setKeepClipSeconds(true);
    view->beginClipBatch();
    // Walks the file's tracks rather than byRow, so clips of a skipped or replaced track entry are
    // still placed. The row comes from the clip itself, not from the track that lists it.
    for (const morvellan::TrackState& s : state.tracks) {
        for (const morvellan::ClipState& c : s.clips) {
            morvellan::ClipData data = clipDataFromState(c);
            if (data.trackIndex >= rows) {
                blackbox::noteText(QStringLiteral("clip %1 on track %2 placed on the last row")
                                       .arg(c.clipId)
                                       .arg(data.trackIndex)
                                       .toStdString());
                data.trackIndex = rows - 1;
            }
            if (data.trackIndex < 0)
                data.trackIndex = 0;
            // The saved id is not carried over; liveIds ties it to the id the placed clip ends up
            // with.
            data.id = 0;
            if (ClipItem* item = view->createClipFromData(data, true); item && item->clip && c.clipId != 0)
                liveIds.insert(c.clipId, item->clip->id);
        }
    }
    view->endClipBatch();
    view->setKeepClipSeconds(false);

    TimelineMarkers markers;
    for (const morvellan::MarkerState& m : state.markers)
        markers.append(arrangements::markerFromState(m));
    view->setMarkers(markers);
    // An empty or reversed range leaves the loop cleared, even when the file has it enabled.
    if (meta.loopEndSeconds > meta.loopStartSeconds) {
        view->setLoopRange(meta.loopStartSeconds, meta.loopEndSeconds);
        view->setLoopEnabled(meta.loopEnabled);
    }

    view->refreshPatternClips();
    view->relayoutClips();
    w.syncTrackList();
    w.applyingProject = applyingWas;
    // Done last, so that changes marked by the steps above do not make a project just loaded look
    // edited.
    w.projectModified = false;
    return liveIds;
}

} // namespace projectlive

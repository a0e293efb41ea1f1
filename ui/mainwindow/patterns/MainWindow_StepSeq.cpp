// The window's side of the step sequencer: the dock and the hidden channel
// rack, the lanes handed to the panel, and its reports turned into pattern
// edits, undo steps and toasts.
#include "ui/mainwindow/patterns/StepSeqWindow.h"

#include "engine/transport/TransportControl.h"
#include "model/PatternClipRules.h"
#include "plugins/scan/TimingMarks.h"
#include "ui/audiotools/LoopChopper.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/transport/SequencerRouting.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/stepseq/ChannelRackWindow.h"
#include "ui/stepseq/StepSequencerDock.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUndoStack>

#include <cmath>

using morvellan::ClipData;
using morvellan::PatternStepLane;

namespace stepseqwin {

namespace {

// Connects the step sequencer's panel with the active pattern clip, in both directions.
// refreshLanes, refreshSounds and followPattern fill the panel from the clip, while the on...
// handlers take the panel's signals and write them into the clip, after which afterLanesChanged
// brings the library, timeline and sequencer up to date. The dock and rack are kept in a State
// object that is a child of the window, found by name. buildDock has to run first, since without a
// dock panelOf returns null and the functions that need the panel return early.
constexpr char kStateName[] = "StepSeqWindowState";

// The pointers are guarded, so a dock or rack destroyed elsewhere reads as null here instead of
// dangling.
struct State : QObject {
    explicit State(MainWindow* w) : QObject(w) { setObjectName(QString::fromLatin1(kStateName)); }
    QPointer<StepSequencerDock> dock;
    QPointer<ChannelRackWindow> rack;
    QString soundsKey; // "pattern id:instrument id" last offered as sound lanes
};

// Creates the state on first use, which is why the const is cast away: the new object needs the
// window as its parent. dockOf and channelRackOf search without creating, so asking them leaves
// the window unchanged.
State* stateOf(const MainWindow& w)
{
    auto* found = w.findChild<State*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly);
    return found ? found : new State(const_cast<MainWindow*>(&w));
}

// The Samples bin's files in bin order, without rows lacking a path or repeating one.
QList<QPair<QString, QString>> samplesBin(const MainWindow& w)
{
    QList<QPair<QString, QString>> out;
    if (!w.assetList)
        return out;
    QSet<QString> seen;
    for (int row = 0; row < w.assetList->count(); ++row) {
        const QListWidgetItem* item = w.assetList->item(row);
        if (item->data(AssetBinList::GroupHeaderRole).toBool())
            continue;
        const QString path = item->data(AssetBinList::PathRole).toString();
        if (path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        out.append({ path, item->text() });
    }
    return out;
}

// The common end of a lane edit, called once the clip holds its new lanes. The step count is
// fitted first, so that the library copy, the panel and the sequencer snapshot all get the fitted
// length. The zoom limits are refreshed only when that length really changed.
void afterLanesChanged(MainWindow& w, ClipData& clip)
{
    const int before = clip.patternSteps;
    const int after = morvellan::fitStepsToContent(clip, w.songMetreNumerator, w.songMetreDenominator);
    w.syncPatternToLibrary(clip);
    if (StepSequencerPanel* panel = panelOf(w))
        panel->setStepCount(std::max(1, clip.patternSteps));
    if (after != before)
        w.refreshZoomLimits();
    if (w.timeline)
        if (ClipItem* item = w.timeline->clipItemForId(clip.id))
            item->update();
    w.publishSequencerSnapshot();
    w.markDirty();
}

// The instrument whose sounds the active pattern plays: its own, else its track's.
std::int32_t soundInstrument(const MainWindow& w, const ClipData& clip)
{
    if (clip.kind != QLatin1String("pattern"))
        return 0;
    return clip.pluginId > 0 ? clip.pluginId : w.findClipInstrument(clip);
}

} // namespace

// Offers the instrument's named keys as lanes and fills them from the clip's notes. Without an
// instrument or named keys the panel gets an empty list of sounds, and the function stops before
// any steps are worked out.
void refreshSounds(MainWindow& w)
{
    StepSequencerPanel* panel = panelOf(w);
    if (!panel)
        return;
    State* state = stateOf(w);
    const ClipData* clip = patternclips::activeClip(w);
    const std::int32_t instrument = clip ? soundInstrument(w, *clip) : 0;
    QList<InstrumentSound> sounds;
    if (instrument > 0) {
        for (const patterncolors::KeyName& key : w.instrumentNoteNames(instrument)) {
            if (sounds.size() >= 128)
                break;
            sounds.append({ key.key, key.name, key.colour });
        }
    }
    // The header names the track of the pattern's first placement, else the clip's own track.
    int track = -1;
    if (clip && w.timeline && !clip->patternId.isEmpty())
        for (const ClipData* placed : std::as_const(w.timeline->clips))
            if (placed && placed->kind == QLatin1String("pattern") && placed->patternId == clip->patternId
                && placed->trackIndex >= 0) {
                track = placed->trackIndex;
                break;
            }
    if (track < 0 && clip && clip->trackIndex >= 0)
        track = clip->trackIndex;
    // Filling the panel must not come back as an edit by the user, so its signals stay blocked
    // until this function returns.
    const QSignalBlocker quiet(panel);
    panel->setSoundSources(sounds, instrument > 0 ? pluginui::instanceDisplayName(instrument) : QString(),
                           track >= 0 ? w.trackName(track) : QString());
    if (sounds.isEmpty() || !clip) {
        // Forgetting the key means that the next pattern with sounds switches the panel to them
        // again, even if it is the same pair as before.
        state->soundsKey.clear();
        return;
    }
    QHash<int, QList<LaneStep>> steps;
    for (const InstrumentSound& sound : std::as_const(sounds)) {
        QList<LaneStep> cells;
        // The notes are the source: each sound's cells are derived afresh from the clip's notes of
        // that pitch, on the panel's current grid.
        for (const morvellan::DrumStep& d :
             morvellan::drumStepsFromNotes(clip->midiNotes, sound.note, clip->pluginId, panel->gridSteps)) {
            LaneStep cell;
            cell.on = d.on;
            // Only a hit carries its values over; an empty cell keeps the defaults of LaneStep.
            if (d.on) {
                cell.velocity = d.velocity;
                cell.ratchet = d.ratchet;
                cell.probability = d.chance;
            }
            cells.append(cell);
        }
        steps.insert(sound.note, cells);
    }
    const QSet<int> muted(clip->mutedNoteLanes.begin(), clip->mutedNoteLanes.end());
    const QSet<int> soloed(clip->soloedNoteLanes.begin(), clip->soloedNoteLanes.end());
    panel->setSoundSteps(steps, muted, soloed);
    const QString key = clip->patternId + QLatin1Char(':') + QString::number(instrument);
    // The panel is switched to the instrument's sounds only when the pattern or the instrument
    // differs from the last offer. Refreshing the same pair, as happens after every undo step,
    // therefore leaves the panel's present choice alone.
    if (key != state->soundsKey) {
        state->soundsKey = key;
        panel->useInstrumentSounds(true);
    }
}

// Creates the dock and connects it, and should be called once per window, as a second call would
// replace the remembered dock. The state is set before the connections, since the handlers find
// the panel through it.
StepSequencerDock* buildDock(MainWindow& w)
{
    State* state = stateOf(w);
    auto* dock = new StepSequencerDock(&w);
    state->dock = dock;
    StepSequencerPanel* panel = dock->panel;
    MainWindow* win = &w;
    QObject::connect(panel, &StepSequencerPanel::patternSelected, &w,
                     [win](const QString& id) { openPattern(*win, id); });
    QObject::connect(panel, &StepSequencerPanel::laneEdited, &w, [win] { onLaneEdited(*win); });
    QObject::connect(panel, &StepSequencerPanel::bulkEdited, &w,
                     [win](const QString& name, const QList<PatternStepLane>& before,
                           const QList<PatternStepLane>& after) { onBulkEdited(*win, name, before, after); });
    QObject::connect(panel, &StepSequencerPanel::noteLanesEdited, &w,
                     [win](const QString& name) { onNoteLanesEdited(*win, name); });
    QObject::connect(panel, &StepSequencerPanel::samplesDropped, &w,
                     [win](const QStringList& paths) { onSamplesDropped(*win, paths); });
    seqrouting::connectReactions(w, nullptr, panel);
    QObject::connect(panel, &StepSequencerPanel::noteLaneAudition, &w,
                     [win](int note) { win->previewNote(patternclips::activeClip(*win), note, 100); });
    QObject::connect(dock, &StepSequencerDock::showingChanged, &w, [win] { win->scheduleViewButtonRefresh(); });
    QObject::connect(dock, &StepSequencerDock::dockHeightHint, &w, [win](const QString& text) {
        win->statusText = text;
        win->showToast(text, 4500);
    });
    // Undo and redo change the clip behind the panel's back, so each move of the undo index makes
    // the panel compare itself with the clip. The dock is the context object, so the connection
    // ends with it.
    if (w.undoStack)
        QObject::connect(w.undoStack, &QUndoStack::indexChanged, dock, [win] { followPattern(*win); });
    return dock;
}

void buildChannelRack(MainWindow& w)
{
    State* state = stateOf(w);
    if (state->rack)
        return;
    // The plain channel rack: built once, kept hidden, nothing connected.
    pluginscan::perfLogMark mark(QStringLiteral("channelrack"));
    state->rack = new ChannelRackWindow(&w, 8, 16);
    state->rack->hide();
}

StepSequencerDock* dockOf(const MainWindow& w)
{
    auto* found = w.findChild<State*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly);
    return found ? found->dock.data() : nullptr;
}

// Null until buildDock has run and again once the dock is destroyed, so callers test it each time.
StepSequencerPanel* panelOf(const MainWindow& w)
{
    StepSequencerDock* dock = dockOf(w);
    return dock ? dock->panel : nullptr;
}

ChannelRackWindow* channelRackOf(const MainWindow& w)
{
    auto* found = w.findChild<State*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly);
    return found ? found->rack.data() : nullptr;
}

// Refills the whole panel from the window: samples, lanes, sounds, length and the list of
// patterns. The asset slot map is rebuilt even when there is no panel. With no active clip the
// lanes are left as they are and the length is set to 0.
void refreshLanes(MainWindow& w)
{
    w.rebuildAssetSlotMap();
    StepSequencerPanel* panel = panelOf(w);
    if (!panel)
        return;
    panel->setSampleSources(samplesBin(w));
    ClipData* clip = patternclips::activeClip(w);
    if (clip)
        panel->rebuildLanes(clip->stepLanes);
    refreshSounds(w);
    panel->setStepCount(clip ? std::max(1, clip->patternSteps) : 0);
    QList<QPair<QString, QString>> patterns;
    if (w.timeline) {
        QSet<QString> seen;
        // A pattern placed several times is listed once, under the name of its first placement on
        // the timeline, or its id if that name is empty.
        for (const ClipData* c : w.timeline->clips)
            if (c && c->kind == QLatin1String("pattern") && !c->patternId.isEmpty() && !seen.contains(c->patternId)) {
                seen.insert(c->patternId);
                patterns.append({ c->patternId, c->name.isEmpty() ? c->patternId : c->name });
            }
    }
    panel->fillPatternCombo(patterns, clip ? clip->patternId : QString());
}

void toggle(MainWindow& w)
{
    StepSequencerDock* dock = dockOf(w);
    if (!dock)
        return;
    // A pattern is made active before the refresh, so that the panel opens with its lanes instead
    // of empty.
    if (!patternclips::activeClip(w))
        if (ClipData* clip = patternclips::resolvePatternClip(w))
            patternclips::setActiveClip(w, clip);
    refreshLanes(w);
    dock->toggleDocked();
}

// The lighter refresh after an undo step. The sounds are always refreshed, but the sample lanes
// are rebuilt only if they differ from the clip's, so an edit that began in the panel does not
// rebuild it.
void followPattern(MainWindow& w)
{
    StepSequencerPanel* panel = panelOf(w);
    const ClipData* clip = patternclips::activeClip(w);
    if (!panel || !clip)
        return;
    refreshSounds(w);
    if (panel->collectLanes() == clip->stepLanes)
        return;
    // Signals are blocked because these lanes come from the clip and must not be reported back as
    // a new edit.
    const QSignalBlocker quiet(panel);
    panel->rebuildLanes(clip->stepLanes);
    panel->setStepCount(std::max(1, clip->patternSteps));
}

void openPattern(MainWindow& w, const QString& patternId)
{
    ClipData* active = patternclips::activeClip(w);
    if (active && active->patternId == patternId)
        return;
    if (!w.timeline)
        return;
    for (ClipData* c : w.timeline->clips)
        if (c && c->kind == QLatin1String("pattern") && c->patternId == patternId) {
            patternclips::setActiveClip(w, c);
            break;
        }
    // Runs even when no placement was found; the active clip is then unchanged and the pattern
    // list is filled with that clip's id as the current one again.
    refreshLanes(w);
}

// Moves the playing light, and costs almost nothing while the dock is neither showing nor
// floating. A step of -1 is passed when nothing is running or no clip is active.
void tick(MainWindow& w)
{
    StepSequencerDock* dock = dockOf(w);
    if (!dock || !(dock->isShowing() || dock->isFloating()))
        return;
    StepSequencerPanel* panel = dock->panel;
    if (w.patternPlaying && w.transportMode == QLatin1String("pattern"))
        return; // the pattern display moves the light
    const ClipData* clip = patternclips::activeClip(w);
    // The engine is asked directly only when the window has no position hook; with the hook, the
    // window's own playing flag decides alone. The position below is chosen by the same test.
    const bool running = w.playing || (!w.songPositionSeconds && engine::isPlaying());
    if (!clip || !running) {
        panel->setPlayingStep(-1);
        return;
    }
    // The light runs while a clip of the pattern is under the playhead, counted in
    // sixteenths of the song and wrapped in the panel's length.
    const double position = w.songPositionSeconds ? w.songPositionSeconds() : engine::positionSeconds();
    if (!w.timeline || !w.patternClipPlayingAt(clip, position, nullptr)) {
        panel->setPlayingStep(-1);
        return;
    }
    // A beat holds four steps: at beat 5.25 the song is at sixteenth 21, which lights step 5 in a
    // panel of 16. Clamping the position to 0 keeps the remainder from going negative, and a
    // length of at least 1 avoids dividing by zero.
    const double beats = w.timeline->tempoMap().beatsAt(std::max(position, 0.0));
    const int length = std::max(1, panel->lengthSteps);
    panel->setPlayingStep(int(std::int64_t(beats * 4.0) % length));
}

bool dockShown(const MainWindow& w)
{
    const StepSequencerDock* dock = dockOf(w);
    return dock && (dock->isShowing() || dock->isFloating());
}

bool dockFloating(const MainWindow& w)
{
    const StepSequencerDock* dock = dockOf(w);
    return dock && dock->isFloating();
}

// Brings the dock to a given layout, touching only what differs. Floating is settled first, so the
// dock is already in the right mode when it is shown or hidden.
void applyLayoutFlags(MainWindow& w, bool shown, bool floating)
{
    StepSequencerDock* dock = dockOf(w);
    if (!dock)
        return;
    if (dock->isFloating() != floating)
        dock->setFloating(floating);
    if (dock->isShowing() != shown) {
        if (shown)
            dock->showDocked();
        else
            dock->hideDocked();
    }
}

void onLaneEdited(MainWindow& w)
{
    StepSequencerPanel* panel = panelOf(w);
    ClipData* clip = patternclips::activeClip(w);
    if (!panel || !clip)
        return;
    // The panel hands over its complete list of lanes, which replaces the clip's list rather than
    // being merged into it.
    clip->stepLanes = panel->collectLanes();
    afterLanesChanged(w, *clip);
}

void onBulkEdited(MainWindow& w, const QString& actionName, const QList<PatternStepLane>& before,
                  const QList<PatternStepLane>& after)
{
    ClipData* clip = patternclips::activeClip(w);
    if (!clip || !w.undoStack)
        return;
    // The lanes are in the panel already; the clip takes them before the step is recorded.
    clip->stepLanes = after;
    afterLanesChanged(w, *clip);
    // Pushing runs the command's redo at once and moves the undo index, which calls followPattern.
    // The clip and panel should agree by then, hence the order above. Both the clip's id and its
    // pattern's id go into the command.
    w.undoStack->push(new StepLanesEditCommand(&w, clip->id, clip->patternId, before, after, actionName));
}

void onNoteLanesEdited(MainWindow& w, const QString& actionName)
{
    StepSequencerPanel* panel = panelOf(w);
    if (!panel)
        return;
    QList<patternclips::DrumLaneRow> rows;
    for (const SoundLaneState& s : panel->soundLaneStates())
        rows.append({ s.note, s.steps, s.muted, s.soloed });
    // The mask clears the top bit, so the gesture number always fits a non-negative int.
    patternclips::applyDrumLanes(w, rows, actionName, int(panel->currentStepGesture() & 0x7fffffff));
}

// A single file is chopped into slices, each added to the Samples bin, while several files are
// added whole. Both ways end in refreshLanes, because the panel gets its samples from the bin.
void onSamplesDropped(MainWindow& w, const QStringList& paths)
{
    if (paths.size() == 1) {
        // One file is a loop to chop: one lane per hit, named by its drum class.
        const audiotools::ChopResult chop =
            audiotools::chopLoop(paths[0], audioclips::scratchFolder(QStringLiteral("Slices")));
        if (chop.outcome == audiotools::ChopResult::Outcome::OneLane)
            w.addAssetFile(paths[0], false);
        for (const audiotools::ChoppedSlice& slice : chop.slices) {
            if (!w.addAssetFile(slice.path, false) || !w.assetList)
                continue;
            // Finds the slice's row by its path, searching from the end of the bin and stopping at
            // the first match. The path is cleaned before comparing, so that differences such as
            // doubled separators do not hide the row.
            for (int row = w.assetList->count() - 1; row >= 0; --row) {
                QListWidgetItem* item = w.assetList->item(row);
                if (item->data(AssetBinList::PathRole).toString() != QDir::cleanPath(slice.path))
                    continue;
                // Only a row still showing the plain file name is renamed, so a name given to it
                // earlier survives. The committed name is set along with the text to keep the two
                // equal.
                if (item->text() == QFileInfo(slice.path).fileName()) {
                    item->setText(audioclips::uniqueAssetName(w.assetList, slice.name, row));
                    item->setData(audioclips::kCommittedNameRole, item->text());
                }
                break;
            }
        }
        refreshLanes(w);
        w.showToast(chop.message, 4500);
        return;
    }
    int added = 0;
    // Only files the window accepted are counted, so the toast can show fewer than were dropped,
    // even 0.
    for (const QString& path : paths)
        if (w.addAssetFile(path, false))
            ++added;
    refreshLanes(w);
    w.showToast(QStringLiteral("Added %1 sample%2 to the step sequencer")
                    .arg(added)
                    .arg(added == 1 ? QString() : QStringLiteral("s")),
                4500);
}

} // namespace stepseqwin

// The clip editor in the bottom pane, the quick clip window, the bypass of a
// clip effect, and the sampler side of the quick window's Chop tab.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/BottomPanePages.h"

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "model/SamplerState.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/ClipQuickWindow.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>

using morvellan::ClipData;

namespace {

// Opens a clip in the bottom pane's editor or in the separate quick window, and handles the
// sampler behind the quick window's chops. Both views are created on first use, kept for later
// clips, and refreshed on undo steps and timeline rerenders only while visible. A chop sampler is
// created and released through one pair of methods, which use either an installed factory or the
// real plugin. Its saved state is decoded into chops measured in beats, which go to a handler that
// builds the track.
bool isPattern(const ClipData* clip)
{
    return clip && clip->kind == QLatin1String("pattern");
}

/** The chops of a sampler's state: cut i to cut i + 1 (the last to the zone's end), keys from the first key. */
QList<QVariantMap> chopsFromSamplerState(const SamplerState& state, double tempo, double rate, std::int64_t zoneLength)
{
    QList<QVariantMap> out;
    QList<std::uint64_t> cuts = state.chop.cuts;
    // No cuts, or a tempo or rate that is not positive, gives an empty list; the rate is a divisor
    // below.
    if (cuts.isEmpty() || tempo <= 0.0 || rate <= 0.0)
        return out;
    // Each chop ends where the next cut begins, so the cuts must ascend. Only the local copy is
    // sorted.
    std::sort(cuts.begin(), cuts.end());
    // Beats per second divided by frames per second: at 120 bpm and 48000 Hz, 24000 frames make
    // one beat.
    const double beatsPerFrame = tempo / 60.0 / rate;
    const double first = double(cuts.first());
    // With cuts at 24000 and 72000, a zone of 96000 frames, first key 36 and the rate above, this
    // gives key 36 at beat 0 for 2 beats and key 37 at beat 2 for 1 beat. Starts count from the
    // first cut, so any sound before it is left out.
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const double start = double(cuts[i]);
        const double end = i + 1 < cuts.size() ? double(cuts[i + 1]) : double(zoneLength);
        QVariantMap chop;
        chop.insert(QStringLiteral("key"), int(state.chop.firstKey + i));
        chop.insert(QStringLiteral("startBeat"), (start - first) * beatsPerFrame);
        // A last cut beyond the zone's end would give a negative length; it becomes 0.
        chop.insert(QStringLiteral("lengthBeats"), std::max(0.0, (end - start) * beatsPerFrame));
        out.append(chop);
    }
    return out;
}

} // namespace

void MainWindow::showClipEditor(ClipData* clip)
{
    if (!clip || !bottomPaneHost || !bottomPaneLayout)
        return;
    if (bottomPaneStack && bottomPaneStack->currentWidget() != bottomEditorPage) {
        bottomPaneStack->setCurrentWidget(bottomEditorPage);
        attachExtendBar();
    }
    // Null on the first call, so the panel and its connections are made once and later calls only
    // give it another clip.
    auto* panel = qobject_cast<ClipEditorPanel*>(clipEditorPage.data());
    if (!panel) {
        panel = new ClipEditorPanel(timeline, this, bottomPaneHost);
        bottomPaneLayout->addWidget(panel, 1);
        clipEditorPage = panel;
        connect(panel, &ClipEditorPanel::closeRequested, this, [this] {
            // Cleared along with hiding the pane, so the refresh handlers below stay idle until
            // the editor is shown again.
            clipEditorShown = false;
            hideBottomPane();
        });
        // Both conditions count: the flag says the editor is the chosen page, isVisible that it is
        // really on screen.
        auto shownAndVisible = [this, panel] { return clipEditorShown && panel->isVisible(); };
        connect(undoStack, &QUndoStack::indexChanged, panel, [panel, shownAndVisible] {
            if (shownAndVisible())
                panel->refresh();
        });
        if (timeline)
            connect(timeline, &TimelineView::clipsRerendered, panel, [panel, shownAndVisible] {
                if (shownAndVisible())
                    panel->refreshCanvas();
            });
    }
    hideBottomPanePagesBesides(*this, panel);

    panel->show();
    clipEditorShown = true;
    panel->setClip(clip);
    openBottomPane(panel);
    pianoRollWorkspaceInFront = false;
    updateEditingToolbar();
}

// Pattern clips are refused here and also filtered out of the selection below.
void MainWindow::showClipQuickWindow(ClipData* clip)
{
    if (!clip || isPattern(clip) || !timeline)
        return;
    if (!clipQuickWindow) {
        clipQuickWindow = new ClipQuickWindow(timeline, this, this);
        ClipQuickWindow* w = clipQuickWindow;
        // The index changes on push, undo and redo, and any of these may remove a clip the window
        // is showing.
        connect(undoStack, &QUndoStack::indexChanged, w, [w] {
            if (w->isVisible())
                w->pruneMissingClips();
        });
        connect(timeline, &TimelineView::clipsRerendered, w, [w] {
            if (w->isVisible())
                w->refreshCanvas();
        });
    }
    // The selection is passed as ids, not pointers. An id of 0 means the clip has none yet, so it
    // is given one here. The clicked clip goes separately and need not be selected.
    QList<int> selected;
    for (ClipItem* item : timeline->clipItems())
        if (item && item->isSelected() && item->clip && !isPattern(item->clip))
            selected.append(item->clip->id != 0 ? item->clip->id : timeline->assignClipId(item->clip));
    clipQuickWindow->setClips(clip, selected);
    clipQuickWindow->show();
    clipQuickWindow->raise();
    clipQuickWindow->activateWindow();
}

void MainWindow::tickClipEditors()
{
    if (auto* panel = qobject_cast<ClipEditorPanel*>(clipEditorPage.data()); panel && panel->isVisible()) {
        // An installed songPositionSeconds function takes precedence over the engine's own
        // position.
        const double position = songPositionSeconds ? songPositionSeconds() : engine::positionSeconds();
        panel->followSongPlayhead(position, playing);
    }
    if (clipQuickWindow && clipQuickWindow->isVisible())
        clipQuickWindow->refreshInfoLine();
}

void MainWindow::setClipEffectBypass(int clipId, int effectId, bool bypassed)
{
    if (!timeline)
        return;
    ClipItem* item = timeline->clipItemForId(clipId);
    if (!item || !item->clip)
        return;
    const QList<morvellan::ClipEffectEntry> before = item->clip->clipEffects;
    QList<morvellan::ClipEffectEntry> after = before;
    for (morvellan::ClipEffectEntry& e : after)
        if (e.instanceId == effectId)
            e.bypassed = bypassed;
    // An unknown effect id, or an effect already in the wanted state, leaves the lists equal, so
    // no empty undo step is made.
    if (after == before)
        return;
    // Applied directly so that it also works without an undo stack. With one, push calls the
    // command's redo straight away, on a clip that already has the new list.
    setClipEffects(clipId, after);
    if (undoStack)
        undoStack->push(new audioclips::ClipEffectsCommand(
            &audioClips(), clipId, before, after,
            bypassed ? QStringLiteral("Bypass Clip Effect") : QStringLiteral("Enable Clip Effect")));
}

MainWindow::ChopSampler MainWindow::createChopSampler(const QString& path, double startSeconds, double lengthSeconds,
                                                      QWidget* parent)
{
    if (chopSamplerFactory) {
        ChopSampler made = chopSamplerFactory(path, startSeconds, lengthSeconds, parent);
        // Only a valid id is recorded as hidden; releaseChopSampler takes it out again.
        if (made.id > 0)
            hiddenPluginIds.insert(made.id);
        return made;
    }
    QPointer<QWidget> editor;
    // This call wants an end time rather than a length: start 1.5 and length 2.0 are passed as 1.5
    // and 3.5.
    const std::int32_t id = openQuickChopSampler(path, parent, startSeconds, startSeconds + lengthSeconds, &editor);
    return { id, editor.data() };
}

// Closes in a fixed order: the host is told, the editor is deleted, the plugin is removed, and the
// id is unhidden last. The editor is thus gone before its plugin. Factory-made samplers skip the
// host and engine calls.
void MainWindow::releaseChopSampler(std::int32_t id, QWidget* editor)
{
    if (id > 0 && !chopSamplerFactory)
        morvellan::plugins::InHousePluginHost::instance().editorClosed(id);
    // Deleted even when the id is not valid, so the caller must not use the pointer afterwards;
    // null is allowed.
    delete editor;
    if (id <= 0)
        return;
    if (!chopSamplerFactory)
        engine::removePlugin(id);
    hiddenPluginIds.remove(id);
}

void MainWindow::quickChopsToTrack()
{
    if (!clipQuickWindow || clipQuickWindow->chopperId <= 0)
        return;
    const std::int32_t id = clipQuickWindow->chopperId;
    const QByteArray bytes = chopSamplerState ? chopSamplerState(id) : pluginStateBytes(id);
    SamplerState state;
    if (bytes.isEmpty() || !decodeSamplerState(bytes, state) || state.zones.isEmpty())
        return;
    // Only the first zone supplies the rate, length and file name for the chops.
    const SamplerZone& zone = state.zones.first();
    double tempo = timeline ? timeline->tempoMap().bpmAt(0.0) : 120.0;
    // Written as a negation so that NaN also falls back to 120.
    if (!(tempo > 0.0))
        tempo = 120.0;
    QVariantList chops;
    for (const QVariantMap& chop : chopsFromSamplerState(state, tempo, zone.sampleRate, zone.sampleFrames))
        chops.append(chop);
    const QString name = QFileInfo(QString::fromUtf8(zone.path)).completeBaseName() + QStringLiteral(" chops");
    mvpQuickChopsToTrack(chops, name);
}

void MainWindow::mvpQuickChopsToTrack(const QVariantList& chops, const QString& name)
{
    // The sampler track built from the chops comes with the sampler's chop tools.
    if (chopsToTrackHandler)
        chopsToTrackHandler(chops, name);
}

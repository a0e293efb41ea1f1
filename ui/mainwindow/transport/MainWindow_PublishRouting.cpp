// The window's reactions to mixer-channel routing changes: clips and step
// lanes follow the mixer, and the sequencer snapshots are republished when
// step lanes changed.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/transport/SequencerRouting.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/plugins/controller/PluginInfoCard.h"
#include "ui/mixer/MixerView.h"
#include "ui/stepseq/StepLane.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QObject>

using morvellan::ClipData;

namespace seqrouting {

namespace {

constexpr char kGuardName[] = "SequencerRoutingGuard";

// A window owns one Guard as its direct child, so the busy flag lasts as long as the window and
// goes with it. Guard has no Q_OBJECT of its own, which means findChild cannot tell it from a
// plain QObject by type; the object name does that and must stay unique among the window's direct
// children.
struct Guard : QObject {
    explicit Guard(MainWindow* w) : QObject(w) { setObjectName(QString::fromLatin1(kGuardName)); }
    bool busy = false;
};

Guard& guardOf(MainWindow& w)
{
    auto* found = w.findChild<Guard*>(QString::fromLatin1(kGuardName), Qt::FindDirectChildrenOnly);
    return *(found ? found : new Guard(&w));
}

// Raises the flag for one scope, whichever return ends it. Leaving writes false and not the
// earlier value, so a second Hold on the same flag inside the first would lower it too soon.
struct Hold {
    explicit Hold(bool& flag) : f(flag) { f = true; }
    ~Hold() { f = false; }
    bool& f;
};

// Writes the panel's lanes into the active clip and then syncs that clip to the library. Callers
// run it after the lanes have changed and before publishing the snapshot, so the clip is up to
// date by then. Without an active clip or a panel it does nothing.
void copyPanelBack(MainWindow& w)
{
    ClipData* clip = patternclips::activeClip(w);
    StepSequencerPanel* panel = stepseqwin::panelOf(w);
    if (!clip || !panel)
        return;
    clip->stepLanes = panel->collectLanes();
    w.syncPatternToLibrary(*clip);
}

void clipsMoved(MainWindow& w)
{
    w.timeline->relayoutClips();
    w.timeline->viewport()->update();
    w.markProjectModified();
}

} // namespace

// The busy test stops this reaction from answering mixer signals raised while another reaction
// here is still setting strips.
void channelRoutingCleared(MainWindow& w, int channel)
{
    Guard& guard = guardOf(w);
    if (guard.busy || !w.timeline)
        return;
    Hold hold(guard.busy);
    if (clearClipRouting(w.timeline->clips, channel))
        clipsMoved(w);
    bool lanes = false;
    if (StepSequencerPanel* panel = stepseqwin::panelOf(w))
        lanes = panel->detachTrack(channel);
    // The call stands left of the || on purpose: with the operands swapped, a panel that had
    // already detached a lane would keep unrouteStepLanes from running.
    lanes = w.unrouteStepLanes(channel) || lanes;
    if (lanes) {
        copyPanelBack(w);
        w.publishSequencerSnapshot();
        w.markProjectModified();
    }
}

void channelClipRouted(MainWindow& w, int channel, const QString& path)
{
    Guard& guard = guardOf(w);
    if (guard.busy || !w.timeline || channel < 0)
        return;
    Hold hold(guard.busy);
    const FileRouting routing = routeFileToChannel(w.timeline->clips, channel, path);
    if (routing.changed)
        clipsMoved(w);
    if (MixerView* mixer = w.mixerViewWidget.data()) {
        // A strip the file has left is emptied only if it still shows this same file; one that has
        // since been given another file keeps it. Paths are cleaned first, so "a/./b.wav" and
        // "a/b.wav" match.
        for (int old : channelsLeftBehind(w.timeline->clips, routing.previousChannels)) {
            if (QDir::cleanPath(mixer->audioFileOf(old)) == QDir::cleanPath(path))
                mixer->setStripAudioFile(old, QString(), QString());
        }
    }
    StepSequencerPanel* panel = stepseqwin::panelOf(w);
    if (!panel)
        return;
    const QString sample = panel->samplePathForChannel(channel);
    // A step lane already playing this file may share the channel with the clip. Only a lane with
    // a different sample is detached below.
    if (sample.isEmpty() || QDir::cleanPath(sample) == QDir::cleanPath(path))
        return;
    bool lanes = panel->detachTrack(channel);
    lanes = w.unrouteStepLanes(channel) || lanes;
    if (lanes) {
        copyPanelBack(w);
        w.publishSequencerSnapshot();
        w.markProjectModified();
    }
}

void clipChannelChanged(MainWindow& w, ClipData* clip, int previous)
{
    if (!w.timeline)
        return;
    w.timeline->relayoutClips();
    MixerView* mixer = w.mixerViewWidget.data();
    if (!clip || !mixer || clip->filePath.isEmpty())
        return;
    Guard& guard = guardOf(w);
    // The flag is held but not tested first: it silences the routing signals that the
    // setStripAudioFile calls below may raise.
    Hold hold(guard.busy);
    const int channel = clip->targetMixerChannel;
    if (channel >= 0)
        mixer->setStripAudioFile(channel, clip->filePath, clip->name);
    // The old strip is considered only if the clip really moved, say from 3 to 5, and
    // channelsLeftBehind still reports 3.
    if (previous < 0 || previous == channel || channelsLeftBehind(w.timeline->clips, { previous }).isEmpty())
        return;
    if (QDir::cleanPath(mixer->audioFileOf(previous)) == QDir::cleanPath(clip->filePath))
        mixer->setStripAudioFile(previous, QString(), QString());
}

void laneFxRequested(MainWindow& w, InstrumentLane* lane, const QPoint& position)
{
    if (!lane)
        return;
    if (lane->mixerChannel < 0) {
        MixerView* mixer = w.mixerViewWidget.data();
        if (!mixer)
            return;
        // Passing true lets a new track be appended when none is free, so the message below
        // appears only if that gives no track either.
        const int track = w.firstFreeTrack(true);
        if (track < 0) {
            w.flashStatus(QStringLiteral("Status: no free mixer channel for this lane"));
            return;
        }
        lane->mixerChannel = track;
        if (!lane->name.isEmpty())
            w.renameTrack(track, lane->name);
        if (!lane->path.isEmpty()) {
            Guard& guard = guardOf(w);
            Hold hold(guard.busy);
            mixer->setStripAudioFile(track, lane->path, lane->name);
        }
        copyPanelBack(w);
        w.publishSequencerSnapshot();
    }
    // Reached both by lanes that had a channel already and by those given one just above.
    if (lane->mixerChannel >= 0)
        TrackFxPopover::showAt(w.pluginController(), lane->mixerChannel, position);
}

void connectReactions(MainWindow& w, MixerView* mixer, StepSequencerPanel* panel)
{
    MainWindow* win = &w;
    if (mixer) {
        QObject::connect(mixer, &MixerView::channelRoutingCleared, &w,
                         [win](int channel) { channelRoutingCleared(*win, channel); });
        QObject::connect(mixer, &MixerView::channelClipRouted, &w,
                         [win](int channel, const QString& path) { channelClipRouted(*win, channel, path); });
    }
    if (panel) {
        QObject::connect(panel, &StepSequencerPanel::laneFxRequested, &w,
                         [win](InstrumentLane* lane, QPoint at) { laneFxRequested(*win, lane, at); });
    }
}

} // namespace seqrouting

bool MainWindow::unrouteStepLanes(int channel)
{
    // Without a timeline an empty clip list is passed, so the patterns and the library are still
    // handled.
    return seqrouting::unrouteStepLanes(timeline ? timeline->clips : QList<ClipData*>{}, patterns, patternLibrary,
                                        channel);
}

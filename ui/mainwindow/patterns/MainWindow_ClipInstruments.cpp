// Which instrument a pattern clip plays under the workflows where a track has
// one instrument: the live instrument of a track, the instrument a clip plays
// through its track, and binding a newly placed clip to its track.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

using morvellan::ClipData;

std::int32_t MainWindow::liveTrackInstrument(int track) const
{
    if (track < 0 || !engine::isProcessing())
        return 0;
    std::int32_t id = 0;
    if (trackInstrumentPluginId)
        id = trackInstrumentPluginId(track);
    else if (mixerViewWidget)
        id = mixerViewWidget->instrumentPluginOf(track);
    return id > 0 && engine::pluginExists(id) ? id : 0;
}

std::int32_t MainWindow::findClipInstrument(const ClipData& clip) const
{
    if (clip.kind != QLatin1String("pattern") || !clip.followsTrack || clip.trackIndex < 0)
        return 0;
    // A clip that plays a sample does not take the track's instrument.
    if (clip.pluginId <= 0 && !clip.samplePath.isEmpty())
        return 0;
    return liveTrackInstrument(clip.trackIndex);
}

void MainWindow::matchClipInstrument(ClipData* clip)
{
    const int workflow = patternclips::workflowNumber(*this);
    if (!clip || clip->kind != QLatin1String("pattern") || (workflow != 1 && workflow != 2) || !timeline)
        return;

    // Notes pinned to instruments other than the clip's own are layered: such a clip keeps them.
    std::int32_t pinned = 0;
    bool mixed = false;
    for (const morvellan::Note& note : std::as_const(clip->midiNotes)) {
        if (note.pluginId <= 0 || note.pluginId == clip->pluginId)
            continue;
        if (pinned > 0 && note.pluginId != pinned)
            mixed = true;
        pinned = note.pluginId;
    }
    const bool keepsOwn = pinned > 0 && (clip->pluginId > 0 || mixed);
    clip->followsTrack = !keepsOwn;
    if (keepsOwn)
        return;

    MixerView* mixer = mixerViewWidget.data();
    const int track = clip->trackIndex;
    if (!mixer || track < 0 || mixer->instrumentPluginOf(track) > 0
        || (trackInstrumentPluginId && trackInstrumentPluginId(track) > 0))
        return;

    // An empty track takes the clip's own instrument when nothing else plays it.
    const std::int32_t own = clip->pluginId;
    if (own <= 0 || mixer->instrumentTrackOf(own) != -1 || !engine::pluginExists(own))
        return;
    for (const ClipData* other : std::as_const(timeline->clips)) {
        if (!other || other == clip || other->kind != QLatin1String("pattern") || other->trackIndex == track)
            continue;
        const std::int32_t followed = findClipInstrument(*other);
        if (followed > 0) {
            if (followed == own)
                return;
            continue;
        }
        if (other->pluginId == own)
            return;
        for (const morvellan::Note& note : other->midiNotes)
            if (note.pluginId == own)
                return;
    }
    mixer->setTrackInstrument(track, own, pluginui::instanceDisplayName(own));
}

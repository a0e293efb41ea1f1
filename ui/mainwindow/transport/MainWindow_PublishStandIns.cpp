// What the sequencer snapshots use of the window's plug-in operations: strips
// follow the routing. The first free track appends one when asked and none is free.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

using morvellan::ClipData;

void MainWindow::placeInstrumentStrips(const std::map<std::int32_t, int>& firstChannels)
{
    followInstrumentRouting(firstChannels);
    if (mixerViewWidget)
        mixerViewWidget->applyInstrumentRouting(firstChannels);
}

int MainWindow::firstFreeTrack(bool append)
{
    const int tracks = trackCount();
    for (int t = 0; t < tracks; ++t) {
        if (trackInstrumentPluginId && trackInstrumentPluginId(t) > 0)
            continue;
        if (mixerViewWidget
            && (!mixerViewWidget->stripInsertIds(t).isEmpty() || mixerViewWidget->instrumentPluginOf(t) > 0))
            continue;
        bool holdsClips = false;
        if (timeline) {
            for (const ClipData* clip : std::as_const(timeline->clips))
                holdsClips = holdsClips || (clip && clip->trackIndex == t);
        }
        if (!holdsClips)
            return t;
    }
    return append ? addWindowTrack(*this) : -1;
}

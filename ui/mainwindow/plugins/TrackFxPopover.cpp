/*
 * Leads a request for a track's effects to its chain and ignores negative track indices.
 */
#include "ui/mainwindow/plugins/TrackFxPopover.h"

#include "ui/mainwindow/MainWindow.h"

void TrackFxPopover::showAt(MainWindow& window, int track, const QPoint&)
{
    if (track >= 0)
        window.openTrackChain(track);
}

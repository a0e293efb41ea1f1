#pragma once
// The effects popover of a track. Until the popover is built it opens the
// track's effect chain. [[ gui_thread ]]

#include <QPoint>

class MainWindow;

class TrackFxPopover {
public:
    /** Opens the track's effects at a global position. */
    static void showAt(MainWindow& window, int track, const QPoint& position);
};

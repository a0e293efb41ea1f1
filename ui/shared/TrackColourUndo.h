#pragma once
// The user's track colours and pattern renames as undo steps, over the window's
// plain setters (MainWindow::setTrackColor, MainWindow::renamePattern), which
// automatic colouring and loading keep calling without undo. [[ gui_thread ]]

#include <QColor>
#include <QString>

class MainWindow;

namespace trackundo {

/** A colour the user picked for a track: set, and one "Recolor Track" step when it changed. */
void chooseTrackColour(MainWindow& w, int track, const QColor& colour);

/** Stores and shows a track's colour everywhere, also none (an invalid colour); only the track is checked. */
void showTrackColour(MainWindow& w, int track, const QColor& colour);

/** The user's rename of a pattern: renamed, and one "Rename Pattern" step when the name changed.
    The step keeps the names its placements had before and after, so undo and redo give them back. */
void renamePattern(MainWindow& w, const QString& patternId, const QString& name);

} // namespace trackundo

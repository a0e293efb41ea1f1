#pragma once

class MainWindow;
class QWidget;

// Hides what the bottom pane shows besides `keep`: the piano roll docked there,
// the clip editor, automation editor and effect rack pages, the docked plug-in
// editor and the track chain; their shown flags follow.
void hideBottomPanePagesBesides(MainWindow& window, const QWidget* keep);

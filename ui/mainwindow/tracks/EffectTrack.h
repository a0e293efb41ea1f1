#pragma once
// Where an effect the user picks goes when no track is named for it: the
// selected track, else the first one. [[ gui_thread ]]

class MainWindow;

/** The first selected track that takes inserts (not a folder, VCA or vacated row), else the
    first such track in display order; -1 when there is none. */
int windowEffectTrack(const MainWindow& window);

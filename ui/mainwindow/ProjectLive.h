#pragma once
// A project's tracks, clips, mixer strips, song settings, markers and lanes
// into the window's live parts and back out. The plug-ins go their own way
// (the restore); these are the parts around them. [[ gui_thread ]]

#include "model/ProjectState.h"

#include <QHash>

class MainWindow;

namespace projectlive {

inline constexpr int kMinRows = 16;
inline constexpr int kMaxRows = 128;

/** The timeline rows a project needs: max(16, its active track count, each track
    and clip row + 1), at most 128. */
int rowsFor(const morvellan::ProjectState& state);

/** Empties the timeline and gives it `rows` fresh tracks "Track 1".. at unity. */
void clearLive(MainWindow& window, int rows = kMinRows);

/** Clears the window, then builds its tracks, strips, clips, song settings,
    markers and loop from the state. Returns each file clip id's live id. A clip
    beyond the last row lands on the last row. */
QHash<int, int> applyLive(MainWindow& window, const morvellan::ProjectState& state);

/** Writes the live parts into the state: metadata song settings and track count,
    the tracks that differ from a fresh one or hold clips (clips numbered 1..n,
    comp clips left out), markers and the automation lanes. */
void writeLive(const MainWindow& window, morvellan::ProjectState& state);

} // namespace projectlive

#pragma once
// Where the transport stands for a take played into a pattern: the song and
// pattern positions (a test's hooks, else the engine's), whether it runs, a
// step and a bar at the window's tempo and metre, and a pattern grown to hold
// a note. [[ gui_thread ]]

class MainWindow;
namespace morvellan {
struct ClipData;
}

namespace miditake {

/** The transport plays the song, not the pattern alone. */
bool songMode(const MainWindow& w);
/** One step at the song tempo, else the timeline's. */
double stepSeconds(const MainWindow& w);
/** Steps in a bar of the song's metre. */
int barOf(const MainWindow& w);
/** The engine runs and plays (the window's playing state where a test sets the position). */
bool engineRuns(const MainWindow& w);
/** The song position in seconds; 0 when the engine cannot say. */
double songPosition(const MainWindow& w);
/** The pattern position in seconds; 0 when the engine cannot say. */
double patternPosition(const MainWindow& w);
/** Steps from the clip's start to a song time: through the tempo map when it changes. */
double stepsFromClipStart(const MainWindow& w, const morvellan::ClipData* clip, double t);
/** A note at `position` steps past the pattern's end grows it to the end of the note's bar and locks its length. */
void growPatternTo(morvellan::ClipData& clip, double position, int bar);
/** MIDI input starts (a test's hook, else the engine's input thread when it is not running). */
void startMidiInput(MainWindow& w);

} // namespace miditake

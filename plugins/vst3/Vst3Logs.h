#pragma once
// The in-process host's log files: the load-timing log (MORVELLAN_LOAD_TIMING names
// its file), the logs that belong beside the program and the editor stretch log.
//
// Beside the program: the program's folder is seldom writable on this platform
// (/usr/bin), so those logs go to the user's state folder instead:
// $XDG_STATE_HOME/Morvellan, else ~/.local/state/Morvellan (created when missing).
//
// Threads: [[ any_thread ]]; each log writes its lines under its own lock.

#include <string>

namespace vst3host {

/** Milliseconds since the process's load-timing epoch (taken on first use). */
double loadTimingNowMs();
/** One time-stamped line in the load-timing log, when the log is on. */
void loadTimingMark(const std::string& text);
/** A stage line measured from startMs; returns the current time for the next stage. */
double loadTimingStage(const std::string& label, double startMs);
/** Whether the load-timing log is on (its file could be opened). */
bool loadTimingEnabled();

/** The folder that stands for "beside the program" (see above); empty when it cannot be made. */
std::string programLogFolder();
/** Appends text to fileName in programLogFolder(); skipped silently when it cannot be opened. */
void appendProgramFolderLog(const std::string& fileName, const std::string& text);

/** The stretch log file: $LOCALAPPDATA/Morvellan, else $XDG_DATA_HOME (or
    ~/.local/share) + /Morvellan, file plugin_stretch_log.txt; empty when no folder. */
std::string stretchLogPath();
/** Appends one printf-formatted line and a line feed to the stretch log. */
void stretchLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vst3host

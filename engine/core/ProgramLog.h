#pragma once

#include <string>

namespace engine {

/** Folder of the engine's always-on logs ("pdc_log.txt", ...): a per-user
    folder, $XDG_STATE_HOME/Morvellan (or ~/.local/state/Morvellan), created
    with mode 0700 on first use. An installed program folder is not writable,
    so the logs do not go there. Empty when no folder can be made. [[ any_thread ]] */
std::string programLogFolder();

/** Appends `line` (the caller includes its line feed) to the log file
    `fileName` in programLogFolder(), opening and closing it for the line.
    Fails silently. Never on the audio thread. [[ any_thread ]] */
void appendProgramLog(const char* fileName, const std::string& line);

} // namespace engine

#pragma once

// Running the command-line modes of CommandLineModes.h. Each function is
// called at its own point of the start-up and answers the process's exit
// code when its mode ran, or nothing when the start-up goes on. A mode owns
// the rest of the process: after it, main only returns the code. Where a
// mode stops the audio engine, the function does so before it returns.
// [[ gui_thread ]]

#include <QStringList>

#include <optional>

class QApplication;

namespace cli {

/** "--crash-test": "send-pending" lists and uploads the pending crash
    reports and answers 0, 1 or 2; any other value schedules the crash test
    2000 ms later and answers nothing. */
std::optional<int> runCrashTestOption(const QStringList& arguments, QApplication& application);

/** "--sheet-shots" folder. */
std::optional<int> runSheetShotsOption(const QStringList& arguments);

/** "--skin-sheet": the skin sheet, then standard output flushed and the engine stopped. */
std::optional<int> runSkinSheetOption(const QStringList& arguments);

/** The parent watcher of "--ready-copy-safety": a detached thread that ends
    the whole process with exit code 9 when the process with this decimal id
    ends, and after 15 minutes at the latest (an id of 0, one that does not
    parse or that cannot be watched leaves only the time limit). */
void startParentWatcher(const QString& parentPid);

/** The mode dispatch: the rows from "--shot" to "--startup-timing" in their
    order; the first that matches runs. "--shot" never returns. */
std::optional<int> runDispatchedMode(const QStringList& arguments);

} // namespace cli

#pragma once

// Single steps of the start-up sequence in main, kept apart so that each can
// be checked on its own.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>

namespace app {

/** The hang-dump writer's request: exactly four values after the program
    name, "--write-hang-dump" first. */
struct HangDumpRequest
{
    uint32_t pid = 0;
    uint64_t recordAddress = 0;
    QString path;
};
bool parseHangDumpRequest(int argc, char** argv, HangDumpRequest& request);

/** Some argument after the program name is exactly "--shot". */
bool isShotRun(int argc, char** argv);

/** Puts QT_SCALE_FACTOR from interface/scalePercent (native store) into the
    environment for the application object; returns true when it did. Skipped
    when the variable is set already, on the offscreen platform, and with any
    "--" option or "-platform". */
bool applyInterfaceScale(int argc, char** argv);

/** One of the developer options that keep the heartbeat field untouched. */
bool isDeveloperRun(const QStringList& arguments);

/** Unless "--skin-sheet" is given and unless MORVELLAN_USE_OOP_VST3 exists,
    applies plugins/vst3OutOfProcess (native store) as the VST3 hosting default. */
void applyVst3OutOfProcessDefault(const QStringList& arguments);

/** MORVELLAN_DEV_QUIT_AFTER_MS when it is a decimal integer above 0, else 0. */
int devQuitAfterMs();

/** Reports an exception that left the event loop (null: not a std::exception)
    on standard error and in the blackbox, then aborts. */
[[noreturn]] void fatalEventLoopException(const std::exception* e);

} // namespace app

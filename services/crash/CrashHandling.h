#pragma once

// Crash handling as the start-up and the application object use it: the
// hang-dump writer, the terminate handler, the blackbox set-up and its exit
// hook, the event-delivery exception log and the crash test.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>

class QObject;
class QEvent;

/** Writes a dump of process `pid` to `path`; `recordAddress` is where the
    target keeps its blackbox record. Results: 0 written, 2 the process cannot
    be opened, 3 the file cannot be created, 4 the dump failed (file removed). */
int writeHangDump(uint32_t pid, uint64_t recordAddress, const QString& path);

/** The std::terminate handler: reports the exception (a message box on the GUI
    thread of a running application, standard error, the blackbox), then aborts. */
[[noreturn]] void terminateHandler();

/** Opens the blackbox record and registers exitHook, unless MORVELLAN_CRASHLOG
    is exactly "0". [[ gui_thread ]] */
void installCrashHandling();

/** Marks the blackbox session as a regular end (state 0 or 2 becomes 3). */
void markBlackboxEnded();

/** Registered with atexit: tells a regular end (the quit flag is set) from a
    call of exit by other code. */
void exitHook();

/** Installs the crash filter again when another module replaced it. */
void reassertCrashFilter();

/** Writes "C++ exception caught in event delivery (%s, event %d): %s" to the
    blackbox and, with a line end, to standard error. */
void logEventDeliveryException(const QObject* receiver, const QEvent* event, const char* text);

/** Raises the failure that `kind` names ("abort", "segv", "fpe", "throw",
    "terminate"; anything else aborts), after noting it. */
void runCrashTest(const QString& kind);

/** The epoch shared by monotonicMs and the load-timing log, taken on first use. [[ any_thread ]] */
std::chrono::steady_clock::time_point loadTimingEpoch();

/** Milliseconds since the load-timing epoch. [[ any_thread ]] */
double monotonicMs();

namespace crash {

/** The flag that exitHook reads to tell a regular end (set by the program on
    every regular way out of main). */
void setQuitFlag(const std::atomic<bool>* flag);

} // namespace crash

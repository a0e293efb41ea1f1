#pragma once

// Crash capture: installation, the fatal-signal filter that writes the crash
// dump, the crash log section and the record's crash fields, the terminate
// handler, the filter check, the event-delivery exception log, the exit
// paths and the crash test.
//
// Signals map to the codes the reports use: SIGSEGV 0xC0000005 (0xC00000FD
// when the fault lies next to the stack pointer), SIGBUS 0xC0000006, SIGILL
// 0xC000001D, SIGFPE 0xC0000094, SIGABRT 0xE0AB0001, and a pure virtual call
// 0xE0AB0002. After the evidence is written the signal's default action runs.

#include "services/crash/Blackbox.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>

class QObject;
class QEvent;

namespace crash {

constexpr uint32_t kAbortCode = 0xE0AB0001u;
constexpr uint32_t kPureCallCode = 0xE0AB0002u;
constexpr uint32_t kInvalidParameterCode = 0xE0AB0003u;
constexpr uint32_t kAccessViolation = 0xC0000005u;
constexpr uint32_t kStackOverflow = 0xC00000FDu;

/** Installs the crash capture unless MORVELLAN_CRASHLOG is exactly "0"; the
    hang watchdog unless MORVELLAN_HANGWATCH is exactly "0". [[ gui_thread ]] */
void install();

/** True once the filter is installed; true once the watchdog thread runs. */
bool filterInstalled();
bool watchdogStarted();

/** The terminate handler: reports the exception, then aborts. */
[[noreturn]] void onTerminate();

/** Re-installs the filter when other code replaced it. [[ gui_thread ]] */
void checkFilter();

/** "C++ exception caught in event delivery (%s, event %d): %s" to the
    blackbox and to standard error. */
void logEventException(const QObject* receiver, const QEvent* event, const char* text);

/** At exit: a regular end marks the record ended, any other exit is noted. */
void onProcessExit();

/** The system ends the session: noted, the record ended. */
void onSessionEnd();

/** The flag that onProcessExit reads to tell a regular end. */
void setQuitFlag(const std::atomic<bool>* flag);

/** Plain names of exception codes: the crash log's and the reports'. */
const char* exceptionLabel(uint32_t code);
QString exceptionName(uint32_t code);

/** Writes the text and CR LF to the open crash log; nothing when closed. */
void writeCrashLogLine(const char* text);

/** Fails the way `kind` names; returns only for an unknown kind. [[ gui_thread ]] */
void runCrashTest(const QString& kind);

/** How long the filter waits for the dump writer (60 s unless changed), and
    how long the writer lingers before finishing (0). For tests. */
void setDumpTimingForTest(int waitMs, int writerStallMs);

} // namespace crash

/** The hang-dump child: writes a dump of process `pid` to `path`. Results: 0
    written, 2 the process cannot be opened, 3 the file cannot be created, 4
    the dump failed (file removed). */
int writeHangDump(uint32_t pid, uint64_t recordAddress, const QString& path);

// Older names of the operations above.
inline void installCrashHandling() { crash::install(); }
[[noreturn]] inline void terminateHandler() { crash::onTerminate(); }
inline void markBlackboxEnded() { blackbox::markEnded(); }
inline void exitHook() { crash::onProcessExit(); }
inline void reassertCrashFilter() { crash::checkFilter(); }
inline void logEventDeliveryException(const QObject* receiver, const QEvent* event, const char* text)
{
    crash::logEventException(receiver, event, text);
}
inline void runCrashTest(const QString& kind) { crash::runCrashTest(kind); }

/** The epoch shared by monotonicMs and the load-timing log, taken on first use. [[ any_thread ]] */
std::chrono::steady_clock::time_point loadTimingEpoch();

/** Milliseconds since the load-timing epoch. [[ any_thread ]] */
double monotonicMs();

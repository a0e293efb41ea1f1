#pragma once

// Where crash evidence goes: the crash log folder (crash log, crash, hang and
// stall dumps) and the crash folder (blackbox records, reports). The three
// process-wide paths are decided once by chooseCrashLogFolder and only read
// afterwards, also from signal handlers.

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace crash {

/** Decides the program path, the crash log path and the crash log folder. [[ gui_thread ]] */
void chooseCrashLogFolder();

/** Full path of the executable ("" before chooseCrashLogFolder). */
const char* programPath();
/** Full path of "crash_report.txt"; "" when no folder was found. */
const char* crashLogPath();
/** The crash log folder with a trailing "/"; "" when none was found. */
const char* crashLogFolder();

/** Sets the crash log folder directly (a trailing "/" is added). For tests. */
void setCrashLogFolder(const char* folder);

/** Keep the 5 newest "crash-b*.dmp" and the 3 newest "stall-b*.dmp". */
void pruneCrashDumps();
void pruneStallDumps();

/** The crash folder in native form into `out` (created); false when none. */
bool nativeCrashFolder(char* out, size_t size);

/** The crash folder as the toolkit names it, created with its parents. */
QString crashFolder();

/** Facts about the computer for reports. */
QJsonObject machineFacts();

/** The loaded module holding `address`: its file name into `name` (cut to
    `size`) and the offset from its base; "" and 0 when there is none. */
/** A module's name for people: the path component ending in ".vst3", ".clap"
    or ".mvp" when there is one, else the file name. */
void moduleName(const char* path, char* out, size_t size);

uint64_t moduleOf(const void* address, char* name, size_t size);

} // namespace crash

#pragma once
// Facts of plug-in program files without loading them: whether a module is
// 32-bit and whether it exports one of a list of names. ELF files (this
// system's plug-ins) and PE files (Windows plug-ins) are read by their headers,
// export or dynamic symbol names only. [[ any_thread ]]

#include "plugins/scan/PluginCaches.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

namespace pluginscan {

struct PeInspection {
    bool readable = false; // the file opened (also for an empty or foreign file)
    bool x86 = false;      // a 32-bit module
    bool hasExport = false;
    bool operator==(const PeInspection&) const = default;
};

/** The VST2 entry points: "VSTPluginMain", "main", "MAIN". */
const QStringList& vst2EntryNames();

/** A PE file's headers and export names. */
PeInspection inspectPeFile(const QString& path, const QStringList& wanted);

/** An ELF file's class (ELFCLASS32 is x86) and defined dynamic symbols. */
PeInspection inspectElfFile(const QString& path, const QStringList& wanted);

/** ELF files by their magic, everything else as PE. */
PeInspection inspectPluginBinary(const QString& path, const QStringList& wanted);

/** The PE machine field is x86 (0x014C); no signature checks. */
bool peMachineIsX86(const QString& path);

/** The stored x fact (size and time not compared), else the file's headers. */
bool isPlugin32Bit(const QString& path);

/** The fresh x fact unless forced; else the headers are read and x and v stored. */
bool isPe32Bit(const FileRecord& file, bool force);

/** A list of files shared by workers that claim indices from one counter. */
struct FactsJob {
    QList<FileRecord> files;
    std::atomic<std::int64_t> next { 0 };
};

/** VST3 paths get their i fact, other files x and v. Runs until the list is used up. */
void primeFileFactsWorker(FactsJob& job);
/** Every file gets x and v. Runs until the list is used up. */
void dllFactsWorker(FactsJob& job);

/** Runs the worker over the job on min(files, 8) threads, the caller's one of them. */
void runFactsJob(FactsJob& job, void (*worker)(FactsJob&));

/** How many binaries the readers have opened in this process (tests watch it). */
std::int64_t binaryReadCount();

} // namespace pluginscan

#pragma once
// Questions only loading a plug-in answers (instrument or effect, a VST2's
// unique id, the classes of a VST3 module without module information) are put
// to a host program started in a one-shot mode on the file; the main program
// never loads a foreign plug-in for them. Every call blocks its thread until
// the child ends or its time limit runs out.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace pluginscan {

/** The VST3 host for VST3 paths, else the 32-bit or 64-bit VST2 host, in the program's folder. */
QString hostProgramFor(const QString& path);

/** Listed files that may need a probe: VST2 files, and VST3 modules (once each) whose module information does not answer. */
QStringList collectProbeCandidates(const QStringList& folders, bool force);

/** The paths the probe-result cache does not hold, or holds for another time or size. */
QStringList newOrChangedFiles(const QStringList& paths);

/** What to probe now: new or changed files, and failed ones worth another try under this limit. */
QStringList probeWorkList(const QStringList& candidates, bool force, int limitMs);

/** Probes the file through its host program and records the answer: 1 instrument, 0 effect, -1 unknown. */
int probePluginKind(const QString& path, int limitMs);

/** The same with a given program (the host program's command line). */
int probeWithProgram(const QString& program, const QString& path, int limitMs);

/** VST3 module paths whose classes neither module information nor the class-listing cache gives. */
QStringList modulesNeedingClassList(const QStringList& folders);

/** Lists the module's classes through the VST3 host and stores them in the class-listing cache; false without a listing. */
bool runClassListing(const QString& modulePath, int limitMs);

} // namespace pluginscan

namespace Vst2Probe {

/** The VST2 plug-in's unique id through the host program's probe; 0 when none. Remembered per path. */
std::uint32_t run(const QString& path);

} // namespace Vst2Probe

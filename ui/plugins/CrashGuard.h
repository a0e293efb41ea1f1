#pragma once
// The crash guard: before a project's plug-ins load, a plug-in that took the
// program down last time is left out for now, moved to a separate process or
// loaded as usual, as the user answers. [[ gui_thread ]]

#include "services/crash/CrashReports.h"
#include "ui/plugins/CrashGuardHost.h"

#include <QString>

class QMessageBox;
class QWidget;
namespace morvellan { struct ProjectState; }

namespace CrashGuard {

/** Runs the questions for the project's suspects; fills the host's left-out keys. */
void decide(CrashGuardHost& host, const morvellan::ProjectState& state);

} // namespace CrashGuard

/** The question box, not shown yet. */
QMessageBox* makeCrashedPluginBox(QWidget* parent, const CrashGuard::Suspect& suspect, const QString& displayName,
                                  bool offerIsolate);

/** 0 load as usual, 1 leave out, 2 run in a separate process. */
int askAboutCrashedPlugin(QWidget* parent, const CrashGuard::Suspect& suspect, const QString& displayName,
                          bool offerIsolate);

#pragma once
// What the crash guard asks of the window that opens a project: whether
// anybody can be asked, the question itself, the crash keys it leaves out and
// where its notes go. The main window is its only implementation. [[ gui_thread ]]

#include <QSet>
#include <QString>

namespace CrashGuard { struct Suspect; }

class CrashGuardHost
{
public:
    virtual ~CrashGuardHost() = default;
    /** An unattended run: nobody is asked, and the notes go to the run's report. */
    virtual bool crashGuardUnattended() const = 0;
    /** The answer about a suspect: 0 load as usual, 1 leave out, 2 run in a separate process. */
    virtual int crashGuardAnswer(const CrashGuard::Suspect& suspect, const QString& displayName,
                                 bool offerIsolate) = 0;
    /** The crash keys of the plug-ins this opening leaves out. */
    virtual QSet<QString>& crashGuardLeftOutKeys() = 0;
    /** What became of a suspect: a report line when unattended, else a toast once the opening goes on. */
    virtual void noteCrashGuardOutcome(const QString& message) = 0;
};

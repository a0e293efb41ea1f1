#pragma once

// Crash reports of earlier sessions and the plug-ins suspected of crashing.
// Collection and upload come with the crash reporter; until then there are
// no reports and no endpoint.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>

namespace blackbox {
struct Record;
}

#include <functional>

/** Classifies how earlier sessions ended, makes the plug-ins busy in a session
    that went down suspects and collects new crash reports; returns the number
    of new reports. */
int reviewPreviousSession();

namespace crashreports {

struct Report
{
    QString folderPath;
    QByteArray json;  // the report JSON
    int fileCount = 0;
};

/** The reports not sent yet. */
QList<Report> pendingReports();

/** The crash report endpoint. */
QUrl endpointUrl();

/** The one-line headline of a report. */
QString reportTitle(const QByteArray& reportJson);

/** True when a usable endpoint is configured. */
bool uploadConfigured();

/** Uploads the reports one after another, then calls `done` with the numbers
    sent and failed. */
void uploadAll(const QList<Report>& reports, const QString& notes, const QString& email,
               std::function<void(int sent, int failed)> done);

} // namespace crashreports

namespace CrashGuard {

struct Suspect
{
    QString hash;
    QString module;
    QString name;
    QString format;
    QString operation;
    QString kind;
    qint64 time = 0;

    /** Keys hash, module, name, format, op, kind, when; missing keys read empty. */
    static Suspect fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
};

/** The plug-ins suspected of crashing (setting crashGuard/suspects, keys hash,
    module, name, format, op, kind, when); entries without a module or older
    than 30 days are dropped. */
QList<Suspect> loadSuspects();
/** Writes the list; an empty list removes the setting. */
void saveSuspects(const QList<Suspect>& suspects);
/** Equal hashes when both have one, else equal module names (any case). */
bool sameSuspect(const Suspect& a, const Suspect& b);
/** Puts the suspect first after removing equal entries; at most 8 are kept. */
void addSuspect(const Suspect& suspect);

/** Charges an ended session to a plug-in and remembers it; the suspect
    (empty when none was found). */
Suspect notePreviousSession(const blackbox::Record& record, const QString& kind, qint64 endMs);

} // namespace CrashGuard

namespace crash {

/** A sentence on what the plug-in was doing when it failed. */
QString describePluginFault(const CrashGuard::Suspect& suspect);

/** The plug-in an ended session (kind "crash", "hang" or "exit") is charged
    with: the GUI thread's innermost open scope, else a plug-in module that
    faulted; empty otherwise. */
CrashGuard::Suspect suspectFromRecord(const blackbox::Record& record, const QString& kind, qint64 endMs);

} // namespace crash

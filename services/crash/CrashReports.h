#pragma once

// Crash reports of earlier sessions: the review that turns their blackbox
// records into report folders, the report text and the upload.

#include "services/crash/PendingReports.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace blackbox {
struct Record;
struct Session;
}

/** Classifies how earlier sessions ended, makes the plug-ins busy in a session
    that went down suspects and turns each bad end into a pending report
    folder; returns the number of new reports. [[ gui_thread ]] */
int reviewPreviousSession();

/** One upload of a report folder; `done` gets (true, server id) or (false,
    error text), possibly before the call returns. */
void uploadCrashReport(const crashreports::Pending& report, const QString& notes, const QString& email,
                       std::function<void(bool ok, const QString& text)> done);

namespace BugReport {
/** Posts one JSON object (no files) to the report endpoint; `outcome` gets
    (true, the answer's id) or (false, error text), later from the event loop,
    at once when no endpoint is configured. */
void upload(const QJsonObject& meta, std::function<void(bool, const QString&)> outcome);
/** The finished handler of that post. */
void readReply(QNetworkReply* reply, const std::function<void(bool, const QString&)>& outcome);
} // namespace BugReport

namespace net {
/** "Morvellan/<version> (build <n>; linux-x64; <os>)". */
QString userAgent();
} // namespace net

namespace crashreports {

/** The version text and build number of the running program. */
QString programVersion();
int programBuild();

/** MORVELLAN_CRASH_URL, else the built-in endpoint. */
QUrl endpointUrl();

/** True when the endpoint is a usable URL: https, or http on a loopback host. */
bool uploadConfigured();

/** The process's network access manager, made on first use and again after
    the previous one was destroyed. */
QNetworkAccessManager* sharedNetworkManager();

/** A file chosen for an upload. */
struct UploadFile
{
    QString path;
    QString partName;   // the file name, + ".zlib" when compressed
    QByteArray content; // empty until read
    int rank = 3;       // 0 texts, 1 attachments and own dumps, 2 Windows dumps, 3 the rest
};

/** The upload's files of a report in send order, read and within the budget;
    names left out go to `dropped`. */
QList<UploadFile> chooseUploadFiles(const QStringList& files, QStringList& dropped);

/** The reply handler of one upload: counts a failed attempt or moves the
    folder to the sent folder. */
void finishUpload(QNetworkReply* reply, const QString& folder, QJsonObject meta,
                  const std::function<void(bool, const QString&)>& done);

/** Uploads the reports one after another, then calls `done` with the numbers
    sent and failed. */
void uploadAll(QList<Pending> reports, const QString& notes, const QString& email,
               std::function<void(int sent, int failed)> done);

/** The plain-text account of a session ("blackbox.txt"). */
QString reportText(const blackbox::Session& session, const QJsonObject& report);

/** The installation id (setting crash/installId, made once). */
QString installId();

/** Copies the last `maxBytes` of `source` to `target` (truncated), with a
    marker line in front when the source was longer. */
void copyLogTail(const QString& source, const QString& target, qint64 maxBytes);

/** Makes a "manual" report folder in the pending folder from a summary and
    files (dumps and attachments whole, logs as tails) and uploads it at once;
    `outcome` gets (false, "could not create a folder") or the upload's answer. */
void createManualReport(const QString& summary, const QString& notes, const QString& email,
                        const QStringList& files, std::function<void(bool, const QString&)> outcome);

} // namespace crashreports

namespace crash {

/** A Windows error report matched to a session (all empty when none). */
struct WerMatch
{
    QString folder;
    QString text;
    QString minidump;
    QString kind;
};

/** Roots searched for Windows error reports; empty entries are skipped. Tests
    set them; on this system there are none by default. */
QStringList& werRoots();

/** The newest fitting Windows error report of this program for a session. */
WerMatch scanWindowsErrorReports(qint64 startMs, qint64 endMs);
/** The value of the first line "key=..." (trimmed), empty when none. */
QString werValue(const QString& text, const QString& key);
/** The value of the signature named `name` (any case) among Sig[0..15]. */
QString werSignature(const QString& text, const QString& name);
/** Why a session closed without a record of it, or empty. */
QString explainSilentClose(const blackbox::Record& record);

} // namespace crash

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

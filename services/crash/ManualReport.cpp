/*
 * Gathers what a user-written problem report needs into a new folder under the pending folder,
 * then hands it to the uploader. The summary, the chosen files, a text form of the live blackbox
 * record and report.json are written first; the folder is then listed to build the upload, so
 * whatever should be sent must be on disk before that.
 */
#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/CrashReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

#include <cstring>

namespace crashreports {

namespace {
constexpr qint64 kManualLogBytes = 262144;
}

// Copies at most the last maxBytes of a file, with a marker line in front when something was cut.
// With a limit of 262,144, a file of 300,000 bytes is read from offset 37,856, so the first line
// may be partial. A source that cannot be opened leaves no target.
void copyLogTail(const QString& source, const QString& target, qint64 maxBytes)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes;
    if (in.size() > maxBytes) {
        in.seek(in.size() - maxBytes);
        bytes = QByteArrayLiteral("[... earlier lines omitted ...]\n") + in.read(maxBytes);
    } else {
        bytes = in.readAll();
    }
    QFile out(target);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(bytes);
}

void createManualReport(const QString& summary, const QString& notes, const QString& email,
                        const QStringList& files, std::function<void(bool, const QString&)> outcome)
{
    // The same id names the folder and goes into the report, which ties the two together.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = pendingFolder() + QLatin1Char('/') + id;
    if (!QDir().mkpath(folder)) {
        if (outcome)
            outcome(false, QStringLiteral("could not create a folder"));
        return;
    }
    {
        // The inner scope closes the file, so its full size is on disk when the folder is listed
        // below.
        QFile out(folder + QStringLiteral("/summary.txt"));
        if (out.open(QIODevice::WriteOnly))
            out.write(summary.toUtf8());
    }
    for (const QString& path : files) {
        // Folders are dropped, so inputs of the same name collide: QFile::copy leaves the existing
        // file alone, while copyLogTail overwrites it. Dumps and attachments are copied whole
        // because a tail of them would be unusable.
        const QString name = QFileInfo(path).fileName();
        const QString target = folder + QLatin1Char('/') + name;
        if (isDumpFile(name) || isAttachmentFile(name))
            QFile::copy(path, target);
        else
            copyLogTail(path, target, kManualLogBytes);
    }
    if (const blackbox::Record* live = blackbox::current()) {
        blackbox::Session session;
        session.bytes.resize(blackbox::kRecordSize);
        // Works on a copy, since the live record can change while the text is being built.
        std::memcpy(session.bytes.data(), live, blackbox::kRecordSize);
        session.kind = QStringLiteral("manual");
        session.endMs = blackbox::nowMs();
        QFile out(folder + QStringLiteral("/blackbox.txt"));
        if (out.open(QIODevice::WriteOnly))
            out.write(reportText(session, QJsonObject{ { QStringLiteral("kind"), QStringLiteral("manual") } }).toUtf8());
    }
    const QJsonObject report{ { QStringLiteral("schema"), 1 },
                              { QStringLiteral("reportId"), id },
                              { QStringLiteral("installId"), installId() },
                              { QStringLiteral("kind"), QStringLiteral("manual") },
                              { QStringLiteral("build"), programBuild() },
                              { QStringLiteral("version"), QStringLiteral("Morvellan 2027 Beta") },
                              { QStringLiteral("channel"), QStringLiteral("Beta") },
                              { QStringLiteral("platform"), QStringLiteral("linux-x64") },
                              { QStringLiteral("machine"), crash::machineFacts() },
                              { QStringLiteral("signature"), QStringLiteral("manual") },
                              { QStringLiteral("attempts"), 0 } };
    writeReport(folder, report);
    QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"))
        .setValue(QStringLiteral("crash/email"), email.trimmed());

    Pending pending;
    pending.dir = folder;
    pending.report = report;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // The report's contents already travel in pending.report, so the file is neither listed
        // nor counted in totalBytes.
        if (f.fileName() == QLatin1String("report.json"))
            continue;
        pending.files.append(f.absoluteFilePath());
        pending.totalBytes += f.size();
    }
    uploadCrashReport(pending, notes, email, std::move(outcome));
}

} // namespace crashreports

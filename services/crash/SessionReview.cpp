/*
 * Turns the records left by ended sessions into report folders, at a later start of the program.
 * reviewPreviousSession goes through the record files, skips its own and those still locked, and
 * hands the rest to reportSession, which looks for a matching Windows error report, settles the
 * kind, and gathers texts, dumps and logs in a new pending folder. The record is deleted only once
 * the report's description is written or the exit is logged as unexplained, so a failed write is
 * tried again at the next start.
 */
#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/CrashReports.h"
#include "services/crash/ExitWording.h"
#include "services/diag/DiagnosticsFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr qint64 kLogTailBytes = 65536;
constexpr qint64 kWerTextBytes = 524288;
constexpr qint64 kWerDumpLimit = 41943040; // 40 MiB

QString isoUtc(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

/** True when no other process holds the record: an exclusive lock can be taken. */
bool recordFree(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    // A record that cannot be opened counts as held, so the review leaves it alone instead of
    // deleting it.
    const int fd = ::open(file.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes the call return at once instead of waiting for the holder. Closing the
    // descriptor gives the lock up again, so the test leaves nothing locked.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

/** A dump the record may name: a regular file in the crash log folder with a
    dump name of this program. */
QString trustedDump(const char* dumpPath)
{
    // The length is capped, so a path without a terminating zero is not read past 520 bytes.
    const QString path = QString::fromLocal8Bit(dumpPath, int(strnlen(dumpPath, 520)));
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return {};
    const QString folder = QString::fromLocal8Bit(crash::crashLogFolder());
    // Both folders are compared in canonical form, so a link or a ".." in either spelling does not
    // hide that they are the same. A dump in a subfolder is refused.
    if (folder.isEmpty()
        || QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(folder).canonicalFilePath())
        return {};
    const QString name = info.fileName();
    // "hang-b12.dmp" passes; "hang-b12.txt" and "other.dmp" do not.
    const bool named = (name.startsWith(QLatin1String("crash-b")) || name.startsWith(QLatin1String("hang-b"))
                        || name.startsWith(QLatin1String("stall-b")))
        && name.endsWith(QLatin1String(".dmp"));
    return named ? info.absoluteFilePath() : QString();
}

void writeUtf8(const QString& path, const QString& text)
{
    // A file that cannot be opened is passed over, and the report goes on without it.
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(text.toUtf8());
}

void logUnexplainedExit(const blackbox::Session& session)
{
    QFile log(diag::diagnosticsFolder() + QStringLiteral("/unexplained_exits.log"));
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return;
    const blackbox::Record& r = session.record();
    const QString line = QStringLiteral("%1  build %2  session %3 -> %4 ended with no crash record\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate), QString::number(r.build),
                                  blackbox::formatTime(r.startMs), blackbox::formatTime(session.endMs));
    log.write(line.toUtf8());
}

// Builds the description from the session, with the fault taken from one source only: the record
// when it says the session crashed, else the Windows error report's text. With neither, the
// exception and fault fields are absent.
QJsonObject reportObject(const blackbox::Session& session, const QString& id, const QString& kind,
                         const crash::WerMatch& wer, const QString& silent)
{
    const blackbox::Record& r = session.record();
    QJsonObject o;
    o.insert(QStringLiteral("schema"), 1);
    o.insert(QStringLiteral("reportId"), id);
    o.insert(QStringLiteral("installId"), crashreports::installId());
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("build"), int(r.build));
    // The text sits in a fixed array that may be full to its last byte, so strnlen bounds the
    // read.
    o.insert(QStringLiteral("version"),
             QString::fromLatin1(r.versionText, int(strnlen(r.versionText, sizeof r.versionText))));
    o.insert(QStringLiteral("channel"), QStringLiteral("Beta"));
    o.insert(QStringLiteral("platform"), QStringLiteral("linux-x64"));
    o.insert(QStringLiteral("sessionStart"), isoUtc(r.startMs));
    o.insert(QStringLiteral("sessionEnd"), isoUtc(session.endMs));
    // Milliseconds to seconds: 90500 becomes 90.5.
    o.insert(QStringLiteral("uptimeSeconds"), double(session.endMs - r.startMs) / 1000.0);
    o.insert(QStringLiteral("stallCount"), int(r.stallCount));
    o.insert(QStringLiteral("longestStallSeconds"), int(r.longestStallSeconds));
    o.insert(QStringLiteral("machine"), crash::machineFacts());
    if (r.state == blackbox::SessionCrashed) {
        // Padded to eight hex digits, so a code of 11 reads "0x0000000b".
        o.insert(QStringLiteral("exceptionCode"),
                 QStringLiteral("0x%1").arg(r.exceptionCode, 8, 16, QLatin1Char('0')));
        o.insert(QStringLiteral("exception"), crash::exceptionName(r.exceptionCode));
        o.insert(QStringLiteral("faultModule"),
                 QString::fromLocal8Bit(r.module, int(strnlen(r.module, sizeof r.module))));
        o.insert(QStringLiteral("faultOffset"), QStringLiteral("0x") + QString::number(qulonglong(r.faultOffset), 16));
    } else if (!wer.text.isEmpty()) {
        const QString code = crash::werSignature(wer.text, QStringLiteral("Exception Code"));
        QString hex = code;
        // The code may come with or without "0x"; only the digits are parsed, while the field
        // above keeps the text as found. An empty code parses as 0.
        if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            hex = hex.mid(2);
        o.insert(QStringLiteral("exceptionCode"), code);
        o.insert(QStringLiteral("exception"), crash::exceptionName(uint32_t(hex.toULongLong(nullptr, 16))));
        o.insert(QStringLiteral("faultModule"), crash::werSignature(wer.text, QStringLiteral("Fault Module Name")));
        o.insert(QStringLiteral("faultOffset"), crash::werSignature(wer.text, QStringLiteral("Exception Offset")));
    }
    if (!wer.kind.isEmpty())
        o.insert(QStringLiteral("werKind"), wer.kind);
    if (!silent.isEmpty())
        o.insert(QStringLiteral("silentClose"), silent);
    return o;
}

/** One ended session into a report folder; false when nothing was made. */
bool reportSession(const blackbox::Session& session)
{
    const blackbox::Record& r = session.record();
    const crash::WerMatch wer = crash::scanWindowsErrorReports(r.startMs, session.endMs);
    QString kind = session.kind;
    QString silent;
    // A plain exit needs a reason before it becomes a report. A matching Windows error report
    // makes it a crash, and an explanation from the record keeps it an exit with that text; with
    // neither, it gets a log line and the record is dropped.
    if (kind == QLatin1String("exit")) {
        if (!wer.folder.isEmpty()) {
            kind = QStringLiteral("crash");
        } else {
            silent = crash::explainSilentClose(r);
            if (silent.isEmpty()) {
                logUnexplainedExit(session);
                QFile::remove(session.path);
                return false;
            }
        }
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = crashreports::pendingFolder() + QLatin1Char('/') + id;
    // The record is still in place here, so the next start tries again.
    if (!QDir().mkpath(folder))
        return false;

    QJsonObject o = reportObject(session, id, kind, wer, silent);
    // Uses the settled kind, so an exit turned into a crash above is noted as a crash.
    const CrashGuard::Suspect suspect = CrashGuard::notePreviousSession(r, kind, session.endMs);
    if (!suspect.module.isEmpty()) {
        o.insert(QStringLiteral("suspectPlugin"), suspect.name);
        o.insert(QStringLiteral("suspectModule"), suspect.module);
        o.insert(QStringLiteral("suspectFormat"), suspect.format);
        o.insert(QStringLiteral("suspectDuring"), suspect.operation);
        o.insert(QStringLiteral("suspectSentence"), crash::describePluginFault(suspect));
    }
    // Joins the kind and the fault into one line, such as "crash|0x0000000b|libx.so+0x1a2b".
    // Missing fields leave their places empty: a hang without fault data gives "hang||+".
    o.insert(QStringLiteral("signature"),
             QStringLiteral("%1|%2|%3+%4")
                 .arg(o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("exceptionCode")).toString(),
                      o.value(QStringLiteral("faultModule")).toString(),
                      o.value(QStringLiteral("faultOffset")).toString()));
    o.insert(QStringLiteral("attempts"), 0);

    writeUtf8(folder + QStringLiteral("/blackbox.txt"), crashreports::reportText(session, o));
    QFile::copy(session.path, folder + QStringLiteral("/blackbox.bin"));
    const QString dump = trustedDump(r.dumpPath);
    if (!dump.isEmpty()) {
        const QString target = folder + QLatin1Char('/') + QFileInfo(dump).fileName();
        // A hang's dump is moved out of the crash log folder; for other kinds the original stays
        // and the report gets a copy.
        if (kind == QLatin1String("hang"))
            QFile::rename(dump, target);
        else
            QFile::copy(dump, target);
    }
    if (!wer.text.isEmpty()) {
        writeUtf8(folder + QStringLiteral("/wer-report.txt"), wer.text);
        if (!wer.minidump.isEmpty())
            QFile::copy(wer.minidump, folder + QStringLiteral("/wer-minidump.mdmp"));
    }
    const QString diagFolder = diag::diagnosticsFolder();
    for (const char* log : { "crash_report.txt", "plugin_state_log.txt", "pdc_log.txt" }) {
        const QString source = diagFolder + QLatin1Char('/') + QLatin1String(log);
        // Logs that do not exist are skipped, and with no diagnostics folder none is looked for.
        if (!diagFolder.isEmpty() && QFileInfo::exists(source))
            crashreports::copyLogTail(source, folder + QStringLiteral("/log-") + QLatin1String(log), kLogTailBytes);
    }
    if (!crashreports::writeReport(folder, o)) {
        // Without its description the folder would never be listed: keep the
        // record for the next start instead.
        QDir(folder).removeRecursively();
        return false;
    }
    // Comes last: had the record gone earlier, a failed write would have lost the session.
    QFile::remove(session.path);
    return true;
}

} // namespace

// Returns the number of report folders made. Logged exits and failed attempts do not count.
int reviewPreviousSession()
{
    const QDir dir(crash::crashFolder());
    const char* ownPath = blackbox::currentPath();
    // With no record open, own stays empty and matches no file, so every record is considered.
    const QString own = ownPath && *ownPath ? QFileInfo(QString::fromLocal8Bit(ownPath)).absoluteFilePath() : QString();
    int count = 0;
    for (const QFileInfo& info : dir.entryInfoList({ QStringLiteral("blackbox-*.bin") }, QDir::Files)) {
        const QString path = info.absoluteFilePath();
        if (path == own || !recordFree(path))
            continue;
        blackbox::Session session;
        // A record that cannot be read, or that has no kind, gives nothing to report and is
        // deleted so it does not come up again.
        if (!readBlackboxRecord(path, session) || session.kind.isEmpty()) {
            QFile::remove(path);
            continue;
        }
        if (reportSession(session))
            ++count;
    }
    // Pruning follows the loop, so the new folders are taken into account as well.
    crashreports::pruneReports(crashreports::pendingFolder(), crashreports::sentFolder());
    return count;
}

namespace crash {

// The list starts empty and is filled through the returned reference; until then
// scanWindowsErrorReports has nowhere to look and returns an empty match.
QStringList& werRoots()
{
    static QStringList roots;
    return roots;
}

// Returns the value from the first line that starts with "key=", matching case. A missing key and
// an empty value both come back as empty text.
QString werValue(const QString& text, const QString& key)
{
    const QString prefix = key + QLatin1Char('=');
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Trimming also takes off the carriage return that Windows line ends leave after the split
        // at the newline.
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(prefix))
            return trimmed.mid(prefix.size()).toString();
    }
    return {};
}

// Names and values are paired by number: if Sig[3].Name is "Fault Module Name", the answer is
// Sig[3].Value. Searching by name means the order of the entries does not matter.
QString werSignature(const QString& text, const QString& name)
{
    for (int i = 0; i < 16; ++i) {
        if (werValue(text, QStringLiteral("Sig[%1].Name").arg(i)).compare(name, Qt::CaseInsensitive) == 0)
            return werValue(text, QStringLiteral("Sig[%1].Value").arg(i));
    }
    return {};
}

QString explainSilentClose(const blackbox::Record& record)
{
    // The size is given explicitly because the record can hold zero bytes, at which a plain string
    // conversion would stop.
    return crashreports::explainExit(QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
}

// Finds the error report folder that changed closest to the session's end. Name and time are
// tested before Report.wer is opened, so unrelated folders cost little.
WerMatch scanWindowsErrorReports(qint64 startMs, qint64 endMs)
{
    WerMatch match;
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Only the first 12 characters of the program name are looked for in the folder name; the full
    // name is compared further down, when the report has an AppPath.
    const QString mark = exe.left(12);
    // The window runs from one minute before the start to 15 minutes after the end, which leaves
    // room for a report written after the process is gone.
    const qint64 from = startMs - 60000;
    const qint64 to = endMs + 900000;
    qint64 best = -1;
    for (const QString& root : werRoots()) {
        if (root.isEmpty())
            continue;
        for (const char* sub : { "/Microsoft/Windows/WER/ReportArchive", "/Microsoft/Windows/WER/ReportQueue" }) {
            const QDir location(root + QLatin1String(sub));
            if (!location.exists())
                continue;
            for (const QFileInfo& f : location.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time)) {
                const QString name = f.fileName();
                if (!name.contains(mark, Qt::CaseInsensitive)
                    || !(name.startsWith(QLatin1String("AppCrash"), Qt::CaseInsensitive)
                         || name.startsWith(QLatin1String("AppHang"), Qt::CaseInsensitive)
                         || name.startsWith(QLatin1String("Critical"), Qt::CaseInsensitive)))
                    continue;
                const qint64 modified = f.lastModified().toMSecsSinceEpoch();
                if (modified < from || modified > to)
                    continue;
                const qint64 distance = qAbs(modified - endMs);
                // A folder changed 5 s after the end beats one changed 20 s before it. On a tie
                // the first one found stays.
                if (best >= 0 && distance >= best)
                    continue;
                QFile wer(f.absoluteFilePath() + QStringLiteral("/Report.wer"));
                if (!wer.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = wer.read(kWerTextBytes);
                QString text;
                // FF FE is the UTF-16 little-endian byte order mark; it is cut off so it does not
                // end up in the first key.
                if (bytes.startsWith("\xFF\xFE")) {
                    QStringDecoder utf16(QStringDecoder::Utf16LE);
                    text = utf16(bytes.mid(2));
                } else {
                    text = QString::fromLocal8Bit(bytes);
                }
                const QString app = werValue(text, QStringLiteral("AppPath"));
                if (!app.isEmpty()) {
                    // Both separators are tried, since a Windows path can hold either. With
                    // neither, lastIndexOf gives -1 and the whole text is the name.
                    const QString appName = app.mid(qMax(app.lastIndexOf(QLatin1Char('\\')), app.lastIndexOf(QLatin1Char('/'))) + 1);
                    if (appName.compare(exe, Qt::CaseInsensitive) != 0)
                        continue;
                }
                // The kind is the folder name up to the first underscore, "AppCrash" from
                // "AppCrash_app_1"; without one, left(-1) returns the whole name. The match
                // replaces an earlier, more distant one completely, its minidump included.
                match = WerMatch{ f.absoluteFilePath(), text, QString(), name.left(name.indexOf(QLatin1Char('_'))) };
                best = distance;
                const QFileInfoList dumps = QDir(f.absoluteFilePath()).entryInfoList({ QStringLiteral("*.mdmp") }, QDir::Files, QDir::Unsorted);
                // Only the first dump listed is considered; at 40 MiB or more the match has no
                // minidump.
                if (!dumps.isEmpty() && dumps.first().size() < kWerDumpLimit)
                    match.minidump = dumps.first().absoluteFilePath();
            }
        }
    }
    return match;
}

} // namespace crash

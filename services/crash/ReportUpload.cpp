/*
 * Sends crash reports and bug reports to an HTTP endpoint as multipart forms and records how it
 * went. uploadAll feeds reports one by one to uploadCrashReport, which picks the files, posts them
 * and returns; finishUpload runs when the reply ends and either notes the failed attempt in the
 * folder or moves the folder to the sent ones. BugReport::upload posts a JSON part alone, and
 * readReply passes the answer on without touching the disk. Both paths share the endpoint check,
 * the user agent and one network manager, and need a running event loop for their replies.
 */
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 kUploadBudget = 25100288; // 24 MiB less 64 KiB
constexpr int kMaxUploadFiles = 12;
constexpr int kTransferTimeoutMs = 180000;
const char* const kDefaultEndpoint = "https://crash.morvellan.app/api/v1/reports";

bool loopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Text that is not a numeric address gives a null QHostAddress, which is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The lower the rank, the earlier chooseUploadFiles spends its budget on the file, so rank 3 is
// the first to go short. The exact names are tested first; otherwise "wer-report.txt" would not
// reach rank 0.
int rankOf(const QString& name)
{
    if (name == QLatin1String("blackbox.txt") || name == QLatin1String("wer-report.txt")
        || name == QLatin1String("summary.txt"))
        return 0;
    const bool wer = name.startsWith(QLatin1String("wer-"));
    if (crashreports::isAttachmentFile(name) || (crashreports::isDumpFile(name) && !wer))
        return 1;
    if (crashreports::isDumpFile(name) && wer)
        return 2;
    return 3;
}

} // namespace

namespace net {

QString userAgent()
{
    // The last arg call fills %3 and %4 in one pass, so a percent sign followed by a digit in the
    // system's product name is not taken for a place marker.
    return QStringLiteral("Morvellan/%1 (build %2; %3; %4)")
        .arg(crashreports::programVersion())
        .arg(crashreports::programBuild())
        .arg(QStringLiteral("linux-x64"), QSysInfo::prettyProductName());
}

} // namespace net

namespace crashreports {

QString programVersion()
{
    return QStringLiteral("2027.0.0");
}

int programBuild()
{
    return blackbox::kBuild;
}

QUrl endpointUrl()
{
    // The variable is read on each call, and one that is set but empty counts as unset.
    const QString fromEnv = qEnvironmentVariable("MORVELLAN_CRASH_URL");
    return QUrl(fromEnv.isEmpty() ? QString::fromLatin1(kDefaultEndpoint) : fromEnv, QUrl::TolerantMode);
}

bool uploadConfigured()
{
    const QUrl url = endpointUrl();
    if (!url.isValid() || url.isEmpty() || url.host().isEmpty())
        return false;
    // Reports carry dumps and notes: plain http only to this machine.
    const QString scheme = url.scheme().toLower();
    // A URL with any other scheme, or with none, is refused even when it has a host.
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopbackHost(url.host()));
}

QNetworkAccessManager* sharedNetworkManager()
{
    // The application object owns the manager. QPointer turns null when the manager is destroyed,
    // so a later call makes a new one instead of returning a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QString installId()
{
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    QString id = settings.value(QStringLiteral("crash/installId")).toString();
    // The first call makes the id and stores it; later calls read the same one back, which is what
    // ties the reports of one installation together.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(QStringLiteral("crash/installId"), id);
    }
    return id;
}

// Reads the files into memory in rank order until the count or the byte budget is used up. Names
// turned away by either limit go to dropped; "blackbox.bin", files that cannot be opened and files
// with no content are left out without being listed.
QList<UploadFile> chooseUploadFiles(const QStringList& files, QStringList& dropped)
{
    QList<UploadFile> candidates;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (name == QLatin1String("blackbox.bin"))
            continue;
        candidates.append(UploadFile{ path, name, {}, rankOf(name) });
    }
    // The sort is stable, so files of equal rank keep the caller's order and the choice is the
    // same for the same list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const UploadFile& a, const UploadFile& b) { return a.rank < b.rank; });

    QList<UploadFile> kept;
    qint64 budget = kUploadBudget;
    int attached = 0;
    for (UploadFile& file : candidates) {
        if (attached >= kMaxUploadFiles) {
            dropped.append(file.partName);
            continue;
        }
        QFile in(file.path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        file.content = in.readAll();
        // Dumps are compressed before the size check, so the budget counts the bytes that are
        // sent. qCompress puts four bytes with the original length before the zlib data, which a
        // reader must skip or leave to qUncompress.
        if (isDumpFile(file.partName)) {
            file.content = qCompress(file.content, 6);
            file.partName += QStringLiteral(".zlib");
        }
        // A file that is too big does not end the loop: after 20,000,000 bytes, 5,100,288 are
        // left, so one of 6,000,000 is dropped while a later one of 1,000,000 still fits.
        if (file.content.size() > budget) {
            dropped.append(file.partName);
            continue;
        }
        budget -= file.content.size();
        if (!file.content.isEmpty()) {
            ++attached;
            kept.append(std::move(file));
        }
    }
    return kept;
}

// Runs once the reply has ended. The caller's done is called last on both paths, after the folder
// has been updated.
void finishUpload(QNetworkReply* reply, const QString& folder, QJsonObject meta,
                  const std::function<void(bool, const QString&)>& done)
{
    // deleteLater waits for the event loop, so the reply can still be read below; the multipart is
    // its child and goes with it.
    reply->deleteLater();
    // Without an HTTP answer the attribute is empty and the status becomes 0, which fails the
    // range test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    if (!ok) {
        // The failure is added to the report as it stands on disk, not to meta, so the notes and
        // email added for this attempt are not stored.
        QJsonObject onDisk = readReport(folder);
        onDisk.insert(QStringLiteral("attempts"), onDisk.value(QStringLiteral("attempts")).toInt() + 1);
        onDisk.insert(QStringLiteral("lastError"), QStringLiteral("%1 %2").arg(status).arg(reply->errorString()));
        writeReport(folder, onDisk);
        const QString error = body.value(QStringLiteral("error")).toString();
        if (done)
            done(false, error.isEmpty() ? reply->errorString() : error);
        return;
    }
    // Going through QVariant turns a numeric id into text as well, so 42 becomes "42".
    const QString id = body.value(QStringLiteral("id")).toVariant().toString();
    meta.insert(QStringLiteral("serverId"), id);
    meta.insert(QStringLiteral("sentAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    writeReport(folder, meta);
    const QString moved = sentFolder() + QLatin1Char('/') + QFileInfo(folder).fileName();
    // Files are deleted only after the move has worked. The texts and the report's description
    // stay in the sent folder; dumps, attachments and .bin files do not.
    if (QDir().rename(folder, moved)) {
        for (const QFileInfo& f : QDir(moved).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            const QString name = f.fileName();
            if (isDumpFile(name) || isAttachmentFile(name) || name.endsWith(QLatin1String(".bin")))
                QFile::remove(f.absoluteFilePath());
        }
    }
    if (done)
        done(true, id);
}

// Uploads strictly one after another and calls done once with the totals: three reports of which
// one fails give done(2, 1), and an empty list gives done(0, 0) at once.
void uploadAll(QList<Pending> reports, const QString& notes, const QString& email,
               std::function<void(int sent, int failed)> done)
{
    struct State
    {
        QList<Pending> reports;
        QString notes, email;
        int next = 0, sent = 0, failed = 0;
        std::function<void(int, int)> done;
        std::function<void()> step;
    };
    auto state = std::make_shared<State>();
    state->reports = std::move(reports);
    state->notes = notes;
    state->email = email;
    state->done = std::move(done);
    std::weak_ptr<State> weak = state;
    state->step = [weak] {
        const std::shared_ptr<State> s = weak.lock();
        if (!s)
            return;
        if (s->next < s->reports.size()) {
            // The index moves on before the upload starts, because uploadCrashReport may call back
            // before it returns and the next step must then see the next report.
            const Pending& report = s->reports.at(s->next++);
            uploadCrashReport(report, s->notes, s->email, [s](bool ok, const QString&) {
                ++(ok ? s->sent : s->failed);
                s->step();
            });
            return;
        }
        if (s->done)
            s->done(s->sent, s->failed);
    };
    // The reply callbacks hold the state; the step itself only a weak reference.
    state->step();
}

} // namespace crashreports

// Without a usable endpoint done is called before this returns; otherwise it is called later, from
// finishUpload. The report is changed in a copy, so the caller's object stays as it was.
void uploadCrashReport(const crashreports::Pending& report, const QString& notes, const QString& email,
                       std::function<void(bool ok, const QString& text)> done)
{
    using namespace crashreports;
    if (!uploadConfigured()) {
        if (done)
            done(false, QStringLiteral("no crash endpoint configured"));
        return;
    }
    QJsonObject meta = report.report;
    const QString trimmedNotes = notes.trimmed();
    if (!trimmedNotes.isEmpty())
        meta.insert(QStringLiteral("notes"), trimmedNotes.left(4000));
    const QString trimmedEmail = email.trimmed();
    if (!trimmedEmail.isEmpty())
        meta.insert(QStringLiteral("email"), trimmedEmail.left(200));
    meta.insert(QStringLiteral("sentFromBuild"), programBuild());

    QStringList dropped;
    const QList<UploadFile> files = chooseUploadFiles(report.files, dropped);
    // The list also holds names turned away by the file count, not just by size.
    if (!dropped.isEmpty())
        meta.insert(QStringLiteral("droppedForSize"), QJsonArray::fromStringList(dropped));

    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart metaPart;
    metaPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    metaPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"meta\""));
    metaPart.setBody(QJsonDocument(meta).toJson(QJsonDocument::Compact));
    multi->append(metaPart);
    for (const UploadFile& file : files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(file.partName));
        part.setBody(file.content);
        multi->append(part);
    }

    QNetworkRequest request(endpointUrl());
    request.setHeader(QNetworkRequest::UserAgentHeader, net::userAgent());
    request.setRawHeader("X-Morvellan-Build", QByteArray::number(programBuild()));
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = sharedNetworkManager()->post(request, multi);
    // The post reads from the multipart while it runs, so it must live as long as the reply;
    // making it a child ensures that and frees it afterwards.
    multi->setParent(reply);
    // The lambda outlives the report reference, so it captures copies of the folder and meta.
    const QString folder = report.dir;
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, folder, meta, done] { crashreports::finishUpload(reply, folder, meta, done); });
}

namespace BugReport {

// Sends meta as it is, with no files and a shorter time limit than a crash report, and keeps
// nothing on disk for another try.
void upload(const QJsonObject& meta, std::function<void(bool, const QString&)> outcome)
{
    using namespace crashreports;
    if (!uploadConfigured()) {
        if (outcome)
            outcome(false, QStringLiteral("no report endpoint configured"));
        return;
    }
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart metaPart;
    metaPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    metaPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"meta\""));
    metaPart.setBody(QJsonDocument(meta).toJson(QJsonDocument::Compact));
    multi->append(metaPart);
    QNetworkRequest request(endpointUrl());
    request.setHeader(QNetworkRequest::UserAgentHeader, net::userAgent());
    request.setRawHeader("X-Morvellan-Build", QByteArray::number(programBuild()));
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = sharedNetworkManager()->post(request, multi);
    multi->setParent(reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, outcome] { readReply(reply, outcome); });
}

void readReply(QNetworkReply* reply, const std::function<void(bool, const QString&)>& outcome)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    // The reply is already marked for deletion here, so leaving without a callback does not leak
    // it.
    if (!outcome)
        return;
    if (ok) {
        outcome(true, body.value(QStringLiteral("id")).toString());
        return;
    }
    // The server's own error text is preferred; Qt's text stands in when the body is not JSON or
    // has no "error".
    const QString error = body.value(QStringLiteral("error")).toString();
    outcome(false, error.isEmpty() ? reply->errorString() : error);
}

} // namespace BugReport

/*
 * Sends a project version to the sharing server and fetches one back, as chains of asynchronous
 * replies. A send announces the files, uploads those the server needs one after another, large
 * ones in parts, then the package, and closes with a complete call. A receive downloads the
 * package, checks it, hands it to unpackPackage and fetches the media in toFetch one by one.
 * sendJob and receiveJob hold the current job of each direction, and a step that finds another job
 * there stops silently. A job's done runs at most once, and progress comes through the event loop.
 */
#include "services/collab/CollabClient.h"

#include "services/collab/CollabPlaces.h"
#include "services/collab/ServiceAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace collab {

namespace {

QString notWhole(const QString& name)
{
    return QStringLiteral("A file did not arrive whole (%1). Try again.").arg(name);
}

int statusOf(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString unreachable(QNetworkReply* reply)
{
    return QStringLiteral("Could not reach the sharing server (%1).").arg(reply->errorString());
}

bool validId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z2-9]{16}$"));
    return pattern.match(id).hasMatch();
}

double fractionOf(std::int64_t done, std::int64_t total)
{
    return total < 1 ? 0.0 : double(done) / double(total);
}

} // namespace

Client::Client(QObject* owner)
    : network(new QNetworkAccessManager(owner))
    , m_ownsNetwork(true)
{
}

Client::Client(QNetworkAccessManager* manager)
    : network(manager)
{
}

Client::~Client()
{
    // Comes first because the reply lambdas hold a bare this, so their connections have to be cut
    // before the client goes.
    cancelAll();
    // The owner may have deleted the manager already, as its parent; network is then null.
    if (m_ownsNetwork && network)
        delete network.data();
}

QNetworkRequest Client::request(const QString& path)
{
    QNetworkRequest request(QUrl(serviceBaseUrl() + path, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Morvellan"));
    // Raw headers survive a redirect: the key must not reach another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // In milliseconds: three minutes in which no data moves, not a limit for the whole transfer.
    request.setTransferTimeout(180000);
    request.setRawHeader("x-collab-key", installKey().toLatin1());
    return request;
}

// Returns an empty text when the address may be used. Plain http passes only for this machine,
// since each request carries the install key. localhost is compared by name because QHostAddress
// parses only numeric addresses and resolves nothing.
QString Client::baseRefusal()
{
    const QUrl base(serviceBaseUrl());
    if (base.scheme() == QLatin1String("https"))
        return {};
    if (base.scheme() == QLatin1String("http")) {
        const QString host = base.host();
        if (host == QLatin1String("localhost") || QHostAddress(host).isLoopback())
            return {};
    }
    return QStringLiteral("Could not reach the sharing server (the service address is not https).");
}

// Returns null when there is no manager or the address is refused; callers pass that case to
// refuseLater. A verb other than POST and PUT is sent as a GET, without the body.
QNetworkReply* Client::start(const QByteArray& verb, const QString& path, const QByteArray& body, const QString& type)
{
    if (!network || !baseRefusal().isEmpty())
        return nullptr;
    QNetworkRequest req = request(path);
    if (!type.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, type);
    QNetworkReply* reply = nullptr;
    if (verb == "POST")
        reply = network->post(req, body);
    else if (verb == "PUT")
        reply = network->put(req, body);
    else
        reply = network->get(req);
    pendingReplies.append(reply);
    return reply;
}

// Reports a refusal from the event loop, so callers get their callback after the call has
// returned, as they do with a real reply. The weak pointer keeps fail from running once the client
// is gone.
void Client::refuseLater(const std::function<void(const QString&)>& fail)
{
    const QString reason = baseRefusal().isEmpty() ? QStringLiteral("Could not reach the sharing server (no network).")
                                                   : baseRefusal();
    std::weak_ptr<char> alive = m_alive;
    QObject* context = network ? static_cast<QObject*>(network.data()) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [alive, fail, reason] {
        if (!alive.expired())
            fail(reason);
    });
}

// Ends both directions silently: the done callbacks of the dropped jobs are not called.
void Client::cancelAll()
{
    // Steps still queued find their job no longer current and stay silent.
    sendJob.reset();
    receiveJob.reset();
    for (const QPointer<QNetworkReply>& reply : pendingReplies) {
        if (!reply)
            continue;
        // Cut before abort(), because abort() emits finished and the handlers would run in the
        // middle of the cancelling.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
    pendingReplies.clear();
}

// The key goes into the body as well as into the header that request() sets; a "key" entry already
// in body is replaced.
void Client::postJson(const QString& path, QJsonObject body, JsonFn callback)
{
    body.insert(QStringLiteral("key"), installKey());
    answerJson(start("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), QStringLiteral("application/json")),
               std::move(callback));
}

void Client::getJson(const QString& path, JsonFn callback)
{
    answerJson(start("GET", path, {}, {}), std::move(callback));
}

// A JSON answer with its status; an error text for a status outside 2xx (the
// server's own "error", else why it was not reached or what it said).
void Client::answerJson(QNetworkReply* reply, JsonFn callback)
{
    if (!reply) {
        refuseLater([callback](const QString& error) {
            if (callback)
                callback(0, {}, error);
        });
        return;
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, callback] {
        reply->deleteLater();
        const int status = statusOf(reply);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        QString error;
        // The status is 0 when no HTTP answer came, so an unreachable server lands here too. The
        // parsed answer is passed on even with an error, and a body that is not a JSON object
        // reads as an empty one.
        if (status < 200 || status > 299) {
            error = answer.value(QStringLiteral("error")).toString();
            if (error.isEmpty())
                error = status < 1 ? unreachable(reply) : QStringLiteral("The sharing server said no (%1).").arg(status);
        }
        if (callback)
            callback(status, answer, error);
    });
}

void Client::getBytes(const QString& path, BytesFn callback)
{
    QNetworkReply* reply = start("GET", path, {}, {});
    if (!reply) {
        refuseLater([callback](const QString&) {
            if (callback)
                callback(0, {});
        });
        return;
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, callback] {
        reply->deleteLater();
        if (callback)
            callback(statusOf(reply), reply->readAll());
    });
}

// Starts a send and takes the place of a running one, whose later steps then stop without calling
// done. An empty id creates a project and takes its id from the answer; otherwise a version is
// added, with base sent only when it is above 0.
void Client::send(const QString& id, QJsonObject body, const Package& package, int base, ProgressFn progress, DoneFn done)
{
    auto job = std::make_shared<Job>();
    job->id = id;
    job->package = package;
    // The total counts each entry, repeated content included, so the later steps have to credit
    // duplicates too or the fraction would not reach 1.
    job->totalBytes = package.zip.size();
    for (const PackageFile& f : package.files)
        job->totalBytes += f.bytes;
    job->progress = std::move(progress);
    job->done = std::move(done);
    sendJob = job;

    QJsonArray files;
    QSet<QString> announced;
    for (const PackageFile& f : package.files) {
        if (announced.contains(f.sha256))
            continue;
        announced.insert(f.sha256);
        files.append(QJsonObject{{QStringLiteral("sha256"), f.sha256},
                                 {QStringLiteral("bytes"), double(f.bytes)},
                                 {QStringLiteral("ext"), f.ext}});
    }
    body.insert(QStringLiteral("files"), files);
    body.insert(QStringLiteral("packageBytes"), double(package.zip.size()));
    body.insert(QStringLiteral("packageSha256"), package.sha256);
    if (!myName().isEmpty())
        body.insert(QStringLiteral("myName"), myName());
    if (!id.isEmpty()) {
        body.insert(QStringLiteral("id"), id);
        if (base > 0)
            body.insert(QStringLiteral("base"), base);
    }
    postJson(id.isEmpty() ? QStringLiteral("/collab/create") : QStringLiteral("/collab/version"), body,
             [this, job](int, const QJsonObject& answer, const QString& error) {
                 if (job != sendJob)
                     return;
                 if (!error.isEmpty()) {
                     failSend(job, error);
                     return;
                 }
                 if (job->id.isEmpty())
                     job->id = answer.value(QStringLiteral("id")).toString();
                 // Tested for a given id and a received one alike, because from here on it becomes
                 // part of request paths.
                 if (!validId(job->id)) {
                     failSend(job, QStringLiteral("The sharing server gave an answer Morvellan does not understand."));
                     return;
                 }
                 job->v = answer.value(QStringLiteral("v")).toInt();
                 job->answer = answer;
                 job->need.clear();
                 for (const QJsonValue& n : answer.value(QStringLiteral("need")).toArray())
                     job->need.append(n.toString());
                 // Content the server did not ask for counts as done from the start: with entries
                 // of 100 and 300 bytes, a package of 100 and only the second entry needed,
                 // progress begins at 100 of 500.
                 for (const PackageFile& f : job->package.files)
                     if (!job->need.contains(f.sha256))
                         job->completedBytes += f.bytes;
                 nextFile(job, 0);
             });
}

// Uploads the next entry at or after i whose content is still needed, and goes on to the package
// when none is left. It is called again from the success callbacks, so one upload is under way at
// a time.
void Client::nextFile(const std::shared_ptr<Job>& job, int i)
{
    if (job != sendJob)
        return;
    const QList<PackageFile>& files = job->package.files;
    // Entries whose content went earlier in this job were counted when it went.
    while (i < files.size() && !job->need.contains(files[i].sha256))
        ++i;
    if (i >= files.size()) {
        sendPackage(job);
        return;
    }
    const PackageFile file = files[i];
    job->need.removeAll(file.sha256);
    reportProgress(job, fractionOf(job->completedBytes, job->totalBytes), QFileInfo(file.path).fileName());
    if (file.bytes > kPartBytes) {
        sendPart(job, i, 1, {});
        return;
    }
    QFile source(file.source);
    if (!source.open(QIODevice::ReadOnly)) {
        failSend(job, QStringLiteral("Could not read %1.").arg(QDir::toNativeSeparators(file.source)));
        return;
    }
    putBytes(job, QStringLiteral("/collab/blob?id=%1&sha=%2").arg(job->id, file.sha256), source.readAll(),
             [this, job, i, file](const QJsonObject&) {
                 job->completedBytes += file.bytes;
                 // Later entries of the same content are passed over and count as done.
                 for (int k = i + 1; k < job->package.files.size(); ++k)
                     if (job->package.files[k].sha256 == file.sha256)
                         job->completedBytes += job->package.files[k].bytes;
                 nextFile(job, i + 1);
             });
}

// Uploads part n, counted from 1, and calls itself from the reply until the offset reaches the
// end. A file of 2.5 parts is read at 0, 1 and 2 times kPartBytes; n = 4 starts past the end and
// posts blobdone with the etags gathered in parts.
void Client::sendPart(const std::shared_ptr<Job>& job, int i, int n, QJsonArray parts)
{
    if (job != sendJob)
        return;
    const PackageFile file = job->package.files[i];
    // Widened before the multiplication, so files beyond the 32-bit range get the right offset.
    const std::int64_t offset = std::int64_t(n - 1) * kPartBytes;
    if (offset < file.bytes) {
        QFile source(file.source);
        if (!source.open(QIODevice::ReadOnly) || !source.seek(offset)) {
            failSend(job, QStringLiteral("Could not read %1.").arg(QDir::toNativeSeparators(file.source)));
            return;
        }
        const QByteArray bytes = source.read(kPartBytes);
        const std::int64_t size = bytes.size();
        putBytes(job, QStringLiteral("/collab/blob?id=%1&sha=%2&n=%3").arg(job->id, file.sha256).arg(n), bytes,
                 [this, job, i, n, parts, size](const QJsonObject& answer) mutable {
                     job->completedBytes += size;
                     parts.append(QJsonObject{{QStringLiteral("n"), n},
                                              {QStringLiteral("etag"), answer.value(QStringLiteral("etag")).toString()}});
                     sendPart(job, i, n + 1, parts);
                 });
        return;
    }
    postJson(QStringLiteral("/collab/blobdone"),
             QJsonObject{{QStringLiteral("id"), job->id}, {QStringLiteral("sha"), file.sha256}, {QStringLiteral("parts"), parts}},
             [this, job, i, file](int, const QJsonObject&, const QString& error) {
                 if (job != sendJob)
                     return;
                 if (!error.isEmpty()) {
                     failSend(job, error);
                     return;
                 }
                 // As in the single upload, duplicates of this content are credited here; the file
                 // itself was counted part by part.
                 for (int k = i + 1; k < job->package.files.size(); ++k)
                     if (job->package.files[k].sha256 == file.sha256)
                         job->completedBytes += job->package.files[k].bytes;
                 nextFile(job, i + 1);
             });
}

void Client::sendPackage(const std::shared_ptr<Job>& job)
{
    reportProgress(job, fractionOf(job->completedBytes, job->totalBytes), QStringLiteral("the project"));
    putBytes(job, QStringLiteral("/collab/package?id=%1&v=%2").arg(job->id).arg(job->v), job->package.zip,
             [this, job](const QJsonObject&) {
                 postJson(QStringLiteral("/collab/complete"),
                          QJsonObject{{QStringLiteral("id"), job->id}, {QStringLiteral("v"), job->v}},
                          [this, job](int, const QJsonObject& answer, const QString& error) {
                              if (job != sendJob)
                                  return;
                              if (!error.isEmpty()) {
                                  failSend(job, error);
                                  return;
                              }
                              // Starts from the first answer and lays the final id, version and,
                              // if given, expiry over it.
                              QJsonObject result = job->answer;
                              result.insert(QStringLiteral("id"), job->id);
                              result.insert(QStringLiteral("v"), job->v);
                              if (answer.contains(QStringLiteral("expires")))
                                  result.insert(QStringLiteral("expires"), answer.value(QStringLiteral("expires")));
                              // Emptied before done runs, so that the callback can start another
                              // send without having it wiped here.
                              sendJob.reset();
                              if (const DoneFn done = std::exchange(job->done, nullptr))
                                  done(true, QString(), result);
                          });
             });
}

// Calls success only for a 2xx answer to a job that is still current. Refusals and errors go to
// failSend, and an answer for a replaced job is ignored.
void Client::putBytes(const std::shared_ptr<Job>& job, const QString& path, const QByteArray& bytes,
                      std::function<void(const QJsonObject&)> success)
{
    QNetworkReply* reply = start("PUT", path, bytes, QStringLiteral("application/octet-stream"));
    if (!reply) {
        refuseLater([this, job](const QString& error) {
            if (job == sendJob)
                failSend(job, error);
        });
        return;
    }
    // The bytes of this request are added to the finished ones only for display; completedBytes
    // itself grows in the success callback. The empty text leaves a label not yet delivered in
    // place.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this, job](qint64 sent, qint64) {
        if (job == sendJob)
            reportProgress(job, fractionOf(sent + job->completedBytes, job->totalBytes), QString());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, job, reply, success] {
        reply->deleteLater();
        const int status = statusOf(reply);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (job != sendJob)
            return;
        QString error;
        if (status < 200 || status > 299) {
            error = answer.value(QStringLiteral("error")).toString();
            if (error.isEmpty())
                error = status < 1 ? unreachable(reply) : QStringLiteral("The sharing server said no (%1).").arg(status);
        }
        if (!error.isEmpty())
            failSend(job, error);
        else if (success)
            success(answer);
    });
}

// Ends a job with an error. job has to be the caller's own pointer and not sendJob itself, which
// the reset would empty before done is taken out.
void Client::failSend(const std::shared_ptr<Job>& job, const QString& message)
{
    if (sendJob == job)
        sendJob.reset();
    if (const DoneFn done = std::exchange(job->done, nullptr))
        done(false, message, QJsonObject());
}

// Starts a receive and takes the place of a running one. A packageBytes above 0 and a non-empty
// packageSha256 are compared with what arrives; without them only the kPartBytes limit applies to
// the package.
void Client::getJob(const QString& id, int v, const QString& folder, const QStringList& reuseFolders,
                    ProgressFn progress, DoneFn done, std::int64_t packageBytes, const QString& packageSha256)
{
    auto job = std::make_shared<Job>();
    job->id = id;
    job->v = v;
    job->folder = folder;
    job->reuseFolders = reuseFolders;
    job->progress = std::move(progress);
    job->done = std::move(done);
    job->expectBytes = packageBytes;
    job->expectSha256 = packageSha256;
    receiveJob = job;
    if (!validId(id)) {
        QTimer::singleShot(0, network.data(), [this, job, alive = std::weak_ptr<char>(m_alive)] {
            if (!alive.expired() && job == receiveJob)
                finishGet(job, false, QStringLiteral("The sharing server gave an answer Morvellan does not understand."));
        });
        return;
    }
    QNetworkReply* reply = start("GET", QStringLiteral("/collab/get?id=%1&v=%2").arg(id).arg(v), {}, {});
    if (!reply) {
        refuseLater([this, job](const QString& error) {
            if (job == receiveJob)
                finishGet(job, false, error);
        });
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    auto over = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, buffer, over] {
        if (*over)
            return;
        buffer->append(reply->readAll());
        // The package is kept in memory, so it is capped while it arrives. The flag is set before
        // abort(), because abort() emits finished and that handler has to find it set.
        if (buffer->size() > kPartBytes) {
            *over = true;
            buffer->clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, job, reply, buffer, over] {
        reply->deleteLater();
        if (job != receiveJob)
            return;
        if (*over) {
            finishGet(job, false, notWhole(QStringLiteral("the project")));
            return;
        }
        // Takes what came after the last readyRead. This tail has not met the limit yet, which is
        // why the size is tested again below.
        buffer->append(reply->readAll());
        const int status = statusOf(reply);
        if (status != 200) {
            finishGet(job, false, status < 1 ? unreachable(reply)
                                             : QStringLiteral("The project could not be downloaded (%1).").arg(status));
            return;
        }
        if (buffer->size() > kPartBytes || (job->expectBytes > 0 && buffer->size() != job->expectBytes)
            || (!job->expectSha256.isEmpty()
                && QString::fromLatin1(QCryptographicHash::hash(*buffer, QCryptographicHash::Sha256).toHex())
                       != job->expectSha256)) {
            finishGet(job, false, notWhole(QStringLiteral("the project")));
            return;
        }
        unpackPackage(*this, job, *buffer);
    });
}

// Fetches the entries of toFetch one at a time, calling itself after each finished file; an empty
// list means success. One bad entry ends the whole receive, and files committed before it are not
// removed here.
void Client::nextDownload(const std::shared_ptr<Job>& job)
{
    if (!job || job != receiveJob)
        return;
    if (job->toFetch.isEmpty()) {
        finishGet(job, true, QString());
        return;
    }
    const QJsonObject entry = job->toFetch.takeFirst();
    const QString sha = entry.value(QStringLiteral("sha256")).toString();
    const std::int64_t bytes = std::int64_t(entry.value(QStringLiteral("bytes")).toDouble());
    const QString target = safeMediaPath(job->folder, entry.value(QStringLiteral("path")).toString());
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // The hash has to be in lower case, as it is later compared as text with toHex(), which writes
    // lower case.
    if (target.isEmpty() || !hex.match(sha).hasMatch()) {
        finishGet(job, false, notWhole(QFileInfo(entry.value(QStringLiteral("path")).toString()).fileName()));
        return;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    auto file = std::make_shared<FileDownload>();
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a broken
    // download leaves a file already there as it was.
    file->target = std::make_unique<QSaveFile>(target);
    file->job = job;
    file->path = target;
    file->limit = bytes;
    if (!file->target->open(QIODevice::WriteOnly)) {
        finishGet(job, false, QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(target)));
        return;
    }
    QNetworkReply* reply = start("GET", QStringLiteral("/collab/get?id=%1&sha=%2").arg(job->id, sha), {}, {});
    if (!reply) {
        file->target->cancelWriting();
        refuseLater([this, job](const QString& error) {
            if (job == receiveJob)
                finishGet(job, false, error);
        });
        return;
    }
    file->reply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, file] { onDownloadReadyRead(*file); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, job, reply, file, sha, bytes] {
        reply->deleteLater();
        if (job != receiveJob) {
            file->target->cancelWriting();
            return;
        }
        // Drains the last bytes into the file and the hash before the hash is read.
        onDownloadReadyRead(*file);
        const bool whole = !file->overflow && statusOf(reply) == 200 && file->received == bytes
            && QString::fromLatin1(file->sha256.result().toHex()) == sha;
        if (!whole || !file->target->commit()) {
            file->target->cancelWriting();
            finishGet(job, false, notWhole(QFileInfo(file->path).fileName()));
            return;
        }
        job->completedBytes += bytes;
        nextDownload(job);
    });
}

void Client::onDownloadReadyRead(FileDownload& file)
{
    if (!file.reply || file.overflow)
        return;
    const QByteArray bytes = file.reply->readAll();
    file.received += bytes.size();
    // The surplus is noticed before the write, so the block that crosses the limit is not stored.
    // With a limit of 1000 and 900 received, a block of 200 makes 1100 and ends the download.
    if (file.limit >= 0 && file.received > file.limit) {
        file.overflow = true;
        file.reply->abort(); // last use of `file`: the abort may finish the reply
        return;
    }
    // A failed write is not tested here because QSaveFile remembers it and commit() then returns
    // false.
    if (file.target)
        file.target->write(bytes);
    file.sha256.addData(bytes);
    if (file.job && file.job->totalBytes > 0)
        reportProgress(file.job, double(file.received + file.job->completedBytes) / double(file.job->totalBytes),
                       QFileInfo(file.path).fileName());
}

// Stores the newest fraction and queues at most one delivery per job, so a burst of signals makes
// one callback. Reports of 0.1, 0.2 and 0.3 before the event loop turns arrive as one call with
// 0.3 and the last non-empty text.
void Client::reportProgress(const std::shared_ptr<Job>& job, double fraction, const QString& text)
{
    if (!job || !job->progress || !network)
        return;
    job->lastFraction = fraction;
    if (!text.isEmpty())
        job->lastText = text;
    if (job->deliveryPending)
        return;
    job->deliveryPending = true;
    // Weak, so a waiting delivery neither keeps a finished job alive nor runs after the client is
    // gone.
    std::weak_ptr<Job> weak = job;
    std::weak_ptr<char> client = m_alive;
    QTimer::singleShot(0, network.data(), [this, weak, client] {
        const std::shared_ptr<Job> j = weak.lock();
        if (!j || client.expired())
            return;
        // Lowered before the callback, so that a report made from within it is queued anew.
        j->deliveryPending = false;
        if (j != sendJob && j != receiveJob)
            return;
        const QString text = std::exchange(j->lastText, QString());
        j->progress(j->lastFraction, text);
    });
}

// Ends a receive. projectPath and manifest are handed over on failure too, with whatever the job
// held by then.
void Client::finishGet(const std::shared_ptr<Job>& job, bool ok, const QString& message)
{
    // A newer receive keeps its place and its reply.
    if (receiveJob == job) {
        receiveJob.reset();
        getReply.reset();
    }
    if (!job)
        return;
    QJsonObject result;
    result.insert(QStringLiteral("projectPath"), job->projectFile);
    result.insert(QStringLiteral("manifest"), job->manifest);
    // Taken out first: a job ends once, and the callback may drop the job.
    if (const auto done = std::exchange(job->done, nullptr))
        done(ok, message, result);
}

} // namespace collab

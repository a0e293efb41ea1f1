// The collaboration client's upload of a 300 MiB media file (six parts, then
// the package) against one bare 300 MiB PUT through QNetworkAccessManager to
// the same loopback sink: time_ratio >= 1 means within 1.5 times the bare
// PUT of the file, memory_ratio >= 1 means the peak grew by under 128 MiB. Then hashing
// 1,000 files warm from the cache against cold: budget_ratio >= 1 means the
// warm pass takes under 1% of the cold one.
#include "services/collab/CollabClient.h"
#include "services/collab/CollabPlaces.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <memory>

namespace {

// Reads each request whole, throws the body away and answers the few paths
// a send touches.
class Sink : public QTcpServer
{
public:
    // The file hash that the create answer lists under need. It must be set before a send starts.
    QByteArray sha;

    Sink()
    {
        // Port 0 lets the system pick a free port, so callers ask serverPort() for it afterwards.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Each connection has its own parse state, held by the readyRead handler, so it
                // lasts as long as that connection and interleaved requests do not mix.
                auto state = std::make_shared<Pending>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, state] { read(socket, *state); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    struct Pending
    {
        QByteArray head;
        // Body bytes still to come; -1 means the header is still being read.
        qint64 left = -1;
        QByteArray path;
    };

    // Switches between collecting a header and discarding a body, and answers once the body has
    // fully arrived. It loops because one signal can stand for more data than one pass takes.
    void read(QTcpSocket* socket, Pending& p)
    {
        while (socket->bytesAvailable() > 0) {
            if (p.left < 0) {
                // The header may arrive in pieces, so they are collected until the blank line
                // shows up.
                p.head += socket->read(std::min<qint64>(socket->bytesAvailable(), 65536));
                const int end = p.head.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                const QByteArray header = p.head.left(end);
                // The last piece may already hold the start of the body. With a length of 1,000
                // and 400 bytes here, 600 are left.
                QByteArray rest = p.head.mid(end + 4);
                p.path = header.split(' ').value(1);
                // A request without a Content-Length has no body and is answered at once.
                p.left = 0;
                for (const QByteArray& line : header.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        p.left = line.mid(15).trimmed().toLongLong();
                p.head.clear();
                p.left -= rest.size();
            } else {
                // Skipping at most the bytes left leaves a following request on the same
                // connection unread.
                p.left -= socket->skip(std::min<qint64>(socket->bytesAvailable(), p.left));
            }
            if (p.left == 0) {
                answer(socket, p.path);
                p.left = -1;
            }
        }
    }

    void answer(QTcpSocket* socket, const QByteArray& path)
    {
        QByteArray body = "{}";
        if (path.startsWith("/collab/create"))
            body = "{\"id\":\"abcdefghijkmnpqr\",\"v\":1,\"need\":[\"" + sha + "\"]}";
        else if (path.startsWith("/collab/blob?"))
            body = "{\"etag\":\"t\"}";
        // The Content-Length tells the client where the answer ends, so the connection can stay
        // open for the next request.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
};

// The process's highest resident size so far, which Linux gives in KiB. It never falls, so a
// difference shows only growth beyond the earlier peak.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The client's send runs first and its growth is read before the bare PUT. That PUT loads the
// whole file into memory and would raise the peak for good.
void Collab_Upload300MiBAgainstBarePut(benchmark::State& state)
{
    const BenchApplication app;
    constexpr qint64 kBytes = 300LL * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.wav");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Written in 300 blocks of 1 MiB, so that making the file does not lift the peak before
        // the measurement.
        const QByteArray block(1 << 20, 'b');
        for (qint64 i = 0; i < kBytes / block.size(); ++i)
            f.write(block);
    }
    Sink sink;
    QSettings().setValue("sharing/serviceUrl", QStringLiteral("http://127.0.0.1:%1").arg(sink.serverPort()));
    std::int64_t size = 0;
    // Hashed before the timer starts; the package and the sink get the same value.
    const QString sha = collab::fileSha256(path, &size);
    sink.sha = sha.toLatin1();

    double bare = 0.0;
    double ours = 0.0;
    long grown = 0;
    for (auto _ : state) {
        const long before = peakKiB();
        collab::Package package;
        package.zip = QByteArray(4096, 'z');
        package.sha256 = QString::fromLatin1(QCryptographicHash::hash(package.zip, QCryptographicHash::Sha256).toHex());
        package.files = {collab::PackageFile{"Audio/big.wav", path, sha, "wav", size}};
        QObject owner;
        collab::Client client(&owner);
        bool done = false;
        bool ok = false;
        QElapsedTimer t;
        t.start();
        client.send({}, {}, package, 0, nullptr, [&](bool good, const QString&, const QJsonObject&) {
            done = true;
            ok = good;
        });
        // The sink lives on this thread as well, so events must be processed here for its answers
        // to go out.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ours = t.nsecsElapsed() / 1e6;
        grown = peakKiB() - before;
        if (!ok)
            state.SkipWithError("the send failed");
        {
            QNetworkAccessManager network;
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/bare").arg(sink.serverPort())));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
            // Reading the file into memory is part of the bare time.
            QElapsedTimer t;
            t.start();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QNetworkReply* reply = network.put(request, f.readAll());
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            bare = t.nsecsElapsed() / 1e6;
            reply->deleteLater();
        }
    }
    state.counters["bare_ms"] = bare;
    state.counters["send_ms"] = ours;
    // A bare PUT of 200 ms and a send of 250 ms give 1.2.
    state.counters["time_ratio"] = ours > 0 ? 1.5 * bare / ours : 0.0;
    // Growth of 64 MiB gives 2. With no growth there is nothing to divide by, and a fixed 1000 is
    // reported.
    state.counters["memory_ratio"] = grown > 0 ? (128.0 * 1024) / double(grown) : 1000.0;
}
BENCHMARK(Collab_Upload300MiBAgainstBarePut)->Unit(benchmark::kMillisecond)->Iterations(1);

void Collab_WarmHashOf1000Files(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir dir;
    QStringList files;
    const QByteArray body(64 * 1024, 'h');
    for (int i = 0; i < 1000; ++i) {
        const QString p = dir.filePath(QStringLiteral("f%1.wav").arg(i));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        // The number at the end gives each file its own content and hash.
        f.write(body + QByteArray::number(i));
        files.append(p);
    }
    double cold = 0.0;
    double warm = 0.0;
    for (auto _ : state) {
        // Cleared each round so the first pass has to hash again. Cold refers to this cache only:
        // the files were just written, and the system may still hold them in memory.
        collab::hashCache().clear();
        QElapsedTimer t;
        t.start();
        for (const QString& f : files)
            benchmark::DoNotOptimize(collab::fileSha256(f));
        cold = t.nsecsElapsed() / 1e6;
        t.restart();
        for (const QString& f : files)
            benchmark::DoNotOptimize(collab::fileSha256(f));
        warm = t.nsecsElapsed() / 1e6;
    }
    state.counters["cold_ms"] = cold;
    state.counters["warm_ms"] = warm;
    // The times are those of the last round: 400 ms cold and 2 ms warm give 2.
    state.counters["budget_ratio"] = warm > 0 ? 0.01 * cold / warm : 0.0;
}
BENCHMARK(Collab_WarmHashOf1000Files)->Unit(benchmark::kMillisecond);

} // namespace

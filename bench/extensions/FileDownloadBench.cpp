// A verified download of 256 MiB over loopback against an in-memory SHA-256 of
// the same bytes: the download streams, hashes and writes as it goes, so it
// should cost little more than the hash itself. budget_ratio >= 1 means the
// download took at most 1.25 times the hash.

#include "bench/BenchApplication.h"
#include "extensions/updates/FileDownload.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Compares two ways through the same bytes: hashing them in memory, and fetching them from a small
// HTTP server that runs on its own thread. Each iteration hashes first, because that digest is
// both the baseline and the checksum the download request carries. A local event loop then runs
// until the download's callback quits it, and the best time of each side goes into the ratio.
constexpr qint64 kBytes = 256LL * 1024 * 1024;

// Serves `body` to each connection on 127.0.0.1 from its own thread.
class BodyServer
{
public:
    explicit BodyServer(const QByteArray& body) : m_body(body)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The port in addr was left at 0, so bind() made the kernel pick a free one; getsockname()
        // reads it back for the URL.
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_fd, 4);
        // Started last, so the thread finds the socket already listening and the members it uses
        // already set.
        m_thread = std::thread([this] { run(); });
    }
    // shutdown() wakes a thread blocked in accept(), which then fails and ends run(). The join has
    // to come before the members go, since destroying a joinable std::thread terminates the
    // program.
    ~BodyServer()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void run()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[4096];
            ssize_t got = 0;
            QByteArray request;
            // The blank line that ends the headers may be split across two reads, so the search
            // covers everything gathered so far.
            while (!request.contains("\r\n\r\n") && (got = ::read(c, buf, sizeof buf)) > 0)
                request.append(buf, got);
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size())
                + "\r\nConnection: close\r\n\r\n";
            (void)!::write(c, head.constData(), head.size());
            qint64 at = 0;
            while (at < m_body.size()) {
                // write() may take fewer bytes than offered, so the offset advances by what was
                // sent, in pieces of at most 1 MiB.
                const ssize_t sent = ::write(c, m_body.constData() + at, size_t(std::min<qint64>(1 << 20, m_body.size() - at)));
                if (sent <= 0)
                    break;
                at += sent;
            }
            ::close(c);
        }
    }
    // Held by reference, so the array must outlive the server; the benchmark ensures this by
    // declaring body first.
    const QByteArray& m_body;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_FileDownloadAgainstHash(benchmark::State& state)
{
    const BenchApplication app;
    QByteArray body(kBytes, '\0');
    // Marks the start of each 4096-byte block with the low eight bits of its number: offset 8192
    // gets 2, and the values repeat every 256 blocks (1 MiB).
    for (qint64 i = 0; i < kBytes; i += 4096)
        body[i] = char(i >> 12);
    BodyServer server(body);
    QNetworkAccessManager network;
    QTemporaryDir dir(qEnvironmentVariable("BENCH_DIR", QDir::tempPath()) + QStringLiteral("/dl-XXXXXX"));
    double bestDownload = 1e9;
    double bestHash = 1e9;
    for (auto _ : state) {
        QElapsedTimer hashClock;
        hashClock.start();
        const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Sha256);
        bestHash = std::min(bestHash, hashClock.nsecsElapsed() / 1e6);

        FileDownload download;
        download.network = &network;
        bool ok = false;
        QEventLoop loop;
        download.onFinished = [&](bool success, const QString&) {
            ok = success;
            loop.quit();
        };
        FileDownload::Request request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/pack").arg(server.port()));
        request.size = kBytes;
        request.sha256 = digest;
        request.target = dir.filePath(QStringLiteral("pack.bin"));
        QElapsedTimer downloadClock;
        downloadClock.start();
        download.start(request);
        loop.exec();
        bestDownload = std::min(bestDownload, downloadClock.nsecsElapsed() / 1e6);
        if (!ok)
            state.SkipWithError("the download failed");
    }
    state.counters["download_ms"] = bestDownload;
    state.counters["hash_ms"] = bestHash;
    // A 200 ms hash allows 250 ms, so a 220 ms download gives about 1.14.
    state.counters["budget_ratio"] = bestDownload > 0 ? 1.25 * bestHash / bestDownload : 0.0;
}

} // namespace

BENCHMARK(BM_FileDownloadAgainstHash)->Unit(benchmark::kMillisecond)->Iterations(3);

// Signed lists and instrument content: checking and reading an 8 MiB download
// list against one 60 Hz frame, and the longest unpack slice of a 2,000-entry
// archive against the slice budget plus the write of its largest entry.
// budget_ratio >= 1 means within budget.

#include "bench/BenchApplication.h"
#include "extensions/updates/ContentStore.h"
#include "extensions/updates/SignedJson.h"
#include "tests/extensions/updates/UpdateTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Measures two steps of signed instrument content with a test key. The first benchmark builds a
// large signed list in memory and times the envelope check alone and the full read into items. The
// second serves a signed list and a zip from a local server, lets a content store fetch and
// install them, and asks the store for its longest slice. Both pass the key through an environment
// variable that must be set before the list is read and is removed afterwards.
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kSliceMs = 12.0;

// Grows the item array until the serialised payload reaches 6 MiB less 64 KiB, then wraps it in a
// signed envelope. The payload is refreshed once per 1000 items, so the result can pass the limit
// by up to one such batch.
QByteArray bigList(const updtest::TestKey& key)
{
    QJsonArray items;
    const QString digest(64, QLatin1Char('a'));
    QByteArray payload;
    // The envelope's Base64 makes four bytes of three: 6 MiB of payload is an 8 MiB list.
    for (int i = 0; payload.size() < (6 << 20) - 65536; ++i) {
        items.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("piano/take-%1").arg(i)},
                                 {QStringLiteral("name"), QStringLiteral("Grand piano, take %1, close microphones").arg(i)},
                                 {QStringLiteral("size"), 1000 + i},
                                 {QStringLiteral("sha256"), digest},
                                 {QStringLiteral("file"), QStringLiteral("files/take-%1.zip").arg(i)}});
        // Serialising the whole array for each new item would make the cost grow with the square
        // of the count. The first refresh comes at i = 999, when 1000 items are in.
        if (i % 1000 == 999)
            payload = QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("instrument-content")},
                                                {QStringLiteral("pack"), QStringLiteral("ivoryhall")},
                                                {QStringLiteral("items"), items}})
                          .toJson(QJsonDocument::Compact);
    }
    return key.envelope(payload);
}

void BM_SignedList_Verify8MiB(benchmark::State& state)
{
    // The program folder decides whether the test key may be trusted: it needs an application.
    const BenchApplication app;
    const updtest::TestKey key;
    // parseDownloadList() below gets no key argument, so the test key has to reach it through the
    // environment; signedjson::parse() gets it directly in keys.
    qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
    const QByteArray list = bigList(key);
    const QUrl from(QStringLiteral("https://cdn.example/content/ivoryhall.json"));
    double best = 1e12;
    double verifyBest = 1e12;
    qsizetype count = 0;
    QString refusal;
    const QList<signedjson::TrustedKey> keys{{key.id, key.publicKey}};
    for (auto _ : state) {
        QElapsedTimer v;
        v.start();
        // Timed separately so that envelope_ms shows how much of the full read is the envelope.
        // DoNotOptimize keeps the otherwise unused result from being dropped.
        benchmark::DoNotOptimize(signedjson::parse(list, keys));
        verifyBest = std::min(verifyBest, v.nsecsElapsed() / 1e6);
        QElapsedTimer t;
        t.start();
        QString error;
        const QList<icontent::Item> items = icontent::Store::parseDownloadList(list, from, QStringLiteral("ivoryhall"), &error);
        // The reason is kept for the message after the loop, because error itself ends with the
        // iteration.
        if (items.isEmpty())
            refusal = error;
        best = std::min(best, t.nsecsElapsed() / 1e6);
        count = items.size();
        benchmark::DoNotOptimize(items);
    }
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
    if (count == 0)
        state.SkipWithError(("the list was refused: " + refusal.toStdString()).c_str());
    state.counters["list_mib"] = double(list.size()) / (1 << 20);
    state.counters["items"] = double(count);
    state.counters["envelope_ms"] = verifyBest;
    state.counters["verify_read_ms"] = best;
    // Judged on the full read, not on the envelope time: a best of 10 ms gives about 1.67.
    state.counters["budget_ratio"] = best > 0 ? kFrameMs / best : 0.0;
}
BENCHMARK(BM_SignedList_Verify8MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ContentUnpack_LongestSlice2000Entries(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("grand.zip"));
    QProcess python;
    // Entry sizes cycle from 2048 to 52224 bytes. Random bytes hardly compress, so the zip stays
    // about as large as its contents, and the fixed seed repeats them from run to run.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile, random\nrandom.seed(7)\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                 "for i in range(2000): z.writestr('samples/s%04d.wav' % i, random.randbytes(2048 + (i % 50) * 1024))\n"
                                 "z.close()"),
                  zipPath});
    QFile zipFile(zipPath);
    // The order matters: the exit code means something only once the process has finished, and the
    // file is opened only after the script has succeeded.
    if (!python.waitForFinished(120000) || python.exitCode() != 0 || !zipFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("python3 could not write the archive");
        return;
    }
    const QByteArray zip = zipFile.readAll();
    // Must match the size formula in the Python script, whose largest entry comes at i % 50 == 49:
    // 2048 + 49 * 1024 = 52224 bytes.
    const qint64 largest = 2048 + 49 * 1024;
    const updtest::TestKey key;
    updtest::LocalServer server;
    server.answer(QStringLiteral("/files/grand.zip"), updtest::Answer(200, zip));
    // Size and digest are computed from the very bytes the server hands out, and the file path
    // repeats the route registered above; a change to one needs the other changed too.
    const QJsonObject item{{QStringLiteral("id"), QStringLiteral("piano/grand")},
                           {QStringLiteral("name"), QStringLiteral("Grand")},
                           {QStringLiteral("size"), double(zip.size())},
                           {QStringLiteral("sha256"),
                            QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex())},
                           {QStringLiteral("file"), QStringLiteral("/files/grand.zip")}};
    server.answer(QStringLiteral("/list.json"),
                  updtest::Answer(200, key.envelope(QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("instrument-content")},
                                                                              {QStringLiteral("pack"), QStringLiteral("ivoryhall")},
                                                                              {QStringLiteral("items"), QJsonArray{item}}})
                                                        .toJson(QJsonDocument::Compact))));
    qputenv("MORVELLAN_UPDATE_EXTRA_KEY", key.extraKeyValue());
    // The list address is set before any Store is constructed, and points at the route that
    // answers with the signed list.
    qputenv("MORVELLAN_CONTENT_URL_IVORYHALL", server.url(QStringLiteral("/list.json")).toString().toUtf8());
    double longest = 0.0;
    double writeMs = 0.0;
    for (auto _ : state) {
        // A new home folder per iteration makes the store download and unpack again instead of
        // finding the archive already installed.
        QTemporaryDir home;
        qputenv("MORVELLAN_CONTENT_HOME", home.path().toUtf8());
        QObject context;
        icontent::Store store(QStringLiteral("ivoryhall"), &context);
        // The list has to arrive before get() is called; the second wait then lasts until the
        // store reports nothing busy. Both waits have a time limit, so the installed count is what
        // decides success.
        updtest::waitFor([&] { return store.state().value(QStringLiteral("listed")).toBool(); }, 60000);
        store.get({});
        updtest::waitFor([&] { return store.state().value(QStringLiteral("busy")).toString().isEmpty(); }, 120000);
        if (store.state().value(QStringLiteral("installed")).toInt() != 1) {
            state.SkipWithError("the archive did not install");
            break;
        }
        // The maximum over all iterations is kept, since one long slice is enough to delay a
        // frame.
        longest = std::max(longest, store.longestSliceMs());
        // The write the slice may finish after its budget ran out.
        QFile f(home.filePath(QStringLiteral("largest.bin")));
        const QByteArray bytes(largest, 'x');
        QElapsedTimer t;
        t.start();
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        // Closing is inside the timed span because QFile buffers writes and may pass the bytes to
        // the system only here.
        f.close();
        writeMs = std::max(writeMs, t.nsecsElapsed() / 1e6);
    }
    qunsetenv("MORVELLAN_UPDATE_EXTRA_KEY");
    qunsetenv("MORVELLAN_CONTENT_URL_IVORYHALL");
    qunsetenv("MORVELLAN_CONTENT_HOME");
    state.counters["longest_slice_ms"] = longest;
    state.counters["largest_write_ms"] = writeMs;
    // With a slowest write of 1 ms, the allowance is 12 + 1 = 13 ms, so a longest slice of 10 ms
    // gives 1.3.
    state.counters["budget_ratio"] = longest > 0 ? (kSliceMs + writeMs) / longest : 0.0;
}
BENCHMARK(BM_ContentUnpack_LongestSlice2000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The package list is rebuilt on every store keystroke, so a scan of 100
// packages should fit in a quarter of a 60 Hz frame; the archive check of a
// 4096-entry package in a tenth of one. budget_ratio >= 1 means within budget.

#include "bench/BenchApplication.h"
#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageScan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times two package operations on generated fixtures and keeps the fastest of 20 runs for each.
// The scan works on a temporary home folder of small package directories, selected through an
// environment variable; the archive check works on a zip that Python writes and that is read into
// memory beforehand. Both check the number of results, so a run that did less work is reported as
// an error.
constexpr double kFrameMs = 16.7;

// Creates the parent folder first, taking everything before the last slash: "a/b/c.json" makes
// "a/b". An existing file is truncated.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void BM_ScanHundredPackages(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir home;
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("com.bench.p%1").arg(i);
        writeFile(home.filePath(id + QStringLiteral("/manifest.json")),
                  QStringLiteral(R"({"format":"morvellan.package","formatVersion":1,"id":"%1","name":"P","version":"1",)"
                                 R"("author":"A","provides":["theme","icons"]})")
                      .arg(id)
                      .toUtf8());
        // The theme file and the icon back up the two kinds the manifest lists under "provides".
        writeFile(home.filePath(id + QStringLiteral("/theme.json")), "{}");
        writeFile(home.filePath(id + QStringLiteral("/icons/20/a.svg")), "<svg/>");
    }
    // Has to be set before the first scan so that scanAll() finds the generated packages; it is
    // unset after the loop.
    qputenv("MORVELLAN_PACKAGES_HOME", home.path().toUtf8());
    double best = 1e9;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const Packages::PackageList list = Packages::scanAll();
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (list.size() < 100)
            state.SkipWithError("the scan missed packages");
    }
    qunsetenv("MORVELLAN_PACKAGES_HOME");
    state.counters["scan_ms"] = best;
    // The budget is 16.7 / 4 = 4.175 ms, so a best scan of 2 ms gives about 2.09.
    state.counters["budget_ratio"] = best > 0 ? (kFrameMs / 4) / best : 0.0;
}
BENCHMARK(BM_ScanHundredPackages)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CheckArchiveOf4096Entries(benchmark::State& state)
{
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("many.mvpkg"));
    const QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                          "z.writestr('manifest.json','{}')\n"
                                          "[z.writestr('icons/%d.svg' % i, '<svg/>') for i in range(4095)]\nz.close()\n");
    // Any non-zero result stops the benchmark, which covers a failing script as well as a python3
    // that cannot be started.
    if (QProcess::execute(QStringLiteral("python3"), { QStringLiteral("-c"), script, out }) != 0) {
        state.SkipWithError("python3 could not write the archive");
        return;
    }
    QFile f(out);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    double best = 1e9;
    for (auto _ : state) {
        // A fresh list per iteration, so the size check counts the entries of one call: the
        // manifest plus 4095 icons.
        QList<PackageInstall::ArchiveEntry> entries;
        bool code = false;
        QElapsedTimer t;
        t.start();
        const bool ok = PackageInstall::checkArchive(bytes, entries, code, nullptr);
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (!ok || entries.size() != 4096)
            state.SkipWithError("the archive check failed");
    }
    state.counters["check_ms"] = best;
    state.counters["budget_ratio"] = best > 0 ? (kFrameMs / 10) / best : 0.0;
}
BENCHMARK(BM_CheckArchiveOf4096Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

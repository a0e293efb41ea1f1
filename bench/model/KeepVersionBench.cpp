// Keeping a version on every save: compressing the document and writing it
// safely, against the bare level-9 compression plus the safe write it needs.
#include "model/ProjectSave.h"
#include "model/ProjectVersionKeep.h"

#include "bench/BenchTimed.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

/** A project-like JSON text of about `bytes` bytes. */
QByteArray documentOf(qsizetype bytes)
{
    QByteArray doc("{\n    \"clips\": [\n");
    for (int i = 0; doc.size() < bytes; ++i)
        doc += "        {\"name\": \"Clip " + QByteArray::number(i) + "\", \"start\": " + QByteArray::number(i * 1.25) +
               ", \"filePath\": \"Audio/take_" + QByteArray::number(i % 97) + ".wav\", \"gainDb\": -" +
               QByteArray::number(i % 13) + "},\n";
    doc += "    ]\n}\n";
    return doc;
}

void KeepProjectVersion(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString project = dir.path() + QStringLiteral("/Song.morvellan");
    QByteArray doc = documentOf(qsizetype(state.range(0)) << 20);
    int generation = 0;
    auto change = [&] { // every save differs from the one before
        const QByteArray mark = QByteArray::number(++generation).rightJustified(10, '0');
        doc.replace(doc.size() - 14, mark.size(), mark);
    };

    // The baseline: the compression and the safe write alone.
    double baseline = 0.0;
    const int runs = 3;
    for (int i = 0; i < runs; ++i) {
        change();
        const auto start = std::chrono::steady_clock::now();
        writeFileSafely(dir.path() + QStringLiteral("/bare.mvv"), qCompress(doc, 9));
        baseline += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    baseline /= runs;

    KeepRequest request;
    request.identity = QStringLiteral("bench");
    benchtimed::timed(state, 1.5 * baseline, [&] {
        change();
        const KeepResult kept = keepProjectVersion(project, doc, request);
        if (kept.status != 0)
            state.SkipWithError("the version was not kept");
    });
    state.counters["bare_ms"] = baseline;
}
BENCHMARK(KeepProjectVersion)->Arg(1)->Arg(10)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

// One blackbox note against what it must cost at least: a clock read and a
// copy of one 192-byte slot. budget_ratio is three times that bare cost over
// the note's (>= 1 within budget), on one thread and on eight at once.
#include "services/crash/Blackbox.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <time.h>

namespace {

void openRecord()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/morvellan-bench-blackbox");
        QDir().mkpath(dir);
        ::setenv("MORVELLAN_CRASH_DIR", dir.toLocal8Bit().constData(), 1);
        blackbox::open();
    });
}

double nsPerCall(int count, auto&& body)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        body(i);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / count;
}

void BlackboxNote(benchmark::State& state)
{
    openRecord();
    constexpr int kCalls = 20000;
    static thread_local char copies[8][192];
    const char source[192] = "load plugin Synth.vst3 (track 3)";
    double bare = 0.0, note = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        bare += nsPerCall(kCalls, [&](int i) {
            struct timespec ts;
            ::clock_gettime(CLOCK_REALTIME, &ts);
            std::memcpy(copies[i & 7], source, sizeof source);
            benchmark::DoNotOptimize(ts);
            benchmark::ClobberMemory();
        });
        note += nsPerCall(kCalls, [](int i) { blackbox::note("load plugin %s (track %d)", "Synth.vst3", i); });
        ++rounds;
    }
    state.counters["note_ns"] = benchmark::Counter(note / rounds, benchmark::Counter::kAvgThreads);
    state.counters["bare_ns"] = benchmark::Counter(bare / rounds, benchmark::Counter::kAvgThreads);
    state.counters["budget_ratio"] = benchmark::Counter(3.0 * bare / note, benchmark::Counter::kAvgThreads);
}

} // namespace

BENCHMARK(BlackboxNote)->Threads(1)->Threads(8)->Iterations(20)->UseRealTime();

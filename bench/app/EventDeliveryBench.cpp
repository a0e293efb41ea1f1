// Cost of the guarded event delivery, with the performance log off (one flag
// test on top of Qt's own delivery) and on (timing of outermost deliveries).
#include "bench/BenchApplication.h"
#include "services/crash/PerfLog.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QObject>

namespace {

class Sink : public QObject
{
public:
    int count = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
};

void deliver(benchmark::State& state, bool perfLogOn)
{
    const BenchApplication app;
    if (app.get() == nullptr) {
        state.SkipWithError("another application object exists");
        return;
    }
    PerfLog& log = perfLog();
    const bool was = log.enabled.exchange(perfLogOn);
    Sink sink;
    QEvent event(QEvent::User);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoreApplication::sendEvent(&sink, &event));
    log.enabled = was;
    state.SetItemsProcessed(state.iterations());
}

void BM_EventDeliveryPerfLogOff(benchmark::State& state)
{
    deliver(state, false);
}

void BM_EventDeliveryPerfLogOn(benchmark::State& state)
{
    deliver(state, true);
}

} // namespace

BENCHMARK(BM_EventDeliveryPerfLogOff);
BENCHMARK(BM_EventDeliveryPerfLogOn);

// Cost of the guarded event delivery, with the performance log off (one flag
// test on top of Qt's own delivery) and on (timing of outermost deliveries).
#include "app/MorvellanApplication.h"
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

MorvellanApplication* benchApplication()
{
    static MorvellanApplication* application = [] () -> MorvellanApplication* {
        if (QCoreApplication::instance())
            return dynamic_cast<MorvellanApplication*>(QCoreApplication::instance());
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "morvellan_bench";
        static char* argv[] = { name, nullptr };
        return new MorvellanApplication(argc, argv); // lives until the process ends
    }();
    return application;
}

void deliver(benchmark::State& state, bool perfLogOn)
{
    if (!benchApplication()) {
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

// The in-process host first: its rings name a member "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/vst3/Vst3Logs.h"

#include "plugins/readycopy/SafetyChild.h"

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "plugins/router/BackendRouter.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace readysafety {

namespace {

struct ChildRun {
    QString resultPath;
    QString pluginPath;
    QElapsedTimer clock;
};

// One run per process, created on first use. A writePhase that comes before beginChildRun finds an
// empty result path and a clock that was not started.
ChildRun& run()
{
    static ChildRun r;
    return r;
}

} // namespace

void beginChildRun(const QString& resultPath, const QString& pluginPath)
{
    run().resultPath = resultPath;
    run().pluginPath = pluginPath;
    run().clock.start();
}

void writePhase(const QString& phase, bool done, bool ok, const QString& note)
{
    const ChildRun& r = run();
    const QJsonObject o { { QStringLiteral("phase"), phase },
                          { QStringLiteral("ms"), double(r.clock.isValid() ? r.clock.elapsed() : 0) },
                          { QStringLiteral("done"), done },
                          { QStringLiteral("ok"), ok },
                          { QStringLiteral("note"), note },
                          { QStringLiteral("plugin"), r.pluginPath } };
    // Without a result path only the timing line below is written. Each phase replaces the one
    // before it, so the file holds just the latest. If the open or the commit fails, the earlier
    // phase stays there and the runner goes on timing that one.
    if (!r.resultPath.isEmpty()) {
        QSaveFile file(r.resultPath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }
    std::string line = "safety: " + phase.toStdString();
    if (done)
        line += ok ? " done ok" : " done FAILED";
    vst3host::loadTimingMark(line);
}

ChildCalls& childCalls()
{
    // Built once and handed out by reference, so a single member can be swapped and stays swapped
    // for the rest of the process. The UTF-8 pointers given to the host come from temporaries and
    // are valid only until the call returns.
    static ChildCalls calls {
        [] { return engine::isProcessing(); },
        [](const QString& path) { return vst3host::requestReadyCopyUrgent(path.toUtf8().constData()); },
        [](const QString& path) { return int(vst3host::readyCopyState(path.toUtf8().constData())); },
        [](const QString& path) { return morvellan::plugins::loadVst3(path.toUtf8().constData(), 0, 0); },
        [](std::int32_t id) { return engine::pluginExists(id); },
        [](std::int32_t id) { morvellan::plugins::removePluginInstance(id); },
        [] { vst3host::releaseAllReadyCopies(); },
    };
    return calls;
}

ChildWaits& childWaits()
{
    // Changes made through the reference last until the process ends; nothing here restores the
    // defaults.
    static ChildWaits waits;
    return waits;
}

} // namespace readysafety

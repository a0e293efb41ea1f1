/*
 * Runs one forced preview harvest to its end on the calling thread and turns the outcome into
 * JSON. The done signal fills the counts while the wait loop passes events, but the controller's
 * own harvesting flag is what ends the wait.
 */
#include "devtools/harness/PictureHarvest.h"

#include "ui/plugins/controller/PluginController.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace harness {

PictureHarvestResult runPictureHarvest(PluginController& controller, qint64 limitMs)
{
    PictureHarvestResult result;
    // Each harvest ends with one previewHarvestDone; the last one counts.
    const QMetaObject::Connection done =
        QObject::connect(&controller, &PluginController::previewHarvestDone, [&result](int captured, int attempted) {
            result.captured = captured;
            result.attempted = attempted;
            result.finished = true;
        });
    QElapsedTimer timer;
    timer.start();
    // Queued only after the connection stands, so a harvest that ends inside this call is still
    // counted.
    controller.queuePreviewHarvest(true);
    while (controller.harvesting && timer.elapsed() <= limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop leaves on a lowered flag or on the limit, so a flag still up here means the limit
    // ended it.
    result.timedOut = controller.harvesting;
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    // The lambda refers to the local result; left connected, a later harvest would write into a
    // dead object.
    QObject::disconnect(done);
    result.stats = controller.previewHarvestStats();
    return result;
}

bool pictureHarvestWanted()
{
    return !qEnvironmentVariableIsEmpty("MORVELLAN_PLUGIN_PREVIEW_DIR") &&
           !qEnvironmentVariableIsEmpty("MORVELLAN_PREVIEW_SHOT_SETTINGS");
}

QJsonObject pictureHarvestReport(const PictureHarvestResult& result)
{
    QJsonObject o{ { QStringLiteral("previewHarvestMs"), result.ms },
                   { QStringLiteral("previewHarvestCaptured"), result.captured },
                   { QStringLiteral("previewHarvestAttempted"), result.attempted },
                   { QStringLiteral("previewHarvestStats"), result.stats } };
    if (result.timedOut)
        o.insert(QStringLiteral("previewHarvestTimedOut"), true);
    return o;
}

} // namespace harness

#pragma once
// The benchmark runner's picture harvest: every catalogued plug-in is pictured
// (forced past the test-switch and offscreen checks) and the runner waits for
// the harvest to end. [[ gui_thread ]]

#include <QJsonObject>
#include <QString>

class PluginController;

namespace harness {

struct PictureHarvestResult {
    double ms = 0.0;         // from the queueing to the end of the wait
    int captured = 0;        // from the last previewHarvestDone
    int attempted = 0;
    bool finished = false;   // previewHarvestDone arrived
    bool timedOut = false;   // still harvesting at the limit
    QString stats;           // the controller's previewHarvestStats
};

/** Longest wait for a harvest, in milliseconds. */
inline constexpr qint64 kPictureHarvestLimitMs = 1'799'999;

/** Queues the harvest with force, then turns the event loop 20 ms at a time
    while the controller harvests, at most limitMs. */
PictureHarvestResult runPictureHarvest(PluginController& controller, qint64 limitMs = kPictureHarvestLimitMs);

/** Both MORVELLAN_PLUGIN_PREVIEW_DIR and MORVELLAN_PREVIEW_SHOT_SETTINGS are set and not empty. */
bool pictureHarvestWanted();

/** "previewHarvestMs", "previewHarvestCaptured", "previewHarvestAttempted",
    "previewHarvestStats" and, when the limit was reached, "previewHarvestTimedOut". */
QJsonObject pictureHarvestReport(const PictureHarvestResult& result);

} // namespace harness

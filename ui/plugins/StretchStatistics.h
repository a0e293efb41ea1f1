#pragma once
// The measurements of the stretch checks on one editor window and one plug-in
// in it: the window's state, pictures of what the screen shows, native drags
// and their timing, clicks at plug-in points, where probe points land and how
// much the editor's drawing changes while a note plays. Waiting goes through
// the run's wait function, which keeps the event loop going. [[ gui_thread ]]

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>

class PluginContainerWindow;

namespace pluginui {

struct StretchCheckRun
{
    QString folder;                 ///< pictures are written here
    std::function<void(int)> wait;  ///< waits that many ms while events run
    bool noShots = false;           ///< MORVELLAN_STRETCH_NO_SHOTS
    QJsonObject timing;             ///< the last drag's timing
    void pause(int ms) const
    {
        if (wait)
            wait(ms);
    }
};

QJsonObject windowState(const PluginContainerWindow* window, std::int32_t id);
/** The screen's picture of the window saved as `name`.png; its path or the fallback texts. */
QString takeShot(const StretchCheckRun& run, PluginContainerWindow* window, const QString& name);
/** Press at `start`, `steps` moves every 25 ms to start + offset, release; the half-way picture's value. */
QString timedDrag(StretchCheckRun& run, PluginContainerWindow* window, QPoint start, QPoint offset, int steps,
                  const QString& midName);
void pressAt(const StretchCheckRun& run, PluginContainerWindow* window, QPointF point);
/** Share of sampled pixels that changed while note 60 played, 0..100; -1 without pictures. */
double drawingChangedPct(const StretchCheckRun& run, PluginContainerWindow* window, std::int32_t id);
QJsonObject probeHits(PluginContainerWindow* window, std::int32_t id);
/** Clicks at the plug-in points of MORVELLAN_STRETCH_CLICKS ("x,y;x,y"), a picture after each. */
QJsonArray runScriptedClicks(const StretchCheckRun& run, PluginContainerWindow* window, std::int32_t id,
                             const QString& name);

} // namespace pluginui

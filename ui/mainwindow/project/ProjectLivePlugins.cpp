// The project's plug-ins let go of before another project comes in.

#include "ui/mainwindow/project/ProjectLive.h"

#include "engine/instances/PluginInstances.h"
#include "model/ClipData.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/timeline/TimelineView.h"

#include <QSet>

#include <algorithm>

namespace projectlive {

namespace {

/** Instances the project keeps elsewhere: clip effects go with their clips, the
    window's hidden helpers (twins, chop samplers, previews) are no part of it. */
QSet<std::int32_t> keptApart(const MainWindow& w)
{
    QSet<std::int32_t> apart = w.hiddenPluginIds;
    auto addChains = [&apart](const QList<morvellan::ClipData*>& clips) {
        for (const morvellan::ClipData* clip : clips)
            if (clip)
                for (const morvellan::ClipEffectEntry& e : clip->clipEffects)
                    apart.insert(e.instanceId);
    };
    if (w.timeline)
        addChains(w.timeline->clips);
    for (const ArrangementEntry& a : w.arrangements)
        addChains(a.clips);
    for (auto it = w.clipEffectIds.cbegin(); it != w.clipEffectIds.cend(); ++it)
        apart.insert(it.key());
    return apart;
}

} // namespace

void releasePlugins(MainWindow& w)
{
    PluginController* controller = w.pluginController();
    const QSet<std::int32_t> apart = keptApart(w);
    QList<std::int32_t> ids;
    for (const auto& [id, name] : controller->live())
        if (id > 0 && !apart.contains(id) && !ids.contains(id) && !controller->modulePath(id).isEmpty())
            ids.append(id);
    std::vector<std::int32_t>& hidden = ::hiddenPluginIds();
    for (const std::int32_t id : std::as_const(w.adoptedPluginIds)) {
        if (const auto it = std::find(hidden.begin(), hidden.end(), id); it != hidden.end())
            hidden.erase(it);
        if (id > 0 && !apart.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    w.adoptedPluginIds.clear();
    for (const std::int32_t id : std::as_const(ids)) {
        engine::removePlugin(id);
        // Back ends without an unload entry take the instance out themselves.
        if (engine::pluginExists(id))
            morvellan::plugins::removePluginInstance(id);
        controller->dropForgottenInstance(id);
    }
    if (MixerView* mixer = w.mixerViewWidget.data())
        mixer->clearPluginPlaces();
}

} // namespace projectlive

// The project's plug-ins and effect racks as they live now, written into a
// project state, and let go of before another project comes in.

#include "ui/mainwindow/project/ProjectLive.h"

#include "engine/instances/PluginInstances.h"
#include "model/ClipData.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/timeline/TimelineView.h"

#include <QSet>

#include <algorithm>

namespace projectlive {

namespace {

bool stillRestoring(std::int32_t id)
{
    return id >= pluginrestore::kPlaceholderFirst && id <= pluginrestore::kPlaceholderLast;
}

void settleAsPatternEffect(morvellan::PluginState& p)
{
    p.role = QStringLiteral("patternEffect");
    p.mixerChannel = -1;
    p.slotIndex = -1;
    p.rackChain = -1;
    p.rackSlot = -1;
}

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

void writePlugins(const MainWindow& w, morvellan::ProjectState& state, const CaptureAllFn& captureAll,
                  const CaptureFn& capture)
{
    QList<morvellan::PluginState> live;
    if (captureAll)
        captureAll(live);
    const QSet<std::int32_t> apart = keptApart(w);

    QList<morvellan::PluginState> plugins;
    QSet<std::int32_t> written;
    for (morvellan::PluginState& p : live) {
        if (p.refId <= 0 || apart.contains(p.refId) || written.contains(p.refId))
            continue;
        // A pattern's own effect sits on no strip.
        if (w.adoptedPluginIds.contains(p.refId) && p.mixerChannel == -1)
            settleAsPatternEffect(p);
        written.insert(p.refId);
        plugins.append(p);
    }
    // Pattern effects the instance list leaves out.
    for (const std::int32_t id : w.adoptedPluginIds) {
        if (id <= 0 || apart.contains(id) || written.contains(id))
            continue;
        morvellan::PluginState p;
        if (!capture || !capture(id, pluginui::instanceDisplayName(id), p))
            continue;
        settleAsPatternEffect(p);
        written.insert(id);
        plugins.append(p);
    }
    // Still being restored: the record as opened, under the placeholder the window names it by.
    if (w.pluginIdMap)
        for (const morvellan::PluginState& opened : w.appliedState.plugins) {
            const std::int32_t id = w.pluginIdMap->value(opened.refId, 0);
            if (!stillRestoring(id) || written.contains(id))
                continue;
            morvellan::PluginState p = opened;
            p.refId = id;
            written.insert(id);
            plugins.append(p);
        }
    // Did not load: the record as opened, under its stand-in id, so that nothing is lost.
    for (auto it = w.missingPlugins.cbegin(); it != w.missingPlugins.cend(); ++it)
        if (!written.contains(it.key())) {
            written.insert(it.key());
            plugins.append(*it);
        }
    // In id order: saves of an unchanged project compare equal.
    std::sort(plugins.begin(), plugins.end(), [](const morvellan::PluginState& a, const morvellan::PluginState& b) {
        return a.refId < b.refId;
    });
    state.plugins = plugins;

    if (const MixerView* mixer = w.mixerViewWidget.data())
        state.effectRacks = mixer->effectRackStates();
}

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

/*
 * Runs one shared traversal, visitInstances, with a different action for each public function:
 * searching for an id, pushing bypass states, or retiring the instances. Because they share it,
 * all three agree on which entries count as instances. The slots are passed as const and stay in
 * the list, even after their plug-ins are removed from the engine.
 */
#include "ui/mixer/InsertWalks.h"

#include "engine/instances/PluginInstances.h"
#include "plugins/router/PluginBypass.h"
#include "ui/mixer/MixerView.h"

namespace {

template <typename Visit>
void visitInstances(const QList<MixerInsert>& inserts, Visit&& visit)
{
    // A slot with a rack is never visited itself; only the effects in its chains are.
    for (const MixerInsert& slot : inserts) {
        if (!slot.rack) {
            if (slot.pluginId > 0)
                visit(slot);
            continue;
        }
        for (const MixerRackChain& chain : slot.rack->chains)
            for (const MixerInsert& effect : chain.inserts)
                if (effect.pluginId > 0)
                    visit(effect);
    }
}

} // namespace

void insertsContainPlugin(const QList<MixerInsert>& inserts, int pluginId, bool& found)
{
    visitInstances(inserts, [&](const MixerInsert& e) { found = found || e.pluginId == pluginId; });
}

void applyInsertBypass(const QList<MixerInsert>& inserts, bool forceBypass,
                       const std::function<void(std::int32_t, bool)>& setBypassed)
{
    // Only each effect's own flag is read here; a rack slot's bypass flag is not added to its
    // members.
    visitInstances(inserts, [&](const MixerInsert& e) {
        if (setBypassed)
            setBypassed(e.pluginId, forceBypass || e.bypassed);
        else
            engine::setPluginBypassed(e.pluginId, forceBypass || e.bypassed);
    });
}

void retireInsertPlugins(const QList<MixerInsert>& inserts, MixerView* view)
{
    visitInstances(inserts, [&](const MixerInsert& e) {
        // The signal goes out first, while the instance still exists in the engine.
        if (view)
            emit view->pluginInstanceRetired(e.pluginId);
        engine::removePlugin(e.pluginId);
    });
}

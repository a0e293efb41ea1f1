#pragma once
// Walks over the plug-in instances of an insert list: the slots in order, a
// rack slot's chains and their effects (not the rack slot's own id, and no
// deeper racks); ids of 0 or below are skipped. None changes the list.

#include "ui/mixer/MixerStripState.h"

#include <functional>

class MixerView;

/** Sets `found` when an instance has the id; never clears it. */
void insertsContainPlugin(const QList<MixerInsert>& inserts, int pluginId, bool& found);
/** Every instance's bypass (forced, or its own flag) through the given call,
    else the engine's (engine::setPluginBypassed). */
void applyInsertBypass(const QList<MixerInsert>& inserts, bool forceBypass,
                       const std::function<void(std::int32_t, bool)>& setBypassed = {});
/** Announces each instance on the view, then removes it from the engine. */
void retireInsertPlugins(const QList<MixerInsert>& inserts, MixerView* view);

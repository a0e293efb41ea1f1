#pragma once
// Instance lifetime and the per-instance queries answered from the note
// tables and the engine's own per-instance state.

#include "engine/instances/PluginId.h"

namespace engine {

/** True only for an instance a back end holds (never for ids <= 0, the
    reserved range or ids no back end knows). [[ gui_thread ]] */
bool pluginExists(PluginId id);

/** Removes an instance: main-audio-thread list, extra-output routes, the back
    end's instance, mix and gain entries and the controller state. [[ gui_thread ]] */
void removePlugin(PluginId id);

/** Project clear: every back end releases its instances; mix, gain and
    controller states return to their defaults. [[ gui_thread ]] */
void resetAllPlugins();

/** After a saved state was applied: a state restore may reset the plug-in's
    bend, so the tuning bend is sent again when it carries cents. */
void afterPluginStateApplied(PluginId id);

/** In-house: a live plug-in object; CLAP: always; others: MPE on. */
bool acceptsNoteExpressions(PluginId id);

} // namespace engine

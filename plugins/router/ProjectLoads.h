#pragma once
// The back-end calls a project's plug-in loads make beyond loadVst3 and loadVst2:
// CLAP with a plug-in id, in-house plug-ins by uid, and the fault query. [[ gui_thread ]]

#include <cstdint>

namespace morvellan::plugins {

/** A CLAP plug-in of the module; a null or empty id picks its first plug-in. The id or a negative code. */
std::int32_t loadClap(const char* pathUtf8, const char* clapId, std::int32_t channel);

} // namespace morvellan::plugins

namespace engine {

/** An in-house plug-in instance from its uid; negative on failure. */
std::int32_t createInHousePlugin(const char* uidUtf8, std::int32_t channel);

/** Sets the sidechain source (128 or more: none) of a CLAP, VST2 or in-process
    VST3 instance; other ids are ignored. */
void setPluginSidechainSource(std::int32_t id, std::int32_t source);

/** True when the instance crashed or was quarantined. [[ any_thread ]] */
bool pluginFaulted(std::int32_t id);

} // namespace engine

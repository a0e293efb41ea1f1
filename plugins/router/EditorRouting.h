#pragma once
// Opening and closing a plug-in's own editor inside a native window of the
// program, routed by the id's range to the back end that runs it. [[ gui_thread ]]

#include <cstdint>

namespace engine {

/** Opens the editor as a child of the X11 window `parent`; false when the back end has none or failed. */
bool showPluginEditor(std::int32_t id, std::uintptr_t parent);
/** Closes an open editor; false when none was open. */
bool hidePluginEditor(std::int32_t id);

} // namespace engine

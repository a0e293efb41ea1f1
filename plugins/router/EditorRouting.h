#pragma once
// Opening and closing a plug-in's own editor inside a native window of the
// program, routed by the id's range to the back end that runs it. [[ gui_thread ]]

#include <cstdint>

namespace engine {

/** Opens the editor as a child of the X11 window `parent`; false when the back end has none or failed. */
bool showPluginEditor(std::int32_t id, std::uintptr_t parent);
/** Closes an open editor; false when none was open. */
bool hidePluginEditor(std::int32_t id);
/** The open editor's size in physical pixels; false when the back end reports none. */
bool pluginEditorSize(std::int32_t id, std::int32_t* width, std::int32_t* height);
/** Takes (clears) the size the plug-in asked its editor to have since the last call;
    true when one was pending with both sides above 0. False for in-house and reserved
    ids and when an output is missing. */
bool takeEditorResizeRequest(std::int32_t id, std::int32_t* width, std::int32_t* height);

} // namespace engine

#pragma once
// Fills the window's audio-tool hooks with the flows of this folder. [[ gui_thread ]]

namespace audiotoolflows {

void installHooks();

} // namespace audiotoolflows

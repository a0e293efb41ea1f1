#pragma once

namespace vst3host {

/** Frees every in-process VST3 instance, ready copy and module (each under the
    fault guard). [[ gui_thread ]] */
void shutdownAll();

/** True after shutdownAll left a module loaded because a ready-copy build was
    still running; the process must then end without further teardown. */
bool mustEndAtOnce();

} // namespace vst3host

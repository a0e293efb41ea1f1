#pragma once

namespace engine {

/** Process-wide default of whether VST3 plug-ins load out of process.
    Set once at start-up from `plugins/vst3OutOfProcess`. [[ gui_thread ]] */
void setVst3OutOfProcessDefault(bool outOfProcess);

/** The default set by setVst3OutOfProcessDefault (false until then). [[ any_thread ]] */
bool vst3OutOfProcessDefault();

} // namespace engine

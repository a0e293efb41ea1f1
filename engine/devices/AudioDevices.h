#pragma once

namespace audiodev {

/** Stops everything that makes sound and releases every plug-in back end:
    sequencer side, device stream and its engine state, PortAudio, mix workers,
    timer resolution, out-of-process hosts, in-house plug-ins, CLAP, in-process
    VST3. Safe when the engine never started. [[ gui_thread ]] */
void stopEngine();

} // namespace audiodev

#pragma once

namespace midiio {

/** Number of MIDI input ports in the port list. [[ any_thread ]] */
int inputPortCount();

/** True when MIDI input port `index` is open. [[ any_thread ]] */
bool isInputPortOpen(int index);

/** True while the MIDI input thread runs. [[ any_thread ]] */
bool isInputRunning();

} // namespace midiio

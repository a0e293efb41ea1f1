#include "engine/devices/MidiIo.h"

namespace midiio {

// No MIDI ports are opened yet.
int inputPortCount() { return 0; }
bool isInputPortOpen(int) { return false; }
bool isInputRunning() { return false; }

} // namespace midiio

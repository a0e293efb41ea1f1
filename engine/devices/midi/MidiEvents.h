#pragma once
// Internals shared by the MIDI input, output and back-end files.

#include "engine/devices/MidiIo.h"

namespace midiio::detail {

/** One-time set-up of the input ring's cell sequence numbers. [[ any_thread ]] */
void ensureInputRing();
/** Flags of the input scan that the output listing reads. */
bool scanStartedOnce();
bool inputPortsListed();
/** The RtMidi back end: JACK when a JACK server answers, else ALSA. */
MidiBackend& rtMidiBackend();

} // namespace midiio::detail

/*
 * Connects the audio-tool hooks to the MIDI extraction and stem separation flows, so that code
 * knowing just the hooks can start them. The lambdas capture nothing, and a second call simply
 * assigns the same four again.
 */
#include "tools/ui/AudioToolFlows.h"

#include "tools/ui/ExtractMidiFlow.h"
#include "tools/ui/StemFlow.h"
#include "ui/audiotools/AudioToolHooks.h"

namespace audiotoolflows {

void installHooks()
{
    audiotools::ToolHooks& h = audiotools::toolHooks();
    h.extractMidi = [](MainWindow& w, morvellan::ClipData* clip) { extractmidi::extractMidiFromClip(w, clip); };
    h.separateStems = [](MainWindow& w, morvellan::ClipData* clip) { stemflow::separateStemsFromClip(w, clip); };
    h.stemsModelAvailable = [](MainWindow&) { return !stemflow::findModelForStems().isEmpty(); };
    h.separationRunning = [](MainWindow& w) { return stemflow::separationRunning(w); };
}

} // namespace audiotoolflows

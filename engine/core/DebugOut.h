#pragma once

namespace engine {

/** Receives every debugger-output line of the engine and the device layer
    (the line includes its line feed). */
using DebugSink = void (*)(const char* line, void* user);

/** Writes one diagnostic line to the current sink (stderr when none is set).
    Never call it on the audio thread. [[ any_thread ]] */
void debugOut(const char* line);

/** Replaces the sink; null restores stderr. Tests capture lines with it. [[ any_thread ]] */
void setDebugSink(DebugSink sink, void* user);

} // namespace engine

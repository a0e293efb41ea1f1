#pragma once
// Channel-wide routing entries of the mixer view: the reset of every channel
// record, a channel's VCA gain, the list of live instances over every back
// end, and the Audio Unit loader (none on this platform). [[ gui_thread ]]

#include <cstdint>

namespace engine {

/** Every channel record without instrument, inserts, sends (destinations -1,
    levels 1.0) or extra instruments; the routing generation moves on. */
void resetChannelRouting();

/** 1.0 outside 0..127; else the product of the levels of the VCA channels in
    the channel's group mask (a VCA's volume automation value while it has one). */
float channelVcaGain(int channel);

/** Gives an instance's name into out (at most width bytes with the terminating
    zero); installed by the layer that knows the back ends' names. */
using PluginInstanceNamer = void (*)(std::int32_t id, char* out, int width);
void setPluginInstanceNamer(PluginInstanceNamer namer);

/** Up to capacity live instances of every back end in the engine's order: ids
    and names cut to nameWidth - 1 bytes (at a character boundary) and
    terminated; 0 when a buffer is null, nameWidth is below 2 or capacity below 1. */
int listPluginInstances(std::int32_t* ids, char* names, int nameWidth, int capacity);

/** Audio Units do not exist here: always -1. */
int loadAudioUnit(const char* auId, const char* path, int track);

} // namespace engine

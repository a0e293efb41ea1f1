#pragma once
// Device stream state that the engine reads: the running rate and block size.
// Written on the GUI thread by the start operations; the callback only reads.

#include <cstdint>
#include <string>

namespace engine {

/** The engine's running sample rate in Hz (44100 until a start sets it). [[ any_thread ]] */
int sampleRate();

/** Sets the engine rate when rate > 0. [[ gui_thread ]] */
void setSampleRate(std::int32_t rate);

/** The engine's block size in frames; 0 until the first successful start. [[ any_thread ]] */
int blockFrames();

/** The block size plug-ins are prepared with, also before any device has run:
    the engine block size when set, else "MORVELLAN_AUDIO_BLOCK" (64..2048)
    when it parses to a non-zero value, else the preferred block size
    (64..2048) or 512 when none is preferred. [[ gui_thread ]] */
unsigned effectiveBlockFrames();

/** Moves the song, pattern and step-clock positions from one rate to another
    (rounded), republishes them and re-derives the step position. [[ gui_thread ]] */
void rescalePositions(int oldRate, int newRate);

} // namespace engine

namespace audiodev {

/** Preferred block size: <= 0 means automatic (0), otherwise 64..2048. [[ gui_thread ]] */
void setPreferredBlockSize(int frames);

/** Prepares the engine with no device: fixes the rate (44100, 48000, 88200 or
    96000; anything else gives 44100) and the block size (1024 when not above
    0, then 64..2048). No stream exists afterwards: blocks are rendered only by
    the offline renderer. A one-way switch for the process. Returns the result
    text, or "Audio Engine Already Running" while a device stream exists. [[ gui_thread ]] */
std::string startRenderOnly(int rate, int blockFrames);

/** True once startRenderOnly ran. [[ any_thread ]] */
bool isRenderOnly();

/** The device status text ("no stream" until a start). [[ gui_thread ]] */
std::string statusText();

/** The result text of the last start ("Audio Engine Ready" until a start). [[ gui_thread ]] */
std::string resultText();

/** True while a device stream is open. No device streams are opened yet. [[ any_thread ]] */
bool hasDeviceStream();

} // namespace audiodev

#pragma once
// Device input in the audio callback: the generated test input, input peaks,
// the input tap and input monitoring (direct to the master, or through a
// mixer channel), with 256-frame fades on every monitoring change.

#include <cstdint>

namespace engine {

// ---- Test input (GUI side setters; read once per block) ----

/** 0..64: above 0 the engine uses a generated input of this many channels, even without an input stream. */
void setForcedInputChannels(int channels);
int forcedInputChannels();
/** 0..64: above 0 (with device input) the device input is read as this many channels and replaced by the tone. */
void setVirtualInputChannels(int channels);
int virtualInputChannels();
/** Bit i selects input channel i (i below 31) for the test tone; 0 = off. */
void setTestTone(int mask, float amplitude);
/** Harmonic mode (220 Hz x (channel + 1)) instead of the single 440 Hz tone; restarts its phases. */
void setTestToneHarmonic(bool harmonic);

/** Largest absolute input sample of a channel (0..63) since the last take; resets it. [[ gui_thread ]] */
float takeInputPeak(int channel);

// ---- Input tap ----

using InputTapFunction = void (*)(void* context, const float* input, std::uint32_t frames, int channels);
/** Publishes the tap (null clears it) and clears its start stamp. The caller
    makes sure no callback still uses an old context. [[ gui_thread ]] */
void setInputTap(InputTapFunction function, void* context);
/** Song seconds of the first tapped frame; false until the tap saw a block. */
bool inputTapStartSeconds(double* seconds);

// ---- Monitoring ----

/** Tracks outside 0..127 are ignored; a selector of 256 or more stores 0. */
void setTrackInputSelector(int track, int selector);
/** 0 off, 1 direct to the master, 2 through the channel; 3 or more stores 0. */
void setTrackMonitorMode(int track, int mode);
/** The track's monitor mode, 0 outside 0..127. */
int trackMonitorMode(int track);
/** The track's input selector, 0 outside 0..127. */
int trackInputSelector(int track);

// ---- Callback side [[ audio_thread ]] ----

struct DeviceInputBlock {
    const float* data = nullptr;  // interleaved, channels per frame; null = no input
    int channels = 0;
    bool monitoring = false;      // monitoring is active for the block
};

/** Block entry, after the channel activity: picks or generates the input,
    raises the peaks, calls the tap and latches the monitoring modes (channels
    monitored through their strip get hasInput). */
DeviceInputBlock rtBeginDeviceInput(const void* deviceInput, std::uint32_t frames, double rate, int usedChannels);

/** Sub-block: direct monitoring into the direct and master buses. */
void rtMonitorDirect(const DeviceInputBlock& in, std::uint32_t done, std::uint32_t n, float* directLeft,
                     float* directRight, float* masterLeft, float* masterRight);

/** Sub-block: monitoring through the channels (into their input buffers). */
void rtMonitorThroughChannels(const DeviceInputBlock& in, std::uint32_t done, std::uint32_t n);

} // namespace engine

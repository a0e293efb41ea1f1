#pragma once
// The device layer: the PortAudio device stream of the engine, its automatic
// device choice and fallbacks, block size and rate, device lists and the
// settings and status accessors. Everything runs on the GUI thread unless
// marked otherwise; diagnostics are single "Morvellan audio: " lines on the
// debug output (engine::debugOut).

#include <portaudio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace audiodev {

/** Stops everything that makes sound and releases every plug-in back end:
    sequencer thread, device stream, PortAudio, mix workers, timer resolution,
    out-of-process hosts, in-house plug-ins, CLAP, in-process VST3. Safe when
    the engine never started. [[ gui_thread ]] */
void stopEngine();

// ---- Start and fallbacks ----

/** The device stream's callback: the engine's block callback, on a thread
    raised to real-time priority at its first call. [[ audio_thread ]] */
int deviceStreamCallback(const void* input, void* output, unsigned long frameCount,
                         const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags, void* userData);
/** Opens and starts the device stream; returns the one-line result text. */
std::string startEngine();
/** Initialises PortAudio on demand; false after a render-only start. */
bool ensurePortAudio();
/** Fills input parameters for a usable input device (at most 64 channels). */
bool inputParameters(int inputDevice, PaStreamParameters* params, int blockFrames, double rate);
/** blockFrames / rate for an ASIO device with a block and a rate, else the default. */
double suggestedLatency(int device, double defaultLatency, int blockFrames, double rate);
/** Opens the device stream with the rate and duplex fallbacks. */
bool openStream(const PaStreamParameters* output, int blockFrames, double rate, const char* what,
                PaStreamParameters* input, bool* inputOpened);
/** The chain of fallback devices; sets the output and input device. */
bool openWithDeviceFallbacks(int blockFrames, int* outputDevice, int* inputDevice);
/** True once the open stream delivered a buffer (at most 400 ms). */
bool checkFirstBuffer();
/** True when the device's label is in the failed-device list. */
bool isFailedDevice(int device);
/** "%s (%s)": device name and host API name ("?" without host API information), at most 255 characters. */
std::string deviceLabel(int device);

// ---- Block size and rate ----

double chooseSampleRate(int device);
unsigned chooseBlockSize(int device);
/** 44100, 48000, 88200 or 96000 is stored; anything else stores 0 (device default). */
void setPreferredSampleRate(int rate);
int preferredSampleRate();

// ---- Stop, restart, rescan ----

/** Reopens the device (plug-in states kept across a rate change). Does nothing
    while an offline render drives the callback. */
void restartDevice();
/** Re-enumerates and reopens; false (nothing changed) while render-only,
    recording or rendering offline. */
bool rescanDevices();
/** Stops the device stream for an offline render (it stays open and counts as
    running); true when a stream existed. */
bool pauseStreamForRender();
/** Restarts the stream after the render; when that fails, closes it and opens
    a device afresh (startEngine). */
void resumeStreamAfterRender();
/** Count of completed restarts and rescans. [[ any_thread ]] */
std::uint64_t deviceChangeCount();
/** Grows by one each time the device stream is stopped and closed. [[ any_thread ]] */
std::uint64_t deviceGeneration();

// ---- Automatic device choice ----

int chooseOutputDevice();
int chooseInputDevice(int outputDevice);
bool probeOutputDevice(int device);
int probeCallback(const void* input, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo* timeInfo,
                  PaStreamCallbackFlags statusFlags, void* userData);
/** True when a significant word is shared, or the normalised a (two or more
    words, 4+ characters) is a phrase of the normalised b. Not symmetric. */
bool sameHardwareName(const char* a, const char* b);
std::vector<std::string> nameTokens(const char* name);
std::string normalizedName(const char* name);

// ---- Device lists, labels and ASIO details ----

int listDevices(int* indices, char* labels, int labelStride, int* isAsio, int* isDefault, int capacity, bool all);
int listCaptureDevices(int* indices, char* labels, int labelStride, int* usableWithOutput, int* isCurrent, int capacity);
int inputDeviceForLabel(const char* label);
int isSameDriverInput(int device);
int deviceInputChannels(int device);
int isAsioDevice(int device);
bool inputChannelName(int channel, char* text, int capacity);
void showAsioControlPanel(int device, void* window);
std::string outputDeviceLabel();
std::string inputDeviceLabel();
bool isHandsFreeDevice(const PaDeviceInfo* info);
bool isGenericAsioDriver(const char* name);

// ---- Settings and status ----

/** Stores the name, clears the failed-device list; returns the matching output device or -1. */
int setOutputDeviceName(const char* name);
void setInputDeviceName(const char* name);
bool setInputEnabled(bool on);
bool setInputAllowed(bool on);
bool setWasapiExclusive(bool on);
int outputDeviceIndex();
double inputLatencyMs();
double outputLatencyMs();
double roundTripLatencyMs();
int inputChannelCount();
bool hasAudioInput();
int takeInputPeaks(float* peaks, int capacity);
int asioRefusedInputs();
/** The input count of an interface the last opening had to take with only 2
    inputs (any host API), else 0. */
int fallbackInputCount();
int isInputEnabled();
std::uint64_t portAudioInitTime();
int realtimePriorityReport(char* text, int capacity);
double recordingOffsetSeconds();

} // namespace audiodev

namespace engine {

/** Frames of the last device callback. [[ any_thread ]] */
std::uint32_t lastCallbackFrames();
void setBridgeRunwayMs(double ms);
double bridgeRunwayMs();
/** L_max of the delay compensation and the master inserts' latency, frames. */
std::uint32_t delayCompensationLatencyFrames();
std::uint32_t masterLatencyFrames();
/** Monitoring latency of a track (0..127) in its mode, or in a given mode
    (negative = 0, 3 or more = 2); 0 for mode 0 or other tracks. */
double trackMonitorLatencyMs(int track);
double monitorLatencyMsForMode(int track, int mode);

} // namespace engine

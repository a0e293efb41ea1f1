/*
 * Gathers what the device layer knows about its stream, its last results and the user's
 * preferences in one struct, reached through the single instance that state() returns. The atomic
 * members can be read from other threads, while the plain ones have no lock and need to stay on
 * one thread.
 */
#pragma once
// The device stream state of the device layer (internal to engine/devices).

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace audiodev::detail {

struct DeviceStreamState {
    PaStream* stream = nullptr;
    std::atomic<bool> streamOpen { false };
    bool portAudioReady = false;
    std::uint64_t portAudioInitTime = 0;
    std::atomic<bool> renderOnly { false };
    int outputDevice = -1;
    int inputDevice = -1;
    std::atomic<int> inputChannels { 0 };
    double inputLatency = 0.0;
    double outputLatency = 0.0;
    std::atomic<int> sampleRate { 44100 };
    // Zero until a start; effectiveBlockFrames treats it as unset.
    std::atomic<int> blockFrames { 0 };
    std::string statusText = "no stream";
    std::string resultText = "Audio Engine Ready";
    std::vector<std::string> failedDevices;
    int asioRefusedInputs = 0;
    int fallbackInputs = 0; // inputs an interface refused when it opened with 2
    int retryDepth = 0;
    // Zero until prepared; startRenderOnly writes it only while it is zero.
    int preparedRate = 0;
    bool timerRaised = false;
    bool throttlingDone = false;

    // Preferences.
    int preferredSampleRate = 0;
    // Zero means automatic; setPreferredBlockSize keeps other values within 64..2048.
    int preferredBlockSize = 0;
    std::string outputDeviceName;
    std::string inputDeviceName;
    bool inputEnabled = true;
    bool inputAllowed = true;
    bool wasapiExclusive = false;
    std::map<std::string, int> asioPreferredSizes;

    // Automatic choice.
    std::vector<std::pair<int, bool>> probeCache;
    std::atomic<std::uint64_t> probeCounter { 0 };

    std::atomic<std::uint64_t> deviceChangeCount { 0 };
    std::atomic<std::uint64_t> streamCloses { 0 }; // the device generation
};

DeviceStreamState& state();

} // namespace audiodev::detail

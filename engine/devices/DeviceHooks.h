#pragma once
// Steps of the device start and stop that belong to other parts of the
// program (plug-in back ends, sequencer, mix workers, metronome, recording).
// Each is optional: a null step is skipped. Registered once at start-up; the
// engine's own steps (delay compensation, mix workers) are there by default.

#include "engine/pdc/DelayCompensation.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/workers/MixWorkers.h"

namespace midiio {
bool isScanPending();
}
namespace engine {
void prepareMetronomeForRate(int rate);
bool takeStreamActive();
bool inputTapInstalled();
}

namespace audiodev {

struct DeviceHooks {
    // Start (after the first buffer arrived).
    void (*prepareMetronome)(int rate) = &engine::prepareMetronomeForRate; ///< clicks loaded at another rate: re-prepare
    void (*discardVaultedStates)() = nullptr;               ///< rate unchanged: drop the vaulted states
    void (*changePluginSampleRate)(int rate) = nullptr;     ///< re-prepare every plug-in for the rate
    void (*restoreVaultedStates)() = nullptr;
    void (*resendTuningBends)() = nullptr;
    void (*setBackEndBlockSize)(int frames) = nullptr;      ///< VST2 host processes
    void (*raiseClapMaxBlock)(int frames) = nullptr;
    void (*applyDelayCompensation)() = &engine::applyDelayCompensation;
    void (*deviceStarted)() = nullptr;                      ///< pads and audition: the device runs
    // Restart.
    void (*captureVaultedStates)() = nullptr;
    // Flags of neighbours.
    bool (*midiScanPending)() = &midiio::isScanPending;
    bool (*takeStreamActive)() = &engine::takeStreamActive;
    bool (*inputTapInstalled)() = &engine::inputTapInstalled;
    // Latencies of the mix (frames).
    std::uint32_t (*delayCompensationLatency)() = &engine::pdcLatency;        ///< L_max
    std::uint32_t (*masterLatencyFrames)() = &engine::masterInsertLatency;
    // Stop, in this order around the stream and PortAudio steps.
    void (*stopSequencerThread)() = &engine::stopSequencerThread;
    void (*stopMixWorkers)() = &engine::stopMixWorkers;
    void (*shutdownVst3Host)() = nullptr;
    void (*shutdownVst2Hosts)() = nullptr;
    void (*shutdownInHouse)() = nullptr;
    void (*shutdownClap)() = nullptr;
    void (*shutdownInProcessVst3)() = nullptr;
};

/** Replaces the registered steps. [[ gui_thread ]] */
void setDeviceHooks(const DeviceHooks& hooks);

/** The registered steps. [[ gui_thread ]] */
const DeviceHooks& deviceHooks();

} // namespace audiodev

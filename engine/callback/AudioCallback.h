#pragma once
// The block callback: the one place where sound is made.
//
// Runs on the device's audio thread once per device buffer, or on the
// offline render's thread while no device stream runs, never both. It never
// waits, allocates or does I/O: shared state is atomics, snapshots loaded by
// pointer, and the mixer structure copied under a try-lock. Working buffers
// are fixed (2048 frames); a device buffer is rendered in sub-blocks of at
// most 2048 frames.

#include <cstdint>

struct PaStreamCallbackTimeInfo;

namespace engine {

/** Transport record for plug-ins, rewritten at the start of every sub-block. */
struct BlockTransportInfo {
    std::uint64_t clock = 0;       // engine clock of the sub-block's first frame
    std::uint32_t frames = 0;      // sub-block length
    std::uint64_t position = 0;    // patternFrame in pattern mode, else songFrame
    double tempo = 120.0;          // 20..999
    double sampleRate = 44100.0;
    bool playing = false;
    bool valid = false;            // at least one sub-block has run
    double beats = 0.0;
    double barStartBeats = 0.0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
};

/** Musical position for the VST2, in-house and CLAP back ends (end of the sub-block). */
struct PluginMusicalPosition {
    double positionFrames = 0.0;
    double beats = 0.0;
    double barStartBeats = 0.0;
    std::int64_t barIndex = 0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
};

/** PortAudio stream callback form; always returns 0 (continue). */
int audioCallback(const void* input, void* output, unsigned long frameCount,
                  const PaStreamCallbackTimeInfo* timeInfo, unsigned long statusFlags, void* userData);

/** The latest sub-block's transport record. [[ audio_thread ]] */
const BlockTransportInfo& blockTransportInfo();
/** The latest musical position for the back ends. [[ audio_thread ]] */
const PluginMusicalPosition& pluginMusicalPosition();

/** Told the start and length of every sub-block (the plug-in back ends' block
    start). One listener; null removes it. Set it while no block runs. */
using SubBlockListener = void (*)(const BlockTransportInfo& info, void* user);
void setSubBlockListener(SubBlockListener listener, void* user);

/** The audio side's current sub-block length. [[ any_thread ]] */
std::uint32_t currentBlockLength();
void setCurrentBlockLength(std::uint32_t frames);

/** Frames of the latest callback call. [[ any_thread ]] */
std::uint32_t lastDeviceFrames();

/** Calls whose status flags carried output underflow. [[ any_thread ]] */
std::uint64_t outputUnderflowCount();

/** The start/stop fade, 0..1. [[ any_thread ]] */
float transportGain();

/** 2^(global bend semitones / 12), recomputed every block. [[ any_thread ]] */
double globalBendRatio();
/** The global pitch-bend amount in semitones (controller path). [[ any_thread ]] */
void setGlobalBendSemitones(double semitones);

} // namespace engine

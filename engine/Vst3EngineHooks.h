#pragma once
// The engine state that the in-process plug-in hosts read: the processed-block count,
// the processing flag, the sample rate, the block transport, the time signature, the
// parameter-touch counter, the pending VST3 class id and the debugger-output line.
// Written by the audio callback (block count, transport) or the GUI thread; read
// without locks.

#include <atomic>
#include <cstdint>
#include <string>

namespace engine {

/** Processed audio blocks since start. [[ any_thread ]] */
std::uint64_t processedBlockCount();
/** Adds one to the processed-block count; the audio callback calls it once per block. [[ audio_thread ]] */
void countProcessedBlock();

/** True while the device stream or an offline render runs. [[ any_thread ]] */
bool isProcessing();
/** Set by the device layer when the stream starts and after it has stopped (streamRunning). */
void setProcessing(bool processing);

/** The engine's running sample rate in Hz (defined with the device state). [[ any_thread ]] */
std::int32_t sampleRate();
/** Sets the engine rate when rate > 0 (tests and the device start). [[ gui_thread ]] */
void setSampleRate(std::int32_t rate);

/** The transport of the block being rendered; written before plug-ins run. */
struct BlockTransport
{
    std::uint64_t blockStartFrame = 0; ///< frames rendered since the engine started
    std::uint32_t blockFrames = 0;
    std::uint64_t songFrame = 0;        ///< project position at the start of the block
    double tempo = 120.0;
    double sampleRate = 48000.0;
    bool playing = false;
    bool musicalPositionValid = false;
    double ppqPosition = 0.0;
    double barPositionPpq = 0.0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
};

/** The current block's transport. [[ audio_thread ]] */
const BlockTransport& blockTransport();
/** Stores the transport of the next block. [[ audio_thread ]] */
void setBlockTransport(const BlockTransport& transport);

/** The project's time signature (4/4 at start). [[ any_thread ]] */
void projectTimeSignature(std::int32_t& numerator, std::int32_t& denominator);
/** Stores numerator 1-32 and denominator 1, 2, 4, 8, 16 or 32; false for other values. */
bool setTimeSignature(std::int32_t numerator, std::int32_t denominator);

/** Blocks ahead that the sequencer queues timed note events (at least 4). [[ any_thread ]] */
std::uint64_t sequencerLookaheadBlocks();

/** Remembers id (when 0 or more) as the plug-in whose own editor changed a parameter
    last and counts the edit. [[ any_thread ]] */
void noteParameterTouched(std::int32_t id);
std::uint64_t parameterTouchCounter();
std::int32_t lastTouchedPlugin();

/** Gains to apply to an instance's output this block; false when none (the output is
    added unscaled). [[ audio_thread ]] */
bool pluginOutputGains(std::int32_t id, std::int32_t frames, float& leftStart, float& rightStart,
                       float& leftEnd, float& rightEnd);

/** Note events lost because an in-process MIDI ring was full. */
std::atomic<std::uint64_t>& midiRingOverflowCount();

/** Stores a 16-byte VST3 class id for the next in-process load, or clears it (null). [[ gui_thread ]] */
void setPendingVst3ClassId(const std::uint8_t* classId);
/** Takes the pending class id: true and the 16 bytes when one was set; clears it in any case. */
bool takePendingVst3ClassId(std::uint8_t out[16]);

/** "IPDBG " + line to the debugger output (standard error on this platform) when
    MORVELLAN_IPDBG began with "1" when first read. [[ any_thread ]] */
void ipdbgLog(const std::string& line);
/** Whether ipdbgLog writes anything, so callers on the audio thread format only then. */
bool ipdbgEnabled();

} // namespace engine

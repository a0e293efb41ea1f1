#pragma once
// The transport record shared by the GUI side and the audio callback.
//
// Threads: while a device stream runs, the audio callback is the only writer of
// the audio-side positions (songFrame, patternFrame, stepClockFrame,
// engineClock, positionBeats); the GUI side changes them only through the
// transport ring. The GUI writes the loop, song-end, tempo and pending fields
// directly; every field is an atomic word so a reader sees the old or the new
// value, never a torn one (relaxed order unless stated).

#include <atomic>
#include <cstdint>

namespace engine {

struct TransportState {
    std::atomic<bool> streamRunning { false };     // device stream runs: posts go through the ring
    std::atomic<bool> offlineRendering { false };  // an offline render drives the callback
    std::atomic<bool> playing { false };
    std::atomic<bool> patternMode { false };
    std::atomic<std::uint64_t> songFrame { 0 };
    std::atomic<std::uint64_t> patternFrame { 0 };       // below patternLengthFrames
    std::atomic<std::uint64_t> publishedSongFrame { 0 };
    std::atomic<std::uint64_t> publishedPatternFrame { 0 };
    std::atomic<std::uint64_t> stepClockFrame { 0 };
    std::atomic<std::uint64_t> engineClock { 0 };        // frames since the engine started
    std::atomic<bool> startScheduled { false };
    std::atomic<std::uint64_t> scheduledStartClock { 0 };
    std::atomic<std::uint64_t> scheduledStartFrame { 0 };
    std::atomic<bool> stopPending { false };
    std::atomic<bool> startPending { false };
    std::atomic<double> positionBeats { 0.0 };
    std::atomic<double> publishedPositionBeats { 0.0 };
    std::atomic<double> baseTempo { 120.0 };             // BPM, 20..999
    std::atomic<double> currentTempo { 120.0 };
    std::atomic<double> patternLengthBeats { 4.0 };      // at least 0.25
    std::atomic<std::uint64_t> patternLengthFrames { 88200 }; // at least 1

    // Loops, song end and metre (written by the control interface).
    std::atomic<double> songEndSeconds { 0.0 };          // 0 = none
    std::atomic<bool> songLoopEnabled { false };
    std::atomic<double> songLoopStartSeconds { 0.0 };
    std::atomic<double> songLoopEndSeconds { 0.0 };
    std::atomic<bool> patternLoopEnabled { false };
    std::atomic<std::uint64_t> patternLoopStartFrame { 0 };
    std::atomic<std::uint64_t> patternLoopEndFrame { 0 };
    std::atomic<bool> metronomeEnabled { false };
    std::atomic<std::int32_t> timeSignatureNumerator { 4 };
    std::atomic<std::int32_t> timeSignatureDenominator { 4 };

    // Offline render state the callback reads.
    std::atomic<double> renderEndSeconds { -1.0 };       // -1 = none
    std::atomic<std::uint64_t> bodyEndClock { 0 };       // 0 = none

    // Transport stamp: a sequence lock around {engineClock, songFrame, patternFrame}.
    std::atomic<std::uint32_t> stampSequence { 0 };
    std::atomic<std::uint64_t> stampClock { 0 };
    std::atomic<std::uint64_t> stampSongFrame { 0 };
    std::atomic<std::uint64_t> stampPatternFrame { 0 };
    std::atomic<std::uint64_t> processedBlocks { 0 };
};

/** The one transport record of the process. [[ any_thread ]] */
TransportState& transportState();

/** Writes the transport stamp under its sequence counter (odd while writing).
    [[ audio_thread ]] or the offline render thread. */
void publishTransportStamp(std::uint64_t clock, std::uint64_t songFrame, std::uint64_t patternFrame);

} // namespace engine

#pragma once
// Transport entry points for the GUI side: seconds and beats become frames
// at the engine rate, values are clamped, the GUI-writable fields are stored
// directly and the matching command is posted under the engine control mutex.

#include "model/MeterMap.h"
#include "model/TempoMap.h"

#include <cstdint>

namespace engine {

void startTransport();                 ///< [[ gui_thread ]]
void stopTransport();                  ///< [[ gui_thread ]]
void seekSeconds(double seconds);      ///< [[ gui_thread ]]
void seekPatternSeconds(double seconds); ///< [[ gui_thread ]]
void switchPatternMode(bool on);       ///< [[ gui_thread ]]
void setMetronomeEnabled(bool on);     ///< [[ gui_thread ]]
/** Tempo clamped to 20..999 BPM; republishes the tempo map. [[ gui_thread ]] */
void setTempo(double bpm);
/** Pattern length in beats, at least 0.25. [[ gui_thread ]] */
void changePatternLengthBeats(double beats);
void updatePatternLengthFrames();      ///< [[ gui_thread ]]
/** Returns the stored song end (at least 0). [[ gui_thread ]] */
double setSongEndSeconds(double seconds);
/** Returns the stored loop start. [[ gui_thread ]] */
double setSongLoopRange(double start, double end, bool enabled);
/** Pattern-mode loop in seconds. [[ gui_thread ]] */
void setLoopRange(double start, double end, bool enabled);
/** Tempo changes as (seconds, BPM, ramp); republishes the map. [[ gui_thread ]] */
void setTempoChanges(const TempoSegment* points, int count);
/** Metre changes as (beat, numerator, denominator); republishes the map. [[ gui_thread ]] */
void setMeterChanges(const MeterChange* points, int count);
/** Numerator 1..32 over 1, 2, 4, 8, 16 or 32; anything else changes nothing (false). [[ gui_thread ]] */
bool setTimeSignature(std::int32_t numerator, std::int32_t denominator);

bool isPlaying();                      ///< [[ any_thread ]]
bool isTransportActive();              ///< playing, scheduled or pending [[ any_thread ]]
double positionSeconds();              ///< [[ any_thread ]]
double patternPositionSeconds();       ///< [[ any_thread ]]
double positionBeats();                ///< [[ any_thread ]]
double currentTempo();                 ///< [[ any_thread ]]
/** Reads the transport stamp (at most 8 attempts); either out may be null. [[ any_thread ]] */
bool readTransportStamp(std::uint64_t* engineClock, std::uint64_t* songFrame);
bool isProcessing();                   ///< stream running or offline render [[ any_thread ]]
bool isOfflineRendering();             ///< [[ any_thread ]]
bool isOfflineRenderCancelled();       ///< [[ any_thread ]]

} // namespace engine

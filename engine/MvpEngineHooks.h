#pragma once
// The block's musical position, published by the audio callback once per block
// before any plug-in runs and read by the plug-in hosts on any thread. A reader
// always gets the fields of one block, never a mix of two (sequence counter).

#include <cstdint>

namespace engine {

struct BlockMusicalPosition
{
    double samplePosition = -1.0; ///< song position in frames the rest was computed for
    double beats = 0.0;           ///< quarter notes
    double barStartBeats = 0.0;   ///< start of the current bar in quarter notes
    std::int32_t barNumber = 0;   ///< counted from 0
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
};

/** A consistent copy of the current block's musical position. [[ any_thread ]] */
BlockMusicalPosition blockMusicalPosition();

/** Publishes the musical position of the block about to be rendered. [[ audio_thread ]] */
void publishBlockMusicalPosition(const BlockMusicalPosition& position);

} // namespace engine

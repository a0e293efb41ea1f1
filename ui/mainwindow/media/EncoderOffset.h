#pragma once
// How far a lossy encoder shifted a converted file against its source.

#include <cstdint>
#include <vector>

namespace audio {

/** Seconds the encoded first channel starts later than the source's (negative: earlier); 0 when there is
    too little or silent audio, or no correlation of at least 0.5 within 8192 frames. [[ any_thread ]] (slow) */
double measureEncoderOffset(const std::vector<std::int16_t>& source, int sourceChannels,
                            const std::vector<std::int16_t>& encoded, int encodedChannels, int rate);

} // namespace audio

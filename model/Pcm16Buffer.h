#pragma once
// Decoded audio held at 16 bits per sample. Copies share one immutable sample
// vector; audio louder than full scale keeps its headroom in `scale`.

#include <cstdint>
#include <memory>
#include <vector>

namespace morvellan {

struct Pcm16Buffer {
    std::shared_ptr<const std::vector<std::int16_t>> pcm; // interleaved frames; never changed once shared
    float scale = 1.0f;                                    // restores the level; 1 for audio within full scale

    /** The sample vector, or one shared empty vector. [[ any_thread ]] */
    const std::vector<std::int16_t>& samples() const;

    /** Every sample times 1/32767, then times the scale when it is not 1. [[ any_thread ]] */
    std::vector<float> toFloats() const;

    /** Each sample clamped to [-1, 1], times 32767, rounded to nearest (ties to
        even); scale 1. [[ any_thread ]] */
    static Pcm16Buffer fromFloats(const std::vector<float>& samples);

    /** Like fromFloats, but audio peaking above full scale is divided by its
        peak (at most 64) first and the peak kept as the scale. [[ any_thread ]] */
    static Pcm16Buffer fromFloatsWithHeadroom(const std::vector<float>& samples);
};

} // namespace morvellan

#pragma once
/*
 * The output chorus: one modulated delay line fed with the mono sum, read at
 * two delays (opposite or equal phase), each read through two one-pole
 * low-passes at 7800 Hz, mixed back with a 20 ms wet fade. The line is sized
 * at prepare; process never allocates. Audio thread.
 */

#include <cstdint>
#include <vector>

namespace mpoly {

struct ChorusState {
    struct Lowpass {
        float state = 0.f;
        float coefficient = 0.f;
    };

    double sampleRate = 48000.0;
    std::vector<float> line;
    std::int32_t length = 0;
    std::int32_t write = 0;
    Lowpass leftA, leftB, rightA, rightB;
    float lfoPhase = 0.f;
    float lfoRate = 0.378f;    // Hz
    float shortestMs = 1.27f;
    float longestMs = 5.5f;
    bool inPhase = false;
    std::int32_t mode = 1;     // 1 "Chorus I", 2 "Chorus II", 3 both
    float wet = 0.f;
    float wetTarget = 0.f;
    float wetStep = 0.f;
    float noiseAmount = 0.f;
    std::uint32_t rng = 0x2468ACE1u;

    void prepare(double rate);
    void reset();
    /** Sets the mode (1..3) and its LFO rate and delays. */
    void setMode(int m);
    bool running() const { return wet > 0.f || wetTarget > 0.f; }
    void process(float* left, float* right, int n);
};

} // namespace mpoly

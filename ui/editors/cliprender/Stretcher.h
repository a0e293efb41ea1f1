#pragma once
// The phase-vocoder stretcher behind the clip renders: one small interface over
// Rubber Band's R3 engine in its streaming mode. One object per rendered
// segment, built, fed in blocks with a time-varying ratio, flushed and thrown
// away. The latencies it reports make the renderer feed it far enough ahead;
// `outputSeek` primes it from the input position that matches output 0.
// Renders are repeatable: the engine is deterministic for equal input, so the
// seed is only carried. [[ any_thread ]] (one object per thread)

#include <cstdint>
#include <memory>

class Stretcher {
public:
    /** A stretcher for that many channels at that rate. */
    Stretcher(int channels, double sampleRate, std::uint32_t seed);
    ~Stretcher();
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;

    /** Input frames the stretcher must have read ahead of the output it gives. */
    int inputLatency() const;
    /** Output frames it holds back; 0 here (the read-ahead is on the input side). */
    int outputLatency() const;
    /** The analysis block length in frames. */
    int blockSamples() const;

    /** Output frames per input frame at the start; set before outputSeek so the
        start delay is dropped at the right ratio. Later calls follow each block. */
    void setTimeRatio(double ratio);
    /** Pitch scale (2 = an octave up); set before the first call. */
    void setTransposeFactor(double factor);
    /** Formant scale; compensatePitch keeps the formants where they are while the pitch moves. */
    void setFormantFactor(double factor, bool compensatePitch);
    /** Formant base frequency as a fraction of the rate; 0 lets the engine decide. Carried only. */
    void setFormantBase(double relativeFrequency);

    /** Primes the stretcher with the first frames of the source so the next output starts at source 0. */
    void outputSeek(const float* const* inputs, int frames);
    /** Reads inFrames and writes exactly outFrames at the current time ratio. */
    void process(const float* const* inputs, int inFrames, float* const* outputs, int outFrames);
    /** Writes the remaining output (outFrames of it) at that playback rate (input per output). */
    void flush(float* const* outputs, int outFrames, double playbackRate);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

/** The seed every clip render uses. */
constexpr std::uint32_t kClipStretchSeed = 0x4d4f5256u;

#pragma once
// Monophonic pitch tracker: anti-alias low-pass and decimation to about 6 kHz,
// YIN on overlapping frames of the decimated signal, parabolic refinement of the
// period at the input rate. Threads: one thread per tracker; push() allocates nothing.

#include "engine/dsp/Biquad.h"

#include <cstdint>
#include <vector>

namespace a2ie {

class PitchTracker
{
public:
    PitchTracker() = default;
    ~PitchTracker();

    /** Sizes every buffer for rate (48000 when not above 0) and the range, then calls setRange. */
    void prepare(double rate, float lowHz, float highHz);
    /** Fixes lags, frame, hop and filters for a range and clears the running state. */
    void setRange(float lowHz, float highHz);

    /** Feeds one sample; true when it completed a frame and a new result is ready. [[ audio_thread ]] */
    bool push(float x);
    bool pushSample(float x) { return push(x); }

    float frequency() const { return m_frequency; }
    float clarity() const { return m_clarity; }
    float level() const { return m_level; }

    double rate() const { return m_rate; }
    double decimatedRate() const { return m_decimatedRate; }
    float lowHz() const { return m_lowHz; }
    float highHz() const { return m_highHz; }
    float floorHz() const { return m_floorHz; }
    int capacity() const { return m_capacity; }
    int decimation() const { return m_decimation; }
    int minLag() const { return m_minLag; }
    int lagCount() const { return m_lagCount; }
    int window() const { return m_window; }
    int frameLength() const { return m_frameLength; }
    int hop() const { return m_hop; }
    int ringSize() const { return m_ringSize; }
    int searchHalfWidth() const { return m_searchHalfWidth; }
    double cutoffHz() const { return m_cutoff; }
    const Biquad& section(int k) const { return m_sections[k]; }

private:
    void analyseFrame();
    double refinePeriod(int a);

    double m_rate = 48000.0;
    double m_decimatedRate = 6000.0;
    double m_cutoff = 0.0;
    float m_lowHz = 0.0f, m_highHz = 0.0f, m_floorHz = 20.0f;
    int m_capacity = 0;
    int m_decimation = 1;
    int m_minLag = 2, m_lagCount = 0, m_window = 0;
    int m_frameLength = 0, m_hop = 1;
    int m_ringSize = 1, m_ringMask = 0, m_ringPos = 0;
    int m_searchHalfWidth = 3;
    Biquad m_sections[2];
    std::vector<float> m_frame;
    int m_fill = 0;
    int m_phase = 0;
    std::vector<float> m_diff;
    std::vector<float> m_norm;
    std::vector<float> m_ring;
    std::vector<float> m_refine;
    float m_frequency = 0.0f, m_clarity = 0.0f, m_level = 0.0f;
};

} // namespace a2ie
